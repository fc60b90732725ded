#pragma once
// The one painting code of prepared pages: the previews, the printer, PDF and pictures all draw
// through it.
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <functional>

#include "templates/report/layout.h"
#include "templates/report/textmeasure.h"

class QPainter;
class QPagedPaintDevice;

namespace kv::report {

class PagePainter {
 public:
  explicit PagePainter(const PreparedReport& report) : report_(report) {}
  // Draws page `index` with its top left corner at the painter's origin, for a device of `dpi`
  // dots an inch (the painter's own scale is kept and added to).
  void paint(QPainter& painter, int index, double dpi);

 private:
  const QImage& picture(int style);
  // The style's font for drawing glyphs straight (the fast way); null where the painter must
  // lay the text out itself (underlined).
  const QRawFont* rawFont(int style);
  // One line of text in `box`; false when the font lacks one of its characters.
  bool drawLine(QPainter& p, int style, const QString& line, const QRectF& box, HAlign align);
  const PreparedReport& report_;
  TextMeasure measure_;
  QHash<int, QImage> pictures_;
  QHash<int, QRawFont> rawFonts_;
};

// The page size of a prepared report on a paged device (PDF, printer): size, orientation, no
// margins (the template has its own).
void setPageOf(QPagedPaintDevice& device, const PageSetup& page);
// Every page, a new device page between two. False when the device could not be painted, or when
// `progress` (told the pages painted so far) returned false to stop.
bool paintPages(QPagedPaintDevice& device, const PreparedReport& report, int first = 0, int last = -1,
                const std::function<bool(int)>& progress = {});

}  // namespace kv::report
