#include "core/users/tabcatalog.h"

#include <QHash>
#include <QMutex>

namespace kv {

namespace {

struct Registry {
  QMutex mutex;
  QHash<int, std::function<TabList()>> lists;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerTabCatalog(TabCatalogKind kind, std::function<TabList()> tabs) {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.lists.insert(int(kind), std::move(tabs));
}

TabList tabCatalog(TabCatalogKind kind) {
  std::function<TabList()> fn;
  {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    fn = r.lists.value(int(kind));
  }
  if (!fn) return {};
  TabList tabs = fn();
  if (kind == TabCatalogKind::MainWindow)
    tabs.removeIf([](const QPair<QString, QString>& t) { return t.first == QLatin1String("TabSheet37"); });
  return tabs;
}

QString hiddenTabTable(TabCatalogKind kind) {
  switch (kind) {
    case TabCatalogKind::MainWindow: return QStringLiteral("SETTINGSTAB");
    case TabCatalogKind::ContractCard: return QStringLiteral("SETTINGSTABDOG");
    case TabCatalogKind::CounterpartyCard: return QStringLiteral("SETTINGSTABAGENT");
  }
  return QStringLiteral("SETTINGSTAB");
}

QList<TabCatalogKind> tabCatalogKinds() {
  return {TabCatalogKind::MainWindow, TabCatalogKind::ContractCard, TabCatalogKind::CounterpartyCard};
}

}  // namespace kv
