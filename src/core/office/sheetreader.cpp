#include "core/office/sheetreader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <freexl.h>

#include "core/office/readerhelper.h"
#include "core/office/readlimits.h"
#include "core/office/zippackage.h"

namespace kv::office {

namespace {

// The largest sheet the file formats allow; a reference beyond it is damage, not data.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

void setSheetError(QString* error, const QString& text) {
  if (error) *error = text;
}

QString damaged(const QString& path) {
  return QStringLiteral("Книга Excel %1 повреждена или имеет неизвестный формат.").arg(path);
}

bool inSheet(int row, int column) { return row >= 0 && column >= 0 && row < kMaxRows && column < kMaxColumns; }

// Cells put into the sheets of one workbook, against kMaxWorkbookCells.
struct CellBudget {
  qsizetype used = 0;
  bool cut = false;
  bool take() {
    if (used >= kMaxWorkbookCells) {
      cut = true;
      return false;
    }
    ++used;
    return true;
  }
};

// "_x000D_" and the like: characters XML cannot carry, as the format writes them.
QString decodeEscapes(const QString& s) {
  if (!s.contains(QLatin1String("_x"))) return s;
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
      bool ok = false;
      const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
      if (ok) {
        out += QChar(char16_t(code));
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The text of a string item (<si>, <is>): its own <t> or its runs' <t>, not the phonetic hints.
// The reader stands on the item's start and ends on its end.
QString readStringItem(QXmlStreamReader& r) {
  QString text;
  const QString item = r.name().toString();
  int depth = 1;
  while (depth > 0 && !r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      if (r.name() == QLatin1String("rPh")) {
        r.skipCurrentElement();
      } else if (r.name() == QLatin1String("t")) {
        text += r.readElementText();
      } else {
        ++depth;
      }
    } else if (r.isEndElement()) {
      --depth;
    }
  }
  return decodeEscapes(text);
}

// Column and row (zero-based) of a reference like "AB12".
bool parseCellRef(QStringView ref, int* row, int* column) {
  qsizetype i = 0;
  qint64 col = 0;
  while (i < ref.size() && ref[i].isLetter()) {
    const char16_t c = ref[i].toUpper().unicode();
    if (c < u'A' || c > u'Z') return false;
    col = col * 26 + (c - u'A' + 1);
    if (col > kMaxColumns) return false;
    ++i;
  }
  if (col == 0 || i == ref.size()) return false;
  bool ok = false;
  const qint64 r = ref.mid(i).toLongLong(&ok);
  if (!ok || r < 1 || r > kMaxRows) return false;
  *row = int(r - 1);
  *column = int(col - 1);
  return true;
}

// The first section of a number format with its quoted texts, escapes and bracketed parts
// ([Red], [$-419]) removed; elapsed-time parts ([h], [mm], [ss]) are kept as letters.
QString formatLetters(const QString& code) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (quoted) {
      if (c == u'"') quoted = false;
      continue;
    }
    if (c == u'"') {
      quoted = true;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;  // the next character is shown as is
    } else if (c == u'[') {
      const qsizetype end = code.indexOf(u']', i);
      if (end < 0) break;
      const QString inner = code.mid(i + 1, end - i - 1).toLower();
      if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's') &&
          inner.count(inner[0]) == inner.size())
        out += inner;
      i = end;
    } else if (c == u';') {
      break;
    } else {
      out += c.toLower();
    }
  }
  return out;
}

}  // namespace

namespace {

template <typename List, typename KeyOf>
auto lowerBound(List& list, int key, KeyOf keyOf) {
  return std::lower_bound(list.begin(), list.end(), key, [&](const auto& item, int k) { return keyOf(item) < k; });
}
int rowOf(const SheetRow& r) { return r.row; }
int columnOf(const SheetCell& c) { return c.column; }

}  // namespace

QString Sheet::cell(int row, int column) const {
  const auto r = lowerBound(rows, row, rowOf);
  if (r == rows.end() || r->row != row) return {};
  const auto c = lowerBound(r->cells, column, columnOf);
  return c != r->cells.end() && c->column == column ? c->value : QString();
}

