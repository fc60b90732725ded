// Figures of the contract register over 100,000 contracts in 200 folders with five user
// parameters, and acts, invoices, payments and parties for a tenth of them:
//  1. the register made and shown until the grid first paints its rows (target < 100 ms);
//  2. the whole list (sums on) read to its last row and value, ours against the sqlite3 program
//     running the same statement on the same file (target: ratio <= 1.50). The shell lacks our
//     functions, so both run the plain form (CCUR and CDATE as SQLite's own conversions). Ours
//     is read twice: as the list form reads it into the grid, page by page of contract keys,
//     and as the one statement of the whole range;
//  3. the folder counts of every folder, for an administrator and for an ordinary user
//     (target < 300 ms);
//  4. a contract card opened by key until its first paint (target < 150 ms).
// Usage: bench_register [number of contracts, default 100000] [work folder, default a
// temporary one; the database stays there]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchcommon.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "core/ui/shapes/listform.h"
#include "contract/ui/contractcard.h"
#include <QAbstractItemModel>
#include <QTableView>
#include "register/contractlist.h"
#include "register/ui/contractregisterwindow.h"

using namespace kv;
using kvbench::median;
using kvbench::PaintWatch;
using kvbench::medianOf;
using kvbench::readAll;
using kvbench::shellMs;

namespace {

void run(QSqlQuery& s, const QVariantList& v) {
  for (const QVariant& x : v) s.addBindValue(x);
  if (!s.exec()) std::abort();
}

void fill(db::Database& db, int contracts) {
  QRandomGenerator rng(11);
  db::Transaction t(db);
  QSqlQuery q(db.connection());
  QList<qint64> folders;
  QStringList names;
  q.prepare("INSERT INTO Papki (name_papka, NAME_STR, IS_PARENT) VALUES (?, ?, ?)");
  for (int i = 0; i < 200; ++i) {
    const QString name = QStringLiteral("Папка %1").arg(i);
    run(q, {name, name, i < 20 || folders.isEmpty() ? QVariant() : QVariant(folders.at(rng.bounded(folders.size())))});
    folders << q.lastInsertId().toLongLong();
    names << name;
  }
  db.exec("INSERT INTO DopParam (ID, Name, TypeParam) VALUES (1, 'Примечание', 'TEXT'), (2, 'Лимит', 'FLOAT'), "
          "(3, 'Срок', 'DATE'), (4, 'Отрасль', 'SPR'), (5, 'Коэффициент', 'CALC')");
  db.exec("INSERT INTO ContrAgent (name_agent, NAME_SHORT, INN, MYORG) VALUES ('ООО «Наша»', 'Наша', '7701000001', 1), "
          "('АО «Заказчик»', 'Заказчик', '7701000002', 0)");
  QSqlQuery dog(db.connection()), val(db.connection()), act(db.connection()), shet(db.connection()),
      plat(db.connection()), party(db.connection());
  dog.prepare("INSERT INTO Dogovor (Noner_doc, Papka, PAPK_ID, Sost, Summa, Data_z, Data_o, Predmet, agent1, is_sog, "
              "Dney_do_okonchan, Dop_d3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  val.prepare("INSERT INTO DopParamVal (DOG_ID, dopparam_id, dopparam_val) VALUES (?, ?, ?)");
  act.prepare("INSERT INTO ACT (DOC_ID, TYPE_ACT, SUMM_ACT, CHECK_ACT, SUM_OPLAT) VALUES (?, ?, ?, ?, ?)");
  shet.prepare("INSERT INTO SHET (DOC_ID, SUMM_SHET, PLAT_YES, SUM_OPLAT) VALUES (?, ?, ?, ?)");
  plat.prepare("INSERT INTO Grafic_Plat (DOG_ID, Summa_graf, plat_Sum) VALUES (?, ?, ?)");
  party.prepare("INSERT INTO Spisok_agent (DOG_ID, AGENT_ID, Name_ag) VALUES (?, ?, ?)");
  for (int i = 0; i < contracts; ++i) {
    const int f = rng.bounded(folders.size());
    const QDate z = QDate(2020, 1, 1).addDays(rng.bounded(2400));
    run(dog, {QStringLiteral("Д-%1").arg(i), names.at(f), folders.at(f), rng.bounded(4) ? "Открыт" : "Закрыт",
              QString::number(rng.bounded(10000000)), z.toString("dd.MM.yyyy"), z.addDays(365).toString("dd.MM.yyyy"),
              QStringLiteral("Поставка товаров и оказание услуг по заявке %1").arg(i), "АО «Заказчик»",
              rng.bounded(3), rng.bounded(30), rng.bounded(2) ? "Доходный" : "Расходный"});
    const qint64 id = dog.lastInsertId().toLongLong();
    for (int p = 1; p <= 5; ++p) {
      if (rng.bounded(10) >= 8) continue;
      QString v;
      switch (p) {
        case 1: v = QStringLiteral("Примечание %1").arg(rng.bounded(1000)); break;
        case 2: case 5: v = QStringLiteral("%1,%2").arg(rng.bounded(100000)).arg(rng.bounded(100)); break;
        case 3: v = z.addDays(rng.bounded(100)).toString("dd.MM.yyyy"); break;
        default: v = rng.bounded(2) ? "Строительство" : "Торговля"; break;
      }
      run(val, {id, p, v});
    }
    if (i % 10 != 0) continue;
    for (int k = 0; k < 3; ++k)
      run(act, {id, k == 0 ? 0 : (k == 1 ? 1 : 2), 1000 + rng.bounded(100000), rng.bounded(2) ? "подписан" : "не подписан",
                rng.bounded(1000)});
    for (int k = 0; k < 2; ++k) run(shet, {id, 500 + rng.bounded(50000), rng.bounded(2) ? "Да" : "Нет", rng.bounded(500)});
    for (int k = 0; k < 4; ++k) run(plat, {id, QString::number(rng.bounded(100000)), QString::number(rng.bounded(100000))});
    run(party, {id, 1, "ООО «Наша»"});
    run(party, {id, 2, "АО «Заказчик»"});
  }
  t.commit();
}

// The statement with SQLite's own conversions in place of ours and the values written in, so the
// shell runs the same work.
QString plainForm(QString sql, const QVariantList& binds) {
  sql.replace("CCUR(", "(0.0 + ").replace("CDATE(", "(");
  int at = 0;
  for (const QVariant& b : binds) {
    at = sql.indexOf('?', at);
    if (at < 0) break;
    const QString lit = b.typeId() == QMetaType::QString ? "'" + b.toString().replace("'", "''") + "'" : b.toString();
    sql.replace(at, 1, lit);
    at += lit.size();
  }
  return sql;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int contracts = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
  QTemporaryDir dir;
  const QString path = kvbench::freshDatabase(argc, argv, dir);
  db::Database db;
  db.open(path);
  QElapsedTimer t;
  t.start();
  fill(db, contracts);
  std::printf("%d contracts in 200 folders with 5 parameters made in %.1f s\n", contracts, t.nsecsElapsed() / 1e9);

  Session session = kvbench::adminSession(db);
  Session user = session;
  user.userId = 2;
  user.role = kRoleUser;
  user.rights = UserRights::restricted({});
  db.exec("INSERT INTO SETPAPK (IDPAPK, USER_ID) SELECT \"Код\", 2 FROM Papki WHERE \"Код\" % 10 = 3");

  // 1. Made and shown until the grid first paints its rows.
  std::vector<double> firstRows;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    contractreg::ContractRegisterWindow w(session);
    w.resize(1400, 800);
    PaintWatch watch;
    w.list()->grid()->viewport()->installEventFilter(&watch);
    w.show();
    while (!watch.painted && e.elapsed() < 5000) QCoreApplication::processEvents();
    firstRows.push_back(e.nsecsElapsed() / 1e6);
    if (w.list()->rowCount() == 0 || !watch.painted) std::abort();
  }
  std::printf("register made and shown, first rows painted: %.1f ms (target < 100 ms): ratio %.2f of the target\n",
              median(firstRows), median(firstRows) / 100);

  // 3. Folder counts.
  const double countsAdmin = medianOf(5, [&] { shapes::readFolderTree(session, contractreg::contractFolders()); });
  const double countsUser = medianOf(5, [&] { shapes::readFolderTree(user, contractreg::contractFolders()); });
  std::printf("folder counts of all folders: administrator %.1f ms, user with denials %.1f ms (target < 300 ms): "
              "ratio %.2f and ratio %.2f of the target\n",
              countsAdmin, countsUser, countsAdmin / 300, countsUser / 300);

  // 4. A card opened by key until it first paints.
  {
    const qint64 id = db.scalar("SELECT \"Код\" FROM Dogovor WHERE \"Код\" % 10 = 0 ORDER BY \"Код\" LIMIT 1 OFFSET 5000").toLongLong();
    std::vector<double> open;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer e;
      e.start();
      contract::TForm2 card(session);
      card.contractId = id;
      if (!card.openContract()) std::abort();
      PaintWatch watch;
      card.installEventFilter(&watch);
      card.show();
      while (!watch.painted && e.elapsed() < 5000) QCoreApplication::processEvents();
      if (!watch.painted) std::abort();
      open.push_back(e.nsecsElapsed() / 1e6);
    }
    std::printf("contract card opened to its first paint: %.1f ms (target < 150 ms): ratio %.2f of the target\n",
                median(open), median(open) / 150);
  }

