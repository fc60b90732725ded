#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "badfiles.h"
#include "core/files/textextract.h"
#include "core/office/readerhelper.h"
#include "core/office/readlimits.h"
#include "core/office/sheetreader.h"
#include "testregistry.h"

using kv::files::FileText;
using kv::office::HelperRun;
using kv::office::Sheet;

namespace {

QString dataFile(const QString& name) {
  return QString::fromUtf8(qgetenv("KALVERO_SOURCE_DIR")) + QStringLiteral("/tests/files/data/") + name;
}

// A stand-in for the reader helper: a shell script run in its place.
class FakeHelper {
 public:
  explicit FakeHelper(const QString& script) {
    path_ = dir_.filePath(QStringLiteral("tessaly-reader"));
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kv::office::setReaderHelperPath(path_);
  }
  ~FakeHelper() { kv::office::setReaderHelperPath(QStringLiteral(KV_READER_HELPER)); }

 private:
  QTemporaryDir dir_;
  QString path_;
};

Sheet sheetOf(const QString& name, const QList<std::tuple<int, int, QString>>& cells) {
  Sheet s;
  s.name = name;
  for (const auto& [r, c, v] : cells) s.setCell(r, c, v);
  return s;
}

bool sameSheets(const QList<Sheet>& a, const QList<Sheet>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].rows.size() != b[i].rows.size()) return false;
    for (qsizetype r = 0; r < a[i].rows.size(); ++r) {
      const auto &x = a[i].rows[r], &y = b[i].rows[r];
      if (x.row != y.row || x.cells.size() != y.cells.size()) return false;
      for (qsizetype c = 0; c < x.cells.size(); ++c)
        if (x.cells[c].column != y.cells[c].column || x.cells[c].value != y.cells[c].value) return false;
    }
  }
  return true;
}

// What extractpeak printed: its figures by name, and the warning.
struct Peak {
  QHash<QString, qint64> n;
  QString warning;
};

Peak measure(const QString& path) {
  QProcess p;
  p.start(QStringLiteral(KV_EXTRACTPEAK), {path, QStringLiteral(KV_READER_HELPER)});
  Peak out;
  if (!p.waitForFinished(5 * 60 * 1000) || p.exitCode() != 0) return out;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
    const QString key = line.section(u' ', 0, 0), value = line.section(u' ', 1);
    if (key == QLatin1String("warning")) out.warning = value;
    else if (!key.isEmpty()) out.n.insert(key, value.toLongLong());
  }
  return out;
}

}  // namespace

// The reader helper: its answers, and every way it can fail becoming a reason.
class ReaderHelperTest : public QObject {
  Q_OBJECT
 private slots:
  void answersRoundTrip();
  void brokenAnswers_data();
  void brokenAnswers();
  void failuresBecomeReasons_data();
  void failuresBecomeReasons();
  void limitsOfTheChild();
  void declaredHugeSheetsHitTheMemoryLimit();
};

void ReaderHelperTest::answersRoundTrip() {
  const QList<Sheet> sheets = {
      sheetOf(QStringLiteral("Смета"), {{0, 0, QStringLiteral("Наименование")}, {0, 16383, QStringLiteral("край")},
                                        {1048575, 2, QStringLiteral("низ\tс табуляцией\nи строкой")}}),
      sheetOf(QStringLiteral("Пустой"), {}),
  };
  QString failure, cut;
  const auto back = kv::office::decodeSheets(kv::office::encodeSheets(sheets, QStringLiteral("обрезано")), &failure, &cut);
  QVERIFY(back);
  QVERIFY(sameSheets(*back, sheets));
  QCOMPARE(cut, QStringLiteral("обрезано"));

  const kv::office::HelperText text{true, QStringLiteral("Текст\nдоговора"), QStringLiteral("предупреждение"), true};
  const auto t = kv::office::decodeText(kv::office::encodeText(text), &failure);
  QVERIFY(t);
  QCOMPARE(t->text, text.text);
  QCOMPARE(t->warning, text.warning);
  QVERIFY(t->textSet && t->warnUser);

  // A failure the reader reports is no answer, and says why.
  QVERIFY(!kv::office::decodeSheets(kv::office::encodeFailure(QStringLiteral("Книга повреждена")), &failure, &cut));
  QCOMPARE(failure, QStringLiteral("Книга повреждена"));
}