void Sheet::setCell(int row, int column, const QString& value) {
  if (value.isEmpty()) return;
  // Cells nearly always come in order: the common case appends.
  auto r = rows.isEmpty() || rows.last().row < row ? rows.end() : lowerBound(rows, row, rowOf);
  if (r == rows.end() || r->row != row) r = rows.insert(r, SheetRow{row, {}});
  QList<SheetCell>& cells = r->cells;
  auto c = cells.isEmpty() || cells.last().column < column ? cells.end() : lowerBound(cells, column, columnOf);
  if (c != cells.end() && c->column == column) c->value = value;
  else cells.insert(c, SheetCell{column, value});
}

CellRange usedRange(const Sheet& sheet) {
  CellRange range;
  bool any = false;
  for (const SheetRow& row : sheet.rows) {
    if (row.cells.isEmpty()) continue;
    const int left = row.cells.first().column, right = row.cells.last().column;
    if (!any) {
      range = {row.row, left, row.row, right};
      any = true;
    }
    range.top = qMin(range.top, row.row);
    range.bottom = qMax(range.bottom, row.row);
    range.left = qMin(range.left, left);
    range.right = qMax(range.right, right);
  }
  return range;
}

QString shownNumber(double value) {
  if (!std::isfinite(value)) return {};
  if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(qint64(value));
  QString s = QString::number(value, 'g', 15);
  s.replace(u'.', u',');
  return s;
}

DateShape dateShapeOfFormat(int builtinId, const QString& formatCode) {
  DateShape shape;
  if (formatCode.isEmpty()) {
    if (builtinId >= 14 && builtinId <= 17) shape.date = true;
    if (builtinId == 22) shape.date = shape.time = true;
    if (builtinId == 18 || builtinId == 20) shape.time = true;
    if (builtinId == 19 || builtinId == 21 || (builtinId >= 45 && builtinId <= 47)) shape.time = shape.seconds = true;
    return shape;
  }
  if (formatCode.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return shape;
  const QString letters = formatLetters(formatCode);
  shape.date = letters.contains(u'y') || letters.contains(u'd');
  shape.time = letters.contains(u'h') || letters.contains(u's');
  shape.seconds = letters.contains(u's');
  // "mm.yyyy" is a month, "mm:ss" minutes; a lone "m" with neither is a month.
  if (!shape.date && !shape.time && letters.contains(u'm')) shape.date = true;
  return shape;
}

QString shownSerialDate(double serial, const DateShape& shape, bool calendar1904) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return shownNumber(serial);
  qint64 days = qint64(std::floor(serial));
  qint64 secs = qRound64((serial - double(days)) * 86400.0);
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  // Day 60 of the 1900 calendar is a 29 February that never was; days before it count from a day later.
  const QDate base = calendar1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
  const QDateTime at(base.addDays(days), QTime(0, 0).addSecs(int(secs)));
  const QString timeForm = shape.seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  if (shape.date && shape.time) return at.toString(QStringLiteral("dd.MM.yyyy ") + timeForm);
  if (shape.time) return at.time().toString(timeForm);
  return at.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- .xlsx

namespace {

struct XlsxStyles {
  QList<DateShape> cellFormats;  // by the cell's s index
};

XlsxStyles readStyles(const QByteArray& xml) {
  XlsxStyles styles;
  QHash<int, QString> codes;
  QXmlStreamReader r(xml);
  bool inCellXfs = false;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      const auto a = r.attributes();
      if (r.name() == QLatin1String("numFmt")) {
        codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
      } else if (r.name() == QLatin1String("cellXfs")) {
        inCellXfs = true;
      } else if (inCellXfs && r.name() == QLatin1String("xf")) {
        const int id = a.value(QLatin1String("numFmtId")).toInt();
        styles.cellFormats << dateShapeOfFormat(id, codes.value(id));
      }
    } else if (r.isEndElement() && r.name() == QLatin1String("cellXfs")) {
      inCellXfs = false;
    }
  }
  // Damaged styles only cost the date forms: numbers are shown as numbers.
  if (r.hasError()) styles.cellFormats.clear();
  return styles;
}

