#include "core/files/textextract.h"

#include <QFile>
#include <QFileInfo>

#include "core/db/database.h"
#include "core/office/docxreader.h"
#include "core/office/readerhelper.h"
#include "core/office/readlimits.h"
#include "core/office/rtfreader.h"
#include "core/office/sheetreader.h"
#include "core/shell/sessionsave.h"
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

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

QString notExtracted(const QString& path, const QString& reason) { return textNotSavedMessage(path, reason); }

// A file of a kind the program reads whose text could not be kept (damaged, protected, beyond a
// limit): the user is told once the file is added.
void notKept(FileText& r, const QString& warning) {
  r.warning = warning;
  r.warnUser = true;
}

void noteCut(const QString& path, const QString& note, FileText& r) {
  if (note.isEmpty()) return;
  r.warning = QStringLiteral("Текст файла %1 сохранён не полностью: %2.").arg(QFileInfo(path).fileName(), note);
  r.warnUser = true;
}

// Text built piece by piece up to kMaxTextChars; past it nothing more is added.
class BoundedText {
 public:
  bool add(const QString& s) {
    if (full_) return false;
    const qsizetype room = office::kMaxTextChars - text_.size();
    if (s.size() > room) {
      text_ += QStringView(s).left(room);
      full_ = true;
      return false;
    }
    text_ += s;
    return true;
  }
  bool full() const { return full_; }
  QString take() { return std::move(text_); }

 private:
  QString text_;
  bool full_ = false;
};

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

// A page cut at the bound still ends as a page.
QString cutPage(const QString& body, bool cut) {
  return htmlPage(cut ? body + QStringLiteral("<p>…</p>\n") : body);
}

QString paragraphsHtml(const QStringList& paragraphs) {
  BoundedText body;
  for (const QString& p : paragraphs)
    if (!body.add(QStringLiteral("<p>") + escapedLine(p) + QStringLiteral("</p>\n"))) break;
  const bool cut = body.full();
  return cutPage(body.take(), cut);
}

// The cells of a row's stretch left..right of the used range, empty ones included, each given
// to `put`; false once `put` refuses.
template <typename Put>
bool eachCell(const office::SheetRow* row, int left, int right, Put put) {
  qsizetype at = 0;
  for (int c = left; c <= right; ++c) {
    QString value;
    if (row && at < row->cells.size() && row->cells[at].column == c) value = row->cells[at++].value;
    if (!put(value)) return false;
  }
  return true;
}

// Rows of the used range in order, the missing ones as null, each given to `put`; false once
// `put` refuses. Sparse rows are walked, never looked up cell by cell.
template <typename Put>
bool eachRow(const office::Sheet& sheet, const office::CellRange& range, Put put) {
  qsizetype at = 0;
  for (int r = range.top; r <= range.bottom; ++r) {
    const office::SheetRow* row = nullptr;
    if (at < sheet.rows.size() && sheet.rows[at].row == r) row = &sheet.rows[at++];
    if (!put(row)) return false;
  }
  return true;
}

QString workbookHtml(const QList<office::Sheet>& sheets) {
  BoundedText body;
  for (const office::Sheet& sheet : sheets) {
    if (!body.add(QStringLiteral("<h3>") + escapedLine(sheet.name) + QStringLiteral("</h3>\n<table border=\"1\">\n")))
      break;
    const office::CellRange range = office::usedRange(sheet);
    if (!range.isEmpty() && !eachRow(sheet, range, [&](const office::SheetRow* row) {
          return body.add(QStringLiteral("<tr>")) &&
                 eachCell(row, range.left, range.right, [&](const QString& v) {
                   return body.add(QStringLiteral("<td>") + escapedLine(v) + QStringLiteral("</td>"));
                 }) &&
                 body.add(QStringLiteral("</tr>\n"));
        }))
      break;
    if (!body.add(QStringLiteral("</table>\n"))) break;
  }
  const bool cut = body.full();
  return cutPage(cut ? body.take() + QStringLiteral("</table>\n") : body.take(), cut);
}

// Every cell of each sheet's used range one line, row by row, left to right; empty cells give
// empty lines; each line ends with a line break. Stops at kMaxTextChars (`cut` then true).
QString workbookText(const QList<office::Sheet>& sheets, bool* cut) {
  BoundedText out;
  for (const office::Sheet& sheet : sheets) {
    const office::CellRange range = office::usedRange(sheet);
    if (range.isEmpty()) continue;
    if (!eachRow(sheet, range, [&](const office::SheetRow* row) {
          return eachCell(row, range.left, range.right, [&](const QString& v) { return out.add(v + u'\n'); });
        }))
      break;
  }
  *cut = out.full();
  return out.take();
}

