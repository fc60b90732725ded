// Prepared pages as one worksheet: the objects' left edges become columns and their tops rows,
// page after page, each text merged over the columns it spans so it keeps its printed width;
// numbers and dates stay typed cells. The sheet prints on the report's paper, one page wide,
// a page break where each page of the report begins.
#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <map>
#include <set>

#include "templates/report/exports.h"
#include "templates/report/textmeasure.h"

namespace kv::report {

namespace {

// Positions closer than a millimetre share a column or a row.
int snap(int units) { return (units + 5) / 10 * 10; }

struct CellKey {
  int row, column;
  bool operator<(const CellKey& o) const { return row != o.row ? row < o.row : column < o.column; }
};

struct Cell {
  const DisplayItem* item = nullptr;
  QString text;  // more than one item in the cell: their texts joined
  int lastColumn = 0;
};

// The paper of the report's page: A4, A3 or A5 by its shorter side, else A4.
int paperOf(const PageSetup& page) {
  const int shorter = qMin(page.width, page.height);
  if (qAbs(shorter - 2970) < 50) return 8;   // A3
  if (qAbs(shorter - 1480) < 50) return 11;  // A5
  return 9;
}

// Excel's column width (characters of the default font) for a width in units: at 96 dots an
// inch a column of n characters is 7n + 5 pixels wide.
double columnChars(int units) { return qMax(0.5, (units / kUnitsPerInch * 96.0 - 5) / 7.0); }

QString excelNumberFormat(const DisplayItem& item) {
  const qsizetype comma = item.text.lastIndexOf(QLatin1Char(','));
  int decimals = 0;
  if (comma >= 0) {
    decimals = int(item.text.size() - comma - 1);
    for (qsizetype i = comma + 1; i < item.text.size(); ++i)
      if (!item.text.at(i).isDigit()) decimals = int(i - comma - 1);
  }
  const bool grouped = item.text.contains(QLatin1Char(' ')) || item.text.contains(QChar(0xA0));
  QString f = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
  if (decimals > 0) f += QLatin1Char('.') + QString(qMin(decimals, 10), QLatin1Char('0'));
  return f;
}

}  // namespace

bool writeXlsx(const PreparedReport& report, const QString& path, QString* error, const ExportProgress& progress) {
  std::set<int> lefts;
  for (const PreparedPage& p : report.pages)
    for (const DisplayItem& i : p.items)
      if (i.kind == DisplayItem::Kind::Text && !i.text.isEmpty()) lefts.insert(snap(i.x));
  const std::vector<int> columns(lefts.begin(), lefts.end());
  auto columnOf = [&](int x) { return int(std::lower_bound(columns.begin(), columns.end(), snap(x)) - columns.begin()); };

  std::map<CellKey, Cell> cells;
  std::map<int, int> rowHeights;  // row, units
  std::vector<lxw_row_t> pageStarts;
  int rightmost = columns.empty() ? 0 : columns.back();
  int rowBase = 0;
  for (const PreparedPage& p : report.pages) {
    if (progress && !progress(int(&p - report.pages.data()))) {
      if (error) error->clear();
      return false;
    }
    std::set<int> tops;
    for (const DisplayItem& i : p.items)
      if (i.kind == DisplayItem::Kind::Text && !i.text.isEmpty()) tops.insert(snap(i.y));
    const std::vector<int> rows(tops.begin(), tops.end());
    if (rowBase > 0) pageStarts.push_back(lxw_row_t(rowBase));
    for (const DisplayItem& i : p.items) {
      if (i.kind != DisplayItem::Kind::Text || i.text.isEmpty()) continue;
      const int r = rowBase + int(std::lower_bound(rows.begin(), rows.end(), snap(i.y)) - rows.begin());
      const int column = columnOf(i.x);
      Cell& c = cells[{r, column}];
      if (c.item) {
        c.text = (c.text.isEmpty() ? c.item->text : c.text) + QLatin1Char(' ') + i.text;
      } else {
        c.item = &i;
        // The columns whose left edges the text covers.
        c.lastColumn = qMax(column, int(std::lower_bound(columns.begin(), columns.end(), snap(i.x + i.width)) -
                                        columns.begin()) - 1);
      }
      rightmost = qMax(rightmost, i.x + i.width);
      rowHeights[r] = qMax(rowHeights[r], i.height);
    }
    rowBase += int(rows.size()) + 1;
  }
  // A text spans up to the next filled cell of its row.
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    const auto next = std::next(it);
    if (next != cells.end() && next->first.row == it->first.row)
      it->second.lastColumn = qMin(it->second.lastColumn, next->first.column - 1);
    it->second.lastColumn = qBound(it->first.column, it->second.lastColumn, int(columns.size()) - 1);
  }