// Items past the cell budget could only fill cells that are never read; characters past a few
// times the text bound are left out the same way (those cells then show empty).
std::optional<QStringList> readSharedStrings(QIODevice* xml, bool* cut) {
  QStringList strings;
  qsizetype chars = 0;
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement() || r.name() != QLatin1String("si")) continue;
    if (strings.size() >= kMaxWorkbookCells) {
      *cut = true;
      break;
    }
    QString item = readStringItem(r);
    chars += item.size();
    if (chars > 4 * kMaxTextChars) {
      *cut = true;
      item.clear();
    }
    strings << item;
  }
  if (r.hasError()) return std::nullopt;
  return strings;
}

struct XlsxBook {
  QStringList sharedStrings;
  XlsxStyles styles;
  bool calendar1904 = false;
};

QString cellValue(const QString& type, const QString& raw, const QString& inlineText, int styleIndex,
                  const XlsxBook& book) {
  if (type == QLatin1String("inlineStr")) return inlineText;
  if (raw.isEmpty()) return {};
  if (type == QLatin1String("s")) {
    bool ok = false;
    const int i = raw.trimmed().toInt(&ok);
    return ok && i >= 0 && i < book.sharedStrings.size() ? book.sharedStrings[i] : QString();
  }
  if (type == QLatin1String("str") || type == QLatin1String("e")) return decodeEscapes(raw);
  if (type == QLatin1String("b")) return raw.trimmed() == QLatin1String("1") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
  if (type == QLatin1String("d")) {
    const QDateTime at = QDateTime::fromString(raw.trimmed(), Qt::ISODate);
    if (!at.isValid()) return raw;
    return at.time() == QTime(0, 0) ? at.date().toString(QStringLiteral("dd.MM.yyyy"))
                                    : at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  }
  bool ok = false;
  const double v = raw.trimmed().toDouble(&ok);
  if (!ok) return raw;
  if (styleIndex >= 0 && styleIndex < book.styles.cellFormats.size() && book.styles.cellFormats[styleIndex].any())
    return shownSerialDate(v, book.styles.cellFormats[styleIndex], book.calendar1904);
  return shownNumber(v);
}

// The sheet is parsed as its part inflates, so only its cells are held; reading stops at the budget.
std::optional<Sheet> readXlsxSheet(QIODevice* xml, const XlsxBook& book, CellBudget& budget) {
  Sheet sheet;
  QXmlStreamReader r(xml);
  bool inData = false;
  int row = -1;
  int column = -1;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isEndElement() && r.name() == QLatin1String("sheetData")) inData = false;
    if (!r.isStartElement()) continue;
    if (r.name() == QLatin1String("sheetData")) {
      inData = true;
      continue;
    }
    if (!inData) continue;
    const auto a = r.attributes();
    if (r.name() == QLatin1String("row")) {
      bool ok = false;
      const int n = a.value(QLatin1String("r")).toInt(&ok);
      row = ok && n >= 1 ? n - 1 : row + 1;
      column = -1;
    } else if (r.name() == QLatin1String("c")) {
      int cr = row < 0 ? 0 : row, cc = column + 1;
      const QStringView ref = a.value(QLatin1String("r"));
      if (!ref.isEmpty() && !parseCellRef(ref, &cr, &cc)) return std::nullopt;
      if (row < 0) row = cr;
      column = cc;
      const QString type = a.value(QLatin1String("t")).toString();
      bool ok = false;
      int style = a.value(QLatin1String("s")).toInt(&ok);
      if (!ok) style = 0;
      QString raw, inlineText;
      while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("c")) break;
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("v")) raw = r.readElementText();
        else if (r.name() == QLatin1String("is")) inlineText = readStringItem(r);
        else r.skipCurrentElement();
      }
      if (!inSheet(cr, cc)) continue;
      const QString value = cellValue(type, raw, inlineText, style, book);
      if (value.isEmpty()) continue;
      if (!budget.take()) break;
      sheet.setCell(cr, cc, value);
    }
  }
  if (r.hasError()) return std::nullopt;
  return sheet;
}

