/*
 * Replaces the tooltip handling of an item view with an event filter on its viewport. For each
 * tooltip request hoverTextAt decides whether the cell hides part of its text, and wrapped breaks
 * that text into readable lines.
 */
#include "core/ui/celltips.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>

namespace kv::ui {

namespace {

// The text's own lines, each longer one broken at blanks into lines of about a hundred characters
// (a tip wider than that is hard to read).
QString wrapped(const QString& text) {
  constexpr int kLine = 100;
  QStringList out;
  for (QString line : text.split(u'\n')) {
    while (line.size() > kLine) {
      // A blank at index 100 still leaves a full line of 100 characters before it. Without a
      // usable blank the cut is made at 100, since an index of -1 would never shorten the line:
      // 250 characters without blanks give 100, 100 and 50.
      int at = line.lastIndexOf(u' ', kLine);
      if (at <= 0) at = kLine;
      out << line.left(at);
      line = line.mid(at).trimmed();
    }
    out << line;
  }
  return out.join(u'\n');
}

class CellTips : public QObject {
 public:
  // The view owns the filter as its child, so view_ stays valid for the filter's whole life.
  explicit CellTips(QAbstractItemView* view) : QObject(view), view_(view) {}

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    auto* he = static_cast<QHelpEvent*>(e);
    const QString text = hoverTextAt(view_, he->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      e->ignore();
      // Swallowed even without a text, so the view does not show a tip of its own.
      return true;
    }
    QToolTip::showText(he->globalPos(),
                       QStringLiteral("<p style='white-space:pre'>%1</p>").arg(wrapped(text).toHtmlEscaped()),
                       view_->viewport(), view_->visualRect(view_->indexAt(he->pos())));
    return true;
  }

 private:
  QAbstractItemView* view_;
};

}  // namespace

QString hoverTextAt(const QAbstractItemView* view, const QPoint& pos) {
  const QModelIndex i = view->indexAt(pos);
  if (!i.isValid()) return {};
  const QString text = i.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return {};
  if (text.contains(u'\n')) return text;
  // A cell with its own font, such as a bold one, is measured in that font.
  const QFont font = i.data(Qt::FontRole).isValid() ? i.data(Qt::FontRole).value<QFont>() : view->font();
  const int room = view->visualRect(i).width() - 8;  // the cell's margins
  // A cell 108 pixels wide has room for 100: a text of exactly 100 gets no tip, one of 101 does.
  return QFontMetrics(font).horizontalAdvance(text) > room ? text : QString();
}

void showWholeTextsOnHover(QAbstractItemView* view) {
  // The property marks the viewport, so a repeated call adds no second filter.
  if (!view || view->viewport()->property("kvCellTips").toBool()) return;
  view->viewport()->setProperty("kvCellTips", true);
  view->viewport()->installEventFilter(new CellTips(view));
}

}  // namespace kv::ui
