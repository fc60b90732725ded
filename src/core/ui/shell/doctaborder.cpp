#include "core/ui/shell/doctaborder.h"

#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/shell/doctabs.h"

namespace kv::ui {

namespace {
constexpr const char* kRestoring = "kvRestoringTabOrder";
}

void restoreDocumentTabOrder(QTabWidget* tabs, const db::Database& db, qint64 userId, const TabHint& hintOf) {
  QHash<QString, int> order;
  try {
    order = shell::documentTabOrder(db, userId);
  } catch (const db::DbError&) {
    return;  // the design order
  }
  if (order.isEmpty()) return;
  QList<QPair<int, QWidget*>> placed;
  for (int i = 0; i < tabs->count(); ++i) {
    const QString hint = hintOf(tabs->widget(i));
    if (order.contains(hint)) placed << qMakePair(order.value(hint), tabs->widget(i));
  }
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  tabs->setProperty(kRestoring, true);
  for (const auto& p : placed) {
    const int from = tabs->indexOf(p.second);
    const int to = std::clamp(p.first, 0, tabs->count() - 1);
    if (from != to) tabs->tabBar()->moveTab(from, to);
  }
  tabs->setProperty(kRestoring, false);
}

void storeDocumentTabOrder(QTabWidget* tabs, const db::Database& db, qint64 userId, const TabHint& hintOf) {
  if (tabs->property(kRestoring).toBool()) return;
  QStringList hints;
  for (int i = 0; i < tabs->count(); ++i)
    if (const QString hint = hintOf(tabs->widget(i)); !hint.isEmpty()) hints << hint;
  try {
    shell::saveDocumentTabOrder(db, userId, hints);
  } catch (const db::DbError& e) {
    ShowRefusal(e);
  }
}

}  // namespace kv::ui
