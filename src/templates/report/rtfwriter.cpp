// The RTF of prepared pages as tables that flow: each page is cut into strips at the edges of
// what it holds, each strip a table row of that exact height, each text a cell spanning its width
// (and, merged down, the strips it covers); lines and rectangles become the cells' borders. A word
// processor lays such rows out at once, where thousands of positioned frames take it minutes, and
// the exact heights keep its pages the pages printed.
#include <QBuffer>
#include <QImage>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <optional>

#include "templates/report/exports.h"
#include "templates/report/paint.h"
#include "templates/report/textmeasure.h"

namespace kv::report {

namespace {

int twips(double units) { return int(units * 1440.0 / kUnitsPerInch + 0.5); }

// Edges closer than this (units) are one edge: no strip or cell thinner than half a millimetre.
constexpr int kSnap = 5;
// Room left under the last strip of a page, so rounding never pushes a row onto a page of its own.
constexpr int kBottomSlack = 30;

// The code page 1251 byte of each character it has (0: none), for the text written as \'xx.
const std::array<uchar, 0x500>& cp1251Bytes() {
  static const std::array<uchar, 0x500> table = [] {
    std::array<uchar, 0x500> t{};
    QStringDecoder decode("windows-1251");
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = char(b);
      const QString u = decode.decode(QByteArrayView(&c, 1));
      if (u.size() == 1 && u.at(0).unicode() < t.size()) t[u.at(0).unicode()] = uchar(b);
    }
    return t;
  }();
  return table;
}

std::optional<uchar> cp1251Byte(ushort u) {
  static const std::array<uchar, 0x500>& t = cp1251Bytes();
  if (u < t.size() && t[u]) return t[u];
  // The typographic signs of the code page above its Cyrillic range.
  static const std::pair<ushort, uchar> more[] = {{0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92},
                                                  {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
                                                  {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85},
                                                  {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B}, {0x20AC, 0x88},
                                                  {0x2116, 0xB9}, {0x2122, 0x99}};
  for (const auto& [c, b] : more)
    if (c == u) return b;
  return std::nullopt;
}

void escapeInto(QByteArray& out, const QString& text) {
  static const char hex[] = "0123456789abcdef";
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      out += "\\line ";
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u < 0x20) {
      continue;
    } else if (u < 0x80) {
      out += char(u);
    } else if (const std::optional<uchar> b = cp1251Byte(u)) {
      const char e[] = {'\\', '\'', hex[*b >> 4], hex[*b & 15]};
      out.append(e, 4);
    } else {
      out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
  }
}

// A text or picture of a page, in units from the content area's top left.
struct Box {
  const DisplayItem* item;
  int x0, y0, x1, y1;
  int firstStrip = -1, lastStrip = -1;
};

// A border drawn by a line or a rectangle's side.
struct BorderRun {
  bool horizontal;
  int at;      // y of a horizontal one, x of a vertical one
  int from, to;
  int width;   // units
  int colour;  // colour table index
};

struct Cell {
  int x0 = 0, x1 = 0;
  const Box* box = nullptr;
  bool merged = false;  // continues the box of the row above
  bool top = false, bottom = false, left = false, right = false;
  int borderWidth = 2, borderColour = 1;
};

class RtfBuilder {
 public:
  explicit RtfBuilder(const PreparedReport& r) : r_(r) {}
  QByteArray build(const ExportProgress& progress);

 private:
  int fontIndex(const QString& family);
  int colourIndex(const QString& name);
  void page(const PreparedPage& page);
  void row(int height, std::vector<Cell>& cells);
  void cellText(const Cell& c);
  QByteArray borderOf(const char* side, int width, int colour) const;

