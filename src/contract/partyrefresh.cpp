#include "contract/partyrefresh.h"

#include <QSqlError>
#include <QSqlQuery>
#include <memory>

#include "contract/derivedcolumns.h"
#include "core/db/database.h"

namespace kv::contract {

namespace {

constexpr int kBatch = 2000;  // contracts per transaction
constexpr int kProgressStep = 250;

}  // namespace

PartyRefreshResult refreshPartyNames(const db::Database& db, const std::function<bool(int, int)>& progress) {
  PartyRefreshResult r;
  const QString current = QStringLiteral("(d.ORIGIN_ID IS NULL OR d.ORIGIN_ID = 0)");
  try {
    r.total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Dogovor d WHERE ") + current).toInt();
    if (progress && !progress(0, r.total)) {
      r.cancelled = true;
      return r;
    }
    // One pass over the contracts and their parties in order, one prepared update reused.
    QSqlQuery rows = db.exec(QStringLiteral(
        "SELECT d.\"Код\", s.\"Код\", s.Name_ag, c.NAME_SHORT, c.name_agent, c.INN, COALESCE(c.MYORG, 0),"
        " b.name_ba, b.RAS_ba, b.BIK_ba FROM Dogovor d"
        " LEFT JOIN Spisok_agent s ON s.DOG_ID = d.\"Код\" LEFT JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID"
        " LEFT JOIN BANK b ON b.\"Код\" = s.BANK_ID WHERE ") + current + QStringLiteral(" ORDER BY d.\"Код\", s.\"Код\""));
    QStringList sets;
    for (const QString& c : PartyColumnsBuilder::columnNames()) sets << db::quoteName(c) + QStringLiteral(" = ?");
    QSqlQuery update(db.connection());
    if (!update.prepare(QStringLiteral("UPDATE Dogovor SET %1 WHERE \"Код\" = ?").arg(sets.join(QStringLiteral(", ")))))
      throw db::DbError(QStringLiteral("Не удалось обновить записи."), update.lastError().text());

    auto transaction = std::make_unique<db::Transaction>(db);
    int inBatch = 0, done = 0;
    PartyColumnsBuilder builder;
    qint64 contract = 0, lastWritten = 0;
    auto commit = [&] {
      transaction->commit();
      r.refreshed = done;
      r.lastContractId = lastWritten;
    };
    auto write = [&] {
      const QVariantList v = builder.values();
      for (int i = 0; i < v.size(); ++i) update.bindValue(i, v[i]);
      update.bindValue(v.size(), contract);
      if (!update.exec()) throw db::DbError(QStringLiteral("Не удалось обновить записи."), update.lastError().text());
      ++done;
      lastWritten = contract;
      if (++inBatch >= kBatch) {
        commit();
        transaction = std::make_unique<db::Transaction>(db);
        inBatch = 0;
      }
    };
    bool stop = false;
    while (!stop && rows.next()) {
      const qint64 id = rows.value(0).toLongLong();
      if (id != contract) {
        if (contract != 0) {
          write();
          if (progress && done % kProgressStep == 0 && !progress(done, r.total)) stop = true;
        }
        contract = id;
        builder.clear();
      }
      if (!rows.value(1).isNull())
        builder.add({rows.value(2).toString(), rows.value(3).toString(), rows.value(4).toString(),
                     rows.value(5).toString(), rows.value(6).toInt() != 0, rows.value(7).toString(),
                     rows.value(8).toString(), rows.value(9).toString()});
    }
    db.check(rows);
    if (stop) {
      r.cancelled = true;
    } else if (contract != 0) {
      write();
    }
    rows.finish();
    commit();
    if (progress && !stop) progress(done, r.total);
  } catch (const Refusal& e) {
    r.failure = e.fullText();
  }
  return r;
}

}  // namespace kv::contract
