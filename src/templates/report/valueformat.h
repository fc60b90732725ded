#pragma once
// How a field's value is shown in a print: by the object's format (",0.00;-,0.00",
// "dd.MM.yyyy"), else as the program shows stored values. Money is exact (kv::Money).
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/util/money.h"

namespace kv::report {

enum class FormatKind { None, Number, Date };
FormatKind formatKind(const QString& format);

// A number of a value: numbers as they are, text in the Russian or the plain form; nullopt for
// anything else (a contract number "007" stays text only where the caller asks for the text).
std::optional<Money> moneyOf(const QVariant& value);

// The shown text of a value.
QString formatValue(const QVariant& value, const QString& format);
QString formatMoney(Money value, const QString& format);

// What an export may keep typed: a value that is a number or a date as its format shows it.
struct TypedValue {
  enum class Kind { Text, Number, Date } kind = Kind::Text;
  double number = 0;
  QDate date;
};
TypedValue typedValue(const QVariant& value, const QString& format);

}  // namespace kv::report
