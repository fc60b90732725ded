#pragma once
// The search over stored files ("Поиск по файлам"): the files of contracts, counterparties,
// requests, letters and tenders found by name, description, the owner's number or name, their
// text and two periods, in one list. A file is found only when its owner is one the user may see:
// a contract through the visibility function, a letter, request or tender when it belongs to no
// contract or to a visible one. Every typed value is bound.
#include <QDate>
#include <QString>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/files/bodystore.h"

namespace kv {
struct Session;
}

namespace kv::contractreg {

enum class FileOwnerKind { Contract, Counterparty, Request, Letter, Tender };
// "Договор", "Контрагент", "Заявка", "Письмо", "Тендер".
QString fileOwnerCaption(FileOwnerKind kind);

struct FileSearchFilter {
  QString fileName;  // "Наименование файла"
  QString comment;   // "Примечание"
  QString owner;     // "Номер документа/ контрагент"
  QString content;   // "Содержимое файла"
  // "Дата добавления" and "Дата документа": each range counts only with both ends, the last day
  // included whole.
  QDate addedFrom, addedTo, ownerFrom, ownerTo;
  // The kinds searched, in the order of the check boxes; none ticked searches them all.
  bool kinds[5] = {true, true, true, true, true};
};

// The statement of the search. Its rows: ROWKEY (unique over both file tables: a contract file's
// "Код", an object file's KOD negated), ID, COMMENT, FILENAME, IDOBJECT, DATE_ADD, IS_FILES ("0" for
// contract files), IS_CAT, IS_LINK, NOMERD, TYPEOBJECT, DOP. The kinds follow each other in the
// fixed order; a text of three letters or more is looked up in the files' text index first.
db::SqlPiece fileSearchQuery(const Session& session, const FileSearchFilter& filter);

// A result row as "Открыть файл" and "Открыть документ\контрагента" take it.
struct FileHit {
  files::FileTable table = files::FileTable::Contract;
  qint64 fileKey = 0;
  std::optional<FileOwnerKind> owner;  // nullopt: a kind the search does not know
  qint64 ownerId = 0;                  // the contract's, counterparty's ... key
  QString ownerNumber;                 // NOMERD
};
// From ROWKEY, IS_FILES, TYPEOBJECT, IDOBJECT and NOMERD (a counterparty's "___" prefix taken off).
FileHit fileHit(qint64 rowKey, const QString& isFiles, const QString& typeObject, const QString& idObject,
                const QString& number);

}  // namespace kv::contractreg