  // 2. The whole list, sums on, read to the end.
  contractreg::ContractRegisterWindow w(session);
  w.show();
  QAbstractItemModel* model = w.list()->grid()->model();
  int shownRows = 0;
  const double paged = medianOf(3, [&] {
    w.list()->reload();
    while (model->canFetchMore({})) model->fetchMore({});
    shownRows = model->rowCount();
  });
  const QString sql = w.list()->lastSql();
  const QVariantList binds = w.list()->lastBinds();
  int rows = 0;
  const double ours = medianOf(5, [&] { rows = readAll(db, sql, binds); });
  const QString plain = plainForm(sql, binds);
  const double oursPlain = medianOf(5, [&] { readAll(db, plain); });
  std::printf("whole list (%d rows, %d columns): into the grid page by page %.1f ms (%d rows); one statement: ours %.1f ms, plain form %.1f ms\n",
              rows, int(w.list()->definition().columns.size()), paged, shownRows, ours, oursPlain);
  const double shell = shellMs(path, plain);
  if (shell < 0) {
    std::printf("sqlite3 program not found or failed: no ratio\n");
    return 0;
  }
  std::printf("sqlite3 program, same plain statement: %.1f ms\n", shell);
  std::printf("list into the grid / sqlite3: ratio %.2f (target <= 1.50)\n", paged / shell);
  std::printf("one statement, plain form / sqlite3: ratio %.2f; with our conversions: ratio %.2f\n", oursPlain / shell,
              ours / shell);
  return 0;
}
