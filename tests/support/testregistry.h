#pragma once
// Each test file registers its QObject test class; one executable runs them all.
#include <QObject>
#include <functional>
#include <vector>

namespace kvtest {
using Factory = std::function<QObject*()>;
std::vector<std::pair<const char*, Factory>>& registry();
struct Registrar {
  Registrar(const char* name, Factory f) { registry().emplace_back(name, std::move(f)); }
};
}  // namespace kvtest

#define KV_TEST(Class) \
  static kvtest::Registrar kvRegistrar_##Class(#Class, [] { return static_cast<QObject*>(new Class); });
