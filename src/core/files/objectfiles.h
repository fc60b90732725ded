#pragma once
// The attachment service: files, links and folder links kept with an object (FILES_OTHE rows,
// owned by a file kind code and the owner's key as text) or with a contract (Files rows), with
// their bodies in the installation's body store (bodystore.h).
//
// Every write is one main-database transaction holding the row, its body (or, in the file store,
// the body committed just before) and its journal entry; any failure leaves nothing behind and is
// thrown: RightError, FileReadError, FileStoreError or db::DbError, each with a Russian message.
// Text extraction (textextract.h) runs before the transaction, so a slow program never holds
// the database.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/files/bodystore.h"
#include "core/files/textextract.h"

namespace kv {
struct Session;
}

namespace kv::files {

// The owner of object files.
struct ObjectOwner {
  QString kindCode;       // IS_FILES: "9" counterparty, "30" act, ...
  QString objectKey;      // KOD_OBJ, e.g. "___" + the counterparty's "Код"
  QString journalSuffix;  // appended to the journal line of an added file; may be empty
};

// A counterparty's files: their kind and their KOD_OBJ ("___" + its "Код").
inline const QString kCounterpartyFileKind = QStringLiteral("9");
QString counterpartyFileKey(qint64 counterpartyId);

// How an add or replace fills TEXT_DATA and HTML_DATA: the gates of Setings (both open when
// `force`), and the extractor to run (empty: extractFileText, without a window).
struct TextOptions {
  bool force = false;
  std::function<FileText(const QString& path, const ExtractGates& gates)> extract;
};

// The edit ban that guards the files of an owner kind ("9" IS_SPR_KONTR_FILE, "2" IS_LET_FILE,
// ...); empty when no ban applies. Contract files: IS_DOG_FILE.
QString fileEditBan(FileTable table, const QString& kindCode);
// Throws RightError unless the session's user may change files of that kind.
void requireFileRight(const Session& session, FileTable table, const QString& kindCode);

// One row as the list and the commands read it (bodies and texts are not read).
struct FileRow {
  qint64 key = 0;
  QString name;     // NAME_FILES / file: the file name, or the link's text
  QString comment;  // COMMENT / name_file
  bool isLink = false;
  bool isFolder = false;  // a folder link (IS_LINK and IS_CAT)
  QString kindCode, objectKey;  // object rows
  qint64 contractId = 0;        // contract rows (DOG_ID)
  QString sogId, dopSogId, pretenzId;  // contract rows: the approval, agreement or claim they belong to
  bool isStoredFile() const { return !isLink && !isFolder; }
};
std::optional<FileRow> readFileRow(const Session& session, FileTable table, qint64 key);

// ---- object files ----

// Adds a stored file: NAME_FILES = the path's file name, COMMENT = `comment`, DATE_ADD = today,
// the body, the extracted text, and the journal entry "Добавление файла" / "Добавлен файл '" +
// name + "'" + suffix. Returns KOD.
qint64 addObjectFile(const Session& session, const ObjectOwner& owner, const QString& path,
                     const QString& comment, const TextOptions& text = {});
// Replaces the body, name, description and the extracted text of a stored file (the old text is
// never kept: a closed gate leaves TEXT_DATA and HTML_DATA empty), journalled "Замена файла" /
// "Файл 'old' заменен на 'new'". DATE_ADD stays.
void replaceObjectFile(const Session& session, qint64 key, const QString& path, const QString& comment,
                       const TextOptions& text = {});
// A link row (IS_LINK; a folder link also IS_CAT), without DATE_ADD or text, journalled
// "Добавление файла" / "Добавлена ссылка '" + link + "'" + suffix. Returns KOD.
qint64 addObjectLink(const Session& session, const ObjectOwner& owner, const QString& link,
                     const QString& description, bool folder);
// New text and description of a link row, journalled "Замена файла".
void editObjectLink(const Session& session, qint64 key, const QString& link, const QString& description);
// The same for a link of either table.
void editFileLink(const Session& session, FileTable table, qint64 key, const QString& link, const QString& description);
// Extracts the text of a stored file again from its body, with the gates forced open, and
// replaces TEXT_DATA and HTML_DATA. False when the row has no body.
bool refreshFileText(const Session& session, FileTable table, qint64 key, const TextOptions& text = {});

// DeleteObjectFile: for every key a journal entry "Удаление файла" / "Удален файл :" + name and
// the row's deletion, in one transaction; then the bodies in the file store. Returns the rows
// deleted. When the bodies could not be removed the rows are gone all the same and `bodyError`
// says so.
int deleteObjectFiles(const Session& session, const QList<qint64>& keys, QString* bodyError = nullptr);

// ExportObjectFile: writes the bodies of the stored files among `keys` into `folder`, each under
// its safe file name; a name already taken there gets a free number in front (freeStoredFileName),
// so no file is overwritten. Links are skipped.
struct ExportResult {
  int written = 0;
  QStringList errors;  // one Russian line per file that could not be written
};
ExportResult exportObjectFiles(const Session& session, const QList<qint64>& keys, const QString& folder);
// ExportContractFile: the same for contract files.
ExportResult exportContractFiles(const Session& session, const QList<qint64>& keys, const QString& folder);

// The description of a row (COMMENT / name_file).
void setFileComment(const Session& session, FileTable table, qint64 key, const QString& comment);
// EditObjectFileComment / EditContractFileName: asks the new description ("Описание", "Введите
// описание файла", the current one as initial text) and stores it; false when cancelled.
bool EditObjectFileComment(const Session& session, qint64 key);
bool EditContractFileName(const Session& session, qint64 key);

// What a list of paths gave: the keys added, and the paths that could not be added with why.
struct AttachResult {
  QList<qint64> added;
  QList<std::pair<QString, QString>> failed;  // path, reason
  // One message naming every failed file; empty when none failed.
  QString failureMessage() const;
};

// AddObjectFile: adds one file when it exists (COMMENT = its name); nullopt when it does not.
std::optional<qint64> AddObjectFile(const Session& session, const ObjectOwner& owner, const QString& path,
                                    const TextOptions& text = {});
// AttachFilesToObject: adds every path in turn, each in its own transaction, so a path that
// cannot be added is reported and the others are added all the same; empties `list`. A missing
// right refuses the whole list before anything is written (RightError).
AttachResult AttachFilesToObject(const Session& session, const ObjectOwner& owner, QStringList& list,
                                 const TextOptions& text = {});

// ---- contract files ----

// The ids a contract file may belong to, each written only when not empty. A file of an approval,
// an agreement or a claim is changed only by a user who may change those as well (IS_DOG_SOG,
// IS_DOG_DOP, IS_DOG_PRET besides IS_DOG_FILE).
struct ContractFileLinks {
  QString sogId;     // is_sog: an approval
  QString dopSogId;  // is_dop_sog: a supplementary agreement
  QString pretenzId; // is_pretenz: a claim
  QString journalSuffix;  // after "Добавлен файл 'name'" (names the approval and the contract)
};
// Throws RightError unless the file is one of the contract's (and, for each id given, of that
// approval, agreement or claim) and the user may see the contract: what a list of such files checks
// before it opens or changes one of them.
void requireContractFileIn(const Session& session, qint64 key, qint64 contractId, const ContractFileLinks& links);
// A link of the contract (IS_LINK; a folder link also IS_CAT) with the links' ids, journalled on the
// contract "Добавление файла" / "Добавлена ссылка '" + link + "'" + suffix. Returns "Код".
qint64 addContractLink(const Session& session, qint64 contractId, const QString& link, const QString& description,
                       bool folder, const ContractFileLinks& links = {});
// AddContractFile: one file (when it exists) with file = name_file = its name, Doc_n_f = the
// contract's key as text, DOG_ID, DATE_ADD, body and text; journalled on the contract. Returns
// "Код", nullopt when the path does not exist.
std::optional<qint64> AddContractFile(const Session& session, qint64 contractId, const QString& path,
                                      const TextOptions& text = {});
// addContractFile: one file with its description as name_file, the links and the journal entry
// of AddFilesToContract; a path that is no readable file is refused (FileReadError). Returns "Код".
qint64 addContractFile(const Session& session, qint64 contractId, const QString& path, const QString& description,
                       const ContractFileLinks& links = {}, const TextOptions& text = {});
// AddFilesToContract: every path in turn as AttachFilesToObject does, with the links; empties
// `list`.
AttachResult AddFilesToContract(const Session& session, qint64 contractId, QStringList& list,
                                const ContractFileLinks& links = {}, const TextOptions& text = {});

// Replaces a stored contract file as replaceObjectFile does, journalled on its contract "Замена
// файла" / "Файл ' old' заменен на 'new'" + suffix.
void replaceContractFile(const Session& session, qint64 key, const QString& path, const QString& comment,
                         const QString& journalSuffix = {}, const TextOptions& text = {});
// Deletes contract files as deleteObjectFiles does, each journalled on its contract "Удаление
// файла" / "Удален файл ' name'" + suffix.
int deleteContractFiles(const Session& session, const QList<qint64>& keys, const QString& journalSuffix = {},
                        QString* bodyError = nullptr);

// ---- bodies ----

// The body of a stored file; nullopt when there is none. Throws FileStoreError.
std::optional<QByteArray> readFileBody(const Session& session, FileTable table, qint64 key);
// Writes the body to `target` (replacing it); false when there is no body. Throws FileStoreError
// and FileReadError (the target could not be written).
bool extractFileBody(const Session& session, FileTable table, qint64 key, const QString& target);
// The same for a body that `fill` writes (false: there is none, and no file is left).
bool writeBodyFile(const QString& target, const std::function<bool(QIODevice&)>& fill);

// ---- removal with an owner (counterparty and contract deletion) ----

// Deletes the rows on the session's connection and returns their keys. Throws DbError.
QList<qint64> deleteObjectFileRows(const Session& session, const QString& kindCode, const QString& objectKey);

// The files of an owner whose key changed (a record keyed by its number, renumbered), inside the
// caller's transaction. Throws DbError.
void moveObjectFiles(const db::Database& db, const QString& kindCode, const QString& fromKey, const QString& toKey);

// After the commit: the bodies of those rows in the file store (nothing to do for bodies kept in
// the rows). False with a Russian message when the store could not be reached or refused.
bool removeObjectFileBodies(const Session& session, const QList<qint64>& keys, QString* error = nullptr);
// The same for contract files (Files rows, bodies in FILE_TAB).
bool removeContractFileBodies(const Session& session, const QList<qint64>& keys, QString* error = nullptr);
// The contract's Files rows marked with an owner's key (is_sog, is_dop_sog or is_pretenz = key),
// deleted inside the caller's transaction; their keys are returned so the bodies follow once it
// committed. Throws DbError.
QList<qint64> deleteMarkedContractFileRows(const db::Database& db, const QString& markColumn, qint64 contractId,
                                           qint64 ownerKey);

}  // namespace kv::files
