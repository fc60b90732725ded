#pragma once
// For window tests: what keeps a window from fitting a small screen.
#include <QAbstractScrollArea>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace kvtest {

// The widgets of root's window (root included) that ask for more room than `room`, each as
// "objectName class WxH"; what sits inside a scroll area scrolls and is not counted, nor are other
// windows. Empty when the window fits.
inline QStringList tooLargeFor(QWidget* root, const QSize& room) {
  QStringList out;
  const QSize least = root->minimumSizeHint().expandedTo(root->minimumSize());
  if (least.width() > room.width() || least.height() > room.height())
    out << QStringLiteral("%1 %2 %3x%4")
               .arg(root->objectName(), QString::fromLatin1(root->metaObject()->className()))
               .arg(least.width())
               .arg(least.height());
  if (qobject_cast<QAbstractScrollArea*>(root)) return out;
  for (QObject* c : root->children())
    if (auto* w = qobject_cast<QWidget*>(c); w && !w->isWindow()) out << tooLargeFor(w, room);
  return out;
}

// The shown widgets inside root (root's own children and theirs, not root) that lie partly outside
// their parent or over a shown sibling, each as "objectName class"; empty when each has its place.
inline QStringList misplaced(QWidget* root) {
  QStringList out;
  QList<QWidget*> shown;
  for (QObject* c : root->children())
    if (auto* w = qobject_cast<QWidget*>(c); w && !w->isWindow() && w->isVisible()) shown << w;
  const auto name = [](QWidget* w) {
    return QStringLiteral("%1 %2").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
  };
  // What a scroll area holds may stand beyond its viewport: it is scrolled to.
  const auto* area = qobject_cast<const QAbstractScrollArea*>(root->parentWidget());
  const bool scrolled = area && area->viewport() == root;
  for (int i = 0; i < shown.size(); ++i) {
    if (!scrolled && !root->rect().contains(shown[i]->geometry())) out << name(shown[i]) + QStringLiteral(" outside");
    for (int j = i + 1; j < shown.size(); ++j)
      if (shown[i]->geometry().intersects(shown[j]->geometry()))
        out << name(shown[i]) + QStringLiteral(" over ") + name(shown[j]);
    out << misplaced(shown[i]);
  }
  return out;
}

// The data rows of a screen-room test: each skin at the usual and a larger font size, as the
// columns "skin" and "fontSize".
inline void addSkinRows() {
  QTest::addColumn<QString>("skin");
  QTest::addColumn<int>("fontSize");
  for (const char* skin : {"Caramel", "Office2007Blue"})
    for (int size : {10, 12}) QTest::addRow("%s, %d", skin, size) << QString::fromLatin1(skin) << size;
}

}  // namespace kvtest
