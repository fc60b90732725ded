#pragma once
// Small pieces the user-document windows share.
#include <QAction>
#include <QWidget>
#include <functional>

#include "core/session.h"
#include "core/ui/skins.h"

namespace kv::userdocs {

// The session's font size and skin on a window of its own.
inline void applyWindowFont(Session& s, QWidget* w) {
  if (s.fontSize > 0) {
    QFont f = w->font();
    f.setPointSize(s.fontSize);
    w->setFont(f);
  }
  ui::ApplySkin(s.skinName, w);
}

// A command on a bar (ActionBar) by caption and objectName.
inline QAction* barAction(QWidget* bar, const QString& text, const QString& name, std::function<void()> run) {
  auto* a = new QAction(text, bar);
  a->setObjectName(name);
  bar->addAction(a);
  QObject::connect(a, &QAction::triggered, bar, [run = std::move(run)] { run(); });
  return a;
}

}  // namespace kv::userdocs
