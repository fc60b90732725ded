#include "core/files/objectfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/files/fileexport.h"
#include "core/files/tempcopies.h"
#include "core/filestore/firebird.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/util/dates.h"

namespace kv::files {

namespace {

QString qn(const QString& name) { return db::quoteName(name); }

const QString kTypeAdd = QStringLiteral("Добавление файла");
const QString kTypeReplace = QStringLiteral("Замена файла");
const QString kTypeDelete = QStringLiteral("Удаление файла");

QVariant textOrNull(bool set, const QString& value) {
  return set ? QVariant(value) : QVariant(QMetaType(QMetaType::QString));
}

// The file name after the last "/" or "\" (a path from another system keeps its own separators).
QString fileNameOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut >= 0 ? path.mid(cut + 1) : path;
}

FileText extractText(const Session& session, const QString& path, const TextOptions& opts) {
  const ExtractGates gates = extractGates(session.database(), opts.force);
  if (!gates.documents && !gates.pictures) return {};
  return opts.extract ? opts.extract(path, gates) : extractFileText(path, gates);
}

// Runs `write` (the row and the journal) and the body's staging in one main transaction; the
// staged body is dropped again when anything after it fails, and older bodies once committed.
// Inside a caller's transaction both wait for its end: a contract rolled back with its files
// takes their bodies with it.
template <typename Write>
qint64 writeWithBody(const Session& session, FileTable table, const QString& sourcePath, Write write) {
  const db::Database& db = session.database();
  std::shared_ptr<BodyStore> store = bodyStoreFor(session);
  std::optional<StagedBody> staged;
  qint64 key = 0;
  try {
    db::Transaction tx(db);
    key = write([&](qint64 rowKey, bool newRow) { staged = store->stage(table, rowKey, sourcePath, newRow); });
    tx.commit();
  } catch (...) {
    if (staged) store->undo(*staged);
    throw;
  }
  if (staged)
    db.afterTransaction([store, s = *staged] { store->finish(s); }, [store, s = *staged] { store->undo(s); });
  return key;
}


struct NewFile {
  FileTable table = FileTable::Object;
  QString path;
  // the row's own columns besides name, body and texts
  QList<std::pair<QString, QVariant>> columns;
  std::function<void(const QString& name)> journal;
};

qint64 addStoredFile(const Session& session, const NewFile& nf, const TextOptions& opts) {
  checkSourceFile(nf.path);
  const FileText text = extractText(session, nf.path, opts);
  const FileTableInfo& f = fileTableInfo(nf.table);
  const QString name = fileNameOf(nf.path);
  QStringList cols{qn(f.name), QStringLiteral("TEXT_DATA"), QStringLiteral("HTML_DATA")};
  QVariantList binds{name, textOrNull(text.textSet, text.text), textOrNull(text.htmlSet, text.html)};
  for (const auto& [c, v] : nf.columns) {
    cols << qn(c);
    binds << v;
  }
  const QString marks = QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(QStringLiteral(", "));
  const db::Database& db = session.database();
  return writeWithBody(session, nf.table, nf.path, [&](auto stageBody) {
    const qint64 key = db.insertSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(qn(f.table), cols.join(QStringLiteral(", ")), marks),
            binds);
    stageBody(key, true);
    nf.journal(name);
    return key;
  });
}

QString todayText(const Session& session) { return toDbDate(session.now().date()); }

NewFile objectFile(const Session& session, const ObjectOwner& owner, const QString& path, const QString& comment) {
  NewFile nf;
  nf.table = FileTable::Object;
  nf.path = path;
  nf.columns = {{QStringLiteral("COMMENT"), comment},
                {QStringLiteral("KOD_OBJ"), owner.objectKey},
                {QStringLiteral("IS_FILES"), owner.kindCode},
                {QStringLiteral("DATE_ADD"), todayText(session)}};
  nf.journal = [&session, suffix = owner.journalSuffix](const QString& name) {
    AddJournalEntry(session, kTypeAdd, QStringLiteral("Добавлен файл '") + name + QStringLiteral("'") + suffix);
  };
  return nf;
}

