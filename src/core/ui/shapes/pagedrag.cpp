#include "core/ui/shapes/pagedrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <utility>

namespace kv::ui {

namespace {

// Watches the tab bar instead of letting it move tabs itself: its own movable mode would let the
// first tab be dragged away and others be dropped before it.
class PageDrag : public QObject {
 public:
  explicit PageDrag(QTabBar* bar) : QObject(bar), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != bar_) return false;
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        from_ = bar_->tabAt(m->position().toPoint());
        start_ = m->position().toPoint();
        dragging_ = false;
        break;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (from_ <= 0 || !(m->buttons() & Qt::LeftButton) || dragging_) break;
        if ((m->position().toPoint() - start_).manhattanLength() >= QApplication::startDragDistance()) {
          dragging_ = true;
          bar_->setCursor(Qt::DragMoveCursor);
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        const int from = std::exchange(from_, -1);
        if (!std::exchange(dragging_, false)) break;
        bar_->unsetCursor();
        if (from <= 0 || from >= bar_->count()) break;
        const int over = bar_->tabAt(m->position().toPoint());
        const int to = over < 0 ? bar_->count() - 1 : std::max(over, 1);
        if (to != from) bar_->moveTab(from, to);
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QTabBar* bar_;
  int from_ = -1;
  QPoint start_;
  bool dragging_ = false;
};

}  // namespace

void keepFirstPageInPlace(QTabWidget* pages) {
  QTabBar* bar = pages->tabBar();
  bar->setMovable(false);
  bar->installEventFilter(new PageDrag(bar));
}

}  // namespace kv::ui
