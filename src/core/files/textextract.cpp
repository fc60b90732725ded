#include "core/files/textextract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRectF>
#include <QTemporaryDir>
#include <poppler-qt6.h>

#include "core/db/database.h"
#include "core/office/docxreader.h"
#include "core/office/rtfreader.h"
#include "core/office/sheetreader.h"
#include "core/shell/sessionsave.h"
#include "core/util/externalprogram.h"
#include "core/util/plainini.h"

namespace kv::files {

namespace {

enum class Kind { None, Txt, Docx, Doc, Rtf, Workbook, Pdf, Image };

Kind kindOf(const QString& path) {
  // The extension is what follows the last dot of the file name.
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return Kind::None;
  const QString ext = name.mid(dot + 1).toLower();
  if (ext == QLatin1String("txt")) return Kind::Txt;
  if (ext == QLatin1String("docx")) return Kind::Docx;
  if (ext == QLatin1String("doc")) return Kind::Doc;
  if (ext == QLatin1String("rtf")) return Kind::Rtf;
  if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx")) return Kind::Workbook;
  if (ext == QLatin1String("pdf")) return Kind::Pdf;
  if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return Kind::Image;
  return Kind::None;
}

bool isDocument(Kind k) {
  return k == Kind::Txt || k == Kind::Docx || k == Kind::Doc || k == Kind::Rtf || k == Kind::Workbook;
}
bool isPicture(Kind k) { return k == Kind::Pdf || k == Kind::Image; }

constexpr int kCatdocTimeoutMs = 60 * 1000;
constexpr int kOcrPageTimeoutMs = 180 * 1000;
constexpr int kPdfRenderDpi = 300;

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

QString notExtracted(const QString& path, const QString& reason) {
  return QStringLiteral("Текст файла %1 не сохранён: %2").arg(QFileInfo(path).fileName(), reason);
}

// ---- HTML: built here from the text, so nothing of the file's own markup reaches it

QString htmlPage(const QString& body) {
  return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n") + body +
         QStringLiteral("</body></html>\n");
}

QString escapedLine(const QString& text) {
  QString s = text.toHtmlEscaped();
  s.replace(u'\n', QLatin1String("<br>"));
  return s;
}

QString paragraphsHtml(const QStringList& paragraphs) {
  QString body;
  for (const QString& p : paragraphs) body += QStringLiteral("<p>") + escapedLine(p) + QStringLiteral("</p>\n");
  return htmlPage(body);
}

QString workbookHtml(const QList<office::Sheet>& sheets) {
  QString body;
  for (const office::Sheet& sheet : sheets) {
    body += QStringLiteral("<h3>") + escapedLine(sheet.name) + QStringLiteral("</h3>\n<table border=\"1\">\n");
    const office::CellRange range = office::usedRange(sheet);
    for (int r = range.top; r <= range.bottom && !range.isEmpty(); ++r) {
      body += QStringLiteral("<tr>");
      for (int c = range.left; c <= range.right; ++c)
        body += QStringLiteral("<td>") + escapedLine(sheet.cell(r, c)) + QStringLiteral("</td>");
      body += QStringLiteral("</tr>\n");
    }
    body += QStringLiteral("</table>\n");
  }
  return htmlPage(body);
}

// Every cell of each sheet's used range one line, row by row, left to right; empty cells give
// empty lines; each line ends with a line break.
QString workbookText(const QList<office::Sheet>& sheets) {
  QString out;
  for (const office::Sheet& sheet : sheets) {
    const office::CellRange range = office::usedRange(sheet);
    if (range.isEmpty()) continue;
    for (int r = range.top; r <= range.bottom; ++r)
      for (int c = range.left; c <= range.right; ++c) out += sheet.cell(r, c) + u'\n';
  }
  return out;
}

void setParagraphs(FileText& r, const QStringList& paragraphs) {
  r.text = paragraphs.join(u'\n');
  r.textSet = true;
  r.html = paragraphsHtml(paragraphs);
  r.htmlSet = true;
}

// Output of a program read as text: control characters other than tab and line ends go, page
// breaks become line ends, and the trailing blank lines are dropped.
QString programText(const QByteArray& output) {
  QString s = QString::fromUtf8(output);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString out;
  out.reserve(s.size());
  for (const QChar c : s) {
    if (c == u'\f' || c == u'\r') out += u'\n';
    else if (c == u'\t' || c == u'\n' || c.unicode() >= 0x20) out += c;
  }
  while (out.endsWith(u'\n') || out.endsWith(u' ')) out.chop(1);
  return out;
}

QString programFailure(const CapturedRun& run, const QString& program) {
  if (!run.run.finished()) return run.run.message;
  const QString errors = QString::fromLocal8Bit(run.errors).trimmed();
  const QString last = errors.section(u'\n', -1).trimmed();
  return last.isEmpty() ? QStringLiteral("программа %1 завершилась с кодом %2.").arg(program).arg(run.run.exitCode)
                        : QStringLiteral("программа %1 завершилась с ошибкой: %2").arg(program, last);
}

// ---- the formats

void readTxt(const QString& path, FileText& r) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    r.warning = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString());
    return;
  }
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    r.warning = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString());
    return;
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  r.text = decodeLegacyText(bytes);
  r.textSet = true;
}