NewFile contractFile(const Session& session, qint64 contractId, const QString& path, const ContractFileLinks& links) {
  NewFile nf;
  nf.table = FileTable::Contract;
  nf.path = path;
  nf.columns = {{QStringLiteral("name_file"), fileNameOf(path)},
                {QStringLiteral("Doc_n_f"), QString::number(contractId)},
                {QStringLiteral("DOG_ID"), contractId},
                {QStringLiteral("DATE_ADD"), todayText(session)}};
  if (!links.dopSogId.isEmpty()) nf.columns.append({QStringLiteral("is_dop_sog"), links.dopSogId});
  if (!links.sogId.isEmpty()) nf.columns.append({QStringLiteral("is_sog"), links.sogId});
  if (!links.pretenzId.isEmpty()) nf.columns.append({QStringLiteral("is_pretenz"), links.pretenzId});
  nf.journal = [&session, contractId, suffix = links.journalSuffix](const QString& name) {
    AddContractJournalEntry(session, kTypeAdd, QStringLiteral("Добавлен файл '") + name + QStringLiteral("'") + suffix,
                            contractId, kJournalContract);
  };
  return nf;
}

FileRow requireRow(const Session& session, FileTable table, qint64 key) {
  const std::optional<FileRow> row = readFileRow(session, table, key);
  if (!row) throw db::DbError(QStringLiteral("Файл не найден: возможно, его удалил другой пользователь."));
  return *row;
}

AttachResult attachEach(QStringList& list, const std::function<qint64(const QString&)>& add) {
  AttachResult r;
  for (const QString& path : std::as_const(list)) {
    try {
      r.added << add(path);
    } catch (const Refusal& e) {
      r.failed.append({path, e.fullText()});
    }
  }
  list.clear();
  return r;
}

}  // namespace

QString counterpartyFileKey(qint64 counterpartyId) { return QStringLiteral("___") + QString::number(counterpartyId); }

// ---- rights ----

