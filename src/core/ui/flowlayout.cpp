/*
 * Lays items out left to right and starts a new row when the next one doesn't fit. Measuring and
 * placing share arrange, so the height reported for a width matches the rows setGeometry then
 * produces. Empty (hidden) items take no room or spacing. The layout owns its items and deletes
 * those still in it at the end.
 */
#include "core/ui/flowlayout.h"

#include <QWidget>

namespace kv::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return int(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem* FlowLayout::takeAt(int index) {
  // The null past the end is what stops the destructor's loop.
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest item: the others wrap.
  QSize s;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row.
  int w = 0, h = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // Spacing goes only between items: widths 50 and 30 with spacing 6 give 86.
    if (w > 0) w += hSpacing_;
    w += item->sizeHint().width();
    h = std::max(h, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), rowHeight = 0;
  QList<QLayoutItem*> row;
  // A row's height is known only once the row is complete, so centring is a second pass that keeps
  // each x and moves y: an item 20 high in a row of 30 goes down by 5.
  const auto placeRow = [&] {
    if (apply && !atTop_)
      for (QLayoutItem* item : row) {
        const QSize s = item->sizeHint().boundedTo(item->maximumSize());
        const QRect g = item->geometry();
        item->setGeometry(QRect(QPoint(g.x(), y + (rowHeight - s.height()) / 2), s));
      }
    row.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint().boundedTo(item->maximumSize());
    // QRect::right() is x + width - 1, hence the + 1: in an area 100 wide from 0, an item of 50 at
    // x = 50 still fits. The first item of a row stays even when it is too wide, or it would wrap
    // forever.
    if (!row.isEmpty() && x + s.width() > area.right() + 1) {
      placeRow();
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), s));
    row << item;
    x += s.width() + hSpacing_;
    rowHeight = std::max(rowHeight, s.height());
  }
  // No later item wraps the last row, so it is finished here.
  placeRow();
  const QMargins m = contentsMargins();
  // y already includes the top margin. With no margins, rect.y() = 10 and two rows of 20 spaced by
  // 2, this is 32 + 20 - 10 = 42.
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace kv::ui
