#pragma once
// The searchable copy of a file's content kept in its row (TEXT_DATA, HTML_DATA). The gates are
// program-wide settings (Setings.LOAD_TEXT_DATE_DOC for documents, LOAD_TEXT_DATE_PDF for PDF
// files and pictures); a caller can force the work.
#include <QString>
#include <atomic>

class QWidget;

namespace kv::db {
class Database;
}

namespace kv::files {

struct ExtractGates {
  bool documents = false;  // .doc .docx .rtf .xls .xlsx .txt
  bool pictures = false;   // .pdf .png .jpg .jpeg
};

// The gates from Setings, read afresh; both open when `force`. Throws DbError.
ExtractGates extractGates(const db::Database& db, bool force);

// Whether the file's kind (its extension after the last dot, in any case) has an open gate.
bool willExtractText(const QString& path, const ExtractGates& gates);

struct FileText {
  bool textSet = false;  // write `text` into TEXT_DATA
  bool htmlSet = false;  // write `html` into HTML_DATA
  QString text;
  QString html;          // a page of its own, every text of the file HTML-escaped
  // Why nothing (or less) was got: an outside program missing or failing, a damaged file, a .txt
  // that cannot be read. Russian; never shown from here, so the adding of a file goes on.
  QString warning;
  // The warning is for the user: the file could not be read (damaged, protected, not found), the
  // reader failed on it (it crashed or hit a time or memory limit), or the text was cut at a
  // bound. Not for an outside program that is not installed. The windows show it once the file
  // is added.
  bool warnUser = false;
  bool cancelled = false;  // stopped by the user; nothing set
};

// The text of the file behind open gates, as UTF-16 (nothing is lost to a code page). Blocking,
// and safe off the window's thread: it touches no database. A file of another kind, or behind a
// closed gate, gives nothing set. Failures of outside programs give what was got before them.
// When `cancel` turns true a running outside program is killed and the call returns cancelled.
FileText extractFileText(const QString& path, const ExtractGates& gates,
                         const std::atomic<bool>* cancel = nullptr);

// "Текст файла <name> не сохранён: " + reason.
QString textNotSavedMessage(const QString& path, const QString& reason);

// The same, run off the window's thread while a small modal progress window with "Отмена" is
// shown; cancelled gives nothing set. A warning for the user is shown once the work has ended.
FileText extractFileTextWithProgress(const QString& path, const ExtractGates& gates, QWidget* parent = nullptr);

}  // namespace kv::files
