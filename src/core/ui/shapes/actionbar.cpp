#include "core/ui/shapes/actionbar.h"

#include <QActionEvent>
#include <QLayout>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>

namespace kv::ui {

namespace {

// Left to right, wrapping at the width it is given; its height follows the width.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(2, 2, 2, 2);
    setSpacing(3);
  }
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
  // The skins paint it as they paint a tool bar.
  setAttribute(Qt::WA_StyledBackground);
}

ActionBar::~ActionBar() = default;

QAction* ActionBar::addWidget(QWidget* widget) {
  auto* a = new QWidgetAction(this);
  a->setDefaultWidget(widget);
  addAction(a);
  return a;
}

QWidget* ActionBar::widgetForAction(QAction* action) const {
  if (auto* wa = qobject_cast<QWidgetAction*>(action)) return wa->defaultWidget();
  return buttonFor(action);
}

QToolButton* ActionBar::buttonFor(QAction* action) const {
  for (QToolButton* b : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->defaultAction() == action) return b;
  return nullptr;
}

void ActionBar::actionEvent(QActionEvent* e) {
  QAction* a = e->action();
  auto* lay = static_cast<WrapLayout*>(layout());
  auto* wa = qobject_cast<QWidgetAction*>(a);
  switch (e->type()) {
    case QEvent::ActionAdded: {
      QWidget* w = nullptr;
      if (wa) {
        w = wa->requestWidget(this);
      } else {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        // As a tool bar shows them: the icon when there is one, else the text.
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setDefaultAction(a);
        w = b;
      }
      if (!w) break;
      w->setVisible(a->isVisible());
      // Buttons stand in the order of the actions.
      lay->insertWidgetAt(int(actions().indexOf(a)), w);
      break;
    }
    case QEvent::ActionChanged:
      if (QWidget* w = widgetForAction(a)) {
        w->setVisible(a->isVisible());
        lay->invalidate();
      }
      break;
    case QEvent::ActionRemoved:
      if (QWidget* w = widgetForAction(a)) {
        lay->removeWidget(w);
        if (wa) {
          wa->releaseWidget(w);
        } else {
          // Gone at once from the bar and from buttonFor(): a deferred delete waits for the
          // event loop it was asked in, and a modal window shown meanwhile would show it still.
          w->hide();
          w->setParent(nullptr);
          w->deleteLater();
        }
      }
      break;
    default:
      break;
  }
  QWidget::actionEvent(e);
}

}  // namespace kv::ui
