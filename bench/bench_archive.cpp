// Figures of moving contracts into an archive: 1,000 contracts, each with two parties, three
// payments, an approval, an act with a line, a contract file with a 10 KB body and a file of the
// act, moved one by one into an archive file with everything they own and deleted from the working
// database (contracts per second). The reference moves the same rows with plain
// INSERT ... SELECT into the attached archive and DELETE, in one transaction; the ratio of the two
// times is printed.
// Usage: bench_archive [contracts, default 1000] [work folder, default a temporary one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "benchcommon.h"
#include "core/contracts/contractmove.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"

using namespace kv;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

void fill(db::Database& db, int contracts) {
  db::Transaction t(db);
  const QByteArray body(10 * 1024, 'b');
  for (int i = 0; i < contracts; ++i) {
    const qint64 c = db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-%1").arg(i)}, {u("Summa"), u("150000")},
                                              {u("Sost"), u("Закрыт")}, {u("Papka"), u("Все")}});
    for (int a = 0; a < 2; ++a) db.insert(u("Spisok_agent"), {{u("DOG_ID"), c}, {u("Name_ag"), u("Контрагент %1").arg(a)}});
    const qint64 stage = db.insert(u("Plateg"), {{u("DOG_ID"), c}, {u("Dop2"), u("Этап")}});
    for (int p = 0; p < 3; ++p)
      db.insert(u("Grafic_Plat"), {{u("DOG_ID"), c}, {u("Summa_graf"), u("1 000,50")}, {u("Dop_p5"), QString::number(stage)}});
    db.insert(u("Soglas_tab"), {{u("DOG_ID"), c}, {u("name_sog"), u("Петров")}});
    const qint64 act = db.insert(u("ACT"), {{u("DOC_ID"), c}, {u("TYPE_ACT"), 0}});
    db.insert(u("ACT_JOB"), {{u("ACT_ID"), act}});
    db.insert(u("Files"), {{u("DOG_ID"), c}, {u("file"), u("договор.pdf")}, {u("Dopf2"), body}});
    db.insert(u("FILES_OTHE"), {{u("IS_FILES"), u("30")}, {u("KOD_OBJ"), QString::number(act)}, {u("NAME_FILES"), u("акт.pdf")},
                                {u("FILE"), body}});
  }
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int contracts = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 1000;
  QTemporaryDir temp;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
  const auto fresh = [&](const QString& name) {
    const QString path = QDir(folder).filePath(name);
    for (const char* side : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(side));
    db::createDatabaseFile(path);
    return path;
  };

  // Ours.
  db::Database main;
  main.open(fresh(u("BaseDocKV.BKV")));
  main.configureJournal();
  fill(main, contracts);
  db::Database archive;
  archive.open(fresh(u("Архив.ARH")));
  archive.configureJournal();
  Session from = kvbench::adminSession(main);
  Session to = kvbench::adminSession(archive);
  QList<qint64> keys;
  {
    QSqlQuery q = main.exec(u("SELECT \"Код\" FROM Dogovor ORDER BY 1"));
    while (q.next()) keys << q.value(0).toLongLong();
  }
  QElapsedTimer e;
  e.start();
  for (qint64 k : keys) contracts::moveContract(from, to, k, true, contracts::MoveWay::IntoArchive);
  const double ours = e.nsecsElapsed() / 1e6;
  if (main.scalar(u("SELECT COUNT(*) FROM Dogovor")).toInt() != 0) return 1;

  // The reference: the same rows by plain statements into the attached archive.
  db::Database refMain;
  refMain.open(fresh(u("Ref.BKV")));
  refMain.configureJournal();
  fill(refMain, contracts);
  const QString refArchive = fresh(u("Ref.ARH"));
  refMain.exec(u("ATTACH DATABASE ? AS arh"), {refArchive});
  e.restart();
  {
    db::Transaction t(refMain);
    for (const char* table : {"Dogovor", "Spisok_agent", "Plateg", "Grafic_Plat", "Soglas_tab", "ACT", "ACT_JOB", "Files",
                              "FILES_OTHE"}) {
      const QString name = db::quoteName(u(table));
      refMain.exec(u("INSERT INTO arh.%1 SELECT * FROM main.%1").arg(name));
      refMain.exec(u("DELETE FROM main.%1").arg(name));
    }
    t.commit();
  }
  const double reference = e.nsecsElapsed() / 1e6;

  std::printf("archiving %d contracts with their rows and file bodies: %.0f ms, %.0f contracts per second\n", contracts,
              ours, contracts / (ours / 1000.0));
  std::printf("reference, the same rows by INSERT ... SELECT and DELETE: %.0f ms\n", reference);
  std::printf("ratio %.2f\n", reference > 0 ? ours / reference : 0.0);
  return 0;
}