QString fileEditBan(FileTable table, const QString& kindCode) {
  if (table == FileTable::Contract) return QStringLiteral("IS_DOG_FILE");
  static const QHash<QString, QString> bans = {
      {QStringLiteral("1"), QStringLiteral("IS_SID_FILE")},         // court case
      {QStringLiteral("2"), QStringLiteral("IS_LET_FILE")},         // letter
      {QStringLiteral("3"), QStringLiteral("IS_LIC_FILE")},         // licence
      {QStringLiteral("7"), QStringLiteral("IS_DOVER")},            // power of attorney
      {QStringLiteral("9"), QStringLiteral("IS_SPR_KONTR_FILE")},   // counterparty
      // the document cards
      {QStringLiteral("5"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("30"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("31"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("33"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("34"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("41"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("43"), QStringLiteral("IS_DOC_FILE")},
      {QStringLiteral("46"), QStringLiteral("IS_DOC_FILE")},
  };
  return bans.value(kindCode.trimmed());
}

void requireFileRight(const Session& session, FileTable table, const QString& kindCode) {
  const QString ban = fileEditBan(table, kindCode);
  if (!ban.isEmpty()) requireRight(session, ban);
}

namespace {

// The files of an approval, an agreement or a claim answer to that object's ban as well.
void requireContractFileRights(const Session& session, const QString& sogId, const QString& dopSogId,
                               const QString& pretenzId) {
  requireFileRight(session, FileTable::Contract, {});
  if (!sogId.isEmpty()) requireRight(session, QStringLiteral("IS_DOG_SOG"));
  if (!dopSogId.isEmpty()) requireRight(session, QStringLiteral("IS_DOG_DOP"));
  if (!pretenzId.isEmpty()) requireRight(session, QStringLiteral("IS_DOG_PRET"));
}

void requireRowRight(const Session& session, FileTable table, const FileRow& row) {
  if (table == FileTable::Contract)
    requireContractFileRights(session, row.sogId, row.dopSogId, row.pretenzId);
  else
    requireFileRight(session, table, row.kindCode);
}

}  // namespace

void requireContractFileIn(const Session& session, qint64 key, qint64 contractId, const ContractFileLinks& links) {
  const std::optional<FileRow> row = readFileRow(session, FileTable::Contract, key);
  const bool in = row && row->contractId == contractId && (links.sogId.isEmpty() || row->sogId == links.sogId) &&
                  (links.dopSogId.isEmpty() || row->dopSogId == links.dopSogId) &&
                  (links.pretenzId.isEmpty() || row->pretenzId == links.pretenzId);
  if (!in || !contracts::mayViewContract(session, contractId)) throw RightError(kNoRightMessage);
}

// ---- rows ----

std::optional<FileRow> readFileRow(const Session& session, FileTable table, qint64 key) {
  const db::Database& db = session.database();
  QSqlQuery q;
  if (table == FileTable::Object) {
    q = db.exec(QStringLiteral("SELECT KOD, NAME_FILES, COMMENT, IS_LINK, IS_CAT, IS_FILES, KOD_OBJ "
                               "FROM FILES_OTHE WHERE KOD = ?"),
                {key});
  } else {
    q = db.exec(QStringLiteral("SELECT \"Код\", file, name_file, IS_LINK, IS_CAT, '', '', DOG_ID, is_sog, is_dop_sog, "
                               "is_pretenz FROM Files WHERE \"Код\" = ?"),
                {key});
  }
  if (!q.next()) return std::nullopt;
  FileRow r;
  r.key = q.value(0).toLongLong();
  r.name = q.value(1).toString();
  r.comment = q.value(2).toString();
  const bool link = q.value(3).toBool();
  r.isFolder = link && q.value(4).toBool();
  r.isLink = link && !r.isFolder;
  r.kindCode = q.value(5).toString();
  r.objectKey = q.value(6).toString();
  if (table == FileTable::Contract) {
    r.contractId = q.value(7).toLongLong();
    r.sogId = q.value(8).toString().trimmed();
    r.dopSogId = q.value(9).toString().trimmed();
    r.pretenzId = q.value(10).toString().trimmed();
  }
  return r;
}

// ---- object files ----

qint64 addObjectFile(const Session& session, const ObjectOwner& owner, const QString& path, const QString& comment,
                     const TextOptions& text) {
  requireFileRight(session, FileTable::Object, owner.kindCode);
  return addStoredFile(session, objectFile(session, owner, path, comment), text);
}

namespace {

// Replaces the body, name, description and texts of a stored file of either table; `journal`
// writes the entry from the old and the new name.
void replaceStoredFile(const Session& session, FileTable table, qint64 key, const QString& path, const QString& comment,
                       const TextOptions& opts, const std::function<void(const FileRow& old, const QString& name)>& journal) {
  const FileRow row = requireRow(session, table, key);
  requireRowRight(session, table, row);
  if (!row.isStoredFile()) throw db::DbError(QStringLiteral("Ссылку нельзя заменить файлом."));
  checkSourceFile(path);
  const FileText text = extractText(session, path, opts);
  const QString name = fileNameOf(path);
  const FileTableInfo& f = fileTableInfo(table);
  const db::Database& db = session.database();
  writeWithBody(session, table, path, [&](auto stageBody) {
    db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, TEXT_DATA = ?, HTML_DATA = ? WHERE %4 = ?")
                .arg(qn(f.table), qn(f.name), qn(f.comment), qn(f.key)),
            {name, comment, textOrNull(text.textSet, text.text), textOrNull(text.htmlSet, text.html), key});
    stageBody(key, false);
    journal(row, name);
    return key;
  });
}

// Deletes the rows of either table with a journal entry each, then their bodies in the store.
int deleteStoredFiles(const Session& session, FileTable table, const QList<qint64>& keys, QString* bodyError,
                      const std::function<void(const FileRow& row)>& journal) {
  const db::Database& db = session.database();
  const FileTableInfo& f = fileTableInfo(table);
  QList<qint64> stored;
  int deleted = 0;
  {
    db::Transaction tx(db);
    for (qint64 key : keys) {
      const std::optional<FileRow> row = readFileRow(session, table, key);
      if (!row) continue;  // already gone
      requireRowRight(session, table, *row);
      journal(*row);
      db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qn(f.table), qn(f.key)), {key});
      if (row->isStoredFile()) stored << key;
      ++deleted;
    }
    tx.commit();
  }
  QString error;
  const bool bodiesGone = table == FileTable::Object ? removeObjectFileBodies(session, stored, &error)
                                                     : removeContractFileBodies(session, stored, &error);
  if (!bodiesGone && bodyError) *bodyError = error;
  return deleted;
}

}  // namespace

void replaceObjectFile(const Session& session, qint64 key, const QString& path, const QString& comment,
                       const TextOptions& opts) {
  replaceStoredFile(session, FileTable::Object, key, path, comment, opts, [&](const FileRow& old, const QString& name) {
    AddJournalEntry(session, kTypeReplace,
                    QStringLiteral("Файл '") + old.name + QStringLiteral("' заменен на '") + name + QStringLiteral("'"));
  });
}

void replaceContractFile(const Session& session, qint64 key, const QString& path, const QString& comment,
                         const QString& journalSuffix, const TextOptions& opts) {
  replaceStoredFile(session, FileTable::Contract, key, path, comment, opts, [&](const FileRow& old, const QString& name) {
    AddContractJournalEntry(session, kTypeReplace,
                            QStringLiteral("Файл ' ") + old.name + QStringLiteral("' заменен на '") + name +
                                QStringLiteral("'") + journalSuffix,
                            old.contractId, kJournalContract);
  });
}

qint64 addObjectLink(const Session& session, const ObjectOwner& owner, const QString& link, const QString& description,
                     bool folder) {
  requireFileRight(session, FileTable::Object, owner.kindCode);
  if (link.trimmed().isEmpty()) throw db::DbError(QStringLiteral("Не указанна ссылка!"));
  const db::Database& db = session.database();
  db::Transaction tx(db);
  const qint64 key = db.insertSql(QStringLiteral("INSERT INTO FILES_OTHE (NAME_FILES, COMMENT, IS_LINK, IS_CAT, KOD_OBJ, IS_FILES) "
                         "VALUES (?, ?, 1, ?, ?, ?)"),
          {link, description, folder ? 1 : 0, owner.objectKey, owner.kindCode});
  AddJournalEntry(session, kTypeAdd,
                  QStringLiteral("Добавлена ссылка '") + link + QStringLiteral("'") + owner.journalSuffix);
  tx.commit();
  return key;
}

void editObjectLink(const Session& session, qint64 key, const QString& link, const QString& description) {
  editFileLink(session, FileTable::Object, key, link, description);
}

void editFileLink(const Session& session, FileTable table, qint64 key, const QString& link, const QString& description) {
  const FileRow row = requireRow(session, table, key);
  requireRowRight(session, table, row);
  if (row.isStoredFile()) throw db::DbError(QStringLiteral("Эта запись — файл, а не ссылка."));
  if (link.trimmed().isEmpty()) throw db::DbError(QStringLiteral("Не указанна ссылка!"));
  const db::Database& db = session.database();
  const FileTableInfo& f = fileTableInfo(table);
  db::Transaction tx(db);
  db.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?").arg(qn(f.table), qn(f.name), qn(f.comment), qn(f.key)),
          {link, description, key});
  const QString text = QStringLiteral("Ссылка '") + row.name + QStringLiteral("' заменена на '") + link + QStringLiteral("'");
  if (table == FileTable::Contract)
    AddContractJournalEntry(session, kTypeReplace, text, row.contractId, kJournalContract);
  else
    AddJournalEntry(session, kTypeReplace, text);
  tx.commit();
}

qint64 addContractLink(const Session& session, qint64 contractId, const QString& link, const QString& description,
                       bool folder, const ContractFileLinks& links) {
  requireContractFileRights(session, links.sogId, links.dopSogId, links.pretenzId);
  if (link.trimmed().isEmpty()) throw db::DbError(QStringLiteral("Не указанна ссылка!"));
  const db::Database& db = session.database();
  QStringList cols{QStringLiteral("file"), QStringLiteral("name_file"), QStringLiteral("IS_LINK"), QStringLiteral("IS_CAT"),
                   QStringLiteral("Doc_n_f"), QStringLiteral("DOG_ID"), QStringLiteral("DATE_ADD")};
  QVariantList binds{link, description, 1, folder ? 1 : 0, QString::number(contractId), contractId, todayText(session)};
  for (const auto& [column, value] : {std::pair{"is_sog", links.sogId}, std::pair{"is_dop_sog", links.dopSogId},
                                      std::pair{"is_pretenz", links.pretenzId}})
    if (!value.isEmpty()) {
      cols << QLatin1String(column);
      binds << value;
    }
  const QString marks = QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(QStringLiteral(", "));
  db::Transaction tx(db);
  const qint64 key =
      db.insertSql(QStringLiteral("INSERT INTO Files (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), marks), binds);
  AddContractJournalEntry(session, kTypeAdd, QStringLiteral("Добавлена ссылка '") + link + QStringLiteral("'") + links.journalSuffix,
                          contractId, kJournalContract);
  tx.commit();
  return key;
}

bool refreshFileText(const Session& session, FileTable table, qint64 key, const TextOptions& opts) {
  const FileRow row = requireRow(session, table, key);
  requireRowRight(session, table, row);
  if (!row.isStoredFile()) return false;
  // The text comes from this row's own body, written afresh: never from an older copy.
  std::unique_ptr<BodyStore> store = bodyStoreFor(session);
  QString error;
  const QString copy = writeTempCopy(row.name, [&](QIODevice& out) { return store->readTo(table, key, out); }, &error);
  if (copy.isEmpty()) {
    if (error.isEmpty()) return false;  // no body
    throw FileReadError(error);
  }
  TextOptions forced = opts;
  forced.force = true;
  FileText text;
  try {
    text = extractText(session, copy, forced);
  } catch (...) {
    QFile::remove(copy);
    throw;
  }
  QFile::remove(copy);
  const FileTableInfo& f = fileTableInfo(table);
  session.database().exec(QStringLiteral("UPDATE %1 SET TEXT_DATA = ?, HTML_DATA = ? WHERE %2 = ?").arg(qn(f.table), qn(f.key)),
                          {textOrNull(text.textSet, text.text), textOrNull(text.htmlSet, text.html), key});
  return true;
}

int deleteObjectFiles(const Session& session, const QList<qint64>& keys, QString* bodyError) {
  return deleteStoredFiles(session, FileTable::Object, keys, bodyError, [&](const FileRow& row) {
    AddJournalEntry(session, kTypeDelete, QStringLiteral("Удален файл :") + row.name);
  });
}

int deleteContractFiles(const Session& session, const QList<qint64>& keys, const QString& journalSuffix,
                        QString* bodyError) {
  return deleteStoredFiles(session, FileTable::Contract, keys, bodyError, [&](const FileRow& row) {
    AddContractJournalEntry(session, kTypeDelete, QStringLiteral("Удален файл ' ") + row.name + QStringLiteral("'") + journalSuffix,
                            row.contractId, kJournalContract);
  });
}

namespace {
ExportResult exportFiles(const Session& session, FileTable table, const QList<qint64>& keys, const QString& folder) {
  ExportResult r;
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) {
    r.errors << QStringLiteral("Папка «%1» не найдена.").arg(folder);
    return r;
  }
  for (qint64 key : keys) {
    const std::optional<FileRow> row = readFileRow(session, table, key);
    if (!row || !row->isStoredFile()) continue;
    try {
      // Names that reduce to the same safe name ("..", "/") or one already there get a number.
      const QString target = dir.filePath(freeStoredFileName(folder, row->name, table == FileTable::Contract));
      if (extractFileBody(session, table, key, target)) ++r.written;
    } catch (const FileStoreError& e) {
      r.errors << row->name + QStringLiteral(": ") + e.message();
    } catch (const FileReadError& e) {
      r.errors << e.message();
    }
  }
  return r;
}
}  // namespace

ExportResult exportObjectFiles(const Session& session, const QList<qint64>& keys, const QString& folder) {
  return exportFiles(session, FileTable::Object, keys, folder);
}

ExportResult exportContractFiles(const Session& session, const QList<qint64>& keys, const QString& folder) {
  return exportFiles(session, FileTable::Contract, keys, folder);
}

void setFileComment(const Session& session, FileTable table, qint64 key, const QString& comment) {
  const FileRow row = requireRow(session, table, key);
  requireRowRight(session, table, row);
  const FileTableInfo& f = fileTableInfo(table);
  session.database().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(qn(f.table), qn(f.comment), qn(f.key)),
                          {comment, key});
}

namespace {
bool editComment(const Session& session, FileTable table, qint64 key) {
  const FileRow row = requireRow(session, table, key);
  requireRowRight(session, table, row);
  QString text;
  if (ui::InputText(QStringLiteral("Описание"), QStringLiteral("Введите описание файла"), text, row.comment) != ui::kYes)
    return false;
  setFileComment(session, table, key, text);
  return true;
}
}  // namespace

bool EditObjectFileComment(const Session& session, qint64 key) { return editComment(session, FileTable::Object, key); }
bool EditContractFileName(const Session& session, qint64 key) { return editComment(session, FileTable::Contract, key); }

QString AttachResult::failureMessage() const {
  if (failed.isEmpty()) return {};
  if (failed.size() == 1)
    return QStringLiteral("Не удалось добавить файл «%1».\n%2").arg(fileNameOf(failed[0].first), failed[0].second);
  QStringList lines{QStringLiteral("Не удалось добавить файлы (%1):").arg(failed.size())};
  for (const auto& [path, why] : failed) lines << QStringLiteral("«%1»: %2").arg(fileNameOf(path), why);
  return lines.join(u'\n');
}

std::optional<qint64> AddObjectFile(const Session& session, const ObjectOwner& owner, const QString& path,
                                    const TextOptions& text) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return addObjectFile(session, owner, path, fileNameOf(path), text);
}

AttachResult AttachFilesToObject(const Session& session, const ObjectOwner& owner, QStringList& list,
                                 const TextOptions& text) {
  if (!list.isEmpty()) requireFileRight(session, FileTable::Object, owner.kindCode);
  return attachEach(list, [&](const QString& path) {
    return addStoredFile(session, objectFile(session, owner, path, fileNameOf(path)), text);
  });
}

// ---- contract files ----

std::optional<qint64> AddContractFile(const Session& session, qint64 contractId, const QString& path,
                                      const TextOptions& text) {
  requireFileRight(session, FileTable::Contract, {});
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return addStoredFile(session, contractFile(session, contractId, path, {}), text);
}

qint64 addContractFile(const Session& session, qint64 contractId, const QString& path, const QString& description,
                       const ContractFileLinks& links, const TextOptions& text) {
  requireContractFileRights(session, links.sogId, links.dopSogId, links.pretenzId);
  NewFile nf = contractFile(session, contractId, path, links);
  for (auto& column : nf.columns)
    if (column.first == QLatin1String("name_file")) column.second = description;
  return addStoredFile(session, nf, text);
}

AttachResult AddFilesToContract(const Session& session, qint64 contractId, QStringList& list,
                                const ContractFileLinks& links, const TextOptions& text) {
  if (!list.isEmpty()) requireContractFileRights(session, links.sogId, links.dopSogId, links.pretenzId);
  return attachEach(list, [&](const QString& path) {
    return addStoredFile(session, contractFile(session, contractId, path, links), text);
  });
}

// ---- bodies ----

std::optional<QByteArray> readFileBody(const Session& session, FileTable table, qint64 key) {
  return bodyStoreFor(session)->read(table, key);
}

bool extractFileBody(const Session& session, FileTable table, qint64 key, const QString& target) {
  return writeBodyFile(target, [&](QIODevice& out) { return bodyStoreFor(session)->readTo(table, key, out); });
}

bool writeBodyFile(const QString& target, const std::function<bool(QIODevice&)>& fill) {
  // A failed write leaves neither a half file nor a damaged old one.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    throw FileReadError(QStringLiteral("Не удалось записать файл «%1»: %2").arg(target, out.errorString()));
  if (!fill(out)) {
    out.cancelWriting();
    return false;
  }
  if (!out.commit())
    throw FileReadError(QStringLiteral("Не удалось записать файл «%1»: %2").arg(target, out.errorString()));
  return true;
}

// ---- removal with an owner ----

QList<qint64> deleteObjectFileRows(const Session& session, const QString& kindCode, const QString& objectKey) {
  const db::Database& db = session.database();
  QList<qint64> keys;
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ?"),
                        {kindCode, objectKey});
  while (q.next()) keys << q.value(0).toLongLong();
  q.finish();
  db.exec(QStringLiteral("DELETE FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ?"), {kindCode, objectKey});
  return keys;
}

