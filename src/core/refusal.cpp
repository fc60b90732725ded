#include "core/refusal.h"

namespace kv {

namespace {
QString joined(const QString& message, const QString& detail) {
  return detail.isEmpty() ? message : message + QLatin1Char('\n') + detail;
}
}  // namespace

Refusal::Refusal(const QString& message, const QString& detail)
    : std::runtime_error(joined(message, detail).toStdString()), message_(message), detail_(detail) {}

QString Refusal::fullText() const { return joined(message_, detail_); }

}  // namespace kv
