#pragma once
#include <QString>

namespace kv {

inline const QString appVersion = QStringLiteral("20.0");
inline const QString appYear = QStringLiteral("2026");
inline const QString appBuildText = QStringLiteral("v 20.0.101");
inline const QString mainDbFileName = QStringLiteral("BaseDocKV.BKV");

// "Kalvero 2026 v20.0", or "Kalvero 2026 Клиент v20.0" for a network client.
inline QString captionPrefixFor(bool networkClient) {
  return QStringLiteral("Kalvero ") + appYear + (networkClient ? QStringLiteral(" Клиент v") : QStringLiteral(" v")) +
         appVersion;
}

}  // namespace kv