void moveObjectFiles(const db::Database& db, const QString& kindCode, const QString& fromKey, const QString& toKey) {
  db.exec(QStringLiteral("UPDATE FILES_OTHE SET KOD_OBJ = ? WHERE IS_FILES = ? AND KOD_OBJ = ?"), {toKey, kindCode, fromKey});
}

namespace {
bool removeBodies(const Session& session, FileTable table, const QList<qint64>& keys, QString* error) {
  if (!session.install.fileStoreEnabled || keys.isEmpty()) return true;
  try {
    FirebirdBodyStore(filestore::fileStoreConnectionName).remove(table, keys);
    return true;
  } catch (const FileStoreError& e) {
    if (error)
      *error = e.message() + QStringLiteral("\nЗаписи файлов удалены, их содержимое осталось в базе файлов.");
    return false;
  }
}
}  // namespace

bool removeObjectFileBodies(const Session& session, const QList<qint64>& keys, QString* error) {
  return removeBodies(session, FileTable::Object, keys, error);
}

QList<qint64> deleteMarkedContractFileRows(const db::Database& db, const QString& markColumn, qint64 contractId,
                                           qint64 ownerKey) {
  static const QStringList marks{QStringLiteral("is_sog"), QStringLiteral("is_dop_sog"), QStringLiteral("is_pretenz")};
  if (!marks.contains(markColumn)) throw db::DbError(QStringLiteral("Неизвестная отметка файла: ") + markColumn);
  const QString where = QStringLiteral(" FROM Files WHERE %1 = ? AND DOG_ID = ?").arg(markColumn);
  const QVariantList binds{QString::number(ownerKey), contractId};
  QList<qint64> keys;
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\"") + where, binds);
  while (q.next()) keys << q.value(0).toLongLong();
  db.check(q);
  q.finish();
  db.exec(QStringLiteral("DELETE") + where, binds);
  return keys;
}

bool removeContractFileBodies(const Session& session, const QList<qint64>& keys, QString* error) {
  return removeBodies(session, FileTable::Contract, keys, error);
}

}  // namespace kv::files