void ReaderHelperTest::brokenAnswers_data() {
  QTest::addColumn<QByteArray>("answer");
  const QByteArray good = kv::office::encodeSheets(
      {sheetOf(QStringLiteral("Л"), {{0, 0, QStringLiteral("a")}, {0, 1, QStringLiteral("b")}})}, {});
  auto cell = [](quint32 row, quint32 column, const QByteArray& v) {
    QByteArray p;
    kvtest::putLe(p, row, 4);
    kvtest::putLe(p, column, 4);
    p += v;
    QByteArray r("C");
    kvtest::putLe(r, quint64(p.size()), 4);
    return r + p;
  };
  QByteArray sheet("S");
  kvtest::putLe(sheet, 1, 4);
  sheet += "L";
  const QByteArray end("Z\0\0\0\0", 5);
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("another format") << QByteArray("PK\x03\x04") + good.mid(4);
  QTest::newRow("cut short") << good.chopped(1);
  QTest::newRow("no end") << good.chopped(5);
  QTest::newRow("something after the end") << good + "S";
  QTest::newRow("length past the data") << QByteArray("KVR1S\xff\xff\xff\x7f") + end;
  QTest::newRow("cell before any sheet") << QByteArray("KVR1") + cell(0, 0, "x") + end;
  QTest::newRow("cells out of order") << QByteArray("KVR1") + sheet + cell(0, 1, "x") + cell(0, 0, "y") + end;
  QTest::newRow("a cell twice") << QByteArray("KVR1") + sheet + cell(3, 1, "x") + cell(3, 1, "y") + end;
  QTest::newRow("rows going back") << QByteArray("KVR1") + sheet + cell(3, 1, "x") + cell(2, 5, "y") + end;
  QTest::newRow("row past the sheet") << QByteArray("KVR1") + sheet + cell(1048576, 0, "x") + end;
  QTest::newRow("column past the sheet") << QByteArray("KVR1") + sheet + cell(0, 16384, "x") + end;
  QTest::newRow("empty cell") << QByteArray("KVR1") + sheet + cell(0, 0, "") + end;
  QTest::newRow("short cell") << QByteArray("KVR1") + sheet + QByteArray("C\3\0\0\0abc", 8) + end;
}

void ReaderHelperTest::brokenAnswers() {
  QFETCH(QByteArray, answer);
  QString failure, cut;
  QVERIFY(!kv::office::decodeSheets(answer, &failure, &cut));
  QVERIFY(failure.isEmpty());
}

void ReaderHelperTest::failuresBecomeReasons_data() {
  QTest::addColumn<QString>("script");  // empty: no helper at all
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("reason");
  const QString xls = dataFile(QStringLiteral("estimate.xls"));
  const QString doc = dataFile(QStringLiteral("contract.doc"));
  QTest::newRow("crash on a workbook") << "kill -SEGV $$" << xls << "аварийно завершилась";
  QTest::newRow("crash on a document") << "kill -SEGV $$" << doc << "аварийно завершилась";
  QTest::newRow("out of memory") << "exit 3" << xls << "не хватило отведённой памяти (1024 МБ)";
  QTest::newRow("other exit") << "exit 7" << doc << "с кодом 7";
  QTest::newRow("broken answer") << "printf 'KVR1T'" << doc << "неполный или неверный ответ";
  QTest::newRow("half an answer") << "printf 'KVR1S\\001\\000\\000\\000L'" << xls << "неполный или неверный ответ";
  QTest::newRow("no helper") << "" << xls << "не найдена программа чтения файлов";
}