  const PreparedReport& r_;
  QByteArray body_;
  QStringList fonts_;
  QStringList colours_;
  TextMeasure measure_;
  // The paragraph and character properties in effect: a cell like the one before it in its row
  // takes them on, as RTF keeps them from paragraph to paragraph.
  QByteArray props_;
  int blackIndex_ = 0;
};

int RtfBuilder::fontIndex(const QString& family) {
  qsizetype i = fonts_.indexOf(family);
  if (i < 0) {
    fonts_ << family;
    i = fonts_.size() - 1;
  }
  return int(i);
}

int RtfBuilder::colourIndex(const QString& name) {
  const QColor c = QColor::fromString(name);
  const QString key = c.isValid() ? c.name() : QStringLiteral("#000000");
  qsizetype i = colours_.indexOf(key);
  if (i < 0) {
    colours_ << key;
    i = colours_.size() - 1;
  }
  return int(i) + 1;  // entry 0 is the automatic colour
}

// Sorted edges with those closer than kSnap joined to the first of them.
std::vector<int> snapped(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  std::vector<int> out;
  for (int e : v)
    if (out.empty() || e - out.back() >= kSnap) out.push_back(e);
  return out;
}

// The edge `v` was joined to.
int snapTo(const std::vector<int>& edges, int v) {
  auto it = std::upper_bound(edges.begin(), edges.end(), v);
  if (it == edges.begin()) return edges.front();
  const int below = *(it - 1);
  if (it != edges.end() && *it - v < v - below) return *it;
  return below;
}

QByteArray RtfBuilder::borderOf(const char* side, int width, int colour) const {
  QByteArray b = QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + QByteArray::number(qBound(1, twips(width), 75));
  if (colour != blackIndex_) b += "\\brdrcf" + QByteArray::number(colour);
  return b;
}

void RtfBuilder::page(const PreparedPage& page) {
  const int width = r_.page.contentWidth();
  std::vector<Box> boxes;
  std::vector<BorderRun> segments;
  auto clampX = [width](int x) { return qBound(0, x, width); };
  for (const DisplayItem& i : page.items) {
    const ItemStyle& s = r_.styles[size_t(i.style)];
    const int x0 = clampX(qMin(i.x, i.x + i.width) - r_.page.left), x1 = clampX(qMax(i.x, i.x + i.width) - r_.page.left);
    const int y0 = qMax(0, qMin(i.y, i.y + i.height) - r_.page.top), y1 = qMax(0, qMax(i.y, i.y + i.height) - r_.page.top);
    switch (i.kind) {
      case DisplayItem::Kind::Text:
      case DisplayItem::Kind::Picture:
        if (i.kind == DisplayItem::Kind::Text && i.text.isEmpty() && !s.frame.any() && s.fill.isEmpty()) break;
        if (x1 - x0 < kSnap || y1 - y0 < kSnap) break;
        boxes.push_back({&i, x0, y0, x1, y1});
        break;
      case DisplayItem::Kind::Line: {
        const int colour = colourIndex(s.color);
        if (y1 - y0 <= x1 - x0)
          segments.push_back({true, (y0 + y1) / 2, x0, x1, s.frame.width, colour});
        else
          segments.push_back({false, (x0 + x1) / 2, y0, y1, s.frame.width, colour});
        break;
      }
      case DisplayItem::Kind::Rect: {
        Frame f = s.frame;
        if (!f.any()) f.left = f.top = f.right = f.bottom = true;
        const int colour = colourIndex(s.color);
        if (f.top) segments.push_back({true, y0, x0, x1, f.width, colour});
        if (f.bottom) segments.push_back({true, y1, x0, x1, f.width, colour});
        if (f.left) segments.push_back({false, x0, y0, y1, f.width, colour});
        if (f.right) segments.push_back({false, x1, y0, y1, f.width, colour});
        break;
      }
    }
  }

  std::vector<int> ys{0};
  for (const Box& b : boxes) ys.insert(ys.end(), {b.y0, b.y1});
  for (const BorderRun& s : segments)
    if (s.horizontal)
      ys.push_back(s.at);
    else
      ys.insert(ys.end(), {s.from, s.to});
  const std::vector<int> edges = snapped(ys);
  if (edges.size() < 2) {
    std::vector<Cell> empty{Cell{0, width}};
    row(kSnap, empty);
    return;
  }
  const int strips = int(edges.size()) - 1;
  auto stripOf = [&](int y) { return int(std::lower_bound(edges.begin(), edges.end(), snapTo(edges, y)) - edges.begin()); };
  for (Box& b : boxes) {
    b.firstStrip = stripOf(b.y0);
    b.lastStrip = stripOf(b.y1) - 1;
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });

