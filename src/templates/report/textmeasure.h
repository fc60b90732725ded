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

 private:
  struct Entry {
    Font font;
    std::unique_ptr<QFontMetricsF> metrics;
    QFont qfont;
  };
  Entry& entry(const Font& font);
  QImage device_;
  std::vector<Entry> cache_;
};

}  // namespace kv::report
