#include "counterparties/directorystore.h"

#include <QSqlQuery>
#include <QVariant>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/passstate.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::counterparties {

namespace {

const QString kGoneMessage = QStringLiteral("Значение не найдено. Возможно, его удалил другой пользователь.");
const QString kEmptyValueMessage = QStringLiteral("Введите значение.");

// Parameter definitions of the registers that name a directory kind.
struct KindColumn {
  const char* table;
  const char* column;
};
const KindColumn kKindColumns[] = {
    {"PARAM_AGENT", "SELECTSPR"},   {"PARAM_ITAP", "SELECTSPR"},        {"PARAM_REQUEST", "SELECTSPR"},
    {"PARAM_TENDER", "SELECTSPR"},  {"SPECIF_USER_PARAM", "SELECTSPR"}, {"DopParam", "selectSPR"},
};

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// Another row of the kind holding the value (and the code, when one is given).
bool duplicateExists(const db::Database& db, const QString& kind, const QString& value, const QString& code,
                     qint64 exceptId) {
  QString sql = QStringLiteral(
      "SELECT 1 FROM SPR WHERE SPR_TYPE = ? AND SPR_VALUE IS NOT NULL "
      "AND lower(trim(SPR_VALUE)) = lower(trim(?))");
  QVariantList binds{kind, value};
  if (!code.isEmpty()) {
    sql += QStringLiteral(" AND lower(trim(COALESCE(CODE, ''))) = lower(trim(?))");
    binds << code;
  }
  if (exceptId != 0) {
    sql += QStringLiteral(" AND \"Код\" <> ?");
    binds << exceptId;
  }
  return db.hasRows(sql, binds);
}

void requireValue(const DirectoryEntry& entry) {
  if (blank(entry.value)) throw DirectoryRefusal(kEmptyValueMessage);
}

// A kind of that name in any case; the rows of `except` (the kind being renamed) do not count.
bool kindExists(const db::Database& db, const QString& kind, const QString& except = {}) {
  const QString sql = QStringLiteral("SELECT 1 FROM SPR WHERE lower(trim(SPR_TYPE)) = lower(trim(?))");
  if (except.isEmpty()) return db.hasRows(sql, {kind});
  return db.hasRows(sql + QStringLiteral(" AND SPR_TYPE <> ?"), {kind, except});
}

bool kindHasValues(const db::Database& db, const QString& kind) {
  return db.hasRows(
      QStringLiteral("SELECT 1 FROM SPR WHERE SPR_TYPE = ? AND SPR_VALUE IS NOT NULL AND SPR_VALUE <> ''"), {kind});
}

}  // namespace


bool isLongTextKind(const QString& kind) {
  static const QStringList kinds = {QStringLiteral("Предмет претензии"), QStringLiteral("Доп. соглашение описание"),
                                    QStringLiteral("Доп. соглашение примечание"),
                                    QStringLiteral("Описание полномочий")};
  return kinds.contains(kind);
}

bool hasDayCount(const QString& kind) { return kind == kPassTypeKind; }

QString directoryValuesSql() {
  return QStringLiteral(
      "SELECT \"Код\", SPR_TYPE, SPR_VALUE, CODE, ADRESS_SPR, SPR_VALUE_DOP FROM SPR "
      "WHERE SPR_TYPE = ? AND SPR_VALUE IS NOT NULL AND SPR_VALUE <> ''");
}

QString memoValuesSql() {
  return QStringLiteral("SELECT \"Код\", SPR_TYPE, SPR_VALUE FROM SPR WHERE SPR_TYPE = ?");
}

DirectoryValue readDirectoryValue(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT \"Код\", SPR_VALUE, CODE, ADRESS_SPR, SPR_VALUE_DOP FROM SPR WHERE \"Код\" = ?"), {id});
  if (!q.next()) throw db::DbError(kGoneMessage);
  DirectoryValue v;
  v.id = q.value(0).toLongLong();
  v.value = q.value(1).toString();
  v.code = q.value(2).toString();
  v.address = q.value(3).toString();
  v.extra = q.value(4).toInt();
  return v;
}

