// Figures of a contract document made from a Word template: a template of about a hundred pages
// (2,000 paragraphs, 200 placeholders each split over three runs of different formatting) for a
// contract with four parties and 50 user parameters, filled and stored as a new document (target:
// under 300 ms), against reading and rewriting the same package unchanged with libzip (every part
// read and written again; target: the fill within 3 times of it); the ratio is printed.
// Usage: bench_wordfill [--keep DIR] [work folder, default a temporary one]
//   --keep DIR  leaves the filled document in DIR as filled.docx
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <zip.h>

#include "benchcommon.h"
#include "core/office/docxwriter.h"
#include "templates/placeholders.h"
#include "templates/wordfill.h"

using namespace kv;

namespace {

// Data goes one way through these helpers: one contract with its parties and parameters is
// inserted into a fresh database, a Word package is built in memory whose placeholders name those
// very rows, and the same package bytes are then given to both timed operations. The rows must
// come first, because the parameter placeholders carry the ids the inserts returned. The fill
// stores its result in the database, from where it is read back for checking and for the optional
// copy on disk. An unexpected failure along the way mostly aborts, so that no figure is printed
// for work that was not done.
QString u(const char* s) { return QString::fromUtf8(s); }

// Every tenth paragraph takes the placeholder i / 10, so paragraphs may number at most ten times
// the placeholders: 2,000 paragraphs use the indexes 0 to 199.
constexpr int kParagraphs = 2000;
constexpr int kPlaceholders = 200;
constexpr int kUserParams = 50;
// Must be at least 1, since the template uses the first party parameter.
constexpr int kPartyParams = 10;

// Row ids and choices that tie the template and the fill to the inserted contract. The parameter
// lists keep the order of insertion, so index p belongs to the parameter whose name ends in p.
struct Fixture {
  qint64 contract = 0;
  contracts::PartyChoice choice;
  QList<qint64> userParams, partyParams;
};

Fixture fill(db::Database& db) {
  // All the rows go into one transaction, committed at the end, which spares a commit for each
  // insert.
  db::Transaction t(db);
  Fixture f;
  f.contract = db.insert(u("Dogovor"), {{u("Noner_doc"), u("Д-2024/118")}, {u("Data_z"), u("05.03.2024")},
                                        {u("Summa"), u("1234567,80")}, {u("NDS_SUMM"), 205761.3}, {u("NDS_ALL"), 1028806.5},
                                        {u("summa_STR"), u("один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь рублей")},
                                        {u("Sost"), u("Открыт")}, {u("Predmet"), u("Поставка трубной продукции")}, {u("NDS_PRO"), 20}});
  // The parameters are defined once, before the parties, because each party's values refer to
  // their ids: 10 parameters and 4 parties make 40 value rows.
  for (int p = 0; p < kPartyParams; ++p)
    f.partyParams << db.insert(u("PARAM_AGENT"), {{u("NAMEPARAM"), u("Параметр контрагента %1").arg(p)}, {u("TYPEPARAM"), u("TEXT")}});
  for (int n = 0; n < 4; ++n) {
    const QString name = u("Общество с ограниченной ответственностью «Сторона %1»").arg(n + 1);
    // The agent's row comes first in each round; its bank, address, parameter values and place in
    // the contract all hold its id.
    const qint64 agent = db.insert(u("ContrAgent"), {{u("name_agent"), name}, {u("INN"), u("77%1").arg(10000000 + n)},
                                                     {u("KPP"), u("7701%1").arg(10000 + n)}, {u("FIO_DIR"), u("Иванов Иван Иванович")},
                                                     {u("FAMILY_INIC"), u("Иванов И.И.")}, {u("OSN_ACTION"), u("Устава")}});
    db.insert(u("BANK"), {{u("Contr_nom"), agent}, {u("name_ba"), u("ПАО Банк %1").arg(n)}, {u("RAS_ba"), u("40702810000000000%1").arg(n)},
                          {u("BIK_ba"), u("04452%1").arg(5000 + n)}, {u("osn"), 1}});
    db.insert(u("Adress"), {{u("Contr_cod"), agent}, {u("Adress"), u("г. Москва, ул. Тверская, д. %1").arg(n + 1)}, {u("ur_adr"), 1}});
    for (qint64 p : f.partyParams)
      db.insert(u("PARAM_AGENT_VAL"), {{u("IDPARAM"), p}, {u("IDAGENT"), agent}, {u("PARAMVALUE"), u("значение %1").arg(p)}});
    // Links the agent to the contract, the first as customer and the other three as contractors.
    // The id of this link, not the agent's own, goes into the choice.
    const qint64 party = db.insert(u("Spisok_agent"), {{u("DOG_ID"), f.contract}, {u("AGENT_ID"), agent}, {u("Name_ag"), name},
                                                       {u("rol_contr"), n ? u("Исполнитель") : u("Заказчик")}, {u("BANK_ID"), 0}});
    f.choice.parties[size_t(n)] = {name, party};
  }
  for (int p = 0; p < kUserParams; ++p) {
    // Every fifth parameter is a number: p = 5 is FLOAT with the value "5000.50", p = 6 is TEXT.
    // That makes 10 numbers and 40 texts.
    const qint64 id = db.insert(u("DopParam"), {{u("Name"), u("Параметр %1").arg(p)}, {u("TypeParam"), p % 5 ? u("TEXT") : u("FLOAT")},
                                                {u("POS"), p}});
    db.insert(u("DopParamVal"), {{u("dopparam_id"), id}, {u("DOG_ID"), f.contract},
                                 {u("dopparam_val"), p % 5 ? u("значение параметра %1").arg(p) : u("%1.50").arg(p * 1000)}});
    f.userParams << id;
  }
  f.choice.documentName = u("Договор поставки");
  f.choice.date = QDate(2024, 3, 5);
  t.commit();
  return f;
}

// Builds one run of text. The text is escaped, as a bare & or < would break the XML, while props
// goes in as it is and must be ready markup. Without xml:space="preserve" Word would drop the
// spaces at the ends of a run, and here sentences and pieces of placeholders are cut at such
// places.
QString run(const QString& text, const char* props = nullptr) {
  QString r = u("<w:r>");
  if (props) r += u("<w:rPr>") + QLatin1String(props) + u("</w:rPr>");
  return r + u("<w:t xml:space=\"preserve\">") + text.toHtmlEscaped() + u("</w:t></w:r>");
}

// The placeholders the template holds: the contract's, the four parties' and the parameters'.
QStringList placeholders(const Fixture& f) {
  QStringList all;
  for (const templates::ContractLabel& l : templates::contractLabels()) all << templates::contractPlaceholder(l.label);
  for (int n = 1; n <= 4; ++n) {
    for (const templates::RequisiteLabel& l : templates::requisiteLabels()) all << templates::partyPlaceholder(n, l.label);
    // The name and the id must describe the same parameter, so the 0 in the text goes with
    // partyParams[0] and both match what fill() inserted. The contract's parameters below are
    // paired in the same way.
    all << templates::partyPlaceholder(n, templates::kRoleLabel) << templates::partyParamPlaceholder(n, u("Параметр контрагента 0"), f.partyParams[0]);
  }
  for (int p = 0; p < kUserParams; ++p) all << templates::contractParamPlaceholder(u("Параметр %1").arg(p), f.userParams[p]);
  QStringList picked;
  // Steps of 7 mix the kinds of placeholders through the document. In a list of 100 the picks
  // would be 0, 7, 14 and so on to 98, then 5; a list shorter than 200 gives some placeholders
  // more than once.
  for (int i = 0; i < kPlaceholders; ++i) picked << all[(i * 7) % all.size()];
  return picked;
}

QByteArray templateDocx(const Fixture& f) {
  const QStringList ph = placeholders(f);
  const QString words = u("Стороны договорились о нижеследующем: поставщик обязуется передать, а покупатель принять и оплатить "
                          "продукцию в количестве, ассортименте и в сроки, указанные в спецификациях. ");
  QString body;
  // Only a hint of the size, to save copying the growing string again and again.
  body.reserve(kParagraphs * 700);
  for (int i = 0; i < kParagraphs; ++i) {
    body += u("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>");
    body += run(QString::number(i + 1) + u(". ") + words, "<w:b/>");
    if (i % 10 == 0) {
      // A placeholder over three runs of different formatting, with a proofing mark between.
      const QString p = ph[i / 10];
      // Whole division loses no character: 20 characters give a = 6 and b = 13, hence pieces of 6,
      // 7 and 7. No single run holds the whole placeholder, so the fill has to find it across
      // runs.
      const qsizetype a = p.size() / 3, b = 2 * p.size() / 3;
      body += run(p.left(a), "<w:i/>") + u("<w:proofErr w:type=\"spellStart\"/>") + run(p.mid(a, b - a), "<w:u w:val=\"single\"/>") +
              u("<w:proofErr w:type=\"spellEnd\"/>") + run(p.mid(b), "<w:sz w:val=\"24\"/>");
    }
    body += run(words + words);
    body += u("</w:p>");
  }
  const QString ns = u("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  const QByteArray document = (u("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"") + ns +
                               u("\"><w:body>") + body + u("<w:sectPr/></w:body></w:document>"))
                                  .toUtf8();
  // Random bytes do not compress, so this part weighs on reading and writing as a real picture
  // would. The loop sets every byte, which is why the array may start uninitialized.
  QByteArray image(40 * 1024, Qt::Uninitialized);
  for (char& c : image) c = char(QRandomGenerator::global()->bounded(256));
  // One arg() call fills both %1 marks, so the id and the name of a style carry the same number.
  QString styles = u("<w:styles xmlns:w=\"") + ns + u("\">");
  for (int s = 0; s < 200; ++s) styles += u("<w:style w:type=\"paragraph\" w:styleId=\"S%1\"><w:name w:val=\"Стиль %1\"/></w:style>").arg(s);
  styles += u("</w:styles>");
  // The part names here and the targets in the two relationship parts below must agree with the
  // names given to writePackage, or a reader of the package would not find its document, styles or
  // image.
  const QByteArray types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "</Types>";
  const QByteArray rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  const QByteArray docRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
      "</Relationships>";
  const std::optional<QByteArray> docx = office::writePackage({{u("[Content_Types].xml"), types},
                                                               {u("_rels/.rels"), rels},
                                                               {u("word/document.xml"), document},
                                                               {u("word/_rels/document.xml.rels"), docRels},
                                                               {u("word/styles.xml"), styles.toUtf8()},
                                                               {u("word/media/image1.png"), image}});
  if (!docx) std::abort();
  return *docx;
}

