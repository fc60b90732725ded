#include "core/pickers.h"

#include <QHash>
#include <QMutex>

namespace kv {

namespace {

QMutex& pickersMutex() {
  static QMutex m;
  return m;
}

QHash<QString, NamedPicker>& pickers() {
  static QHash<QString, NamedPicker> p;
  return p;
}

}  // namespace

void registerPicker(const QString& name, NamedPicker picker) {
  QMutexLocker lock(&pickersMutex());
  if (picker)
    pickers().insert(name, std::move(picker));
  else
    pickers().remove(name);
}

bool pickerRegistered(const QString& name) {
  QMutexLocker lock(&pickersMutex());
  return pickers().contains(name);
}

QStringList registeredPickers() {
  QMutexLocker lock(&pickersMutex());
  QStringList names = pickers().keys();
  names.sort();
  return names;
}

std::optional<Picked> runPicker(const QString& name, Session& session, const PickContext& context, QWidget* parent) {
  NamedPicker picker;
  {
    QMutexLocker lock(&pickersMutex());
    picker = pickers().value(name);
  }
  if (!picker) return std::nullopt;
  return picker(session, context, parent);
}

}  // namespace kv