qint64 addDirectoryValue(const Session& session, const QString& kind, const DirectoryEntry& entry,
                         const DirectoryEditMode& mode) {
  requireValue(entry);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString code = mode.textOnly ? QString() : entry.code;
  if (!mode.withAddress && duplicateExists(db, kind, entry.value, code, 0))
    throw DirectoryRefusal(kDuplicateValueMessage);
  const qint64 id =
      mode.textOnly
          ? db.insertSql(QStringLiteral("INSERT INTO SPR (SPR_TYPE, SPR_VALUE) VALUES (?, ?)"), {kind, entry.value})
          : db.insertSql(QStringLiteral("INSERT INTO SPR (SPR_TYPE, SPR_VALUE, SPR_VALUE_DOP, ADRESS_SPR, CODE) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {kind, entry.value, entry.dayCount, entry.address, entry.code});
  AddJournalEntry(session, QStringLiteral("Добавление значение"),
                  QStringLiteral(" В справочник '") + kind + QStringLiteral("' добавлено значение '") + entry.value +
                      QStringLiteral("'"));
  t.commit();
  return id;
}

void replaceDirectoryValue(const Session& session, qint64 id, const QString& kind, const DirectoryEntry& entry,
                           const DirectoryEditMode& mode) {
  if (id == 0) {
    addDirectoryValue(session, kind, entry, mode);
    return;
  }
  requireValue(entry);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT SPR_VALUE, SPR_VALUE_DOP FROM SPR WHERE \"Код\" = ?"), {id});
  if (!q.next()) throw DirectoryRefusal(kGoneMessage);
  const QString oldValue = q.value(0).toString();
  const int storedDays = q.value(1).toInt();
  q.finish();
  const QString code = mode.textOnly ? QString() : entry.code;
  if (!mode.withAddress && duplicateExists(db, kind, entry.value, code, id))
    throw DirectoryRefusal(kDuplicateValueMessage);
  AddJournalEntry(session, QStringLiteral("Изменение значение"),
                  QStringLiteral(" В справочнике '") + kind + QStringLiteral("' изменено значение с '") + oldValue +
                      QStringLiteral("'") + QStringLiteral(" на '") + entry.value + QStringLiteral("'"));
  const int days = mode.textOnly ? storedDays : entry.dayCount;
  if (kind == kPassTypeKind) renamePassType(session, oldValue, entry.value, days, session.now());
  if (mode.textOnly) {
    db.exec(QStringLiteral("UPDATE SPR SET SPR_TYPE = ?, SPR_VALUE = ? WHERE \"Код\" = ?"), {kind, entry.value, id});
  } else {
    db.exec(QStringLiteral(
                "UPDATE SPR SET SPR_TYPE = ?, SPR_VALUE = ?, SPR_VALUE_DOP = ?, ADRESS_SPR = ?, CODE = ? WHERE \"Код\" = ?"),
            {kind, entry.value, entry.dayCount, entry.address, entry.code, id});
  }
  t.commit();
}

void deleteDirectoryValue(const Session& session, qint64 id, const QString& kind) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QVariant value = db.scalar(QStringLiteral("SELECT SPR_VALUE FROM SPR WHERE \"Код\" = ?"), {id});
  if (!value.isValid()) throw DirectoryRefusal(kGoneMessage);
  AddJournalEntry(session, QStringLiteral("Удаление значение"),
                  QStringLiteral(" Из справочника '") + kind + QStringLiteral("' удалено значение с '") +
                      value.toString() + QStringLiteral("'"));
  db.exec(QStringLiteral("DELETE FROM SPR WHERE \"Код\" = ?"), {id});
  t.commit();
}

int renamePassType(const Session& session, const QString& oldType, const QString& newType, int dayCount,
                   const QDateTime& now) {
  const db::Database& db = session.database();
  QSqlQuery u = db.exec(QStringLiteral("UPDATE PROPUSK SET TYPE_PROPUSK = ?, TYPE_PROPUSK_DAY = ? WHERE TYPE_PROPUSK = ?"),
                        {newType, dayCount, oldType});
  const int renamed = u.numRowsAffected();
  // The states by the day count the passes keep from now on, as the next login would set them.
  const QString state = passStateSql(PassUpdate::RaiseOnly);
  const QString nowText = toDbDateTime(now);
  db.exec(QStringLiteral("UPDATE PROPUSK SET VID = %1 WHERE TYPE_PROPUSK = ? AND %1 IS NOT COALESCE(VID, '')").arg(state),
          {nowText, newType, nowText});
  return renamed;
}

