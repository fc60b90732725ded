#pragma once
// Fonts of a print and the measuring of its texts. One unit is a tenth of a millimetre: texts
// are measured on a device of 254 dots an inch, where a dot is exactly one unit, and the same
// font drawn on any other device keeps its size.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

#include "templates/report/reporttemplate.h"

namespace kv::report {

inline constexpr double kUnitsPerInch = 254.0;

// The QFont for drawing `font` through a painter scaled from units to a device of `deviceDpi`.
QFont printFont(const Font& font, double deviceDpi = kUnitsPerInch);

class TextMeasure {
 public:
  TextMeasure();
  // The lines `text` takes in `width` units: broken at its line ends and, with `wrap`, between
  // words (a word wider than the line is broken where it must).
  QStringList lines(const Font& font, const QString& text, double width, bool wrap);
  double lineHeight(const Font& font);
  double width(const Font& font, const QString& text);

 private:
  struct Entry {
    Font font;
    std::unique_ptr<QFontMetricsF> metrics;
    QFont qfont;
    double widestLetter = 0;  // of the letters, digits and signs of Russian and Latin text
  };
  // True when `text` surely fits `width` without measuring it: short enough in characters that
  // each may be set as wide as the widest letter.
  static bool surelyFits(const Entry& e, const QString& text, double width);
  Entry& entry(const Font& font);
  QImage device_;
  std::vector<Entry> cache_;
};

}  // namespace kv::report
