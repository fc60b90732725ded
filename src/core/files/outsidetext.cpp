#include "core/files/outsidetext.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRectF>
#include <QTemporaryDir>
#include <poppler-qt6.h>

#include "core/util/externalprogram.h"

namespace kv::files {

namespace {

constexpr int kCatdocTimeoutMs = 60 * 1000;
constexpr int kOcrPageTimeoutMs = 180 * 1000;
constexpr int kPdfRenderDpi = 300;

std::function<void()> stillWorking;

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

// A program that failed on the file (crashed, ran past its time, gave an error) is shown to the
// user; one that is missing is not.
bool faulted(const CapturedRun& run) {
  return run.run.status != ProgramRun::Status::Missing && run.run.status != ProgramRun::Status::NotExecutable;
}

// What could not be read of a file the reader knows: shown to the user.
void notRead(FileText& r, const QString& path, const QString& reason) {
  r.warning = textNotSavedMessage(path, reason);
  r.warnUser = true;
}

void readDoc(const QString& path, FileText& r) {
  if (!QFileInfo(path).isFile()) {
    notRead(r, path, QStringLiteral("файл не найден."));
    return;
  }
  // Output in UTF-8, no line wrapping; documents of the old 8-bit formats are taken as Cyrillic.
  // The path is absolute, so it is never read as an option.
  const CapturedRun run = runAndCapture(
      QStringLiteral("catdoc"),
      {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-s"), QStringLiteral("cp1251"),
       QStringLiteral("-w"), QFileInfo(path).absoluteFilePath()},
      kCatdocTimeoutMs);
  if (!run.run.finished() || run.run.exitCode != 0) {
    r.warning = textNotSavedMessage(path, programFailure(run, QStringLiteral("catdoc")));
    r.warnUser = faulted(run);
    return;
  }
  r.text = programText(run.output);
  r.textSet = true;
}

struct Ocr {
  bool ok = false;
  QString text;
  QString warning;
  bool fault = false;
};

Ocr recognise(const QString& imagePath) {
  Ocr o;
  if (stillWorking) stillWorking();
  // Russian and English, automatic page layout; the text goes to standard output.
  const CapturedRun run = runAndCapture(
      QStringLiteral("tesseract"),
      {imagePath, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("rus+eng"), QStringLiteral("--psm"),
       QStringLiteral("3")},
      kOcrPageTimeoutMs);
  if (!run.run.finished() || run.run.exitCode != 0) {
    o.warning = programFailure(run, QStringLiteral("tesseract"));
    o.fault = faulted(run);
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

void readImage(const QString& path, FileText& r) {
  QImageReader reader(path);
  reader.setAutoTransform(true);  // photos keep the orientation they are shown in
  const QImage image = reader.read();
  if (image.isNull()) {
    notRead(r, path, QStringLiteral("не удалось прочитать изображение (%1).").arg(reader.errorString()));
    return;
  }
  QString error;
  std::unique_ptr<QTemporaryDir> dir = workFolder(&error);
  const QString file = dir ? dir->filePath(QStringLiteral("image.png")) : QString();
  if (!dir || !saveForOcr(image, file, &error)) {
    notRead(r, path, error);
    return;
  }
  const Ocr o = recognise(file);
  if (!o.ok) {
    r.warning = textNotSavedMessage(path, o.warning);
    r.warnUser = o.fault;
  } else {
    r.text = o.text;
    r.textSet = true;
  }
}

void readPdf(const QString& path, FileText& r) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
  if (!doc) {
    notRead(r, path, QStringLiteral("файл не открывается как документ PDF."));
    return;
  }
  if (doc->isLocked()) {
    notRead(r, path, QStringLiteral("документ PDF защищён паролем."));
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
    notRead(r, path, error);
    return;
  }
  QStringList recognised;
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    QImage image = page ? page->renderToImage(kPdfRenderDpi, kPdfRenderDpi) : QImage();
    if (image.isNull()) {
      error = QStringLiteral("не удалось построить изображение страницы %1.").arg(i + 1);
      r.warnUser = true;
      break;
    }
    const int dpm = qRound(kPdfRenderDpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    const QString file = dir->filePath(QStringLiteral("page.png"));
    if (!saveForOcr(image, file, &error)) {
      r.warnUser = true;
      break;
    }
    const Ocr o = recognise(file);
    QFile::remove(file);
    if (!o.ok) {
      error = o.warning;
      r.warnUser = o.fault;
      break;
    }
    recognised << o.text;
  }
  // What the pages before a failure gave is kept.
  if (!recognised.isEmpty() || error.isEmpty()) {
    r.text = recognised.join(u'\n');
    r.textSet = true;
  }
  if (!error.isEmpty()) r.warning = textNotSavedMessage(path, error);
}


}  // namespace

FileText readOutsideText(const QString& path, const std::function<void()>& progress) {
  stillWorking = progress;
  FileText r;
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("doc")) readDoc(path, r);
  else if (ext == QLatin1String("pdf")) readPdf(path, r);
  else if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) readImage(path, r);
  else r.warning = textNotSavedMessage(path, QStringLiteral("файлы этого вида программа чтения не читает."));
  return r;
}

}  // namespace kv::files