// ---------------------------------------------------------------- kinds

QString directoryKindsSql() {
  return QStringLiteral(
      "SELECT MIN(\"Код\") AS KIND_KEY, SPR_TYPE, MAX(CASE WHEN IS_DOC = 1 THEN 1 ELSE 0 END) AS USER_KIND "
      "FROM SPR WHERE SPR_TYPE IS NOT NULL AND SPR_TYPE <> '' GROUP BY SPR_TYPE");
}

bool isUserKind(const db::Database& db, const QString& kind) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM SPR WHERE SPR_TYPE = ? AND IS_DOC = 1"), {kind});
}

int kindReferences(const db::Database& db, const QString& kind) {
  int n = 0;
  for (const KindColumn& c : kKindColumns) {
    const QString table = QString::fromLatin1(c.table);
    if (!db.tableExists(table)) continue;
    n += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                       .arg(db::quoteName(table), db::quoteName(QString::fromLatin1(c.column))),
                   {kind})
             .toInt();
  }
  return n;
}

void addDirectoryKind(const Session& session, const QString& kind) {
  if (blank(kind)) throw DirectoryRefusal(QStringLiteral("Введите название справочника."));
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (kindExists(db, kind)) throw DirectoryRefusal(QStringLiteral("Такой справочник уже существует!"));
  db.exec(QStringLiteral("INSERT INTO SPR (SPR_TYPE, IS_DOC) VALUES (?, 1)"), {kind});
  AddJournalEntry(session, QStringLiteral("Добавление справочника"),
                  QStringLiteral(" Добавлен справочник '") + kind + QStringLiteral("'"));
  t.commit();
}

void renameDirectoryKind(const Session& session, const QString& oldKind, const QString& newKind) {
  if (blank(newKind)) throw DirectoryRefusal(QStringLiteral("Введите название справочника."));
  if (newKind == oldKind) return;
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (!isUserKind(db, oldKind))
    throw DirectoryRefusal(QStringLiteral("Переименовать можно только справочник, созданный в этом списке."));
  if (kindReferences(db, oldKind) > 0)
    throw DirectoryRefusal(
        QStringLiteral("Справочник используется в пользовательских параметрах: переименование невозможно."));
  if (kindExists(db, newKind, oldKind)) throw DirectoryRefusal(QStringLiteral("Такой справочник уже существует!"));
  // The kind's own rows go with it, so none of its values is left under the old name.
  db.exec(QStringLiteral("UPDATE SPR SET SPR_TYPE = ? WHERE SPR_TYPE = ?"), {newKind, oldKind});
  AddJournalEntry(session, QStringLiteral("Изменение справочника"),
                  QStringLiteral(" Справочник '") + oldKind + QStringLiteral("' переименован в '") + newKind +
                      QStringLiteral("'"));
  t.commit();
}

void deleteDirectoryKind(const Session& session, const QString& kind) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (!isUserKind(db, kind))
    throw DirectoryRefusal(QStringLiteral("Удалить можно только справочник, созданный в этом списке."));
  if (kindHasValues(db, kind))
    throw DirectoryRefusal(QStringLiteral("В справочнике есть значения: сначала удалите их."));
  if (kindReferences(db, kind) > 0)
    throw DirectoryRefusal(QStringLiteral("Справочник используется в пользовательских параметрах: удаление невозможно."));
  db.exec(QStringLiteral("DELETE FROM SPR WHERE SPR_TYPE = ?"), {kind});
  AddJournalEntry(session, QStringLiteral("Удаление справочника"),
                  QStringLiteral(" Удален справочник '") + kind + QStringLiteral("'"));
  t.commit();
}

void ensureDirectoryKinds(const Session& session, const QStringList& kinds) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  for (const QString& kind : kinds) {
    if (blank(kind)) continue;
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM SPR WHERE SPR_TYPE = ?"), {kind}))
      db.exec(QStringLiteral("INSERT INTO SPR (SPR_TYPE) VALUES (?)"), {kind});
  }
  t.commit();
}

}  // namespace kv::counterparties
