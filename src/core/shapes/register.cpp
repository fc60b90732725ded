#include "core/shapes/register.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::shapes {

namespace {

// Draws of a random number before a register whose numbers are nearly all taken asks for one.
constexpr int kRandomNumberDraws = 1000;

}  // namespace

QString registerFileKey(const RegisterDeclaration& r, qint64 key, const QVariant& keyColumnValue) {
  return r.fileKeyColumn.isEmpty() ? QString::number(key) : keyColumnValue.toString();
}

QVariantMap newRecordValues(const Session& s, const RegisterDeclaration& r, qint64 folder,
                            const contracts::ContractContext& contract) {
  QVariantMap values = r.newValues;
  if (r.list.folders) values.insert(r.list.folders->memberColumn, folder);
  if (contract.id > 0) {
    values.insert(r.contractColumn, contract.id);
    values.insert(r.contractNumberColumn, contract.number);
  }
  if (!r.createdAtColumn.isEmpty()) values.insert(r.createdAtColumn, s.now().toString(u"dd.MM.yyyy HH:mm:ss"_s));
  if (!r.createdByColumn.isEmpty()) values.insert(r.createdByColumn, s.userName);
  return values;
}

std::optional<qint64> insertRegisterRecord(const Session& s, const RegisterDeclaration& r, const QString& number,
                                           qint64 folder, const contracts::ContractContext& contract) {
  requireRight(s, r.list.editBan);
  QVariantMap values = newRecordValues(s, r, folder, contract);
  values.insert(r.numberColumn, number);
  const db::Database& db = s.database();
  const QString table = r.record->table;
  db::Transaction t(db);
  // Inside the write transaction: two users never take one number.
  if (!r.number.takenMessage.isEmpty() &&
      db.hasRows(u"SELECT 1 FROM %1 WHERE %2 = ?"_s.arg(db::quoteName(table), db::quoteName(r.numberColumn)), {number}))
    return std::nullopt;
  const qint64 key = db.insert(table, values);
  if (!r.added.first.isEmpty()) AddJournalEntry(s, r.added.first, r.added.second.arg(number));
  t.commit();
  return key;
}

qint64 addRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 folder,
                         const contracts::ContractContext& contract) {
  requireRight(s, r.list.editBan);
  const RegisterDeclaration::NumberQuestion& q = r.number;
  if (!q.randomQuestion.isEmpty() && ui::AskYesNo(q.randomQuestion) == ui::kYes) {
    for (int i = 0; i < kRandomNumberDraws; ++i)
      if (const auto key = insertRegisterRecord(s, r, QString::number(QRandomGenerator::global()->bounded(100000)),
                                                folder, contract))
        return *key;
  }
  for (;;) {
    QString number;
    if (ui::InputText(q.caption, q.prompt, number) != ui::kYes) return 0;
    number.remove(QLatin1Char('\''));
    if (number.trimmed().isEmpty()) {
      ui::ShowInfo(q.emptyMessage);
      continue;
    }
    if (const auto key = insertRegisterRecord(s, r, number, folder, contract)) return *key;
    ui::ShowInfo(q.takenMessage.arg(number));
  }
}

QList<qint64> deleteRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 key) {
  requireRight(s, r.list.editBan);
  const db::Database& db = s.database();
  const QString table = db::quoteName(r.record->table), keyColumn = db::quoteName(r.record->key);
  const QString fileKeyColumn = db::quoteName(r.fileKeyColumn.isEmpty() ? r.record->key : r.fileKeyColumn);
  db::Transaction t(db);
  QSqlQuery row = db.exec(u"SELECT %1, %2 FROM %3 WHERE %4 = ?"_s.arg(db::quoteName(r.numberColumn), fileKeyColumn,
                                                                      table, keyColumn),
                          {key});
  if (!row.next()) {
    db.check(row);
    return {};  // already gone
  }
  const QString number = row.value(0).toString();
  const QString fileKey = registerFileKey(r, key, row.value(1));
  row.finish();
  if (r.guard) r.guard(s, key);
  if (!r.deleted.first.isEmpty()) AddJournalEntry(s, r.deleted.first, r.deleted.second.arg(number));
  for (const ChildTable& c : r.children)
    db.exec(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(db::quoteName(c.table), db::quoteName(c.ownerColumn)), {key});
  db.exec(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(table, keyColumn), {key});
  // Files keyed by a value another record holds too are that record's as well: they stay.
  const bool shared = !r.fileKeyColumn.isEmpty() &&
                      db.hasRows(u"SELECT 1 FROM %1 WHERE %2 = ?"_s.arg(table, fileKeyColumn), {fileKey});
  QList<qint64> files;
  if (!r.fileKind.isEmpty() && r.filesOnDelete == RegisterDeclaration::Owned::Delete && !shared)
    files = files::deleteObjectFileRows(s, r.fileKind, fileKey);
  if (!r.taskKind.isEmpty() && r.tasksOnDelete == RegisterDeclaration::Owned::Delete)
    deleteOwnedTasks(db, r.taskKind, key);
  t.commit();
  return files;
}

QList<qint64> deleteRegisterRecords(const Session& s, const RegisterDeclaration& r, const QList<qint64>& keys) {
  db::Transaction t(s.database());
  QList<qint64> files;
  for (qint64 key : keys) files << deleteRegisterRecord(s, r, key);
  t.commit();
  return files;
}

}  // namespace kv::shapes
