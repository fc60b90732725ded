#pragma once
// A page control whose first page is a list and whose other pages are cards opened from it: the
// card pages can be dragged along the tab strip, the list's page never moves and nothing is put
// before it.
class QTabWidget;

namespace kv::ui {

// Dropped on a tab from the second on, a dragged page takes that tab's place; dropped on the
// first tab it becomes the second; dropped anywhere else it becomes the last. Dragging the first
// page does nothing.
void keepFirstPageInPlace(QTabWidget* pages);

}  // namespace kv::ui
