// Figures of the report layer:
//  1. a form over one contract with twelve data sets (four parties, 50 user parameters), from the
//     call to its first page painted (target: under 300 ms);
//  2. 10,000 rows of ten fields prepared and written to PDF (target: under 3 s), against Qt's
//     rich-text print of the same rows (an HTML table in a QTextDocument printed to QPdfWriter, as
//     the grid print does; target: at most as long);
//  3. the memory those prepared pages hold (target: under 100 MB);
//  4. the shipped act over an act of 1,000 lines, its data sets run and written to PDF (target:
//     under 2 s).
// Usage: bench_reports [--keep DIR] [work folder, default a temporary one]
//   --keep DIR  leaves report.pdf, report.rtf, report.xlsx and report-1.jpg of the 10,000 rows
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

#include "benchcommon.h"
#include "core/db/readworker.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/formrun.h"
#include "templates/report/paint.h"
#include "templates/report/printcolumns.h"
#include "templates/report/templatefile.h"

using namespace kv;
using namespace kv::report;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr int kRows = 10000;
constexpr int kFields = 10;
constexpr int kUserParams = 50;
constexpr int kActLines = 1000;
constexpr int kActForm = 1701;  // the shipped act's STATICKEY

qint64 fill(db::Database& db) {
  db::Transaction t(db);
  const qint64 contract = db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-2024/118")}, {u("Data_z"), u("2024-03-05")},
                                                   {u("summa"), 1234567.8}, {u("Predmet"), u("Поставка трубной продукции")}});
  for (int p = 0; p < 10; ++p) {
    const qint64 id = db.insert(u("PARAM_AGENT"), {{u("NAMEPARAM"), u("Параметр контрагента %1").arg(p)}, {u("TYPEPARAM"), u("TEXT")}});
    (void)id;
  }
  for (int n = 0; n < 4; ++n) {
    const QString name = u("Общество с ограниченной ответственностью «Сторона %1»").arg(n + 1);
    const qint64 agent = db.insert(u("ContrAgent"), {{u("name_agent"), name}, {u("INN"), u("77%1").arg(10000000 + n)},
                                                     {u("FIO_DIR"), u("Иванов Иван Иванович")}});
    db.insert(u("BANK"), {{u("Contr_nom"), agent}, {u("name_ba"), u("ПАО Банк %1").arg(n)}, {u("osn"), 1}});
    db.insert(u("Adress"), {{u("Contr_cod"), agent}, {u("Adress"), u("г. Москва, ул. Тверская, д. %1").arg(n + 1)}, {u("ur_adr"), 1}});
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), contract}, {u("AGENT_ID"), agent}, {u("Name_ag"), name},
                                  {u("rol_contr"), n ? u("Исполнитель") : u("Заказчик")}, {u("PRINT_ROLE_ID"), n + 1}});
  }
  for (int p = 0; p < kUserParams; ++p) {
    const qint64 id = db.insert(u("DopParam"), {{u("Name"), u("Параметр %1").arg(p)}, {u("TypeParam"), u("TEXT")}, {u("POS"), p}});
    db.insert(u("DopParamVal"), {{u("dopparam_id"), id}, {u("DOG_ID"), contract}, {u("dopparam_val"), u("значение %1").arg(p)}});
  }
  t.commit();
  return contract;
}

