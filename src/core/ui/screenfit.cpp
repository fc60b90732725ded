#include "core/ui/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace kv::ui {

namespace {

// The window manager's frame is not known before a window is first mapped: room for a title bar
// and thin borders.
constexpr int kTitle = 30;
constexpr int kBorder = 4;
// The title bar's icon and buttons beside its text.
constexpr int kTitleButtons = 120;

class ScreenFit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      const Qt::WindowType type = w->windowType();
      if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
          !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        growToWrappedTexts(w);
        if (const QScreen* screen = w->screen()) {
          widenToTitle(w, screen->availableGeometry().width());
          const QRect fitted = fittedGeometry(w->geometry(), w->minimumSize(), screen->availableGeometry());
          // A window that fits and was not placed by the program is left for the window manager to place.
          if (fitted.size() != w->size())
            w->setGeometry(fitted);
          else if (w->testAttribute(Qt::WA_Moved) && fitted.topLeft() != w->pos())
            w->move(fitted.topLeft());
        }
      }
    }
    return QObject::eventFilter(watched, e);
  }
};

}  // namespace

QRect fittedGeometry(const QRect& geometry, const QSize& minimum, const QRect& available) {
  const QRect room = available.adjusted(kBorder, kTitle, -kBorder, -kBorder);
  if (room.isEmpty()) return geometry;
  const QSize size = geometry.size().boundedTo(room.size()).expandedTo(minimum);
  QRect r(QPoint(), size);
  r.moveCenter(geometry.center());
  // Inside the room where it fits; a window larger than the room keeps its top left corner there.
  r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() - r.width() + 1)));
  r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() - r.height() + 1)));
  return r;
}

QWidget* scrollingBody(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  return body;
}

void growToWrappedTexts(QWidget* window) {
  QLayout* l = window->layout();
  if (!l || !l->hasHeightForWidth()) return;
  l->invalidate();  // a text's new size may not have reached it yet
  const int needed = l->totalHeightForWidth(window->width());
  if (needed > window->height()) window->resize(window->width(), needed);
}

int titleRoom(const QWidget* window) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleButtons;
}

void widenToTitle(QWidget* window, int screenWidth) {
  const int want = std::min(titleRoom(window), screenWidth - 2 * kBorder);
  if (window->width() < want && window->maximumWidth() >= want) window->resize(want, window->height());
}

void keepWindowsOnScreen() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  const QString name = QStringLiteral("kvScreenFit");
  if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* fit = new ScreenFit(app);
  fit->setObjectName(name);
  app->installEventFilter(fit);
}

}  // namespace kv::ui