void ReaderHelperTest::failuresBecomeReasons() {
  QFETCH(QString, script);
  QFETCH(QString, file);
  QFETCH(QString, reason);
  std::optional<FakeHelper> fake;
  fake.emplace(script);
  if (script.isEmpty()) kv::office::setReaderHelperPath(QStringLiteral("/nonexistent/tessaly-reader"));
  const FileText r = kv::files::extractFileText(file, {true, true});
  QVERIFY(!r.textSet && !r.htmlSet && !r.cancelled);
  QVERIFY(r.warnUser);
  QVERIFY2(r.warning.startsWith(QStringLiteral("Текст файла ")) && r.warning.contains(reason), qPrintable(r.warning));
  // The same failure reaches a caller reading the workbook for itself.
  if (file.endsWith(QLatin1String(".xls"))) {
    QString error;
    QVERIFY(!kv::office::readWorkbook(file, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
  }
}

void ReaderHelperTest::limitsOfTheChild() {
  // The memory limit is the child's own, set before the helper starts; a silent helper is
  // stopped at the time limit with everything it started.
  FakeHelper fake(QStringLiteral("ulimit -v; ulimit -c; exec sleep 60"));
  QElapsedTimer t;
  t.start();
  const HelperRun run = kv::office::runReaderHelper({QStringLiteral("text"), QStringLiteral("/x")}, {1500, 512ll << 20});
  QCOMPARE(run.status, HelperRun::Status::Failed);
  QVERIFY2(run.failure.contains(QStringLiteral("не завершилось за 1 с")), qPrintable(run.failure));
  QVERIFY(t.elapsed() < 30 * 1000);
  FakeHelper talking(QStringLiteral("ulimit -v; ulimit -c"));
  const HelperRun limits = kv::office::runReaderHelper({}, {10 * 1000, 512ll << 20});
  QCOMPARE(limits.status, HelperRun::Status::Answered);
  QCOMPARE(limits.answer, QByteArray("524288\n0\n"));
}

void ReaderHelperTest::declaredHugeSheetsHitTheMemoryLimit() {
  // Each sheet declares the largest table and the library allocates by that: the helper stops at
  // its memory limit and the program only hears the reason.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.xls"));
  QVERIFY(kvtest::writeBytes(path, kvtest::declaredHugeXls(29)));
  const FileText r = kv::files::extractFileText(path, {true, false});
  QVERIFY(!r.textSet);
  QVERIFY(r.warnUser);
  QVERIFY2(r.warning.contains(QStringLiteral("не хватило отведённой памяти")), qPrintable(r.warning));
  // Two such sheets fit and are read.
  QVERIFY(kvtest::writeBytes(path, kvtest::declaredHugeXls(2)));
  QString error;
  const auto book = kv::office::readWorkbook(path, &error);
  QVERIFY2(book, qPrintable(error));
  QCOMPARE(book->size(), 2);
  QCOMPARE(book->at(1).cell(0, 0), QStringLiteral("1"));
}

// Files that once cost gigabytes: each is read within a bound of memory, and the text stays
// within its bound. Measured in a process of its own (peak resident memory).
class ReaderLimitsTest : public QObject {
  Q_OBJECT
 private slots:
  void smallFilesStaySmall_data();
  void smallFilesStaySmall();
  void rtfBounds();
  void textBoundsAreTold_data();
  void textBoundsAreTold();
};

void ReaderLimitsTest::smallFilesStaySmall_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<qint64>("maxPeakMB");
  QTest::addColumn<qint64>("text");  // expected length; -1: the bound
  QTest::addColumn<QString>("warning");
  QTest::newRow("one cell per row in the last column") << "lastcolumn.xlsx" << 150ll << 38893ll << "";
  QTest::newRow("a document part inflating to 500 MB") << "inflating.docx" << 250ll << -1ll << "сохранён не полностью";
  QTest::newRow("300 sheets naming one part") << "sharedpart.xlsx" << 250ll << -1ll << "сохранён не полностью";
  QTest::newRow("sheets declared the largest size") << "declared.xls" << 150ll << 0ll << "не хватило отведённой памяти";
}

void ReaderLimitsTest::smallFilesStaySmall() {
  QFETCH(QString, kind);
  QFETCH(qint64, maxPeakMB);
  QFETCH(qint64, text);
  QFETCH(QString, warning);
  QTemporaryDir dir;
  const QString path = dir.filePath(kind);
  if (kind == QLatin1String("lastcolumn.xlsx")) QVERIFY(kvtest::writeLastColumnXlsx(path, 8000));
  if (kind == QLatin1String("inflating.docx")) QVERIFY(kvtest::writeInflatingDocx(path, 500ll << 20));
  if (kind == QLatin1String("sharedpart.xlsx")) QVERIFY(kvtest::writeSharedPartXlsx(path, 300, 4000));
  if (kind == QLatin1String("declared.xls")) QVERIFY(kvtest::writeBytes(path, kvtest::declaredHugeXls(29)));
  const Peak p = measure(path);
  QVERIFY2(p.n.contains(QStringLiteral("peakKB")), "extractpeak did not run");
  qInfo("%s: %lld bytes, peak %lld MB (reader helper %lld MB), text %lld, html %lld characters", qPrintable(kind),
        QFileInfo(path).size(), p.n.value("peakKB") / 1024, p.n.value("childPeakKB") / 1024, p.n.value("text"),
        p.n.value("html"));
  QVERIFY2(p.n.value("peakKB") < maxPeakMB * 1024, qPrintable(QString::number(p.n.value("peakKB") / 1024)));
  // The helper never grows past its own limit.
  QVERIFY(p.n.value("childPeakKB") <= 1024 * 1024);
  QCOMPARE(p.n.value("text"), text < 0 ? kv::office::kMaxTextChars : text);
  QVERIFY(p.n.value("html") <= kv::office::kMaxTextChars + 256);
  if (warning.isEmpty()) QVERIFY2(p.warning.isEmpty(), qPrintable(p.warning));
  else QVERIFY2(p.warning.contains(warning), qPrintable(p.warning));
  QCOMPARE(p.n.value("warnUser"), warning.isEmpty() ? 0 : 1);
}

void ReaderLimitsTest::rtfBounds() {
  // Nesting deeper than any document, and more text than the bound: read, and cut at the bound.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("deep.rtf"));
  QByteArray rtf = "{\\rtf1\\ansi " + QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + "\\par ";
  QByteArray line = QByteArray(1000, 'x') + "\\par ";
  for (int i = 0; i < 12000; ++i) rtf += line;
  rtf += "}";
  QVERIFY(kvtest::writeBytes(path, rtf));
  const FileText r = kv::files::extractFileText(path, {true, false});
  QVERIFY(r.textSet);
  // The bound counts each paragraph's break; the last one ends no line.
  QVERIFY(r.text.size() >= kv::office::kMaxTextChars - 1 && r.text.size() <= kv::office::kMaxTextChars);
  QVERIFY(r.text.startsWith(QStringLiteral("deep\nxxx")));
  QVERIFY(r.warnUser);
  QVERIFY(r.warning.contains(QStringLiteral("сохранён не полностью")));
}

void ReaderLimitsTest::textBoundsAreTold_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("start");
  const qsizetype bound = kv::office::kMaxTextChars;
  // One line past the bound; Cyrillic past the bytes the bound can take, the cut falling inside a
  // character; a text the reader helper gives past the bound.
  QTest::newRow("one long line") << "long.txt" << QByteArray(bound + 1000, 'x') << "xxx";
  QTest::newRow("UTF-8 cut by bytes") << "long.txt" << QByteArray("ab") + QString(2 * bound + 10, QChar(0x0416)).toUtf8()
                                      << QStringLiteral("abЖЖ");
  QTest::newRow("the helper's text") << "scan.pdf" << kv::office::encodeText({true, QString(bound + 5, u'я'), {}, false})
                                     << QStringLiteral("яяя");
}

