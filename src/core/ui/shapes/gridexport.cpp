#include "core/ui/shapes/gridexport.h"

#include <xlsxwriter.h>

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>
#include <stdexcept>

#include "core/dialogs.h"
#include "core/installsettings.h"
#include "core/literals.h"
#include "core/util/money.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

namespace {

struct Table {
  QStringList header;
  QList<int> columns;  // logical, in shown order
  QList<QModelIndex> rows;  // first cell of each row, depth first
};

QHeaderView* headerOf(QAbstractItemView* view) {
  if (auto* t = qobject_cast<QTableView*>(view)) return t->horizontalHeader();
  if (auto* t = qobject_cast<QTreeView*>(view)) return t->header();
  return nullptr;
}

void collectRows(QAbstractItemModel* m, const QModelIndex& parent, QList<QModelIndex>& out, int depth) {
  while (m->canFetchMore(parent)) m->fetchMore(parent);
  const int n = m->rowCount(parent);
  for (int r = 0; r < n; ++r) {
    const QModelIndex idx = m->index(r, 0, parent);
    out << idx;
    if (depth < 64 && m->hasChildren(idx)) collectRows(m, idx, out, depth + 1);
  }
}

Table readTable(QAbstractItemView* view) {
  Table t;
  QAbstractItemModel* m = view ? view->model() : nullptr;
  if (!m) return t;
  QHeaderView* h = headerOf(view);
  const int cols = m->columnCount();
  if (h) {
    for (int v = 0; v < h->count(); ++v) {
      const int logical = h->logicalIndex(v);
      if (logical < 0 || logical >= cols || h->isSectionHidden(logical)) continue;
      t.columns << logical;
    }
  } else {
    for (int c = 0; c < cols; ++c) t.columns << c;
  }
  for (int c : t.columns) t.header << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  collectRows(m, QModelIndex(), t.rows, 0);
  return t;
}

QString cellText(const QModelIndex& first, int column) {
  return first.sibling(first.row(), column).data(Qt::DisplayRole).toString();
}

// A number when the value behind the cell is one and the shown text reads as one; text that
// only looks like a number (a contract number "007") stays text.
std::optional<double> cellNumber(const QModelIndex& first, int column, const QString& shown) {
  const QVariant raw = first.sibling(first.row(), column).data(Qt::EditRole);
  switch (raw.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      break;
    default:
      return std::nullopt;
  }
  const auto m = Money::parse(shown);
  if (!m) return std::nullopt;
  return m->toDouble();
}

QString writeError(const QString& path, const QString& cause) {
  return u"Не удалось записать файл %1: %2"_s.arg(QDir::toNativeSeparators(path), cause);
}

QString sheetName(const QString& title) {
  QString s = title;
  for (QChar c : QStringLiteral("[]:*?/\\")) s.remove(c);
  s = s.trimmed();
  while (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('\''))) s.chop(1);
  if (s.isEmpty()) s = u"Лист1"_s;
  return s.left(31);
}

QString tableHtml(const Table& t, const QString& title) {
  QString html;
  html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
          title.toHtmlEscaped() + QStringLiteral("</title></head><body>\n");
  if (!title.isEmpty()) html += QStringLiteral("<h3>") + title.toHtmlEscaped() + QStringLiteral("</h3>\n");
  html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<thead><tr>");
  for (const QString& h : t.header) html += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
  html += QStringLiteral("</tr></thead>\n");  // repeated on every printed page
  for (const QModelIndex& r : t.rows) {
    html += QStringLiteral("<tr>");
    for (int c : t.columns)
      html += QStringLiteral("<td>") + cellText(r, c).toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</table>\n</body></html>\n");
  return html;
}

// The chosen name with the wanted extension: ".xls"/".xlsx" (any case) is replaced, any other
// name gets it added, so "Отчёт 01.02" keeps its dots.
QString withExtension(const QString& path, const QString& ext) {
  QFileInfo fi(path);
  const QString suffix = fi.suffix().toLower();
  QString base = path;
  if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("htm") ||
      suffix == QLatin1String("html"))
    base.chop(fi.suffix().size() + 1);
  return base + ext;
}

QString askPath(QWidget* parent, const QString& filter, const QString& ext) {
  const QString dir = reportFolder();
  const QString chosen =
      kv::ui::saveFileName(parent, u"Сохранить как"_s, dir, filter, nullptr,
                                   QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return {};
  return withExtension(chosen, ext);
}

}  // namespace

void exportViewToXlsx(QAbstractItemView* view, const QString& path, const QString& sheetTitle) {
  const Table t = readTable(view);
  const QByteArray file = QFile::encodeName(path);
  lxw_workbook* wb = workbook_new(file.constData());
  if (!wb) throw std::runtime_error(writeError(path, u"файл не создан"_s).toStdString());
  const QByteArray sheet = sheetName(sheetTitle).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");

  QHeaderView* h = headerOf(view);
  for (int i = 0; i < t.columns.size(); ++i) {
    worksheet_write_string(ws, 0, lxw_col_t(i), t.header[i].toUtf8().constData(), bold);
    if (h) {
      const double chars = qBound(4.0, h->sectionSize(t.columns[i]) / 7.0, 80.0);
      worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), chars, nullptr);
    }
  }
  lxw_row_t row = 1;
  for (const QModelIndex& r : t.rows) {
    for (int i = 0; i < t.columns.size(); ++i) {
      const QString text = cellText(r, t.columns[i]);
      if (text.isEmpty()) continue;
      if (const auto num = cellNumber(r, t.columns[i], text))
        worksheet_write_number(ws, row, lxw_col_t(i), *num, text.contains(QLatin1Char(',')) ? money : nullptr);
      else
        worksheet_write_string(ws, row, lxw_col_t(i), text.toUtf8().constData(), nullptr);
    }
    ++row;
  }
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR)
    throw std::runtime_error(writeError(path, QString::fromUtf8(lxw_strerror(err))).toStdString());
}

