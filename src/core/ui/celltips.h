#pragma once
// A cell whose text does not fit its column, or runs over several lines, shows the whole text
// when the pointer rests on it.
#include <QPoint>
#include <QString>

class QAbstractItemView;

namespace kv::ui {

void showWholeTextsOnHover(QAbstractItemView* view);

// The text a cell of the view at `pos` (viewport coordinates) shows on hover; empty when the cell
// shows its text whole.
QString hoverTextAt(const QAbstractItemView* view, const QPoint& pos);

}  // namespace kv::ui
