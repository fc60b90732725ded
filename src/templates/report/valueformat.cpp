#include "templates/report/valueformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "core/office/sheetreader.h"
#include "core/util/dates.h"

namespace kv::report {

namespace {

bool isDigitPlaceholder(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

// One section of a number format: literal text around digit placeholders.
struct NumberSection {
  QString prefix, suffix;
  int minInt = 1;
  int minDecimals = 0, maxDecimals = 0;
  bool grouping = false;
};

NumberSection parseSection(const QString& s) {
  NumberSection out;
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'')) {
      const qsizetype end = s.indexOf(s.at(i), i + 1);
      i = end < 0 ? s.size() : end;
      continue;
    }
    if (isDigitPlaceholder(s.at(i)) || ((s.at(i) == QLatin1Char(',') || s.at(i) == QLatin1Char('.')) && first >= 0)) {
      if (first < 0) first = i;
      last = i;
    } else if (s.at(i) == QLatin1Char(',') && first < 0) {
      out.grouping = true;  // ",0.00": a separator before the digits still groups them
    }
  }
  auto unquote = [](QString t) {
    t.remove(QLatin1Char('"'));
    t.remove(QLatin1Char('\''));
    return t;
  };
  if (first < 0) {
    out.prefix = unquote(s);
    out.minInt = 0;
    return out;
  }
  QString prefix = s.left(first);
  if (out.grouping) prefix.remove(QLatin1Char(','));
  out.prefix = unquote(prefix);
  out.suffix = unquote(s.mid(last + 1));
  const QString digits = s.mid(first, last - first + 1);
  const qsizetype point = digits.indexOf(QLatin1Char('.'));
  const QString whole = point < 0 ? digits : digits.left(point);
  const QString frac = point < 0 ? QString() : digits.mid(point + 1);
  if (whole.contains(QLatin1Char(','))) out.grouping = true;
  out.minInt = int(whole.count(QLatin1Char('0')));
  out.minDecimals = int(frac.count(QLatin1Char('0')));
  out.maxDecimals = int(frac.count(QLatin1Char('0')) + frac.count(QLatin1Char('#')));
  return out;
}

QString grouped(const QString& digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(' ');
    out += digits.at(i);
  }
  return out;
}

// |value| rounded half away from zero to `decimals`, as whole and fraction digits.
std::pair<QString, QString> digitsOf(Money value, int decimals) {
  int64_t units = value.units() < 0 ? -value.units() : value.units();
  if (decimals >= 4) {
    QString frac = QStringLiteral("%1").arg(units % 10000, 4, 10, QLatin1Char('0'));
    return {QString::number(units / 10000), frac + QString(decimals - 4, QLatin1Char('0'))};
  }
  int64_t q = 1;
  for (int i = decimals; i < 4; ++i) q *= 10;
  const int64_t r = (units + q / 2) / q;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const QString frac = decimals ? QStringLiteral("%1").arg(r % scale, decimals, 10, QLatin1Char('0')) : QString();
  return {QString::number(r / scale), frac};
}

QString applySection(const NumberSection& s, Money value) {
  auto [whole, frac] = digitsOf(value, s.maxDecimals);
  while (frac.size() > s.minDecimals && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  if (whole == QLatin1String("0") && s.minInt == 0) whole.clear();
  while (whole.size() < s.minInt) whole.prepend(QLatin1Char('0'));
  QString number = s.grouping ? grouped(whole) : whole;
  if (!frac.isEmpty()) number += QLatin1Char(',') + frac;
  return s.prefix + number + s.suffix;
}

bool isZeroAt(Money value, int decimals) {
  auto [whole, frac] = digitsOf(value, decimals);
  return whole == QLatin1String("0") && !frac.contains(QRegularExpression(QStringLiteral("[1-9]")));
}

std::optional<QDate> isoDateText(const QVariant& v) {
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( 00:00(:00)?)?$"));
  const QString s = v.toString();
  if (!iso.match(s).hasMatch()) return std::nullopt;
  const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
  return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

bool isNumberType(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
  }
}

}  // namespace

FormatKind formatKind(const QString& format) {
  if (format.isEmpty()) return FormatKind::None;
  if (format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#'))) return FormatKind::Number;
  static const QRegularExpression date(QStringLiteral("[dMy]"));
  return format.contains(date) ? FormatKind::Date : FormatKind::None;
}

std::optional<Money> moneyOf(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  if (isNumberType(value)) {
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 9e14) return std::nullopt;
    return Money::fromDouble(d);
  }
  if (value.typeId() == QMetaType::QString) return Money::parse(value.toString().trimmed());
  return std::nullopt;
}

QString formatMoney(Money value, const QString& format) {
  const QStringList sections = format.split(QLatin1Char(';'));
  const NumberSection positive = parseSection(sections.value(0));
  if (sections.size() > 2 && isZeroAt(value, positive.maxDecimals)) return applySection(parseSection(sections.at(2)), value);
  if (value.units() < 0) {
    if (sections.size() > 1) return applySection(parseSection(sections.at(1)), value);
    if (!isZeroAt(value, positive.maxDecimals)) return QLatin1Char('-') + applySection(positive, value);
  }
  return applySection(positive, value);
}

QString formatValue(const QVariant& value, const QString& format) {
  if (value.isNull() || !value.isValid()) return {};
  switch (formatKind(format)) {
    case FormatKind::Number:
      if (const std::optional<Money> m = moneyOf(value)) return formatMoney(*m, format);
      break;
    case FormatKind::Date: {
      const QDate d = dateOfValue(value);
      if (d.isValid()) return QLocale(QLocale::Russian, QLocale::Russia).toString(d, format);
      break;
    }
    case FormatKind::None: break;
  }
  if (isNumberType(value)) return office::shownNumber(value.toDouble());
  if (const std::optional<QDate> d = isoDateText(value)) return toShownDate(*d);
  if (value.typeId() == QMetaType::QByteArray) return {};
  return value.toString();
}

TypedValue typedValue(const QVariant& value, const QString& format) {
  TypedValue t;
  const FormatKind kind = formatKind(format);
  if (kind == FormatKind::Date || (kind == FormatKind::None && isoDateText(value))) {
    const QDate d = dateOfValue(value);
    if (d.isValid()) {
      t.kind = TypedValue::Kind::Date;
      t.date = d;
    }
    return t;
  }
  if (isNumberType(value) || kind == FormatKind::Number) {
    if (const std::optional<Money> m = moneyOf(value)) {
      t.kind = TypedValue::Kind::Number;
      t.number = m->toDouble();
    }
  }
  return t;
}

}  // namespace kv::report