void readDocx(const QString& path, FileText& r) {
  QString error;
  if (const auto paragraphs = office::readDocxParagraphs(path, &error)) setParagraphs(r, *paragraphs);
  else r.warning = notExtracted(path, error);
}

void readRtf(const QString& path, FileText& r) {
  QString error;
  if (const auto paragraphs = office::readRtfParagraphs(path, &error)) setParagraphs(r, *paragraphs);
  else r.warning = notExtracted(path, error);
}

void readWorkbook(const QString& path, FileText& r) {
  QString error;
  const auto sheets = office::readWorkbook(path, &error);
  if (!sheets) {
    r.warning = notExtracted(path, error);
    return;
  }
  r.text = workbookText(*sheets);
  r.textSet = true;
  r.html = workbookHtml(*sheets);
  r.htmlSet = true;
}

void readDoc(const QString& path, FileText& r, const std::atomic<bool>* cancel) {
  if (!QFileInfo(path).isFile()) {
    r.warning = notExtracted(path, QStringLiteral("файл не найден."));
    return;
  }
  // Output in UTF-8, no line wrapping; documents of the old 8-bit formats are taken as Cyrillic.
  // The path is absolute, so it is never read as an option.
  const CapturedRun run = runAndCapture(
      QStringLiteral("catdoc"),
      {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-s"), QStringLiteral("cp1251"),
       QStringLiteral("-w"), QFileInfo(path).absoluteFilePath()},
      kCatdocTimeoutMs, cancel);
  if (run.cancelled) {
    r.cancelled = true;
    return;
  }
  if (!run.run.finished() || run.run.exitCode != 0) {
    r.warning = notExtracted(path, programFailure(run, QStringLiteral("catdoc")));
    return;
  }
  setParagraphs(r, programText(run.output).split(u'\n'));
}

struct Ocr {
  bool ok = false;
  bool cancelled = false;
  QString text;
  QString warning;
};

Ocr recognise(const QString& imagePath, const std::atomic<bool>* cancel) {
  Ocr o;
  // Russian and English, automatic page layout; the text goes to standard output.
  const CapturedRun run = runAndCapture(
      QStringLiteral("tesseract"),
      {imagePath, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("rus+eng"), QStringLiteral("--psm"),
       QStringLiteral("3")},
      kOcrPageTimeoutMs, cancel);
  if (run.cancelled) {
    o.cancelled = true;
    return o;
  }
  if (!run.run.finished() || run.run.exitCode != 0) {
    o.warning = programFailure(run, QStringLiteral("tesseract"));
    return o;
  }
  o.ok = true;
  o.text = programText(run.output);
  return o;
}

// Page images go to a folder of this call alone (readable by the user only) that is removed with it.
std::unique_ptr<QTemporaryDir> workFolder(QString* error) {
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kalvero-ocr-XXXXXX"));
  if (!dir->isValid()) {
    *error = QStringLiteral("не удалось создать временную папку: %1").arg(dir->errorString());
    return nullptr;
  }
  return dir;
}

bool saveForOcr(const QImage& image, const QString& file, QString* error) {
  if (image.save(file, "PNG")) return true;
  *error = QStringLiteral("не удалось записать изображение страницы во временную папку.");
  return false;
}

