// Figures of the construction forms:
//  1. the KS-2 list over 100,000 acts of 20,000 contracts in the main window: to the first rows
//     (target < 100 ms), and read to the end against the sqlite3 program on the same statement
//     (target ratio <= 1.3);
//  2. a KS-2 card with 2,000 lines to its first paint (target < 150 ms);
//  3. a workbook of 10,000 rows imported as lines against reading the same workbook alone
//     (target ratio <= 1.5).
// Usage: bench_construction [work folder, default a temporary one]
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTreeView>
#include <cstdio>

#include "benchcommon.h"
#include "construction/ksdocuments.h"
#include "construction/ksimport.h"
#include "construction/ui/kscard.h"
#include "construction/ui/ksregister.h"
#include "core/literals.h"
#include "core/office/sheetreader.h"
#include "core/pickers.h"
#include "core/ui/shapes/listform.h"
#include "officefixtures.h"

using namespace kv;
using namespace kv::construction;

namespace {

void fill(db::Database& db, int contracts, int acts) {
  db::Transaction t(db);
  QSqlQuery c(db.connection()), a(db.connection());
  c.prepare(u"INSERT INTO Dogovor (\"Код\", Noner_doc, Papka, Summa) VALUES (?, ?, 'Все', '100000')"_s);
  for (int i = 1; i <= contracts; ++i) kvbench::runBound(c, {i, u"Д-%1"_s.arg(i)});
  a.prepare(
      u"INSERT INTO ACT (NOMER_ACT, DATE_ACT, TYPE_ACT, DOC_ID, DOC_NOMER, CLIENT_ACT, NAME_ACT, SUMM_ACT, CHECK_ACT) "
      "VALUES (?, '2026-03-01', ?, ?, ?, 'ООО Заказчик', 'Стройка', ?, 'не подписан')"_s);
  // Nine in ten acts are KS-2, the rest of the other kinds.
  const int others[] = {3, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 0; i < acts; ++i) {
    const int contract = 1 + i % contracts;
    kvbench::runBound(a,
                      {u"А-%1"_s.arg(i), i % 10 ? 1 : others[i % 8], contract, u"Д-%1"_s.arg(contract), 1000.0 + i % 977});
  }
  t.commit();
}

QString writeLinesBook(const QString& folder, int rows) {
  QString data =
      QStringLiteral("<row r=\"1\">%1%2%3</row>")
          .arg(kvtest::strCell("A1", u"Работа"_s), kvtest::strCell("B1", u"Кол"_s), kvtest::strCell("C1", u"Цена"_s));
  for (int r = 2; r <= rows + 1; ++r)
    data += QStringLiteral("<row r=\"%1\">%2<c r=\"B%1\"><v>%3</v></c><c r=\"C%1\"><v>%4</v></c></row>")
                .arg(r)
                .arg(kvtest::strCell(QStringLiteral("A%1").arg(r), u"Кладка стен, участок %1"_s.arg(r)))
                .arg(1 + r % 7)
                .arg(100 + r % 997);
  const QString path = QDir(folder).filePath("lines.xlsx");
  if (!kvtest::writeXlsx(path, {{u"Лист1"_s, data}})) std::abort();
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir temp;
  const kvbench::KeepAndDatabase kd = kvbench::keepAndFreshDatabase(argc, argv, temp);
  db::watchForDamage();
  db::Database db;
  db.open(kd.path);
  db.configureJournal();
  Session session = kvbench::adminSession(db);
  ui::ListForm::setFirstRowsWait(0);
  for (const char* p : {"counterparty", "person", "directory", "contract"})
    registerPicker(QString::fromUtf8(p), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });

  // 1. The KS-2 list.
  const int contracts = 20000, acts = 100000;
  fill(db, contracts, acts);
  std::vector<double> first;
  QString sql;
  QVariantList binds;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer e;
    e.start();
    KsRegister reg(session);
    reg.resize(1200, 800);
    reg.show();
    kvbench::spin([&] { return reg.currentList()->rowCount() > 0; });
    first.push_back(e.nsecsElapsed() / 1e6);
    sql = reg.currentList()->lastSql();
    binds = reg.currentList()->lastBinds();
  }
  std::printf("KS-2 list of %d acts of %d contracts, to the first rows: %.1f ms (target < 100 ms): ratio %.2f\n", acts,
              contracts, kvbench::median(first), kvbench::median(first) / 100);
  KsRegister reg(session);
  reg.show();
  // The kind counts are read off the window's thread after the first rows; the read to the end
  // is timed once they are in.
  kvbench::spin([&] { return !reg.kindTree()->model()->index(0, 1).data().toString().isEmpty(); });
  const double ours = kvbench::medianOf(5, [&] {
    reg.currentList()->reload();
    reg.currentList()->readToEnd();
  });
  const int rows = reg.currentList()->rowCount();
  const double shell = kvbench::shellMs(kd.path, kvbench::plainForm(sql, binds));
  if (shell > 0)
    std::printf("the KS-2 list read to the end (%d rows): ours %.1f ms, sqlite3 %.1f ms: ratio %.2f against sqlite3 "
                "(target <= 1.3)\n",
                rows, ours, shell, ours / shell);
  else
    std::printf("the KS-2 list read to the end (%d rows): ours %.1f ms; the sqlite3 program is missing\n", rows, ours);

  // 2. A KS-2 with 2,000 lines.
  const KsKind& ks2 = ksKind(KsType::Ks2);
  const qint64 big = addKsDocument(session, ks2, u"Б-1"_s, 1);
  {
    db::Transaction t(db);
    QSqlQuery l(db.connection());
    l.prepare(
        u"INSERT INTO ACT_JOB (ACT_ID, NOMER_PP, NAME_JOB, NAME_UNIT, COUNTS, SUMM_UNIT, SUMM_JOB) "
        "VALUES (?, ?, ?, 'м3', 2, 150.5, 301)"_s);
    for (int i = 1; i <= 2000; ++i) kvbench::runBound(l, {big, i, u"Работа номер %1"_s.arg(i)});
    t.commit();
  }
  const double paint = kvbench::medianOf(5, [&] {
    KsCard card(session, KsType::Ks2);
    if (!card.open(big)) std::abort();
    card.show();
    QApplication::processEvents();
    card.repaint();
  });
  std::printf("KS-2 card with 2000 lines to its first paint: %.1f ms (target < 150 ms): ratio %.2f\n", paint, paint / 150);

  // 3. 10,000 sheet rows as lines.
  const QString book = writeLinesBook(temp.path(), 10000);
  const double readAlone = kvbench::medianOf(3, [&] {
    if (!office::readWorkbook(book)) std::abort();
  });
  const qint64 target = addKsDocument(session, ks2, u"И-1"_s, 1);
  const QList<ImportTarget> targets = lineImportTargets(ks2);
  QElapsedTimer e;
  e.start();
  QString error;
  const std::optional<ImportSheet> sheet = readImportSheet(book, &error);
  if (!sheet) std::abort();
  const QList<QVariantMap> planned = planImport(targets, *sheet, {{"NAME_JOB", 0}, {"COUNTS", 1}, {"SUMM_UNIT", 2}});
  const int written = importLines(session, target, planned);
  const double importMs = e.nsecsElapsed() / 1e6;
  std::printf("workbook of %d rows imported as lines: %.1f ms, readWorkbook alone %.1f ms: ratio %.2f against "
              "readWorkbook (target <= 1.5)\n",
              written, importMs, readAlone, importMs / readAlone);
  return 0;
}
