#include "core/contracts/cardtabs.h"

#include <QHash>

namespace kv::contracts {

namespace {

QHash<QString, CardTabPlugin>& plugins() {
  static QHash<QString, CardTabPlugin> p;
  return p;
}

}  // namespace

void registerCardTab(CardTabPlugin plugin) {
  if (!plugin.create) {
    plugins().remove(plugin.name);
    return;
  }
  plugins().insert(plugin.name, std::move(plugin));
}

const CardTabPlugin* cardTab(const QString& name) {
  const auto it = plugins().constFind(name);
  return it == plugins().constEnd() ? nullptr : &*it;
}

QStringList registeredCardTabs() { return plugins().keys(); }

}  // namespace kv::contracts
