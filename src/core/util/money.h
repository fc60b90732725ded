#pragma once
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// An exact amount in ten-thousandths of a rouble. Sums shown or stored as text are rounded
// half away from zero to kopecks.
class Money {
 public:
  constexpr Money() = default;
  static constexpr Money fromUnits(int64_t tenThousandths) { Money m; m.v_ = tenThousandths; return m; }
  static Money fromKopecks(int64_t kopecks) { return fromUnits(kopecks * 100); }
  static Money fromDouble(double value);

  // Accepts "1 234,56", "1234.56", "-12", non-breaking and thin spaces as group separators,
  // a leading "+" or "-", and at most four decimals (more are rounded). Empty or bad text: nullopt.
  static std::optional<Money> parse(const QString& text);

  constexpr int64_t units() const { return v_; }
  int64_t kopecksRounded() const;
  double toDouble() const { return double(v_) / 10000.0; }

  // "1234,56" (the stored form); with grouping "1 234,56" using plain blanks.
  QString toText(bool grouping = false) const;

  friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.v_ + b.v_); }
  friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.v_ - b.v_); }
  constexpr Money operator-() const { return fromUnits(-v_); }
  Money& operator+=(Money o) { v_ += o.v_; return *this; }
  Money& operator-=(Money o) { v_ -= o.v_; return *this; }
  friend constexpr auto operator<=>(Money, Money) = default;

 private:
  int64_t v_ = 0;
};

}  // namespace kv
