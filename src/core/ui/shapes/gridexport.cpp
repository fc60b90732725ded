#include "core/ui/shapes/gridexport.h"

#include <xlsxwriter.h>

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <stdexcept>

#include "core/dialogs.h"
#include "core/installsettings.h"
#include "core/literals.h"
#include "core/services.h"
#include "core/util/money.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

namespace {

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

QString tableHtml(const GridTable& t, const QString& title) {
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
      html += QStringLiteral("<td>") + gridCellText(r, c).toHtmlEscaped() + QStringLiteral("</td>");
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

GridTable readGridTable(QAbstractItemView* view) {
  GridTable t;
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
  collectRows(m, QModelIndex(), t.rows, 0);
  for (int c : t.columns) {
    t.header << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const QVariant align = t.rows.isEmpty() ? QVariant() : t.rows.first().sibling(t.rows.first().row(), c).data(Qt::TextAlignmentRole);
    t.numeric << (align.isValid() && (Qt::Alignment(align.toInt()) & Qt::AlignRight));
  }
  return t;
}

QString gridCellText(const QModelIndex& first, int column) {
  return first.sibling(first.row(), column).data(Qt::DisplayRole).toString();
}

void exportViewToXlsx(QAbstractItemView* view, const QString& path, const QString& sheetTitle) {
  const GridTable t = readGridTable(view);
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
      const QString text = gridCellText(r, t.columns[i]);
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
  const GridTable t = readGridTable(view);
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

GridPrinter& gridPrinter() {
  static GridPrinter printer;
  return printer;
}

}  // namespace

void setGridPrinter(GridPrinter printer) { gridPrinter() = std::move(printer); }

bool PrintGrid(QAbstractItemView* view, const QString& title, QWidget* parent) {
  if (!gridPrinter()) {
    ShowInfo(kPrintLayerMissing);
    return false;
  }
  return gridPrinter()(view, title, parent);
}

}  // namespace kv::ui