void exportViewToHtml(QAbstractItemView* view, const QString& path, const QString& title) {
  const Table t = readTable(view);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    throw std::runtime_error(writeError(path, f.errorString()).toStdString());
  f.write(tableHtml(t, title).toUtf8());
  if (!f.commit()) throw std::runtime_error(writeError(path, f.errorString()).toStdString());
}

namespace {

// The window command: ask the path, write, open the result; errors are shown.
QString exportWithDialog(QAbstractItemView* view, QWidget* parent, const QString& filter, const QString& ext,
                         const QString& title, void (*write)(QAbstractItemView*, const QString&, const QString&)) {
  const QString path = askPath(parent, filter, ext);
  if (path.isEmpty()) return {};
  try {
    write(view, path, !title.isEmpty() ? title : view ? view->window()->windowTitle() : QString());
  } catch (const std::exception& e) {
    ShowInfo(QString::fromUtf8(e.what()));
    return {};
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  return path;
}

}  // namespace

QString ExportGridToExcel(QAbstractItemView* view, QWidget* parent, const QString& title) {
  return exportWithDialog(view, parent, QStringLiteral("Excel (*.xlsx)"), QStringLiteral(".xlsx"), title, exportViewToXlsx);
}

QString ExportGridToHtml(QAbstractItemView* view, QWidget* parent, const QString& title) {
  return exportWithDialog(view, parent, QStringLiteral("HTML (*.html)"), QStringLiteral(".html"), title, exportViewToHtml);
}

namespace {

// Text smaller than this share of its size is hard to read: the user is asked before printing.
constexpr double kSmallestPrintScale = 0.5;

// Printed columns wider than this wrap their text instead of widening the table.
constexpr qreal kWidestPrintColumnInches = 2.5;

// The table laid out for the printer's pages: as wide as the page, or as its columns need when
// they are wider, and then drawn at `scale` so that it fits the page's width.
struct PrintLayout {
  QTextDocument doc;
  QRectF page;  // the printable area, device pixels
  double scale = 1;
};

// The width the table's columns take without breaking their words: each as wide as its widest
// text, up to the cap, with the cell's padding and borders.
qreal neededWidth(const Table& t, const QFont& font, QPaintDevice* device) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetricsF plain(font, device), header(bold, device);
  const qreal cap = device->logicalDpiX() * kWidestPrintColumnInches;
  const qreal frame = 10.0 * device->logicalDpiX() / 96.0;  // cellpadding 3 on both sides, borders
  qreal needed = 0;
  for (int i = 0; i < t.columns.size(); ++i) {
    qreal w = header.horizontalAdvance(t.header[i]);
    for (const QModelIndex& r : t.rows) w = std::max(w, plain.horizontalAdvance(cellText(r, t.columns[i])));
    needed += std::min(w, cap) + frame;
  }
  return needed;
}

void layOut(PrintLayout& l, const Table& t, const QString& title, QPrinter* printer) {
  l.doc.documentLayout()->setPaintDevice(printer);
  l.doc.setHtml(tableHtml(t, title));
  l.page = printer->pageLayout().paintRectPixels(printer->resolution());
  const qreal needed = neededWidth(t, l.doc.defaultFont(), printer);
  l.scale = needed > l.page.width() ? l.page.width() / needed : 1.0;
  l.doc.setPageSize(QSizeF(std::max(needed, l.page.width()), l.page.height() / l.scale));
}

}  // namespace

double gridPrintScale(QAbstractItemView* view, const QString& title, QPrinter* printer) {
  PrintLayout l;
  layOut(l, readTable(view), title, printer);
  return l.scale;
}

double printGridTo(QAbstractItemView* view, const QString& title, QPrinter* printer) {
  PrintLayout l;
  layOut(l, readTable(view), title, printer);
  QPainter p(printer);
  const QSizeF pageInDoc = l.doc.pageSize();
  for (int i = 0; i < l.doc.pageCount(); ++i) {
    if (i > 0) printer->newPage();
    p.save();
    p.scale(l.scale, l.scale);
    p.translate(0, -i * pageInDoc.height());
    l.doc.drawContents(&p, QRectF(QPointF(0, i * pageInDoc.height()), pageInDoc));
    p.restore();
  }
  return l.scale;
}

bool PrintGrid(QAbstractItemView* view, const QString& title, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  const double scale = gridPrintScale(view, title, &printer);
  if (scale < kSmallestPrintScale) {
    const int columns = int(readTable(view).columns.size());
    const QString question =
        u"Столбцов для печати: %1. Чтобы они уместились по ширине листа, текст будет уменьшен "
                       "до %2% от обычного размера. Лишние столбцы можно скрыть в таблице. Продолжить печать?"_s
            .arg(columns)
            .arg(qRound(scale * 100));
    if (AskYesNo(question) != kYes) return false;
  }
  QPrintPreviewDialog dlg(&printer, parent);
  dlg.setWindowTitle(u"Предварительный просмотр"_s);
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                   [view, &title](QPrinter* p) { printGridTo(view, title, p); });
  dlg.exec();
  return true;
}

}  // namespace kv::ui
