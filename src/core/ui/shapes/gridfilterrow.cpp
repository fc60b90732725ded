#include "core/ui/shapes/gridfilterrow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "core/literals.h"

namespace kv::ui {

GridFilterRow::GridFilterRow(QTableView* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  setObjectName(QStringLiteral("filterRow"));
  setFixedHeight(QLineEdit().sizeHint().height());
  QHeaderView* h = grid_->horizontalHeader();
  auto later = [this] { QTimer::singleShot(0, this, [this] { place(); }); };
  connect(h, &QHeaderView::sectionResized, this, later);
  connect(h, &QHeaderView::sectionMoved, this, later);
  connect(h, &QHeaderView::geometriesChanged, this, later);
  connect(h, &QHeaderView::sectionCountChanged, this, later);
  connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
}

QLineEdit* GridFilterRow::addEditor(int column, const QString& objectName) {
  auto* e = new QLineEdit(this);
  e->setObjectName(objectName);
  e->setPlaceholderText(u"фильтр"_s);
  e->setClearButtonEnabled(true);
  editors_.insert(column, e);
  return e;
}

void GridFilterRow::place() {
  QHeaderView* h = grid_->horizontalHeader();
  const int offset = grid_->x() + grid_->viewport()->geometry().left() - x();
  for (auto it = editors_.cbegin(); it != editors_.cend(); ++it) {
    const int i = it.key();
    QLineEdit* e = it.value();
    if (i >= h->count() || h->isSectionHidden(i)) {
      e->hide();
      continue;
    }
    e->setGeometry(h->sectionViewportPosition(i) + offset, 0, h->sectionSize(i), height());
    e->show();
  }
}

}  // namespace kv::ui
