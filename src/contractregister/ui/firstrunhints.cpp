#include "contractregister/ui/firstrunhints.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "core/dialogs.h"
#include "core/util/plainini.h"

namespace kv::contractreg {

namespace {

QString usersetFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("userset.ini")); }
QString hintKey(int number) { return QStringLiteral("help%1").arg(number); }

}  // namespace

bool hintSeen(const QString& programFolder, int number) {
  PlainIni ini;
  if (!ini.load(usersetFile(programFolder))) return false;
  return !ini.value(hintKey(number)).trimmed().isEmpty();
}

bool markHintShown(const QString& programFolder, int number) {
  PlainIni ini;
  if (!ini.load(usersetFile(programFolder))) return false;
  ini.setValue(hintKey(number), QStringLiteral("1"));
  return ini.save(usersetFile(programFolder));
}

FirstRunHints::FirstRunHints(const QString& programFolder, QWidget* host)
    : QObject(host), folder_(programFolder), host_(host) {
  host_->installEventFilter(this);
}

QFrame* FirstRunHints::makePanel(int number, const QString& text, Where where, bool anchored) {
  auto* panel = new QFrame(host_->window());
  panel->setObjectName(QStringLiteral("firstRunHint%1").arg(number));
  panel->setFrameShape(QFrame::Box);
  panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFC0; border: 1px solid #C8A000; }"
                                      " QLabel { background: transparent; color: #202020; }")
                           .arg(panel->objectName()));
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(8, 4, 4, 4);
  const QString arrow = !anchored || where == Where::Below ? QStringLiteral("▲ ")
                        : where == Where::Above            ? QStringLiteral("▼ ")
                        : where == Where::Right            ? QStringLiteral("◄ ")
                                                           : QString();
  auto* label = new QLabel(arrow + text, panel);
  label->setObjectName(QStringLiteral("hintText"));
  label->setWordWrap(true);
  auto* cross = new QToolButton(panel);
  cross->setObjectName(QStringLiteral("hintClose%1").arg(number));
  cross->setText(QStringLiteral("✕"));
  cross->setToolTip(QStringLiteral("Больше не показывать эту подсказку"));
  cross->setAutoRaise(true);
  connect(cross, &QToolButton::clicked, this, [this, number] { close(number); });
  l->addWidget(label, 1);
  l->addWidget(cross, 0, Qt::AlignTop);
  panel->hide();
  return panel;
}

FirstRunHints::~FirstRunHints() {
  // The panels lie over the host's window, not in the host.
  for (const Hint& h : std::as_const(hints_)) delete h.panel.data();
}

void FirstRunHints::add(int number, const QString& text, QWidget* anchor, Where where) {
  if (anchor) anchor->installEventFilter(this);
  Hint h;
  h.panel = makePanel(number, text, where, anchor != nullptr);
  h.anchor = anchor;
  h.where = where;
  hints_.insert(number, h);
}

void FirstRunHints::add(int number, const QString& text, std::function<QWidget*()> findAnchor, Where where) {
  Hint h;
  h.panel = makePanel(number, text, where, true);
  h.findAnchor = std::move(findAnchor);
  h.where = where;
  hints_.insert(number, h);
}

void FirstRunHints::refresh() {
  pending_ = false;
  QWidget* top = host_->window();
  if (top != watchedTop_) {
    if (watchedTop_) watchedTop_->removeEventFilter(this);
    watchedTop_ = top;
    if (top != host_) top->installEventFilter(this);
  }
  for (auto it = hints_.begin(); it != hints_.end(); ++it) {
    Hint& h = it.value();
    if (h.findAnchor && !h.anchor)
      if ((h.anchor = h.findAnchor())) h.anchor->installEventFilter(this);
    if (h.panel->parentWidget() != top) h.panel->setParent(top);
    const bool anchorShown = !h.anchor || h.anchor->isVisible();
    const bool show = !folder_.isEmpty() && host_->isVisible() && anchorShown && !closed_.contains(it.key()) &&
                      !hintSeen(folder_, it.key());
    if (show) {
      // Wrapped at a fixed width in the font of the moment and as tall as its lines: none cut.
      if (auto* label = h.panel->findChild<QLabel*>(QStringLiteral("hintText"))) {
        const int width = qMin(label->fontMetrics().horizontalAdvance(label->text()) + 8, 320);
        label->setFixedWidth(width);
        label->setMinimumHeight(label->heightForWidth(width));
      }
      h.panel->adjustSize();
      place(h, top);
      h.panel->raise();
    }
    h.panel->setVisible(show);
  }
}

void FirstRunHints::place(const Hint& h, QWidget* top) {
  const QSize s = h.panel->sizeHint();
  QPoint at;
  if (h.anchor && h.where == Where::Inside) {
    at = h.anchor->mapTo(top, QPoint(8, h.anchor->height() / 3));
  } else if (h.anchor && h.where == Where::Above) {
    at = h.anchor->mapTo(top, QPoint(0, -s.height() - 2));
  } else if (h.anchor && h.where == Where::Right) {
    at = h.anchor->mapTo(top, QPoint(h.anchor->width() + 4, (h.anchor->height() - s.height()) / 2));
  } else if (h.anchor) {
    at = h.anchor->mapTo(top, QPoint(0, h.anchor->height() + 2));
  } else {
    at = host_->mapTo(top, QPoint(host_->width() - s.width() - 4, 2));
  }
  at.setX(qBound(0, at.x(), qMax(0, top->width() - s.width())));
  at.setY(qBound(0, at.y(), qMax(0, top->height() - s.height())));
  h.panel->setGeometry(QRect(at, s));
}

void FirstRunHints::close(int number) {
  closed_.insert(number);
  if (!markHintShown(folder_, number)) ui::ShowInfo(QStringLiteral("Не удалось записать файл userset.ini."));
  refresh();
}

QFrame* FirstRunHints::panel(int number) const { return hints_.value(number).panel; }

bool FirstRunHints::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
      // Laid out once the window has settled, not at every step of a layout pass.
      if (!pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, &FirstRunHints::refresh);
      }
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kv::contractreg
