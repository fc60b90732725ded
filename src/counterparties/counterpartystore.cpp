#include "counterparties/counterpartystore.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/session.h"
#include "core/taskoffer.h"

namespace kv::counterparties {

namespace {

const QString kTaskOwner = QStringLiteral("Контрагент");

int count(const db::Database& db, const QString& sql, const QVariantList& binds) {
  return db.scalar(sql, binds).toInt();
}

}  // namespace

QString CounterpartyReferences::describe() const {
  QStringList parts;
  if (contracts) parts << QStringLiteral("договоры: %1").arg(contracts);
  if (documents) parts << QStringLiteral("документы: %1").arg(documents);
  if (files) parts << QStringLiteral("файлы: %1").arg(files);
  if (requests) parts << QStringLiteral("заявки: %1").arg(requests);
  if (tasks) parts << QStringLiteral("задачи: %1").arg(tasks);
  return parts.join(QStringLiteral(", "));
}

int counterpartyFileCount(const db::Database& db, qint64 id) {
  return count(db, QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ?"),
               {kCounterpartyFileKind, counterpartyFileKey(id)});
}

CounterpartyReferences counterpartyReferences(const db::Database& db, qint64 id) {
  CounterpartyReferences r;
  r.contracts = count(db, QStringLiteral("SELECT COUNT(DISTINCT DOG_ID) FROM Spisok_agent WHERE AGENT_ID = ?"), {id});
  r.documents = count(db, QStringLiteral("SELECT COUNT(*) FROM tab_dop WHERE pole1 = ?"), {QString::number(id)});
  r.files = counterpartyFileCount(db, id);
  r.requests = count(db, QStringLiteral("SELECT COUNT(*) FROM AGENTS_REQUESTS WHERE AGENT_ID = ?"), {id});
  r.tasks = count(db, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE USE_TASK = ? AND ID_DOC_TASK = ?"),
                  {kTaskOwner, id});
  return r;
}

QList<qint64> deleteCounterpartyRows(const Session& session, qint64 id) {
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QList<qint64> files = files::deleteObjectFileRows(session, kCounterpartyFileKind, counterpartyFileKey(id));
  deleteOwnedTasks(db, kTaskOwner, id);
  db.exec(QStringLiteral("DELETE FROM tab_dop WHERE pole1 = ?"), {QString::number(id)});
  const QList<std::pair<const char*, const char*>> owned = {
      {"BANK", "Contr_nom"},           {"Adress", "Contr_cod"},          {"Contact", "Contr_nom1"},
      {"AGENT_RELATION", "AGENT_ID"},  {"PARAM_AGENT_VAL", "IDAGENT"},   {"AGENTS_REQUESTS", "AGENT_ID"}};
  for (const auto& [table, column] : owned)
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(column)), {id});
  // People are shared with the executors' directory: only the link to this counterparty goes.
  db.exec(QStringLiteral("UPDATE ispoln SET AGENT_ID = NULL WHERE AGENT_ID = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM ContrAgent WHERE \"Код\" = ?"), {id});
  t.commit();
  return files;
}

}  // namespace kv::counterparties
