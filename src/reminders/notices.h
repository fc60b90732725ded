#pragma once
// E-mail notices about the rows of the reminder lists: the text of a notice, who receives it (the
// contract's executor when the contract says so, and its parties marked for mailing), and the
// automatic notice that sends it and marks the row as notified only once the server took it.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "core/shell/smtpsend.h"
#include "reminders/reminders.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::reminders {

// A column's value as the lists and notices show it: a date as "dd.MM.yyyy", others as stored.
QString reminderValueText(const QVariant& v);

// The kinds with notices (court hearings and licences have none).
bool hasNotices(ReminderKind kind);

struct Notice {
  QString subject;
  QString body;
};
// The notice of a row (its table's columns by name): the subject of its kind, the first line
// naming the contract by its number, then the row's data. `full` adds the extension of an ending
// contract (the automatic notice of the current row).
Notice composeNotice(ReminderKind kind, const QVariantMap& row, const QString& contractNumber, bool full = false);

// The contract of a row: DOG_ID, or the row's own key for an ending contract.
qint64 noticeContract(ReminderKind kind, const QVariantMap& row);
// The number (Noner_doc) the notices name that contract by.
QString noticeContractNumber(const db::Database& db, qint64 contractId);
// The addresses the contract's notices go to, in order: the executor's when the contract has
// IS_MAIL_CHECK, then those of its parties with is_mail, in the parties' order; anything that
// is not an address is left out.
QStringList noticeRecipients(const db::Database& db, qint64 contractId);

enum class NoticeOutcome { Sent, NoRecipients, Failed, Skipped };
struct NoticeResult {
  NoticeOutcome outcome = NoticeOutcome::Failed;
  QString message;  // the server's or the program's reason when Failed
};

using MailSender = std::function<shell::SmtpSendResult(const shell::MailMessage&)>;

// "Отправить автом. уведомление": composes and sends the row's notice through `send`; when it
// was taken, the row is marked (TRUE_SEND, or IS_MAIL_SET of a contract, and date_send today).
// With `oncePerDay` a row already notified today is skipped.
NoticeResult sendAutoNotice(const Session& session, ReminderKind kind, const QVariantMap& row, const MailSender& send,
                            bool oncePerDay);

// "Параметры рассылки": who may receive a contract's manual notice. The executor first when the
// contract names one (the name before a "/" of its Ispoln, the address from the directory of
// executors), never chosen at first; then each party in its order with the e-mail of its requisites, chosen when
// it has one.
struct MailPick {
  bool chosen = false;
  QString type;  // "Исполнитель по договору" or "Контрагент " and the party's role
  QString name;
  QString email;
};
QList<MailPick> mailPicks(const db::Database& db, qint64 contractId);

// A row of the mailing list: one message to one recipient.
struct MailingRow {
  QString type;  // the kind of notice, the message's subject
  QString name;
  QString email;
  QString text;
};
// Sends every row, one message each, and goes on past a failure. Returns, in row order, the
// outcome of each (an address that is not one is a failure, not sent).
QList<shell::SmtpSendResult> sendMailing(const QList<MailingRow>& rows, const MailSender& send);

}  // namespace kv::reminders