// An act of the contract between two of its parties, one of them ours, with its lines.
qint64 fillAct(db::Database& db, qint64 contract) {
  db::Transaction t(db);
  const qint64 ours = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО «Исполнитель»")}, {u("INN"), u("7701234567")},
                                                  {u("KPP"), u("770101001")}, {u("MYORG"), 1}, {u("FAMILY_INIC"), u("Петров П.П.")}});
  const qint64 client = db.insert(u("ContrAgent"), {{u("name_agent"), u("АО «Заказчик»")}, {u("INN"), u("7807654321")}});
  db.insert(u("BANK"), {{u("Contr_nom"), ours}, {u("name_ba"), u("ПАО Банк")}, {u("RAS_ba"), u("40702810100000000001")},
                        {u("BIK_ba"), u("044525225")}, {u("osn"), 1}});
  const qint64 act = db.insert(u("ACT"), {{u("TYPE_ACT"), 0}, {u("NOMER_ACT"), u("А-1000")}, {u("DATE_ACT"), u("2024-03-15")},
                                          {u("DOC_ID"), contract}, {u("ISPOL_ID"), ours}, {u("CLIENT_ACT_ID"), client}});
  for (int i = 0; i < kActLines; ++i) {
    const int vat = i % 2 ? 10 : 20;
    const double amount = 1 + i % 5, price = 100 + i % 37, sum = amount * price, tax = sum * vat / 100;
    db.insert(u("DOC_GOODS"), {{u("DOC_ID"), act}, {u("GOOD_NAME"), u("Работа %1").arg(i + 1)}, {u("AMOUNT"), amount},
                               {u("PECENT_NDS"), vat}, {u("PRICE_DEF"), price}, {u("PRICE_SALE_NO_NDS"), price},
                               {u("PRICE_SALE_NDS"), price + price * vat / 100}, {u("SUMM_DEF"), sum}, {u("SUMM_SALE_NO_NDS"), sum},
                               {u("SUMM_SALE_NDS"), sum + tax}, {u("NDS_SALE"), tax}});
  }
  t.commit();
  return act;
}

// The contract form's twelve data sets: the contract, its parties, four counterparties and their
// parameters, the contract's parameters twice (as columns and as a list).
std::vector<DataSetQuery> twelveSets() {
  std::vector<DataSetQuery> q;
  q.push_back({u("Договор"), contractSelectSql(u("Dogovor.\"Код\" = :param1")), aliasesOf(contractPrintColumns())});
  q.push_back({u("Стороны"), u("SELECT Name_ag, rol_contr, PRINT_ROLE_ID, AGENT_ID FROM Spisok_agent WHERE DOG_ID = :param1 ORDER BY \"Код\""), {}});
  for (int n = 1; n <= 4; ++n) {
    const QString key = u("(SELECT AGENT_ID FROM Spisok_agent WHERE DOG_ID = :param1 AND PRINT_ROLE_ID = %1 LIMIT 1)").arg(n);
    q.push_back({u("Контрагент%1").arg(n), counterpartySelectSql(key), aliasesOf(counterpartyPrintColumns())});
    q.push_back({u("КонтрагентПараметры%1").arg(n), u("SELECT [AGENTPARAM] FROM ContrAgent WHERE ContrAgent.\"Код\" = ") + key, {}});
  }
  q.push_back({u("ДоговорПараметры"), u("SELECT [DOGOVORPARAM] FROM Dogovor WHERE Dogovor.\"Код\" = :param1"), {}});
  q.push_back({u("ПараметрыСписком"), u("SELECT p.Name AS NAME, v.dopparam_val AS VAL FROM DopParam p LEFT JOIN DopParamVal v"
                                        " ON v.dopparam_id = p.ID AND v.DOG_ID = :param1 ORDER BY p.POS"),
               {}});
  return q;
}

