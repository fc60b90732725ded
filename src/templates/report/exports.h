#pragma once
// The exports of prepared pages: PDF (fonts embedded), RTF (tables that flow, a page break between
// pages), XLSX (typed number and date cells, fitted to the page's width) and a JPEG a page. Each returns false with a
// Russian message in `error`; a file is written whole or not at all.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "templates/report/layout.h"

namespace kv::report {

// A long export tells the pages it has done and stops, writing nothing, when this returns false
// (the export then returns false and leaves `error` empty).
using ExportProgress = std::function<bool(int pagesDone)>;

bool writePdf(const PreparedReport& report, const QString& path, QString* error = nullptr,
              const ExportProgress& progress = {});

// Empty when `progress` stopped it.
QByteArray rtfDocument(const PreparedReport& report, const ExportProgress& progress = {});
bool writeRtf(const PreparedReport& report, const QString& path, QString* error = nullptr,
              const ExportProgress& progress = {});

bool writeXlsx(const PreparedReport& report, const QString& path, QString* error = nullptr,
               const ExportProgress& progress = {});

// The file name an export writes for the name chosen: the export's extension `ext` ("rtf") added,
// or put in place of another extension of the same kind of file (".docx" or ".doc" for the RTF,
// ".xls" for the workbook, ".jpeg" for the picture), so "Акт.docx" is written as "Акт.rtf" and not
// "Акт.docx.rtf"; a name with dots of its own ("Отчёт 01.02") keeps them.
QString exportFileName(const QString& chosen, const QString& ext);

// "x.jpg" gives "x-1.jpg", "x-2.jpg", ...
QString pagePictureName(const QString& path, int pageNumber);
inline constexpr int kDefaultPictureDpi = 150;
// The files written, in page order; empty with `error` on failure.
QStringList writeJpegs(const PreparedReport& report, const QString& path, int dpi = kDefaultPictureDpi,
                       QString* error = nullptr, const ExportProgress& progress = {});
// One page drawn as a picture at `dpi`, on white.
QImage pageImage(const PreparedReport& report, int index, int dpi);

}  // namespace kv::report
