#include "templates/report/listreport.h"

#include <algorithm>
#include <cmath>

#include "templates/report/layout.h"
#include "templates/report/textmeasure.h"

namespace kv::report {

namespace {

constexpr double kListFontSize = 8;
// The longest texts of a column by their length, measured for its width: in one font the
// width follows the length closely enough for a column that wraps beyond its bound anyway.
constexpr int kMeasuredPerColumn = 6;

ReportObject cell(int x, int width, int height, const Font& font, std::vector<Segment> text, bool right, int rule) {
  ReportObject o;
  o.x = x;
  o.width = width;
  o.height = height;
  o.font = font;
  o.text = std::move(text);
  o.frame = {true, true, true, true, rule};
  o.stretch = true;
  o.wordWrap = true;
  o.align = right ? HAlign::Right : HAlign::Left;
  return o;
}

}  // namespace

QString listColumnName(int i) { return QStringLiteral("C%1").arg(i); }

ListLayout listTemplate(const QString& title, const QList<ListPrintColumn>& columns, const DataSet& rows) {
  ListLayout out;
  ReportTemplate& t = out.tpl;
  t.page = {2970, 2100, true, 100, 100, 100, 100};
  Font plain;
  plain.size = kListFontSize;
  Font bold = plain;
  bold.bold = true;

  TextMeasure measure;
  const int n = int(columns.size());
  // Per column: the words of its caption (it wraps between them) and its longest texts.
  std::vector<std::vector<QString>> bolds(static_cast<size_t>(n)), plains(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    std::vector<QString> longest;
    auto longer = [](const QString& a, const QString& b) { return a.size() > b.size(); };
    for (const QVariantList& row : rows.rows) {
      if (c >= row.size()) continue;
      const QString s = row.at(c).toString();
      if (s.isEmpty() || (longest.size() == size_t(kMeasuredPerColumn) && s.size() <= longest.back().size())) continue;
      if (longest.size() == size_t(kMeasuredPerColumn)) longest.pop_back();
      longest.insert(std::upper_bound(longest.begin(), longest.end(), s, longer), s);
    }
    for (const QString& s : longest)
      for (const QString& line : s.split(QLatin1Char('\n'))) plains[size_t(c)].push_back(line);
    const QStringList words = columns[c].caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bolds[size_t(c)].assign(words.begin(), words.end());
  }
  auto measured = [&](const Font& p, const Font& b, double widest) {
    std::vector<int> widths(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      double w = 0;
      for (const QString& word : bolds[size_t(c)]) w = std::max(w, measure.width(b, word));
      w = std::max(w, std::min(measure.width(b, columns[c].caption), widest));
      for (const QString& line : plains[size_t(c)]) w = std::max(w, measure.width(p, line));
      widths[size_t(c)] = int(std::ceil(std::min(w, widest)));
    }
    return widths;
  };
  // The texts shrink with the scale, the cells' padding does not; small type is not quite as
  // narrow as its size says, so the widths are measured again in it until they fit.
  constexpr int kPadding = 2 * kTextPadX + 2;
  const double room = t.page.contentWidth() - double(kPadding) * n;
  std::vector<int> widths = measured(plain, bold, kWidestListColumn);
  for (int pass = 0; pass < 4; ++pass) {
    double total = 0;
    for (int w : widths) total += w;
    if (total <= room) break;
    out.scale = std::max(0.05, out.scale * room / std::max(1.0, total));
    Font p = plain, b = bold;
    p.size = kListFontSize * out.scale;
    b.size = kListFontSize * out.scale;
    widths = measured(p, b, kWidestListColumn * out.scale);
    if (out.scale <= 0.05) break;
  }
  double total = 0;
  for (int w : widths) total += w;
  if (total > room)
    for (int& w : widths) w = int(w * room / total);
  plain.size *= out.scale;
  bold.size *= out.scale;

  Band head;
  head.kind = Band::Kind::Title;
  Font titleFont = bold;
  titleFont.size = 12;
  ReportObject caption;
  caption.width = t.page.contentWidth();
  caption.height = int(std::ceil(measure.lineHeight(titleFont))) + 2 * kTextPadY;
  caption.font = titleFont;
  caption.text = {Segment::literal(title)};
  caption.stretch = true;
  head.objects.push_back(caption);
  head.height = caption.height + 20;

  Band header, data;
  header.kind = Band::Kind::ColumnHeader;
  data.kind = Band::Kind::Data;
  header.dataSet = data.dataSet = kListDataSet;
  header.height = int(std::ceil(measure.lineHeight(bold))) + 2 * kTextPadY;
  data.height = int(std::ceil(measure.lineHeight(plain))) + 2 * kTextPadY;
  // Rules as thin as the text is small, down to a tenth of a millimetre.
  const int rule = out.scale < 0.75 ? 1 : 2;
  double x = 0;
  for (int c = 0; c < n; ++c) {
    const int left = int(std::lround(x));
    x += widths[size_t(c)] + kPadding;
    const int width = int(std::lround(x)) - left;
    header.objects.push_back(cell(left, width, header.height, bold, {Segment::literal(columns[c].caption)}, false, rule));
    const QString column = listColumnName(c);
    data.objects.push_back(cell(left, width, data.height, plain, {Segment::of({kListDataSet, column, column})}, columns[c].right,
                                  rule));
  }

  Band foot;
  foot.kind = Band::Kind::PageFooter;
  foot.height = 50;
  ReportObject page;
  page.y = 10;
  page.width = t.page.contentWidth();
  page.height = 40;
  page.align = HAlign::Right;
  page.font.size = 7;
  page.text = {Segment::literal(QStringLiteral("Страница ")), Segment::special(Segment::Kind::PageNumber),
               Segment::literal(QStringLiteral(" из ")), Segment::special(Segment::Kind::PageCount)};
  foot.objects.push_back(page);
  t.bands = {head, header, data, foot};
  return out;
}

}  // namespace kv::report
