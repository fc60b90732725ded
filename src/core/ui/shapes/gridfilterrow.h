#pragma once
// A row of filter editors over a grid's columns, each editor kept above its column as the user
// resizes, moves or scrolls the columns. What a typed text filters is the owner's.
#include <QHash>
#include <QWidget>

class QLineEdit;
class QTableView;

namespace kv::ui {

class GridFilterRow : public QWidget {
  Q_OBJECT
 public:
  // Sits beside `grid` in the same parent, above it.
  GridFilterRow(QTableView* grid, QWidget* parent);
  // The editor above the column `column` (placeholder "фильтр", clear button).
  QLineEdit* addEditor(int column, const QString& objectName);
  QLineEdit* editor(int column) const { return editors_.value(column); }
  // Puts the editors above their columns; a hidden column hides its editor.
  void place();

 private:
  QTableView* grid_;
  QHash<int, QLineEdit*> editors_;
};

}  // namespace kv::ui