  for (int k = 0; k < strips; ++k) {
    // The boxes that cover this strip, left to right; one that overlaps the one before starts
    // where it ends, and one inside it is left out (its text is the front one's neighbour).
    std::vector<const Box*> here;
    for (const Box& b : boxes)
      if (b.firstStrip <= k && b.lastStrip >= k) here.push_back(&b);
    std::vector<Cell> cells;
    int x = 0;
    for (const Box* b : here) {
      const int x0 = qMax(b->x0, x);
      if (b->x1 - x0 < kSnap) continue;
      if (x0 - x >= kSnap)
        cells.push_back({x, x0});
      else if (!cells.empty())
        cells.back().x1 = x0;
      Cell c{x0, b->x1, b, b->firstStrip < k};
      const ItemStyle& s = r_.styles[size_t(b->item->style)];
      c.left = s.frame.left;
      c.right = s.frame.right;
      c.top = s.frame.top && b->firstStrip == k;
      c.bottom = s.frame.bottom && b->lastStrip == k;
      c.borderWidth = s.frame.width;
      c.borderColour = colourIndex(s.color);
      cells.push_back(c);
      x = b->x1;
    }
    if (width - x >= kSnap || cells.empty())
      cells.push_back({x, width});
    else
      cells.back().x1 = width;

    // Lines along the strip's edges split the empty cells they run over and border them.
    for (const BorderRun& s : segments) {
      if (!s.horizontal) continue;
      const int y = snapTo(edges, s.at);
      const bool onTop = y == edges[size_t(k)];
      const bool onBottom = y == edges[size_t(k) + 1] && k == strips - 1;
      if (!onTop && !onBottom) continue;
      const int from = qMax(0, s.from), to = qMin(width, s.to);
      std::vector<Cell> split;
      for (const Cell& c : cells) {
        if (c.box || to <= c.x0 + kSnap / 2 || from >= c.x1 - kSnap / 2) {
          split.push_back(c);
          continue;
        }
        const int a = qMax(c.x0, from), b = qMin(c.x1, to);
        if (a - c.x0 >= kSnap) split.push_back({c.x0, a});
        split.push_back({a - c.x0 >= kSnap ? a : c.x0, c.x1 - b >= kSnap ? b : c.x1});
        if (c.x1 - b >= kSnap) split.push_back({b, c.x1});
      }
      cells = std::move(split);
      for (Cell& c : cells) {
        const int mid = (c.x0 + c.x1) / 2;
        if (mid < from || mid > to) continue;
        (onTop ? c.top : c.bottom) = true;
        c.borderWidth = s.width;
        c.borderColour = s.colour;
      }
    }
    for (const BorderRun& s : segments) {
      if (s.horizontal) continue;
      if (snapTo(edges, s.from) > edges[size_t(k)] || snapTo(edges, s.to) < edges[size_t(k) + 1]) continue;
      // A vertical line between two cells, or inside an empty one (which it then splits).
      for (size_t c = 0; c < cells.size(); ++c) {
        Cell& cell = cells[c];
        if (qAbs(cell.x1 - s.at) < kSnap) {
          cell.right = true;
        } else if (qAbs(cell.x0 - s.at) < kSnap) {
          cell.left = true;
        } else if (!cell.box && s.at > cell.x0 && s.at < cell.x1) {
          Cell rest = cell;
          rest.x0 = s.at;
          rest.left = true;
          rest.borderWidth = s.width;
          rest.borderColour = s.colour;
          cell.x1 = s.at;
          cells.insert(cells.begin() + qsizetype(c) + 1, rest);
          break;
        } else {
          continue;
        }
        cell.borderWidth = s.width;
        cell.borderColour = s.colour;
        break;
      }
    }
    row(edges[size_t(k) + 1] - edges[size_t(k)], cells);
  }
}

void RtfBuilder::row(int height, std::vector<Cell>& cells) {
  QByteArray& out = body_;
  out += "\\trowd\\trgaph0\\trleft0\\trrh-" + QByteArray::number(qMax(1, twips(height))) +
         "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
  for (const Cell& c : cells) {
    if (c.box) {
      const bool spans = c.box->lastStrip > c.box->firstStrip;
      if (spans) out += c.merged ? "\\clvmrg" : "\\clvmgf";
      const ItemStyle& s = r_.styles[size_t(c.box->item->style)];
      if (s.valign != VAlign::Top) out += s.valign == VAlign::Center ? "\\clvertalc" : "\\clvertalb";
      if (!s.fill.isEmpty()) out += "\\clcbpat" + QByteArray::number(colourIndex(s.fill));
    }
    if (c.top) out += borderOf("t", c.borderWidth, c.borderColour);
    if (c.left) out += borderOf("l", c.borderWidth, c.borderColour);
    if (c.bottom) out += borderOf("b", c.borderWidth, c.borderColour);
    if (c.right) out += borderOf("r", c.borderWidth, c.borderColour);
    out += "\\cellx" + QByteArray::number(twips(c.x1));
  }
  out += '\n';
  props_.clear();
  for (const Cell& c : cells) cellText(c);
  out += "\\row\n";
}