void readImage(const QString& path, FileText& r, const std::atomic<bool>* cancel) {
  QImageReader reader(path);
  reader.setAutoTransform(true);  // photos keep the orientation they are shown in
  const QImage image = reader.read();
  if (image.isNull()) {
    r.warning = notExtracted(path, QStringLiteral("не удалось прочитать изображение (%1).").arg(reader.errorString()));
    return;
  }
  QString error;
  std::unique_ptr<QTemporaryDir> dir = workFolder(&error);
  const QString file = dir ? dir->filePath(QStringLiteral("image.png")) : QString();
  if (!dir || !saveForOcr(image, file, &error)) {
    r.warning = notExtracted(path, error);
    return;
  }
  const Ocr o = recognise(file, cancel);
  if (o.cancelled) {
    r.cancelled = true;
  } else if (!o.ok) {
    r.warning = notExtracted(path, o.warning);
  } else {
    r.text = o.text;
    r.textSet = true;
  }
}

void readPdf(const QString& path, FileText& r, const std::atomic<bool>* cancel) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
  if (!doc) {
    r.warning = notExtracted(path, QStringLiteral("файл не открывается как документ PDF."));
    return;
  }
  if (doc->isLocked()) {
    r.warning = notExtracted(path, QStringLiteral("документ PDF защищён паролем."));
    return;
  }
  const int pages = doc->numPages();
  QStringList texts;
  bool anyText = false;
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    const QString t = page ? page->text(QRectF()) : QString();
    anyText = anyText || !t.trimmed().isEmpty();
    texts << t;
  }
  if (anyText) {
    r.text = texts.join(u'\n');
    r.textSet = true;
    return;
  }
  // Scanned pages: each page drawn as an image and recognised.
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  QString error;
  std::unique_ptr<QTemporaryDir> dir = workFolder(&error);
  if (!dir) {
    r.warning = notExtracted(path, error);
    return;
  }
  QStringList recognised;
  for (int i = 0; i < pages; ++i) {
    if (cancelled(cancel)) {
      r.cancelled = true;
      return;
    }
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    QImage image = page ? page->renderToImage(kPdfRenderDpi, kPdfRenderDpi) : QImage();
    if (image.isNull()) {
      error = QStringLiteral("не удалось построить изображение страницы %1.").arg(i + 1);
      break;
    }
    const int dpm = qRound(kPdfRenderDpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    const QString file = dir->filePath(QStringLiteral("page.png"));
    if (!saveForOcr(image, file, &error)) break;
    const Ocr o = recognise(file, cancel);
    QFile::remove(file);
    if (o.cancelled) {
      r.cancelled = true;
      return;
    }
    if (!o.ok) {
      error = o.warning;
      break;
    }
    recognised << o.text;
  }
  // What the pages before a failure gave is kept.
  if (!recognised.isEmpty() || error.isEmpty()) {
    r.text = recognised.join(u'\n');
    r.textSet = true;
  }
  if (!error.isEmpty()) r.warning = notExtracted(path, error);
}

}  // namespace

ExtractGates extractGates(const db::Database& db, bool force) {
  if (force) return {true, true};
  const shell::ProgramSettings s = shell::readProgramSettings(db);
  return {s.loadTextDoc, s.loadTextPdf};
}

bool willExtractText(const QString& path, const ExtractGates& gates) {
  const Kind k = kindOf(path);
  return (gates.documents && isDocument(k)) || (gates.pictures && isPicture(k));
}

FileText extractFileText(const QString& path, const ExtractGates& gates, const std::atomic<bool>* cancel) {
  FileText r;
  if (!willExtractText(path, gates)) return r;
  switch (kindOf(path)) {
    case Kind::Txt: readTxt(path, r); break;
    case Kind::Docx: readDocx(path, r); break;
    case Kind::Rtf: readRtf(path, r); break;
    case Kind::Workbook: readWorkbook(path, r); break;
    case Kind::Doc: readDoc(path, r, cancel); break;
    case Kind::Pdf: readPdf(path, r, cancel); break;
    case Kind::Image: readImage(path, r, cancel); break;
    case Kind::None: break;
  }
  if (r.cancelled || cancelled(cancel)) {
    FileText stopped;
    stopped.cancelled = true;
    return stopped;
  }
  return r;
}

}  // namespace kv::files
