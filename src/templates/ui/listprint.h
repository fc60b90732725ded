#pragma once
// "Печать" of any list through the report layer: the grid's shown columns and rows taken a slice
// at a time (the window keeps answering), the pages made off the window's thread with progress
// and "Отмена", and the preview opened at the first page while the others are made.
class QAbstractItemView;
class QString;
class QWidget;

namespace kv::report {

// False when nothing was printed (cancelled, or the list changed meanwhile).
bool printList(QAbstractItemView* view, const QString& title, QWidget* parent);

}  // namespace kv::report