  const QFileInfo target(path);
  const QString part = target.dir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
  QFile::remove(part);
  lxw_workbook* wb = workbook_new(QFile::encodeName(part).constData());
  if (!wb) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Отчёт");
  QHash<QString, lxw_format*> formats;
  auto formatFor = [&](const DisplayItem& item, const QString& numberFormat) {
    const QString key = QStringLiteral("%1|%2").arg(item.style).arg(numberFormat);
    if (lxw_format* f = formats.value(key)) return f;
    const ItemStyle& s = report.styles[size_t(item.style)];
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, s.font.family.toUtf8().constData());
    format_set_font_size(f, s.font.size);
    if (s.font.bold) format_set_bold(f);
    if (s.font.italic) format_set_italic(f);
    if (s.font.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    format_set_align(f, s.align == HAlign::Center  ? LXW_ALIGN_CENTER
                        : s.align == HAlign::Right ? LXW_ALIGN_RIGHT
                                                   : LXW_ALIGN_LEFT);
    format_set_align(f, s.valign == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                        : s.valign == VAlign::Bottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                     : LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(f);
    if (s.frame.top) format_set_top(f, LXW_BORDER_THIN);
    if (s.frame.bottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (s.frame.left) format_set_left(f, LXW_BORDER_THIN);
    if (s.frame.right) format_set_right(f, LXW_BORDER_THIN);
    if (!numberFormat.isEmpty()) format_set_num_format(f, numberFormat.toUtf8().constData());
    formats.insert(key, f);
    return f;
  };

  for (size_t c = 0; c < columns.size(); ++c) {
    const int next = c + 1 < columns.size() ? columns[c + 1] : qMax(columns[c] + 100, rightmost);
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qMin(columnChars(next - columns[c]), 255.0), nullptr);
  }
  for (const auto& [row, height] : rowHeights)
    worksheet_set_row(ws, lxw_row_t(row), qBound(8.0, height / 10.0 * 72.0 / 25.4, 409.0), nullptr);

  // The report's paper and margins, one page wide.
  worksheet_set_paper(ws, uint8_t(paperOf(report.page)));
  if (report.page.width > report.page.height)
    worksheet_set_landscape(ws);
  else
    worksheet_set_portrait(ws);
  const double inch = kUnitsPerInch;
  worksheet_set_margins(ws, report.page.left / inch, report.page.right / inch, report.page.top / inch,
                        report.page.bottom / inch);
  worksheet_fit_to_pages(ws, 1, 0);
  if (!pageStarts.empty() && pageStarts.size() <= LXW_BREAKS_MAX) {
    pageStarts.push_back(0);  // the list's end
    worksheet_set_h_pagebreaks(ws, pageStarts.data());
  }

  for (const auto& [key, cell] : cells) {
    const DisplayItem& item = *cell.item;
    const lxw_row_t r = lxw_row_t(key.row);
    const lxw_col_t c = lxw_col_t(key.column);
    const bool number = cell.text.isEmpty() && item.value == DisplayItem::Value::Number;
    const bool date = cell.text.isEmpty() && item.value == DisplayItem::Value::Date;
    lxw_format* format = formatFor(item, number ? excelNumberFormat(item) : date ? QStringLiteral("dd.mm.yyyy") : QString());
    const QString& text = cell.text.isEmpty() ? item.text : cell.text;
    if (cell.lastColumn > key.column)
      worksheet_merge_range(ws, r, c, r, lxw_col_t(cell.lastColumn), number || date ? "" : text.left(32767).toUtf8().constData(),
                            format);
    if (number) {
      worksheet_write_number(ws, r, c, item.number, format);
    } else if (date) {
      const QDate d = QDate::fromJulianDay(qint64(item.number));
      lxw_datetime dt{};
      dt.year = d.year();
      dt.month = d.month();
      dt.day = d.day();
      worksheet_write_datetime(ws, r, c, &dt, format);
    } else if (cell.lastColumn == key.column) {
      worksheet_write_string(ws, r, c, text.left(32767).toUtf8().constData(), format);
    }
  }
  const lxw_error rc = workbook_close(wb);
  if (rc != LXW_NO_ERROR || !QFile::exists(part)) {
    QFile::remove(part);
    if (error)
      *error = QStringLiteral("Не удалось записать файл %1: %2")
                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(rc)));
    return false;
  }
  QFile::remove(path);
  if (!QFile::rename(part, path)) {
    QFile::remove(part);
    if (error) *error = QStringLiteral("Не удалось записать файл %1.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

}  // namespace kv::report
