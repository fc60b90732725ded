#pragma once
// A print form's template: a page, bands and the objects on them. Lengths are tenths of a
// millimetre, font sizes points. Only Qt Core here, so the file reader can be fuzzed alone.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv::report {

// A reference to a data set's field. The alias is what the template names; the column is kept
// too, so a field whose alias changed (a renamed user parameter) is still found.
struct FieldRef {
  QString dataSet;
  QString alias;
  QString column;
  bool operator==(const FieldRef&) const = default;
};

// One piece of an object's text.
struct Segment {
  enum class Kind { Literal, Field, Sum, PageNumber, PageCount, Today, RowNumber };
  Kind kind = Kind::Literal;
  QString text;  // Literal
  FieldRef field;  // Field, Sum
  bool operator==(const Segment&) const = default;

  static Segment literal(const QString& t) { return {Kind::Literal, t, {}}; }
  static Segment of(const FieldRef& f) { return {Kind::Field, {}, f}; }
  static Segment sumOf(const FieldRef& f) { return {Kind::Sum, {}, f}; }
  static Segment special(Kind k) { return {k, {}, {}}; }
};

struct Font {
  QString family = QStringLiteral("Liberation Sans");
  double size = 10;
  bool bold = false, italic = false, underline = false;
  bool operator==(const Font&) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// Sides of an object's frame and its width.
struct Frame {
  bool left = false, top = false, right = false, bottom = false;
  int width = 2;  // tenths of a millimetre
  bool any() const { return left || top || right || bottom; }
  bool operator==(const Frame&) const = default;
};

struct ReportObject {
  enum class Kind { Text, Line, Rect, Picture };
  Kind kind = Kind::Text;
  QString name;
  int x = 0, y = 0, width = 300, height = 50;  // within the band
  std::vector<Segment> text;
  Font font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  Frame frame;
  bool wordWrap = true;
  bool stretch = false;  // grows to its text; a frame or line grows with its band
  QString format;        // ",0.00;-,0.00", "dd.MM.yyyy"
  QString color = QStringLiteral("#000000");
  QString fill;        // empty: none
  QByteArray picture;  // PNG or JPEG bytes
  bool operator==(const ReportObject&) const = default;
};

// A line table is a data band with a column header before it (printed before the first line and
// again at the top of every page the lines go on to) and page totals after it (the sums of the
// lines on each page, printed under the last line of every page and once after the last line);
// footers after them close the table once. A table with a column header prints its header, page
// total and footers even when it has no lines.
struct Band {
  enum class Kind { Title, PageHeader, ColumnHeader, GroupHeader, Data, GroupFooter, PageTotal, PageFooter, Summary };
  Kind kind = Kind::Data;
  int height = 100;
  QString dataSet;  // Data, GroupHeader, GroupFooter
  FieldRef groupBy;  // GroupHeader: a new group starts where this field's value changes
  bool newPageBefore = false;
  std::vector<ReportObject> objects;
  bool operator==(const Band&) const = default;
};

struct PageSetup {
  int width = 2100, height = 2970;  // as printed, after the orientation
  bool landscape = false;
  int left = 100, top = 100, right = 100, bottom = 100;
  bool operator==(const PageSetup&) const = default;
  int contentWidth() const { return width - left - right; }
  int contentHeight() const { return height - top - bottom; }
};

struct ReportTemplate {
  PageSetup page;
  std::vector<Band> bands;
  bool operator==(const ReportTemplate&) const = default;
  bool isEmpty() const { return bands.empty(); }
};

// Russian names of band kinds, as the editor shows them.
QString bandKindName(Band::Kind kind);

// How a text of segments is shown to a person and typed back: "[Договор.НомерДоговора]" a field,
// "[SUM(Набор.Поле)]" a sum, "[PAGE#]", "[TOTALPAGES#]", "[DATE]", "[LINE#]"; "[[" is a "[".
QString segmentsToText(const std::vector<Segment>& segments);
// The column of a reference typed again is taken from `known` (the segments the text had), else
// left to `columnOf` (the live data sets), else empty.
std::vector<Segment> segmentsFromText(const QString& text, const std::vector<Segment>& known = {},
                                      const std::function<QString(const QString&, const QString&)>& columnOf = {});

}  // namespace kv::report
