#include <QTest>

#include "contract/derivedcolumns.h"
#include "contract/partyrefresh.h"
#include "core/db/database.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

struct RefreshDb : kvtest::RegisterDb {
  qint64 twoParties = 0, none = 0, snapshot = 0, crowded = 0;
  RefreshDb() {
    const qint64 x = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Икс")}, {u("NAME_SHORT"), u("Икс")}, {u("INN"), u("11")}});
    const qint64 own = db.insert(u("ContrAgent"), {{u("name_agent"), u("Мы")}, {u("MYORG"), 1}});
    twoParties = contract(u("К-1"), a, {{u("agent1"), u("старое;")}});
    party(twoParties, x, u("Икс старый"));
    party(twoParties, own, u("Мы"));
    party(twoParties, 0, u("Набранный"));
    none = contract(u("К-2"), a, {{u("agent1"), u("было;")}, {u("CONTR_NASH"), u("было;")}});
    snapshot = contract(u("К-1"), a, {{u("ORIGIN_ID"), twoParties}, {u("agent1"), u("снимок;")}});
    party(snapshot, x, u("Икс"));
    crowded = contract(u("К-3"), a);
    for (int i = 0; i < 30; ++i) party(crowded, 0, QStringLiteral("Контрагент с длинным именем %1").arg(i));
  }
  void party(qint64 contractId, qint64 agent, const QString& name) {
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), contractId}, {u("AGENT_ID"), agent}, {u("Name_ag"), name}});
  }
  QString col(qint64 id, const char* column) const {
    return value(u("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(db::quoteName(u(column))), {id}).toString();
  }
};

}  // namespace

class TestPartyRefresh : public QObject {
  Q_OBJECT
 private slots:
  // Every current contract gets the card's columns; snapshots stay; the long list fits its column.
  void rebuildsCurrentContracts() {
    RefreshDb f;
    QList<std::pair<int, int>> steps;
    const PartyRefreshResult r = refreshPartyNames(f.db, [&](int done, int total) {
      steps << std::pair{done, total};
      return true;
    });
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    QCOMPARE(r.total, 3);
    QCOMPARE(r.refreshed, 3);
    QVERIFY(!r.cancelled);
    QCOMPARE(r.lastContractId, f.crowded);
    QCOMPARE(steps.first(), (std::pair{0, 3}));
    QCOMPARE(steps.last(), (std::pair{3, 3}));
    QCOMPARE(f.col(f.twoParties, "agent1"), u("Икс;Набранный;"));
    QCOMPARE(f.col(f.twoParties, "agent1_inn"), u("11;"));
    QCOMPARE(f.col(f.twoParties, "CONTR_NASH"), u("Мы;"));
    QCOMPARE(f.col(f.none, "agent1"), QString());
    QCOMPARE(f.col(f.none, "CONTR_NASH"), QString());
    QCOMPARE(f.col(f.snapshot, "agent1"), u("снимок;"));
    const QString crowded = f.col(f.crowded, "agent1");
    QVERIFY(crowded.size() <= 255);
    QVERIFY(crowded.endsWith(QLatin1Char(';')));
    for (qint64 id : {f.twoParties, f.none, f.crowded}) {
      const QVariantMap want = partyColumns(f.db, id);
      for (auto it = want.cbegin(); it != want.cend(); ++it) QCOMPARE(f.col(id, qPrintable(it.key())), it.value().toString());
    }
  }

  // A failing write is reported and its batch is not half written; a stop at once writes nothing.
  void failureReportedAndStopHonoured() {
    RefreshDb f;
    f.db.exec(u("CREATE TRIGGER refuse BEFORE UPDATE OF agent1 ON Dogovor WHEN NEW.\"Код\" = %1"
                " BEGIN SELECT RAISE(ABORT, 'заблокировано'); END").arg(f.crowded));
    const PartyRefreshResult failed = refreshPartyNames(f.db);
    QVERIFY(failed.failure.contains(u("заблокировано")));
    QCOMPARE(failed.refreshed, 0);
    QCOMPARE(f.col(f.twoParties, "agent1"), u("старое;"));
    f.db.exec(u("DROP TRIGGER refuse"));
    const PartyRefreshResult stopped = refreshPartyNames(f.db, [](int, int) { return false; });
    QVERIFY(stopped.cancelled);
    QCOMPARE(stopped.refreshed, 0);
    QCOMPARE(f.col(f.none, "agent1"), u("было;"));
  }
};

KV_TEST(TestPartyRefresh)
#include "test_partyrefresh.moc"
