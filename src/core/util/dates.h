#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace kv {

// Reads "dd.MM.yyyy" (one-digit day and month too, "dd/MM/yyyy" as well), ISO "yyyy-MM-dd",
// each optionally followed by a time "h:mm[:ss]" (ISO also with "T"). Bad text: nullopt.
std::optional<QDateTime> parseDateTime(const QString& text);
std::optional<QDate> parseDate(const QString& text);
// A stored date read from a query's value, in either form; invalid when empty, null or bad.
QDate dateOfValue(const QVariant& value);

// The forms the database keeps: ISO "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
QString toDbDate(const QDate& d);
QString toDbDateTime(const QDateTime& dt);
// The shown form kept in text columns: "dd.MM.yyyy".
QString toShownDate(const QDate& d);

}  // namespace kv
