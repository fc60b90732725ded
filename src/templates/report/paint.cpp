#include "templates/report/paint.h"

#include <QColor>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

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

void drawFrame(QPainter& p, const DisplayItem& item, const Frame& f, const QColor& colour) {
  if (!f.any()) return;
  QPen pen(colour, qMax(1, f.width));
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  const QRectF r(item.x, item.y, item.width, item.height);
  if (f.top) p.drawLine(r.topLeft(), r.topRight());
  if (f.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
  if (f.left) p.drawLine(r.topLeft(), r.bottomLeft());
  if (f.right) p.drawLine(r.topRight(), r.bottomRight());
}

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

void PagePainter::paint(QPainter& p, int index, double dpi) {
  if (index < 0 || index >= int(report_.pages.size())) return;
  p.save();
  p.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Fonts are sized for the device's own resolution: the preview paints at a zoom, not at its dpi.
  const double fontDpi = p.device() ? p.device()->logicalDpiY() : dpi;
  const Font* lastFont = nullptr;
  for (const DisplayItem& item : report_.pages[size_t(index)].items) {
    const ItemStyle& s = report_.styles[size_t(item.style)];
    const QColor colour = colourOf(s.color, Qt::black);
    const QRectF rect(item.x, item.y, item.width, item.height);
    switch (item.kind) {
      case DisplayItem::Kind::Text: {
        if (!s.fill.isEmpty()) p.fillRect(rect, colourOf(s.fill, Qt::white));
        if (!item.text.isEmpty()) {
          if (lastFont != &s.font) {
            p.setFont(printFont(s.font, fontDpi));
            lastFont = &s.font;
          }
          p.setPen(colour);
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
            p.drawText(QRectF(item.x + kTextPadX, top, item.width - 2 * kTextPadX, lh), flags, line);
            top += lh;
          }
          if (clip) p.restore();
        }
        drawFrame(p, item, s.frame, colour);
        break;
      }
      case DisplayItem::Kind::Line: {
        p.setPen(QPen(colour, qMax(1, s.frame.width)));
        p.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
        break;
      }
      case DisplayItem::Kind::Rect: {
        if (!s.fill.isEmpty()) p.fillRect(rect, colourOf(s.fill, Qt::white));
        Frame all = s.frame;
        if (!all.any()) all.left = all.top = all.right = all.bottom = true;
        drawFrame(p, item, all, colour);
        break;
      }
      case DisplayItem::Kind::Picture: {
        const QImage& img = picture(item.style);
        if (!img.isNull()) {
          const QSizeF fitted = QSizeF(img.size()).scaled(rect.size(), Qt::KeepAspectRatio);
          p.drawImage(QRectF(rect.topLeft(), fitted), img);
        }
        drawFrame(p, item, s.frame, colour);
        break;
      }
    }
  }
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

bool paintPages(QPagedPaintDevice& device, const PreparedReport& report, int first, int last) {
  if (last < 0 || last >= int(report.pages.size())) last = int(report.pages.size()) - 1;
  QPainter painter;
  if (!painter.begin(&device)) return false;
  PagePainter pages(report);
  const double dpi = device.logicalDpiX();
  for (int i = qMax(0, first); i <= last; ++i) {
    if (i > qMax(0, first) && !device.newPage()) return false;
    pages.paint(painter, i, dpi);
  }
  return painter.end();
}

}  // namespace kv::report
