#include "templates/report/exports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "templates/report/paint.h"

namespace kv::report {

namespace {

bool failWith(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

QString notWritten(const QString& path, const QString& why = {}) {
  QString t = QStringLiteral("Не удалось записать файл %1.").arg(QDir::toNativeSeparators(path));
  if (!why.isEmpty()) t += QLatin1Char(' ') + why;
  return t;
}

}  // namespace

bool writePdf(const PreparedReport& report, const QString& path, QString* error, const ExportProgress& progress) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failWith(error, notWritten(path, file.errorString()));
  {
    QPdfWriter pdf(&file);
    pdf.setResolution(600);
    pdf.setCreator(QStringLiteral("Kalvero"));
    pdf.setTitle(QFileInfo(path).completeBaseName());
    setPageOf(pdf, report.page);
    bool stopped = false;
    const bool painted = paintPages(pdf, report, 0, -1, [&](int done) {
      stopped = progress && !progress(done);
      return !stopped;
    });
    if (!painted) {
      file.cancelWriting();
      return failWith(error, stopped ? QString() : notWritten(path));
    }
  }
  if (!file.commit()) return failWith(error, notWritten(path, file.errorString()));
  return true;
}

bool writeRtf(const PreparedReport& report, const QString& path, QString* error, const ExportProgress& progress) {
  const QByteArray rtf = rtfDocument(report, progress);
  if (rtf.isEmpty()) return failWith(error, {});
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failWith(error, notWritten(path, file.errorString()));
  file.write(rtf);
  if (!file.commit()) return failWith(error, notWritten(path, file.errorString()));
  return true;
}

QString exportFileName(const QString& chosen, const QString& ext) {
  static const QHash<QString, QStringList> siblings = {
      {QStringLiteral("rtf"), {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt")}},
      {QStringLiteral("xlsx"), {QStringLiteral("xls"), QStringLiteral("ods")}},
      {QStringLiteral("jpg"), {QStringLiteral("jpeg")}},
      {QStringLiteral("pdf"), {}}};
  const QString suffix = QFileInfo(chosen).suffix();
  if (suffix.compare(ext, Qt::CaseInsensitive) == 0) return chosen;
  if (siblings.value(ext.toLower()).contains(suffix.toLower())) return chosen.left(chosen.size() - suffix.size()) + ext;
  return chosen + QLatin1Char('.') + ext;
}

QString pagePictureName(const QString& path, int pageNumber) {
  const QFileInfo info(path);
  QString suffix = info.suffix();
  if (suffix.isEmpty()) suffix = QStringLiteral("jpg");
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-%1.").arg(pageNumber) + suffix);
}

QImage pageImage(const PreparedReport& report, int index, int dpi) {
  const double scale = dpi / kUnitsPerInch;
  QImage img(qMax(1, int(report.page.width * scale + 0.5)), qMax(1, int(report.page.height * scale + 0.5)),
             QImage::Format_RGB32);
  const int dpm = int(dpi / 0.0254 + 0.5);
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  img.fill(Qt::white);
  QPainter p(&img);
  PagePainter(report).paint(p, index, dpi);
  p.end();
  return img;
}

QStringList writeJpegs(const PreparedReport& report, const QString& path, int dpi, QString* error,
                       const ExportProgress& progress) {
  QStringList written;
  for (int i = 0; i < int(report.pages.size()); ++i) {
    if (progress && !progress(i)) {
      for (const QString& w : written) QFile::remove(w);
      failWith(error, {});
      return {};
    }
    const QString name = pagePictureName(path, i + 1);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !pageImage(report, i, dpi).save(&file, "JPG", 90) || !file.commit()) {
      failWith(error, notWritten(name, file.errorString()));
      return {};
    }
    written << name;
  }
  return written;
}

}  // namespace kv::report
