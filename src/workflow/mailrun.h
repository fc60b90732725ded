#pragma once
// Turning a received message into an object of this system, or adding its files to an existing
// one: the copies of its files in the user's own folder, the creating call of the kind (or its
// picker), and the service's marks once the object exists.
#include <QString>
class QWidget;

#include "core/mailhandover.h"
#include "workflow/mailintake.h"

namespace kv::workflow::mail {

struct RunOptions {
  MailObjectKind kind = MailObjectKind::Contract;
  bool existing = false;     // "Добавить к существующему"
  bool withText = true;      // "Добавить текст письма в примечание договора/предмет письма"
  bool withFiles = true;     // "Добавить вложенные файлы для создаваемого документа": attachments and ".eml"
};

struct RunResult {
  std::optional<MadeObject> made;  // nothing when the user made or chose none
  bool marked = false;             // the service's marks and event line were written
  QString message;                 // what the user is told; empty when all went well or nothing was done
};

// The picker names of the kinds that offer "Добавить к существующему".
QString pickerOfKind(MailObjectKind kind);

RunResult runMailToObject(Session& session, const MailIntake& intake, qint64 messageId, const RunOptions& options,
                          QWidget* parent = nullptr);

// The description "Договор № ... от ...; Тип: ..." of a contract; "Письмо. Тип: "...", Номер: ...,
// Дата: ..." of a letter.
QString contractDescription(const Session& session, qint64 contractId);
QString letterDescription(const Session& session, qint64 letterId);

}  // namespace kv::workflow::mail
