// The RTF of prepared pages: each text, frame and picture a frame positioned on its page, a page
// break between pages.
#include <QBuffer>
#include <QImage>

#include "templates/report/exports.h"
#include "templates/report/paint.h"

namespace kv::report {

namespace {

int twips(int units) { return int(units * 1440.0 / kUnitsPerInch + 0.5); }

void escapeInto(QByteArray& out, const QString& text) {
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
    } else {
      out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
  }
}

class RtfBuilder {
 public:
  explicit RtfBuilder(const PreparedReport& r) : r_(r) {}
  QByteArray build();

 private:
  int fontIndex(const QString& family);
  int colourIndex(const QString& name);
  void frameStart(QByteArray& out, const DisplayItem& item, int height);
  void borders(QByteArray& out, const Frame& f, int colour);

  const PreparedReport& r_;
  QStringList fonts_;
  QStringList colours_;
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

void RtfBuilder::frameStart(QByteArray& out, const DisplayItem& item, int height) {
  out += "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(qMax(0, item.x))) + "\\posy" +
         QByteArray::number(twips(qMax(0, item.y))) + "\\absw" + QByteArray::number(twips(qMax(1, item.width))) +
         "\\absh-" + QByteArray::number(twips(qMax(1, height))) + "\\nowrap\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
}

void RtfBuilder::borders(QByteArray& out, const Frame& f, int colour) {
  const QByteArray w = "\\brdrs\\brdrw" + QByteArray::number(qBound(1, twips(f.width), 75)) + "\\brdrcf" +
                       QByteArray::number(colour);
  if (f.top) out += "\\brdrt" + w;
  if (f.left) out += "\\brdrl" + w;
  if (f.bottom) out += "\\brdrb" + w;
  if (f.right) out += "\\brdrr" + w;
}

QByteArray RtfBuilder::build() {
  QByteArray body;
  for (size_t p = 0; p < r_.pages.size(); ++p) {
    if (p > 0) body += "\\pard\\plain\\page\n";
    for (const DisplayItem& item : r_.pages[p].items) {
      const ItemStyle& s = r_.styles[size_t(item.style)];
      const int colour = colourIndex(s.color);
      switch (item.kind) {
        case DisplayItem::Kind::Text: {
          frameStart(body, item, item.height);
          borders(body, s.frame, colour);
          if (!s.fill.isEmpty()) body += "\\cbpat" + QByteArray::number(colourIndex(s.fill));
          body += s.align == HAlign::Center  ? "\\qc"
                  : s.align == HAlign::Right ? "\\qr"
                  : s.align == HAlign::Justify ? "\\qj" : "\\ql";
          body += "\\li" + QByteArray::number(twips(kTextPadX)) + "\\ri" + QByteArray::number(twips(kTextPadX));
          body += "\\f" + QByteArray::number(fontIndex(s.font.family)) + "\\fs" +
                  QByteArray::number(int(s.font.size * 2 + 0.5)) + "\\cf" + QByteArray::number(colour);
          if (s.font.bold) body += "\\b";
          if (s.font.italic) body += "\\i";
          if (s.font.underline) body += "\\ul";
          body += ' ';
          escapeInto(body, item.text);
          body += "\\par\n";
          break;
        }
        case DisplayItem::Kind::Line: {
          // A line is the edge of an empty frame: horizontal along its top, vertical along its left.
          DisplayItem edge = item;
          Frame f;
          f.width = s.frame.width;
          if (item.height == 0 || qAbs(item.width) >= qAbs(item.height)) {
            f.top = true;
            edge.height = 3;
          } else {
            f.left = true;
            edge.width = 3;
          }
          frameStart(body, edge, edge.height);
          borders(body, f, colour);
          body += "\\fs2 \\par\n";
          break;
        }
        case DisplayItem::Kind::Rect: {
          Frame f = s.frame;
          if (!f.any()) f.left = f.top = f.right = f.bottom = true;
          frameStart(body, item, item.height);
          borders(body, f, colour);
          body += "\\fs2 \\par\n";
          break;
        }
        case DisplayItem::Kind::Picture: {
          QImage img;
          img.loadFromData(s.picture);
          frameStart(body, item, item.height);
          borders(body, s.frame, colour);
          body += ' ';
          if (!img.isNull()) {
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            const QSizeF fitted = QSizeF(img.size()).scaled(QSizeF(item.width, item.height), Qt::KeepAspectRatio);
            body += "{\\pict\\pngblip\\picw" + QByteArray::number(img.width()) + "\\pich" +
                    QByteArray::number(img.height()) + "\\picwgoal" + QByteArray::number(twips(int(fitted.width()))) +
                    "\\pichgoal" + QByteArray::number(twips(int(fitted.height()))) + "\n" + png.toHex() + "}";
          }
          body += "\\par\n";
          break;
        }
      }
    }
  }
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
  const bool wide = r_.page.width > r_.page.height;
  head += "\\paperw" + QByteArray::number(twips(r_.page.width)) + "\\paperh" + QByteArray::number(twips(r_.page.height)) +
          "\\margl0\\margr0\\margt0\\margb0" + (wide ? "\\landscape" : "") + "\n";
  head += "\\sectd\\pgwsxn" + QByteArray::number(twips(r_.page.width)) + "\\pghsxn" +
          QByteArray::number(twips(r_.page.height)) + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0" +
          (wide ? "\\lndscpsxn" : "") + "\n";
  return head + body + "}\n";
}

}  // namespace

QByteArray rtfDocument(const PreparedReport& report) { return RtfBuilder(report).build(); }

}  // namespace kv::report