QByteArray shippedContractTemplate() {
  QFile f(u(":/printforms/contract.json"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

DataSet rowsSet() {
  DataSet s;
  s.name = u("Строки");
  for (int c = 0; c < kFields; ++c) s.columns << u("F%1").arg(c);
  s.rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    QVariantList row;
    row << r + 1 << u("Наименование позиции %1").arg(r) << u("шт.") << (r % 97) << (r * 13.5) << QDate(2024, 1, 1).addDays(r % 365)
        << u("Склад %1").arg(r % 7) << u("Партия %1").arg(r / 50) << (r % 3 ? u("да") : u("нет")) << u("Примечание %1").arg(r % 11);
    s.rows.push_back(row);
  }
  return s;
}

ReportTemplate rowsTemplate() {
  ReportTemplate t;
  const int w = t.page.contentWidth() / kFields;
  Band head;
  head.kind = Band::Kind::PageHeader;
  head.height = 60;
  Band data;
  data.kind = Band::Kind::Data;
  data.dataSet = u("Строки");
  data.height = 50;
  for (int c = 0; c < kFields; ++c) {
    ReportObject h;
    h.x = c * w;
    h.width = w;
    h.height = 60;
    h.font.bold = true;
    h.font.size = 7;
    h.text = {Segment::literal(u("Поле %1").arg(c + 1))};
    h.frame = {true, true, true, true, 2};
    head.objects.push_back(h);
    ReportObject o = h;
    o.height = 50;
    o.font.bold = false;
    o.text = {Segment::of({u("Строки"), u("F%1").arg(c), u("F%1").arg(c)})};
    if (c == 4) o.format = u(",0.00;-,0.00");
    if (c == 5) o.format = u("dd.MM.yyyy");
    data.objects.push_back(o);
  }
  Band foot;
  foot.kind = Band::Kind::PageFooter;
  foot.height = 50;
  ReportObject page;
  page.width = t.page.contentWidth();
  page.align = HAlign::Right;
  page.text = {Segment::literal(u("Страница ")), Segment::special(Segment::Kind::PageNumber), Segment::literal(u(" из ")),
               Segment::special(Segment::Kind::PageCount)};
  foot.objects.push_back(page);
  t.bands = {head, data, foot};
  return t;
}

// What the grid print does: the rows as an HTML table in a QTextDocument, printed to PDF.
void richTextPdf(const DataSet& set, const QString& path) {
  QString html = u("<table border=1 cellspacing=0 cellpadding=2><tr>");
  for (int c = 0; c < kFields; ++c) html += u("<th>Поле %1</th>").arg(c + 1);
  html += u("</tr>");
  for (const QVariantList& row : set.rows) {
    html += u("<tr>");
    for (const QVariant& v : row) html += u("<td>") + v.toString().toHtmlEscaped() + u("</td>");
    html += u("</tr>");
  }
  html += u("</table>");
  QTextDocument doc;
  doc.setHtml(html);
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  doc.print(&pdf);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir temp;
  db::watchForDamage();
  const kvbench::KeepAndDatabase args = kvbench::keepAndFreshDatabase(argc, argv, temp);
  const QString keep = args.keep, path = args.path;
  const QString folder = QFileInfo(path).absolutePath();
  qint64 contract = 0, act = 0;
  {
    db::Database db;
    db.open(path);
    db.configureJournal();
    contract = fill(db);
    act = fillAct(db, contract);
  }

  // 1. The contract form: the reading connection runs its twelve data sets, the template is laid
  //    out and the first page painted, as the print dialog's preview shows it.
  db::OpenOptions options;
  options.readOnly = true;
  options.readingOnly = true;
  db::ReadWorker worker(path, options);
  FormRunInput in;
  in.formName = u("Договор");
  in.queries = twelveSets();
  in.params = {contract, 0};
  in.templateBytes = shippedContractTemplate();
  if (in.templateBytes.isEmpty()) std::abort();
  int sets = 0;
  QImage screen(1000, 1414, QImage::Format_RGB32);
  const double formMs = kvbench::medianOf(11, [&] {
    QFuture<FormRunResult> f = worker.run<FormRunResult>([&](const db::Database& db) { return runForm(db, in); });
    const FormRunResult r = f.result();
    if (!r.pages || r.pages->pages.empty()) std::abort();
    sets = int(r.sets.size());
    screen.fill(Qt::white);
    QPainter p(&screen);
    PagePainter(*r.pages).paint(p, 0, 96);
  });

  // 2. 10,000 rows prepared and written to PDF, against the rich-text print of the same rows.
  const DataSets rows = {rowsSet()};
  const ReportTemplate tpl = rowsTemplate();
  std::shared_ptr<PreparedReport> pages;
  const QString pdf = QDir(folder).filePath(u("report.pdf"));
  const double rowsMs = kvbench::medianOf(3, [&] {
    pages = prepareReport(tpl, rows);
    if (!writePdf(*pages, pdf)) std::abort();
  });
  const double prepareMs = kvbench::medianOf(3, [&] { pages = prepareReport(tpl, rows); });
  const double referenceMs = kvbench::medianOf(3, [&] { richTextPdf(rows.front(), QDir(folder).filePath(u("reference.pdf"))); });
  const double memoryMb = pages->memoryBytes() / (1024.0 * 1024.0);

  // 4. The shipped act over 1,000 lines: its data sets on the reading connection, laid out and
  //    written to PDF, as the print dialog's PDF export does.
  const BuiltinForm* actForm = nullptr;
  for (const BuiltinForm& f : builtinForms())
    if (f.staticKey == kActForm) actForm = &f;
  if (!actForm) std::abort();
  FormRunInput actIn;
  actIn.formName = actForm->name;
  actIn.queries = actForm->sets;
  actIn.params = {act, 0};
  actIn.templateBytes = actForm->templateBytes;
  const QString actPdf = QDir(folder).filePath(u("act.pdf"));
  size_t actPages = 0;
  const double actMs = kvbench::medianOf(5, [&] {
    QFuture<FormRunResult> f = worker.run<FormRunResult>([&](const db::Database& db) { return runForm(db, actIn); });
    const FormRunResult r = f.result();
    if (!r.pages || !writePdf(*r.pages, actPdf)) std::abort();
    actPages = r.pages->pages.size();
  });

  std::printf("contract form: %d data sets, from the call to the first page painted: %.1f ms (target: under 300 ms)\n", sets, formMs);
  std::printf("ratio %.2f of the target\n", formMs / 300.0);
  std::printf("%d rows of %d fields prepared and written to PDF: %.1f ms, %zu pages (target: under 3000 ms)\n", kRows, kFields,
              rowsMs, pages->pages.size());
  std::printf("ratio %.2f of the target\n", rowsMs / 3000.0);
  std::printf("  of which the layout: %.1f ms, the PDF: %.1f ms\n", prepareMs, rowsMs - prepareMs);
  std::printf("reference, the same rows as an HTML table in QTextDocument printed to QPdfWriter: %.1f ms\n", referenceMs);
  std::printf("ratio %.2f (target: at most 1.00)\n", referenceMs > 0 ? rowsMs / referenceMs : 0.0);
  std::printf("prepared pages in memory: %.1f MB (target: under 100 MB)\n", memoryMb);
  std::printf("ratio %.2f of the target\n", memoryMb / 100.0);
  std::printf("the shipped act over %d lines, run and written to PDF: %.1f ms, %zu pages (target: under 2000 ms)\n", kActLines,
              actMs, actPages);
  std::printf("ratio %.2f of the target\n", actMs / 2000.0);

  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    const QDir k(keep);
    QString error;
    bool ok = writePdf(*pages, k.filePath(u("report.pdf")), &error) && writeRtf(*pages, k.filePath(u("report.rtf")), &error) &&
              writeXlsx(*pages, k.filePath(u("report.xlsx")), &error);
    // One picture: the first page only, named as the export names it.
    PreparedReport first = *pages;
    first.pages.resize(1);
    ok = ok && !writeJpegs(first, k.filePath(u("report.jpg")), kDefaultPictureDpi, &error).isEmpty();
    if (!ok) {
      std::fprintf(stderr, "could not keep the files: %s\n", qPrintable(error));
      return 1;
    }
    std::printf("kept report.pdf, report.rtf, report.xlsx and report-1.jpg in %s\n", qPrintable(keep));
  }
  return 0;
}