void RtfBuilder::cellText(const Cell& c) {
  QByteArray& out = body_;
  QByteArray props;
  QByteArray content;
  const DisplayItem* item = c.box && !c.merged ? c.box->item : nullptr;
  if (!item) {
    props = "\\fs2";
  } else if (item->kind == DisplayItem::Kind::Picture) {
    props = "\\qc";
    QImage img;
    img.loadFromData(r_.styles[size_t(item->style)].picture);
    if (!img.isNull()) {
      QByteArray png;
      QBuffer buf(&png);
      buf.open(QIODevice::WriteOnly);
      img.save(&buf, "PNG");
      const QSizeF fitted = QSizeF(img.size()).scaled(QSizeF(item->width, item->height), Qt::KeepAspectRatio);
      content = "{\\pict\\pngblip\\picw" + QByteArray::number(img.width()) + "\\pich" + QByteArray::number(img.height()) +
                "\\picwgoal" + QByteArray::number(twips(fitted.width())) + "\\pichgoal" +
                QByteArray::number(twips(fitted.height())) + "\n" + png.toHex() + "}";
    }
  } else {
    const ItemStyle& s = r_.styles[size_t(item->style)];
    props = s.align == HAlign::Center    ? "\\qc"
            : s.align == HAlign::Right   ? "\\qr"
            : s.align == HAlign::Justify ? "\\qj"
                                         : "";
    // The padding of the printed page, and its line height exactly, so the lines stay as broken.
    props += "\\li" + QByteArray::number(twips(kTextPadX)) + "\\ri" + QByteArray::number(twips(kTextPadX));
    if (s.valign == VAlign::Top) props += "\\sb" + QByteArray::number(twips(kTextPadY));
    props += "\\sl-" + QByteArray::number(twips(measure_.lineHeight(s.font))) + "\\slmult0";
    if (const int f = fontIndex(s.font.family)) props += "\\f" + QByteArray::number(f);
    props += "\\fs" + QByteArray::number(int(s.font.size * 2 + 0.5));
    const QColor colour = QColor::fromString(s.color);
    if (colour.isValid() && colour != Qt::black) props += "\\cf" + QByteArray::number(colourIndex(s.color));
    if (s.font.bold) props += "\\b";
    if (s.font.italic) props += "\\i";
    if (s.font.underline) props += "\\ul";
    escapeInto(content, item->text);
  }
  if (props != props_) {
    out += "\\pard\\intbl\\plain" + props + ' ';
    props_ = props;
  }
  out += content;
  out += "\\cell\n";
}

QByteArray RtfBuilder::build(const ExportProgress& progress) {
  // A page break before each page but the first; the tiny paragraph also ends the page's table.
  blackIndex_ = colourIndex(QStringLiteral("#000000"));
  const QByteArray pageBreak = "\\pard\\plain\\pagebb\\fs2\\sl-2\\slmult0\\par\n";
  for (size_t p = 0; p < r_.pages.size(); ++p) {
    if (progress && !progress(int(p))) return {};
    if (p > 0) body_ += pageBreak;
    page(r_.pages[p]);
  }
  body_ += "\\pard\\plain\\fs2\\sl-2\\slmult0\\par\n";
  QByteArray head = "{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\n{\\fonttbl";
  if (fonts_.isEmpty()) fonts_ << QStringLiteral("Liberation Sans");
  for (int i = 0; i < fonts_.size(); ++i) {
    head += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset204 ";
    escapeInto(head, fonts_.at(i));
    head += ";}";
  }
  head += "}\n{\\colortbl;";
  for (const QString& c : colours_) {
    const QColor q = QColor::fromString(c);
    head += "\\red" + QByteArray::number(q.red()) + "\\green" + QByteArray::number(q.green()) + "\\blue" +
            QByteArray::number(q.blue()) + ';';
  }
  head += "}\n";
  const PageSetup& pg = r_.page;
  const bool wide = pg.width > pg.height;
  const QByteArray margins = "\\margl" + QByteArray::number(twips(pg.left)) + "\\margr" + QByteArray::number(twips(pg.right)) +
                             "\\margt" + QByteArray::number(twips(pg.top)) + "\\margb" +
                             QByteArray::number(twips(qMax(0, pg.bottom - kBottomSlack)));
  head += "\\paperw" + QByteArray::number(twips(pg.width)) + "\\paperh" + QByteArray::number(twips(pg.height)) + margins +
          (wide ? "\\landscape" : "") + "\n";
  head += "\\sectd\\pgwsxn" + QByteArray::number(twips(pg.width)) + "\\pghsxn" + QByteArray::number(twips(pg.height)) +
          "\\marglsxn" + QByteArray::number(twips(pg.left)) + "\\margrsxn" + QByteArray::number(twips(pg.right)) +
          "\\margtsxn" + QByteArray::number(twips(pg.top)) + "\\margbsxn" +
          QByteArray::number(twips(qMax(0, pg.bottom - kBottomSlack))) + (wide ? "\\lndscpsxn" : "") + "\n";
  return head + body_ + "}\n";
}

}  // namespace

QByteArray rtfDocument(const PreparedReport& report, const ExportProgress& progress) {
  return RtfBuilder(report).build(progress);
}

}  // namespace kv::report
