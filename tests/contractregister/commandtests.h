#pragma once
// Helpers of the contract command tests.
#include <QString>

#include "core/refusal.h"
#include "registerfixture.h"

namespace kvtest {

// A column of the Dogovor row as text.
inline QString column(const RegisterDb& f, qint64 dog, const char* col) {
  return f.value(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(u(col)), {dog}).toString();
}

// The message of the refusal the call throws; empty when it throws none.
template <class F>
QString refusal(F&& f) {
  try {
    f();
  } catch (const kv::Refusal& e) {
    return e.message();
  }
  return {};
}

}  // namespace kvtest
