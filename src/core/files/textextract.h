#pragma once
// The searchable copy of a file's content kept in its row (TEXT_DATA, HTML_DATA). The gates are
// program-wide settings (Setings.LOAD_TEXT_DATE_DOC for documents, LOAD_TEXT_DATE_PDF for PDF
// files and pictures); a caller can force the work.
#include <QString>

class QWidget;

namespace kv::db {
class Database;
}

namespace kv::files {

struct ExtractGates {
  bool documents = false;  // .doc .docx .rtf .xls .xlsx .txt
  bool pictures = false;   // .pdf .png .jpg .jpeg
};

// The gates from Setings, read afresh; both open when `force`.
ExtractGates extractGates(const db::Database& db, bool force);

struct FileText {
  bool textSet = false;  // write `text` into TEXT_DATA
  bool htmlSet = false;  // write `html` into HTML_DATA
  QString text;
  QString html;
};

// The text of the file behind open gates, as UTF-16 (nothing is lost to a code page). Blocking,
// and safe off the window's thread: it touches no database. A file of another kind, or behind a
// closed gate, gives nothing set. Failures of outside programs give what was got before them.
FileText extractFileText(const QString& path, const ExtractGates& gates);

// The same, run off the window's thread while a small progress window is shown.
FileText extractFileTextWithProgress(const QString& path, const ExtractGates& gates, QWidget* parent = nullptr);

}  // namespace kv::files
