#include "core/shell/loader.h"

#include <QFileInfo>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/plainini.h"

namespace kv::shell {

namespace {
const QString kEmptyPaidSum = QStringLiteral("plat_Sum IS NULL OR plat_Sum = ''");
}

bool resetEmptyPaidSums(const db::Database& db) {
  try {
    db.exec(QStringLiteral("UPDATE Grafic_Plat SET plat_Sum = '0' WHERE ") + kEmptyPaidSum);
    return true;
  } catch (const db::DbError&) {
    return false;
  }
}

bool hasEmptyPaidSums(const db::Database& db) {
  try {
    return db.hasRows(QStringLiteral("SELECT 1 FROM Grafic_Plat WHERE ") + kEmptyPaidSum + QStringLiteral(" LIMIT 1"));
  } catch (const db::DbError&) {
    return false;
  }
}

int countContracts(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Dogovor WHERE ORIGIN_ID = 0 OR ORIGIN_ID IS NULL")).toInt();
}

int ensurePassFolders(const db::Database& db) {
  // Inside the write lock, so two clients logging in at once never both add them.
  db::Transaction t(db);
  if (db.hasRows(QStringLiteral("SELECT 1 FROM PAPKI_PROPUSK LIMIT 1"))) return 0;
  const QStringList names = {kPassFolderAll, kPassOverdue, kPassExpiring, kPassDeleted};
  for (const QString& name : names)
    db.exec(QStringLiteral("INSERT INTO PAPKI_PROPUSK (NAME_PAPKA, IS_PARENT) VALUES (?, 0)"), {name});
  t.commit();
  return int(names.size());
}

int refreshPassStates(const db::Database& db, const QDateTime& now) {
  // Only the rows whose state changes are written, so an unchanged register writes nothing.
  const QString state = passStateSql(PassUpdate::RaiseOnly);
  const QString nowText = toDbDateTime(now);
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("UPDATE PROPUSK SET VID = %1 WHERE %1 IS NOT COALESCE(VID, '')").arg(state),
                        {nowText, nowText});
  const int changed = q.numRowsAffected();
  t.commit();
  return changed;
}

NumberCounters readNumberCounters(const db::Database& db) {
  NumberCounters c;
  QSqlQuery q = db.exec(QStringLiteral("SELECT REG1, REG2, REG3 FROM REG ORDER BY rowid LIMIT 1"));
  if (!q.next()) return c;
  c.outgoingLetters = q.value(0).toInt();
  c.incomingLetters = q.value(1).toInt();
  c.tasks = q.value(2).toInt();
  return c;
}

bool departmentComputesNotices(const QString& departmentFilter) { return departmentFilter != kPropertyDepartment; }

bool hasOverdueApprovals(const db::Database& db, const QDateTime& now) {
  return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Soglas_tab WHERE sost_soglas <> ? AND "
                                  "(COALESCE(data_soglas, '') = '' OR datetime(CDATE(data_soglas)) < ?))"),
                   {QStringLiteral("Согласовано"), toDbDateTime(now)})
      .toBool();
}

bool hasPendingSupplementaryAgreements(const db::Database& db, const QDate& today) {
  // Searched through the index on AUTO_CALC_SUM_DOG; only the waiting agreements are read, each
  // with its contract by key (an agreement whose contract is gone does not count).
  return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Postavshik WHERE AUTO_CALC_SUM_DOG = 1 AND "
                                  "(COALESCE(DOP_START, '') = '' OR substr(CDATE(DOP_START), 1, 10) <= ?) AND "
                                  "EXISTS (SELECT 1 FROM Dogovor d WHERE d.\"Код\" = Postavshik.DOG_ID))"),
                   {toDbDate(today)})
      .toBool();
}

std::optional<QList<ListTemplateColumn>> readListTemplate(const QString& path, QString* error) {
  auto fail = [error]() -> std::optional<QList<ListTemplateColumn>> {
    if (error) *error = kListTemplateErrorMessage;
    return std::nullopt;
  };
  const auto lines = readLegacyTextLines(path);
  if (!lines) return fail();
  QList<ListTemplateColumn> columns;
  for (const QString& line : *lines) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList fields = line.split(QLatin1Char(';'));
    if (fields.size() < 4) return fail();
    ListTemplateColumn c;
    c.name = fields.at(0).trimmed();
    bool posOk = false, widthOk = false;
    c.position = fields.at(1).trimmed().toInt(&posOk);
    c.width = fields.at(2).trimmed().toInt(&widthOk);
    if (c.name.isEmpty() || !posOk || !widthOk || c.position < 0 || c.width < 0) return fail();
    c.visible = fields.at(3).trimmed() == QLatin1String("1");
    columns << c;
  }
  return columns;
}

QString defaultListTemplatePath(const db::Database& db, int userId) {
  const QString path = db.scalar(QStringLiteral("SELECT DOP2 FROM USERS WHERE \"Код\" = ?"), {userId}).toString().trimmed();
  return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void setDefaultListTemplate(const Session& session, const QString& path) {
  if (path.trimmed().isEmpty()) throw db::DbError(kNoListTemplateChosenMessage);
  const QFileInfo file(path);
  if (!file.isFile() || !readListTemplate(path))
    throw db::DbError(kListTemplateErrorMessage, QStringLiteral("Файл шаблона не найден или повреждён: %1").arg(path));
  try {
    const db::Database& db = session.database();
    db::Transaction t(db);
    QSqlQuery q = db.exec(QStringLiteral("UPDATE USERS SET DOP2 = ? WHERE \"Код\" = ?"),
                          {file.absoluteFilePath(), session.userId});
    if (q.numRowsAffected() != 1)
      throw db::DbError(kListTemplateErrorMessage,
                        QStringLiteral("Запись текущего пользователя не найдена (код %1).").arg(session.userId));
    t.commit();
  } catch (const db::DbError& e) {
    if (e.message() == kListTemplateErrorMessage) throw;
    throw db::DbError(kListTemplateErrorMessage, e.fullText());
  }
}

}  // namespace kv::shell
