#include "templates/report/paint.h"

#include <QColor>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <algorithm>
#include <map>
#include <tuple>

namespace kv::report {

namespace {

int alignFlag(HAlign a) {
  switch (a) {
    case HAlign::Center: return Qt::AlignHCenter;
    case HAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

QColor colourOf(const QString& name, const QColor& fallback) {
  const QColor c = QColor::fromString(name);
  return c.isValid() ? c : fallback;
}

// The frame sides of a page, joined where they run on: the rules of a table are drawn as one
// line per row edge and column edge rather than four short lines a cell.
class Rules {
 public:
  void add(const DisplayItem& item, const Frame& f, QRgb colour) {
    if (!f.any()) return;
    const int w = qMax(1, f.width);
    const double x0 = item.x, y0 = item.y, x1 = item.x + item.width, y1 = item.y + item.height;
    if (f.top) lines_[{true, y0, w, colour}].push_back({x0, x1});
    if (f.bottom) lines_[{true, y1, w, colour}].push_back({x0, x1});
    if (f.left) lines_[{false, x0, w, colour}].push_back({y0, y1});
    if (f.right) lines_[{false, x1, w, colour}].push_back({y0, y1});
  }
  void draw(QPainter& p) {
    std::vector<QLineF> batch;
    int width = -1;
    QRgb colour = 0;
    auto flush = [&] {
      if (batch.empty()) return;
      QPen pen(QColor::fromRgb(colour), width);
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      p.drawLines(batch.data(), int(batch.size()));
      batch.clear();
    };
    for (auto& [key, runs] : lines_) {
      const auto& [horizontal, at, w, c] = key;
      if (w != width || c != colour) {
        flush();
        width = w;
        colour = c;
      }
      std::sort(runs.begin(), runs.end());
      double from = runs.front().first, to = runs.front().second;
      auto push = [&, horizontal = horizontal, at = at] {
        batch.push_back(horizontal ? QLineF(from, at, to, at) : QLineF(at, from, at, to));
      };
      for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first <= to + 0.5) {
          to = std::max(to, runs[i].second);
        } else {
          push();
          from = runs[i].first;
          to = runs[i].second;
        }
      }
      push();
    }
    flush();
    lines_.clear();
  }

 private:
  // Horizontal or not, where, pen width, colour: the runs along that line.
  std::map<std::tuple<bool, double, int, QRgb>, std::vector<std::pair<double, double>>> lines_;
};

}  // namespace

const QImage& PagePainter::picture(int style) {
  auto it = pictures_.find(style);
  if (it == pictures_.end()) {
    QImage img;
    if (style >= 0 && style < int(report_.styles.size())) img.loadFromData(report_.styles[size_t(style)].picture);
    it = pictures_.insert(style, img);
  }
  return *it;
}

const QRawFont* PagePainter::rawFont(int style) {
  auto it = rawFonts_.find(style);
  if (it == rawFonts_.end()) {
    const Font& f = report_.styles[size_t(style)].font;
    QRawFont raw;
    // Underlines are the painter's to draw.
    if (!f.underline) {
      raw = QRawFont::fromFont(printFont(f));
      // The painter draws in units: the font's size in whole units, as the layout measured it.
      if (raw.isValid()) raw.setPixelSize(qRound(f.size * kUnitsPerInch / 72.0));
    }
    it = rawFonts_.insert(style, raw);
  }
  return it->isValid() ? &*it : nullptr;
}

bool PagePainter::drawLine(QPainter& p, int style, const QString& line, const QRectF& box, HAlign align) {
  const QRawFont* raw = rawFont(style);
  if (!raw || line.isEmpty()) return raw != nullptr;
  const QList<quint32> glyphs = raw->glyphIndexesForString(line);
  // A character the font lacks goes the painter's way, which finds it in another font.
  for (quint32 g : glyphs)
    if (g == 0) return false;
  const QList<QPointF> advances = raw->advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
  double width = 0;
  for (const QPointF& a : advances) width += a.x();
  double x = box.left();
  if (align == HAlign::Center) x += (box.width() - width) / 2;
  if (align == HAlign::Right) x = box.right() - width;
  QPointF at(x, box.top() + raw->ascent());
  QList<QPointF> positions;
  positions.reserve(glyphs.size());
  for (const QPointF& a : advances) {
    positions.append(at);
    at.rx() += a.x();
  }
  QGlyphRun run;
  run.setRawFont(*raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  p.drawGlyphRun(QPointF(0, 0), run);
  return true;
}

void PagePainter::paint(QPainter& p, int index, double dpi) {
  if (index < 0 || index >= int(report_.pages.size())) return;
  p.save();
  p.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Fonts are sized for the device's own resolution: the preview paints at a zoom, not at its dpi.
  const double fontDpi = p.device() ? p.device()->logicalDpiY() : dpi;
  const Font* lastFont = nullptr;
  QRgb lastPen = 0;
  bool penSet = false;
  auto textPen = [&](const QColor& c) {
    if (penSet && lastPen == c.rgba()) return;
    p.setPen(c);
    lastPen = c.rgba();
    penSet = true;
  };
  Rules rules;
  for (const DisplayItem& item : report_.pages[size_t(index)].items) {
    const ItemStyle& s = report_.styles[size_t(item.style)];
    const QColor colour = colourOf(s.color, Qt::black);
    const QRectF rect(item.x, item.y, item.width, item.height);
    switch (item.kind) {
      case DisplayItem::Kind::Text: {
        if (!s.fill.isEmpty()) p.fillRect(rect, colourOf(s.fill, Qt::white));
        if (!item.text.isEmpty()) {
          textPen(colour);
          const double lh = measure_.lineHeight(s.font);
          const QStringList lines = item.text.split(QLatin1Char('\n'));
          const double textHeight = lines.size() * lh;
          double top = item.y + kTextPadY;
          if (s.valign == VAlign::Center) top = item.y + (item.height - textHeight) / 2;
          if (s.valign == VAlign::Bottom) top = item.y + item.height - kTextPadY - textHeight;
          const bool clip = textHeight > item.height;
          if (clip) {
            p.save();
            p.setClipRect(rect);
          }
          const int flags = alignFlag(s.align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
          for (const QString& line : lines) {
            const QRectF box(item.x + kTextPadX, top, item.width - 2 * kTextPadX, lh);
            if (!drawLine(p, item.style, line, box, s.align)) {
              if (lastFont != &s.font) {
                p.setFont(printFont(s.font, fontDpi));
                lastFont = &s.font;
              }
              p.drawText(box, flags, line);
            }
            top += lh;
          }
          if (clip) {
            p.restore();
            penSet = false;
            lastFont = nullptr;
          }
        }
        rules.add(item, s.frame, colour.rgba());
        break;
      }
      case DisplayItem::Kind::Line: {
        p.setPen(QPen(colour, qMax(1, s.frame.width)));
        penSet = false;
        p.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
        break;
      }
      case DisplayItem::Kind::Rect: {
        if (!s.fill.isEmpty()) p.fillRect(rect, colourOf(s.fill, Qt::white));
        Frame all = s.frame;
        if (!all.any()) all.left = all.top = all.right = all.bottom = true;
        rules.add(item, all, colour.rgba());
        break;
      }
      case DisplayItem::Kind::Picture: {
        const QImage& img = picture(item.style);
        if (!img.isNull()) {
          const QSizeF fitted = QSizeF(img.size()).scaled(rect.size(), Qt::KeepAspectRatio);
          p.drawImage(QRectF(rect.topLeft(), fitted), img);
        }
        rules.add(item, s.frame, colour.rgba());
        break;
      }
    }
  }
  // The rules over what they frame, so a neighbour's fill never hides a cell's edge.
  rules.draw(p);
  p.restore();
}

void setPageOf(QPagedPaintDevice& device, const PageSetup& page) {
  const bool wide = page.width > page.height;
  const QSizeF portrait = wide ? QSizeF(page.height / 10.0, page.width / 10.0) : QSizeF(page.width / 10.0, page.height / 10.0);
  QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  layout.setMode(QPageLayout::FullPageMode);
  device.setPageLayout(layout);
}

bool paintPages(QPagedPaintDevice& device, const PreparedReport& report, int first, int last,
                const std::function<bool(int)>& progress) {
  if (last < 0 || last >= int(report.pages.size())) last = int(report.pages.size()) - 1;
  QPainter painter;
  if (!painter.begin(&device)) return false;
  PagePainter pages(report);
  const double dpi = device.logicalDpiX();
  for (int i = qMax(0, first); i <= last; ++i) {
    if (i > qMax(0, first) && !device.newPage()) return false;
    pages.paint(painter, i, dpi);
    if (progress && !progress(i - qMax(0, first) + 1)) {
      painter.end();
      return false;
    }
  }
  return painter.end();
}

}  // namespace kv::report
