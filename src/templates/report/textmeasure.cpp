#include "templates/report/textmeasure.h"

#include <QTextLayout>
#include <QTextOption>

namespace kv::report {

QFont printFont(const Font& font, double deviceDpi) {
  QFont f(font.family);
  // A painter scaled by deviceDpi / 254 makes the font's device size this much larger again.
  f.setPointSizeF(font.size * kUnitsPerInch / deviceDpi);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

TextMeasure::TextMeasure() : device_(1, 1, QImage::Format_RGB32) {
  const int dpm = int(kUnitsPerInch / 0.0254 + 0.5);
  device_.setDotsPerMeterX(dpm);
  device_.setDotsPerMeterY(dpm);
}

TextMeasure::Entry& TextMeasure::entry(const Font& font) {
  for (Entry& e : cache_)
    if (e.font == font) return e;
  Entry e;
  e.font = font;
  e.qfont = QFont(printFont(font), &device_);
  e.metrics = std::make_unique<QFontMetricsF>(e.qfont, &device_);
  for (ushort u = 0x20; u < 0x7F; ++u) e.widestLetter = qMax(e.widestLetter, e.metrics->horizontalAdvance(QChar(u)));
  for (ushort u = 0x401; u <= 0x451; ++u) e.widestLetter = qMax(e.widestLetter, e.metrics->horizontalAdvance(QChar(u)));
  for (const QChar c : QStringLiteral("«»№—–…"))
    e.widestLetter = qMax(e.widestLetter, e.metrics->horizontalAdvance(c));
  cache_.push_back(std::move(e));
  return cache_.back();
}

double TextMeasure::lineHeight(const Font& font) { return entry(font).metrics->lineSpacing(); }

double TextMeasure::width(const Font& font, const QString& text) { return entry(font).metrics->horizontalAdvance(text); }

bool TextMeasure::surelyFits(const Entry& e, const QString& text, double width) {
  if (text.size() * e.widestLetter > width) return false;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (!((u >= 0x20 && u < 0x7F) || (u >= 0x401 && u <= 0x451) || u == 0xAB || u == 0xBB || u == 0x2116 || u == 0x2014 ||
          u == 0x2013 || u == 0x2026))
      return false;
  }
  return true;
}

QStringList TextMeasure::lines(const Font& font, const QString& text, double width, bool wrap) {
  Entry& e = entry(font);
  const bool oneLine = !text.contains(QLatin1Char('\n'));
  if (oneLine && (!wrap || surelyFits(e, text, width) || e.metrics->horizontalAdvance(text) <= width)) return {text};
  QStringList out;
  for (QString paragraph : text.split(QLatin1Char('\n'))) {
    if (paragraph.endsWith(QLatin1Char('\r'))) paragraph.chop(1);
    if (!wrap || paragraph.isEmpty() || e.metrics->horizontalAdvance(paragraph) <= width) {
      out << paragraph;
      continue;
    }
    QTextLayout layout(paragraph, e.qfont, &device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(qMax(1.0, width));
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
      out << piece;
    }
    layout.endLayout();
  }
  return out;
}

}  // namespace kv::report