// " " + why a part could not be read when it broke a bound, else nothing.
QString partProblem(const QIODevice* part) {
  const QString why = partReadError(part);
  return why.isEmpty() ? QString() : u' ' + why;
}

QString relationshipId(const QXmlStreamAttributes& attributes) {
  for (const QXmlStreamAttribute& at : attributes)
    if (at.name() == QLatin1String("id") && at.namespaceUri().endsWith(QLatin1String("/relationships")))
      return at.value().toString();
  return {};
}

}  // namespace

std::optional<QList<Sheet>> readXlsxWorkbook(const QString& path, QString* error, QString* cut) {
  ZipPackage package(path);
  if (!package.isOpen()) {
    setSheetError(error, package.error());
    return std::nullopt;
  }
  const QString workbookName = mainPartName(package, QStringLiteral("xl/workbook.xml"));
  const std::optional<QByteArray> workbookXml = package.part(workbookName);
  if (!workbookXml) {
    setSheetError(error, damaged(path));
    return std::nullopt;
  }

  struct SheetRef {
    QString name, relId;
  };
  QList<SheetRef> refs;
  XlsxBook book;
  CellBudget budget;
  {
    QXmlStreamReader r(*workbookXml);
    while (!r.atEnd()) {
      r.readNext();
      if (!r.isStartElement()) continue;
      const auto a = r.attributes();
      if (r.name() == QLatin1String("workbookPr")) {
        const QStringView v = a.value(QLatin1String("date1904"));
        book.calendar1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (r.name() == QLatin1String("sheet")) {
        refs << SheetRef{a.value(QLatin1String("name")).toString(), relationshipId(a)};
      }
    }
    if (r.hasError()) {
      setSheetError(error, damaged(path));
      return std::nullopt;
    }
  }

  QHash<QString, Relationship> rels;
  QString sharedName, stylesName;
  for (const Relationship& rel : partRelationships(package, workbookName)) {
    rels.insert(rel.id, rel);
    if (rel.type == QLatin1String("sharedStrings")) sharedName = rel.target;
    if (rel.type == QLatin1String("styles")) stylesName = rel.target;
  }
  if (!sharedName.isEmpty()) {
    std::unique_ptr<QIODevice> xml = package.openPart(sharedName);
    std::optional<QStringList> strings = xml ? readSharedStrings(xml.get(), &budget.cut) : std::nullopt;
    if (!strings) {
      setSheetError(error, damaged(path) + partProblem(xml.get()));
      return std::nullopt;
    }
    book.sharedStrings = std::move(*strings);
  }
  if (!stylesName.isEmpty())
    if (const std::optional<QByteArray> xml = package.part(stylesName)) book.styles = readStyles(*xml);

  QList<Sheet> sheets;
  // Sheets that name the same part share it: it is read once.
  QHash<QString, Sheet> read;
  for (const SheetRef& ref : refs) {
    const auto it = rels.constFind(ref.relId);
    if (it == rels.constEnd()) {
      setSheetError(error, damaged(path));
      return std::nullopt;
    }
    // Chart sheets and macro sheets hold no cells to read.
    if (it->type != QLatin1String("worksheet")) continue;
    const QString part = it->target.toLower();
    auto done = read.constFind(part);
    if (done == read.constEnd()) {
      std::unique_ptr<QIODevice> xml = package.openPart(it->target);
      std::optional<Sheet> sheet = xml ? readXlsxSheet(xml.get(), book, budget) : std::nullopt;
      if (!sheet) {
        setSheetError(error, damaged(path) + partProblem(xml.get()));
        return std::nullopt;
      }
      done = read.insert(part, std::move(*sheet));
    }
    Sheet sheet = *done;
    sheet.name = ref.name;
    sheets << std::move(sheet);
  }
  if (budget.cut && cut) *cut = cellsCutNote();
  return sheets;
}

// ---------------------------------------------------------------- .xls

namespace {

class FreeXlHandle {
 public:
  ~FreeXlHandle() {
    if (h) freexl_close(h);
  }
  const void* h = nullptr;
};

QString xlsCellText(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT:
      return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return shownNumber(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    case FREEXL_CELL_DATE: {
      const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd"));
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromLatin1(v.value.text_value);
    }
    case FREEXL_CELL_DATETIME: {
      const QDateTime at = QDateTime::fromString(QString::fromLatin1(v.value.text_value),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      return at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString::fromLatin1(v.value.text_value);
    }
    case FREEXL_CELL_TIME:
      return v.value.text_value ? QString::fromLatin1(v.value.text_value) : QString();
    default:
      return {};
  }
}

}  // namespace

std::optional<QList<Sheet>> readXlsWorkbookInProcess(const QString& path, QString* error, QString* cut) {
  if (!QFileInfo(path).isFile()) {
    setSheetError(error, QStringLiteral("Файл не найден: %1").arg(path));
    return std::nullopt;
  }
  FreeXlHandle book;
  errno = 0;
  const int opened = freexl_open(QFile::encodeName(path).constData(), &book.h);
  // Sheets declared larger than memory allows: the helper reports it as the limit it is. The
  // library then may also report success without a workbook, or report a damaged file; an
  // allocation that failed on the way has left ENOMEM behind.
  if (opened == FREEXL_INSUFFICIENT_MEMORY || (opened == FREEXL_OK && !book.h) || (opened != FREEXL_OK && errno == ENOMEM))
    throw std::bad_alloc();
  if (opened != FREEXL_OK) {
    setSheetError(error, damaged(path));
    return std::nullopt;
  }
  unsigned int info = 0;
  if (freexl_get_info(book.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    setSheetError(error, QStringLiteral("Книга Excel %1 защищена паролем.").arg(path));
    return std::nullopt;
  }
  unsigned int count = 0;
  if (freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
    setSheetError(error, damaged(path));
    return std::nullopt;
  }
  QList<Sheet> sheets;
  CellBudget budget;
  for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
    Sheet sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(book.h, (unsigned short)i, &name) == FREEXL_OK && name)
      sheet.name = QString::fromUtf8(name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book.h, (unsigned short)i) != FREEXL_OK ||
        freexl_worksheet_dimensions(book.h, &rows, &columns) != FREEXL_OK) {
      setSheetError(error, damaged(path));
      return std::nullopt;
    }
    for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows) && !budget.cut; ++r) {
      for (unsigned short c = 0; c < columns && c < kMaxColumns; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(book.h, r, c, &v) != FREEXL_OK) continue;
        const QString value = xlsCellText(v);
        if (value.isEmpty()) continue;
        if (!budget.take()) break;
        sheet.setCell(int(r), int(c), value);
      }
    }
    sheets << std::move(sheet);
  }
  if (budget.cut && cut) *cut = cellsCutNote();
  return sheets;
}

std::optional<QList<Sheet>> readXlsWorkbook(const QString& path, QString* error, QString* cut) {
  if (!QFileInfo(path).isFile()) {
    setSheetError(error, QStringLiteral("Файл не найден: %1").arg(path));
    return std::nullopt;
  }
  HelperSheets read = readSheetsInHelper(path);
  if (!read.sheets) {
    setSheetError(error, read.helperFailed ? QStringLiteral("Книга Excel %1 не прочитана: %2").arg(path, read.error) : read.error);
    return std::nullopt;
  }
  if (cut) *cut = read.cut;
  return std::move(read.sheets);
}

std::optional<QList<Sheet>> readWorkbook(const QString& path, QString* error, QString* cut) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("xlsx") || ext == QLatin1String("xlsm")) return readXlsxWorkbook(path, error, cut);
  if (ext == QLatin1String("xls")) return readXlsWorkbook(path, error, cut);
  setSheetError(error, QStringLiteral("Файл %1 не является книгой Excel (*.xls, *.xlsx).").arg(path));
  return std::nullopt;
}

}  // namespace kv::office