void setParagraphs(FileText& r, const QStringList& paragraphs) {
  BoundedText text;
  for (qsizetype i = 0; i < paragraphs.size(); ++i)
    if (!text.add(i ? u'\n' + paragraphs[i] : paragraphs[i])) break;
  r.text = text.take();
  r.textSet = true;
  r.html = paragraphsHtml(paragraphs);
  r.htmlSet = true;
}


// ---- the formats

void readTxt(const QString& path, FileText& r) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    notKept(r, QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    return;
  }
  // No more bytes than the bound's characters can take (four bytes a character at most), so a
  // huge file costs no more than the bound.
  const qint64 most = 4 * qint64(office::kMaxTextChars) + 3;
  QByteArray bytes = f.read(most);
  if (f.error() != QFileDevice::NoError) {
    notKept(r, QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    return;
  }
  bool cut = !f.atEnd();
  if (cut) {
    // Not in the middle of a UTF-8 character, which would make the whole text look like CP1251.
    qsizetype end = bytes.size();
    qsizetype lead = end - 1;
    while (lead > 0 && end - lead < 4 && (uchar(bytes[lead]) & 0xC0) == 0x80) --lead;
    const uchar b = uchar(bytes[lead]);
    const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (end - lead < need) bytes.truncate(lead);
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  r.text = decodeLegacyText(bytes);
  bytes = QByteArray();
  if (r.text.size() > office::kMaxTextChars) {
    r.text.truncate(office::kMaxTextChars);
    cut = true;
  }
  r.textSet = true;
  if (cut) noteCut(path, office::textCutNote(), r);
}

// .docx and .rtf: their paragraphs, read here.
using ParagraphReader = std::optional<QStringList> (*)(const QString& path, QString* error, QString* cut);
void readParagraphs(const QString& path, ParagraphReader read, FileText& r) {
  QString error, cut;
  if (const auto paragraphs = read(path, &error, &cut)) {
    setParagraphs(r, *paragraphs);
    noteCut(path, cut, r);
  } else {
    notKept(r, notExtracted(path, error));
  }
}

void readWorkbook(const QString& path, FileText& r, const std::atomic<bool>* cancel) {
  QString error, cut;
  std::optional<QList<office::Sheet>> sheets;
  if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
    office::HelperSheets read = office::readSheetsInHelper(path, cancel);
    if (read.status == office::HelperRun::Status::Cancelled) {
      r.cancelled = true;
      return;
    }
    sheets = std::move(read.sheets);
    error = read.error;
    cut = read.cut;
  } else {
    sheets = office::readWorkbook(path, &error, &cut);
  }
  if (!sheets) {
    notKept(r, notExtracted(path, error));
    return;
  }
  bool textCut = false;
  r.text = workbookText(*sheets, &textCut);
  r.textSet = true;
  r.html = workbookHtml(*sheets);
  r.htmlSet = true;
  noteCut(path, textCut ? office::textCutNote() : cut, r);
}

// .doc, PDF and pictures: read by the reader helper. Its failures (a crash, a limit) and the
// reader's own (a damaged file) are shown; a missing outside program stays quiet.
void readInHelper(const QString& path, Kind kind, FileText& r, const std::atomic<bool>* cancel) {
  if (!QFileInfo(path).isFile()) {
    notKept(r, notExtracted(path, QStringLiteral("файл не найден.")));
    return;
  }
  const office::HelperRun run =
      office::runReaderHelper({QStringLiteral("text"), QFileInfo(path).absoluteFilePath()},
                              kind == Kind::Doc ? office::sheetHelperLimits() : office::textHelperLimits(), cancel);
  if (run.status == office::HelperRun::Status::Cancelled) {
    r.cancelled = true;
    return;
  }
  if (run.status == office::HelperRun::Status::Failed) {
    notKept(r, notExtracted(path, run.failure));
    return;
  }
  QString failure;
  const std::optional<office::HelperText> got = office::decodeText(run.answer, &failure);
  if (!got) {
    notKept(r, notExtracted(path, failure.isEmpty() ? office::brokenAnswerMessage() : failure));
    return;
  }
  r.warning = got->warning;
  r.warnUser = got->warnUser;
  if (!got->textSet) return;
  if (got->cut) noteCut(path, office::textCutNote(), r);
  if (kind == Kind::Doc) {
    setParagraphs(r, got->text.split(u'\n'));
  } else {
    r.text = got->text;
    r.textSet = true;
  }
}

}  // namespace

QString textNotSavedMessage(const QString& path, const QString& reason) {
  return QStringLiteral("Текст файла %1 не сохранён: %2").arg(QFileInfo(path).fileName(), reason);
}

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
    case Kind::Docx: readParagraphs(path, office::readDocxParagraphs, r); break;
    case Kind::Rtf: readParagraphs(path, office::readRtfParagraphs, r); break;
    case Kind::Workbook: readWorkbook(path, r, cancel); break;
    case Kind::Doc:
    case Kind::Pdf:
    case Kind::Image: readInHelper(path, kindOf(path), r, cancel); break;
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