// The reference: the package opened with libzip from memory, every part read, and a new archive
// of the same parts written into memory.
qint64 rewriteUnchanged(const QByteArray& package) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the buffer with the caller: libzip reads straight from package, which must live
  // until src is discarded.
  zip_source_t* in = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &err);
  zip_t* src = in ? zip_open_from_source(in, ZIP_RDONLY, &err) : nullptr;
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close gives up the archive's hold on its source. This extra reference keeps the written
  // bytes readable afterwards and is returned by zip_source_free at the end.
  zip_source_keep(out);
  zip_t* dst = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!src || !dst) std::abort();
  const zip_int64_t n = zip_get_num_entries(src, 0);
  // The sources added below only point into these arrays, so every part has to stay in place until
  // zip_close has read it.
  std::vector<QByteArray> parts(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(src, zip_uint64_t(i), 0, &st) != 0) std::abort();
    QByteArray& data = parts[size_t(i)];
    data.resize(qsizetype(st.size));
    zip_file_t* file = zip_fopen_index(src, zip_uint64_t(i), 0);
    // The whole uncompressed part is read in one call; fewer bytes than the directory states, or
    // an error, aborts.
    if (!file || zip_fread(file, data.data(), st.size) != zip_int64_t(st.size)) std::abort();
    zip_fclose(file);
    zip_source_t* s = zip_source_buffer(dst, data.constData(), zip_uint64_t(data.size()), 0);
    // Once added, the source belongs to dst and must not be freed here.
    if (zip_file_add(dst, st.name, s, ZIP_FL_ENC_UTF_8) < 0) std::abort();
  }
  // The parts are compressed and written only now, so this call holds much of the reference's
  // work. It comes before src and the arrays are released.
  if (zip_close(dst) != 0) std::abort();
  // src was only read, so it is dropped without writing; its input source is freed with it.
  zip_discard(src);
  zip_source_open(out);
  // The length is found by going to the end and asking for the position; the second seek returns
  // to the start for the read.
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  zip_source_seek(out, 0, SEEK_SET);
  if (zip_source_read(out, bytes.data(), zip_uint64_t(size)) != size) std::abort();
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Declared before the database and so destroyed after it: the folder is removed only once the
  // database object is gone.
  QTemporaryDir temp;
  db::watchForDamage();
  const kvbench::KeepAndDatabase args = kvbench::keepAndFreshDatabase(argc, argv, temp);
  const QString keep = args.keep, path = args.path;
  db::Database db;
  db.open(path);
  db.configureJournal();
  Session session = kvbench::adminSession(db);
  const Fixture f = fill(db);
  const QByteArray docx = templateDocx(f);

  qint64 last = 0;
  // Each run stores a further document, and last keeps the id of the newest. The median of 21 runs
  // keeps a few slow ones from moving the figure.
  const double fillMs = kvbench::medianOf(21, [&] { last = templates::fillContractDocument(session, f.contract, docx, f.choice); });
  // Read back once, outside the timing; the same bytes are written out for --keep.
  const QByteArray filled = db.scalar(u("SELECT FILE_DATA FROM tab_dop WHERE \"Код\" = ?"), {last}).toByteArray();
  if (filled.isEmpty() || filled.contains("[Основные,")) std::abort();
  qint64 written = 0;
  // Works on the template, not the filled document, so both figures start from the same bytes.
  const double referenceMs = kvbench::medianOf(21, [&] { written = rewriteUnchanged(docx); });
  if (written <= 0) std::abort();

  std::printf("template: %d paragraphs, %d placeholders over three runs, 4 parties, %d user parameters, %lld bytes\n",
              kParagraphs, kPlaceholders, kUserParams, static_cast<long long>(docx.size()));
  // Targets are printed for the reader only; missing one does not change the exit code.
  std::printf("fill and store: %.1f ms (target: under 300 ms)\n", fillMs);
  std::printf("reference, the package read and rewritten unchanged with libzip: %.1f ms\n", referenceMs);
  std::printf("ratio %.2f (target: at most 3.00)\n", referenceMs > 0 ? fillMs / referenceMs : 0.0);
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    QFile out(QDir(keep).filePath(u("filled.docx")));
    // Comparing the count also catches a short write, as on a full disk.
    if (!out.open(QIODevice::WriteOnly) || out.write(filled) != filled.size()) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(out.fileName()));
      return 1;
    }
    std::printf("kept %s\n", qPrintable(out.fileName()));
  }
  return 0;
}
