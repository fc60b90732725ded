#pragma once
// The exports of prepared pages: PDF (fonts embedded), RTF (positioned frames, a page break
// between pages), XLSX (typed number and date cells) and a JPEG a page. Each returns false with a
// Russian message in `error`; a file is written whole or not at all.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "templates/report/layout.h"

namespace kv::report {

bool writePdf(const PreparedReport& report, const QString& path, QString* error = nullptr);

QByteArray rtfDocument(const PreparedReport& report);
bool writeRtf(const PreparedReport& report, const QString& path, QString* error = nullptr);

bool writeXlsx(const PreparedReport& report, const QString& path, QString* error = nullptr);

// "x.jpg" gives "x-1.jpg", "x-2.jpg", ...
QString pagePictureName(const QString& path, int pageNumber);
inline constexpr int kDefaultPictureDpi = 150;
// The files written, in page order; empty with `error` on failure.
QStringList writeJpegs(const PreparedReport& report, const QString& path, int dpi = kDefaultPictureDpi,
                       QString* error = nullptr);
// One page drawn as a picture at `dpi`, on white.
QImage pageImage(const PreparedReport& report, int index, int dpi);

}  // namespace kv::report
