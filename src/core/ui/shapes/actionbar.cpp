#include "core/ui/shapes/actionbar.h"

#include <QActionEvent>
#include <QLayout>
#include <QToolButton>
#include <algorithm>

namespace kv::ui {

namespace {

// Left to right, wrapping at the width it is given; its height follows the width.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); setSpacing(2); }
  ~WrapLayout() override { qDeleteAll(items_); }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  void insertWidgetAt(int index, QWidget* w) {
    addChildWidget(w);
    items_.insert(std::clamp(index, 0, int(items_.size())), new QWidgetItem(w));
    invalidate();
  }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    place(r, true);
  }
  QSize sizeHint() const override {
    // One line when there is room for it; the layout wraps when given less.
    int w = 0, h = 0;
    for (QLayoutItem* it : items_) {
      if (it->isEmpty()) continue;
      const QSize s = it->sizeHint();
      w += s.width() + (w ? spacing() : 0);
      h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
  }
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* it : items_)
      if (!it->isEmpty()) s = s.expandedTo(it->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  int place(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect r = rect.marginsRemoved(m);
    int x = r.x(), y = r.y(), line = 0;
    for (QLayoutItem* it : items_) {
      if (it->isEmpty()) continue;
      const QSize s = it->sizeHint();
      if (x > r.x() && x + s.width() > r.right() + 1) {
        x = r.x();
        y += line + spacing();
        line = 0;
      }
      if (apply) it->setGeometry(QRect(QPoint(x, y), s));
      x += s.width() + spacing();
      line = std::max(line, s.height());
    }
    return y + line - rect.y() + m.bottom();
  }

  QList<QLayoutItem*> items_;
};

}  // namespace

ActionBar::ActionBar(QWidget* parent) : QWidget(parent) {
  new WrapLayout(this);
  QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

ActionBar::~ActionBar() = default;

QToolButton* ActionBar::buttonFor(QAction* action) const {
  for (QToolButton* b : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->defaultAction() == action) return b;
  return nullptr;
}

void ActionBar::actionEvent(QActionEvent* e) {
  QAction* a = e->action();
  auto* lay = static_cast<WrapLayout*>(layout());
  switch (e->type()) {
    case QEvent::ActionAdded: {
      auto* b = new QToolButton(this);
      b->setAutoRaise(true);
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
      b->setDefaultAction(a);
      b->setVisible(a->isVisible());
      // Buttons stand in the order of the actions.
      const int at = int(actions().indexOf(a));
      lay->insertWidgetAt(at, b);
      break;
    }
    case QEvent::ActionChanged:
      if (QToolButton* b = buttonFor(a)) {
        b->setVisible(a->isVisible());
        lay->invalidate();
      }
      break;
    case QEvent::ActionRemoved:
      if (QToolButton* b = buttonFor(a)) {
        lay->removeWidget(b);
        b->deleteLater();
      }
      break;
    default:
      break;
  }
  QWidget::actionEvent(e);
}

}  // namespace kv::ui