void ReaderLimitsTest::textBoundsAreTold() {
  QFETCH(QString, kind);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, start);
  QTemporaryDir dir;
  const QString path = dir.filePath(kind);
  std::optional<FakeHelper> fake;
  if (kind.endsWith(QLatin1String(".pdf"))) {
    const QString answer = dir.filePath(QStringLiteral("answer"));
    QVERIFY(kvtest::writeBytes(answer, bytes));
    QVERIFY(kvtest::writeBytes(path, "%PDF-1.4"));
    fake.emplace(QStringLiteral("cat '%1'").arg(answer));
  } else {
    QVERIFY(kvtest::writeBytes(path, bytes));
  }
  bytes = QByteArray();
  const FileText r = kv::files::extractFileText(path, {true, true});
  QVERIFY(r.textSet);
  QCOMPARE(r.text.size(), kv::office::kMaxTextChars);
  QVERIFY(r.text.startsWith(start));
  QVERIFY(!r.text.contains(QChar::ReplacementCharacter));
  QVERIFY(r.warnUser);
  QVERIFY2(r.warning.contains(QStringLiteral("сохранён не полностью")), qPrintable(r.warning));
}

KV_TEST(ReaderHelperTest)
KV_TEST(ReaderLimitsTest)
#include "test_readerlimits.moc"
