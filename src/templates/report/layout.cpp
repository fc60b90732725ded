#include "templates/report/layout.h"

#include <QHash>
#include <cmath>

#include "core/util/dates.h"
#include "templates/report/textmeasure.h"
#include "templates/report/valueformat.h"

namespace kv::report {

qsizetype PreparedReport::memoryBytes() const {
  qsizetype bytes = sizeof(*this);
  for (const PreparedPage& p : pages) {
    bytes += qsizetype(sizeof(PreparedPage) + p.items.capacity() * sizeof(DisplayItem));
    for (const DisplayItem& i : p.items)
      if (!i.text.isEmpty()) bytes += i.text.capacity() * 2 + 24;
  }
  for (const ItemStyle& s : styles) bytes += sizeof(ItemStyle) + s.picture.size();
  return bytes;
}

namespace {

// Stands for the page count until every page is laid out.
const QChar kPageCountMark(0xE000);

struct Section {
  std::vector<const Band*> columnHeaders;  // repeated on every page the lines go on to
  std::vector<const Band*> headers;
  const Band* data = nullptr;
  std::vector<const Band*> footers;
  std::vector<const Band*> pageTotals;  // under the last line of every page
  int pageTotalHeight = 0;
  bool isTable() const { return !columnHeaders.empty(); }
};

// A sum a template asks for: of a data set's field.
struct SumKey {
  const DataSet* set = nullptr;
  int column = -1;
  FieldRef ref;
};

class Layouter {
 public:
  Layouter(const ReportTemplate& tpl, const DataSets& sets, const PrepareOptions& options)
      : tpl_(tpl), sets_(sets), today_(options.today), stop_(options.stop), options_(options),
        out_(std::make_shared<PreparedReport>()) {}

  std::shared_ptr<PreparedReport> run(bool* stopped);

 private:
  enum class Scope { Running, Total, Page, Group };
  struct Context {
    Scope scope = Scope::Running;
    int group = 0;  // Scope::Group: the level whose sums a footer shows
  };

  void indexTemplate();
  void collectSums(const Band& b);
  int sumIndex(const FieldRef& ref) const;
  void addRowToSums(const DataSet* set, int row);
  void resetGroupSums(int fromLevel);

  void runSection(const Section& s);
  QVariant groupValue(const Band& header, const DataSet* set, int row) const;

  // Places the band at the cursor. In the flow it goes to the next page when it does not fit;
  // `keepRoom` more must fit after it (a header keeps its first line with it).
  void place(const Band& b, const Context& ctx, bool inFlow, int keepRoom = 0);
  // A page break in the flow: the lines' page totals close the page, and their column header
  // opens the next.
  void breakPage();
  void newPage();
  void finishPage();
  bool pageHasContent() const { return cursor_ > headerEnd_; }

  QString textOf(const ReportObject& o, int styleIndex, const Context& ctx, DisplayItem& item, bool& needsCount);
  QVariant fieldValue(const FieldRef& ref) const;
  const DataSet* setOf(const QString& name) const;

  const ReportTemplate& tpl_;
  const DataSets& sets_;
  QDate today_;
  const std::atomic_bool* stop_;
  const PrepareOptions& options_;
  std::shared_ptr<PreparedReport> out_;
  TextMeasure measure_;

  std::vector<const Band*> titles_, pageHeaders_, pageFooters_, summaries_;
  std::vector<Section> sections_;
  QHash<const ReportObject*, int> styleOf_;
  int footerHeight_ = 0;

  std::vector<SumKey> sums_;
  std::vector<Money> running_, total_, page_;
  std::vector<Money> rowValues_;  // the row being placed: it counts on the page it lands on
  std::vector<std::vector<Money>> group_;

  QHash<const DataSet*, int> currentRow_;  // the row of a set whose data band is printing
  const Section* flowing_ = nullptr;        // the table whose lines are being placed
  int cursor_ = 0;     // from the top of the content area
  int headerEnd_ = 0;  // where the page's headers end
  std::vector<std::pair<int, int>> countFixups_;  // page, item
};

const DataSet* Layouter::setOf(const QString& name) const { return name.isEmpty() ? nullptr : findDataSet(sets_, name); }

void Layouter::indexTemplate() {
  std::vector<const Band*> pendingHeaders, pendingColumnHeaders;
  bool afterData = false;
  for (const Band& b : tpl_.bands) {
    for (const ReportObject& o : b.objects) {
      styleOf_.insert(&o, int(out_->styles.size()));
      ItemStyle s{o.font, o.align, o.valign, o.frame, o.color, o.fill, o.picture};
      out_->styles.push_back(std::move(s));
    }
    collectSums(b);
    if (b.kind != Band::Kind::GroupFooter && b.kind != Band::Kind::PageTotal) afterData = false;
    switch (b.kind) {
      case Band::Kind::Title: titles_.push_back(&b); break;
      case Band::Kind::PageHeader: pageHeaders_.push_back(&b); break;
      case Band::Kind::PageFooter: pageFooters_.push_back(&b); break;
      case Band::Kind::Summary: summaries_.push_back(&b); break;
      case Band::Kind::ColumnHeader: pendingColumnHeaders.push_back(&b); break;
      case Band::Kind::GroupHeader: pendingHeaders.push_back(&b); break;
      case Band::Kind::Data: {
        Section sec;
        sec.columnHeaders = std::move(pendingColumnHeaders);
        sec.headers = std::move(pendingHeaders);
        sec.data = &b;
        sections_.push_back(std::move(sec));
        pendingHeaders.clear();
        pendingColumnHeaders.clear();
        afterData = true;
        break;
      }
      case Band::Kind::GroupFooter:
        if (afterData && !sections_.empty()) sections_.back().footers.push_back(&b);
        break;
      case Band::Kind::PageTotal:
        if (afterData && !sections_.empty()) {
          sections_.back().pageTotals.push_back(&b);
          sections_.back().pageTotalHeight += b.height;
        }
        break;
    }
  }
  for (const Band* f : pageFooters_) footerHeight_ += f->height;
}

void Layouter::collectSums(const Band& b) {
  for (const ReportObject& o : b.objects)
    for (const Segment& s : o.text) {
      if (s.kind != Segment::Kind::Sum || sumIndex(s.field) >= 0) continue;
      SumKey k;
      k.ref = s.field;
      k.set = setOf(s.field.dataSet);
      k.column = k.set ? k.set->columnOf(s.field) : -1;
      sums_.push_back(k);
    }
}

int Layouter::sumIndex(const FieldRef& ref) const {
  for (size_t i = 0; i < sums_.size(); ++i)
    if (sums_[i].ref == ref) return int(i);
  return -1;
}

void Layouter::addRowToSums(const DataSet* set, int row) {
  std::fill(rowValues_.begin(), rowValues_.end(), Money());
  for (size_t i = 0; i < sums_.size(); ++i) {
    if (sums_[i].set != set || sums_[i].column < 0) continue;
    const std::optional<Money> m = moneyOf(set->value(row, sums_[i].column));
    if (!m) continue;
    running_[i] += *m;
    total_[i] += *m;
    rowValues_[i] += *m;
    for (std::vector<Money>& g : group_) g[i] += *m;
  }
}

void Layouter::resetGroupSums(int fromLevel) {
  for (size_t l = size_t(qMax(0, fromLevel)); l < group_.size(); ++l) std::fill(group_[l].begin(), group_[l].end(), Money());
}

QVariant Layouter::fieldValue(const FieldRef& ref) const {
  const DataSet* set = setOf(ref.dataSet);
  if (!set) return {};
  const int column = set->columnOf(ref);
  if (column < 0) return {};
  // Outside its data band a field takes the first row.
  return set->value(currentRow_.value(set, 0), column);
}

QString Layouter::textOf(const ReportObject& o, int styleIndex, const Context& ctx, DisplayItem& item,
                         bool& needsCount) {
  Q_UNUSED(styleIndex);
  QString text;
  const bool single = o.text.size() == 1;
  for (const Segment& s : o.text) {
    switch (s.kind) {
      case Segment::Kind::Literal: text += s.text; break;
      case Segment::Kind::Field: {
        const QVariant v = fieldValue(s.field);
        text += formatValue(v, o.format);
        if (single) {
          const TypedValue t = typedValue(v, o.format);
          if (t.kind == TypedValue::Kind::Number) {
            item.value = DisplayItem::Value::Number;
            item.number = t.number;
          } else if (t.kind == TypedValue::Kind::Date) {
            item.value = DisplayItem::Value::Date;
            item.number = double(t.date.toJulianDay());
          }
        }
        break;
      }
      case Segment::Kind::Sum: {
        const int i = sumIndex(s.field);
        Money m;
        if (i >= 0) {
          switch (ctx.scope) {
            case Scope::Running: m = running_[size_t(i)]; break;
            case Scope::Total: m = total_[size_t(i)]; break;
            case Scope::Page: m = page_[size_t(i)]; break;
            case Scope::Group:
              m = ctx.group < int(group_.size()) ? group_[size_t(ctx.group)][size_t(i)] : total_[size_t(i)];
              break;
          }
        }
        text += o.format.isEmpty() ? m.toText(true) : formatMoney(m, o.format);
        if (single) {
          item.value = DisplayItem::Value::Number;
          item.number = m.toDouble();
        }
        break;
      }
      case Segment::Kind::PageNumber: text += QString::number(out_->pages.size()); break;
      case Segment::Kind::PageCount:
        text += kPageCountMark;
        needsCount = true;
        break;
      case Segment::Kind::Today: text += toShownDate(today_); break;
      case Segment::Kind::RowNumber: {
        int row = 0;
        for (const Section& sec : sections_)
          if (const DataSet* set = setOf(sec.data->dataSet); set && currentRow_.contains(set))
            row = currentRow_.value(set);
        text += QString::number(row + 1);
        break;
      }
    }
  }
  return text;
}

void Layouter::place(const Band& b, const Context& ctx, bool inFlow, int keepRoom) {
  struct Placed {
    DisplayItem item;
    const ReportObject* object;
    bool needsCount;
  };
  std::vector<Placed> placed;
  placed.reserve(b.objects.size());
  int height = b.height;
  for (const ReportObject& o : b.objects) {
    const int style = styleOf_.value(&o);
    Placed p{{}, &o, false};
    p.item.style = style;
    p.item.x = o.x;
    p.item.y = o.y;
    p.item.width = o.width;
    p.item.height = o.height;
    switch (o.kind) {
      case ReportObject::Kind::Text: {
        p.item.kind = DisplayItem::Kind::Text;
        const QString text = textOf(o, style, ctx, p.item, p.needsCount);
        const QStringList lines = measure_.lines(o.font, text, o.width - 2 * kTextPadX, o.wordWrap);
        p.item.text = lines.size() == 1 ? lines.first() : lines.join(QLatin1Char('\n'));
        if (o.stretch) {
          const int needed = int(std::ceil(lines.size() * measure_.lineHeight(o.font))) + 2 * kTextPadY;
          p.item.height = qMax(o.height, needed);
          height = qMax(height, o.y + p.item.height);
        }
        break;
      }
      case ReportObject::Kind::Line: p.item.kind = DisplayItem::Kind::Line; break;
      case ReportObject::Kind::Rect: p.item.kind = DisplayItem::Kind::Rect; break;
      case ReportObject::Kind::Picture: p.item.kind = DisplayItem::Kind::Picture; break;
    }
    placed.push_back(std::move(p));
  }
  // Frames and lines that stretch follow their band's growth.
  // So do framed texts that reach the band's foot: the cells of a table row keep one height.
  if (height > b.height)
    for (Placed& p : placed) {
      const ReportObject& o = *p.object;
      if (!o.stretch) continue;
      if (o.kind != ReportObject::Kind::Text)
        p.item.height += height - b.height;
      else if (o.frame.any() && o.y + o.height >= b.height)
        p.item.height = qMax(p.item.height, height - o.y);
    }

  if (inFlow) {
    const int room = tpl_.page.contentHeight() - footerHeight_ - (flowing_ ? flowing_->pageTotalHeight : 0);
    if ((b.newPageBefore && pageHasContent()) || (cursor_ + height + keepRoom > room && pageHasContent())) breakPage();
  }
  const int top = tpl_.page.top + cursor_;
  PreparedPage& page = out_->pages.back();
  for (Placed& p : placed) {
    p.item.x += tpl_.page.left;
    p.item.y += top;
    if (p.needsCount) countFixups_.push_back({int(out_->pages.size()) - 1, int(page.items.size())});
    page.items.push_back(std::move(p.item));
  }
  cursor_ += height;
}

void Layouter::breakPage() {
  const Section* table = flowing_;
  if (table)
    for (const Band* t : table->pageTotals) place(*t, {Scope::Page, 0}, false);
  finishPage();
  newPage();
  if (table) {
    for (const Band* h : table->columnHeaders) place(*h, {Scope::Running, 0}, false);
    headerEnd_ = cursor_;  // a line too tall for any page still goes under the header
  }
}

void Layouter::newPage() {
  out_->pages.emplace_back();
  cursor_ = 0;
  std::fill(page_.begin(), page_.end(), Money());
  for (const Band* h : pageHeaders_) place(*h, {Scope::Page, 0}, false);
  headerEnd_ = cursor_;
}

void Layouter::finishPage() {
  cursor_ = tpl_.page.contentHeight() - footerHeight_;
  for (const Band* f : pageFooters_) place(*f, {Scope::Page, 0}, false);
  if (options_.pageDone) options_.pageDone(*out_, int(out_->pages.size()) - 1);
}

QVariant Layouter::groupValue(const Band& header, const DataSet* set, int row) const {
  if (!set) return {};
  const int column = set->columnOf(header.groupBy);
  return column < 0 ? QVariant() : set->value(row, column);
}

void Layouter::runSection(const Section& s) {
  const DataSet* set = setOf(s.data->dataSet);
  const int levels = int(s.headers.size());
  group_.assign(size_t(levels), std::vector<Money>(sums_.size()));
  std::fill(running_.begin(), running_.end(), Money());
  // Footers pair with headers from the innermost out; footers beyond them close the data.
  auto closeGroups = [&](int fromLevel) {
    for (size_t j = 0; j < s.footers.size(); ++j) {
      const int level = levels - 1 - int(j);
      if (level < 0 || level < fromLevel) continue;
      place(*s.footers[j], {Scope::Group, level}, true);
    }
  };
  if (!s.data->dataSet.isEmpty() && !set) return;
  const int rows = set ? int(set->rows.size()) : 1;
  if (rows == 0 && !s.isTable()) return;
  // The header keeps the first line (or, with none, the page total) on its page.
  int headerHeight = 0;
  for (const Band* h : s.columnHeaders) headerHeight += h->height;
  for (size_t i = 0; i < s.columnHeaders.size(); ++i) {
    headerHeight -= s.columnHeaders[i]->height;
    place(*s.columnHeaders[i], {Scope::Running, 0}, true,
          headerHeight + (rows > 0 ? s.data->height : 0) + s.pageTotalHeight);
  }
  flowing_ = &s;
  for (int row = 0; row < rows; ++row) {
    if (stop_ && stop_->load()) {
      flowing_ = nullptr;
      return;
    }
    int changed = row == 0 ? 0 : levels;
    if (row > 0)
      for (int l = 0; l < levels; ++l)
        if (groupValue(*s.headers[size_t(l)], set, row) != groupValue(*s.headers[size_t(l)], set, row - 1)) {
          changed = l;
          break;
        }
    if (row > 0 && changed < levels) {
      closeGroups(changed);
      resetGroupSums(changed);
    }
    if (set) currentRow_.insert(set, row);
    for (int l = changed; l < levels; ++l) place(*s.headers[size_t(l)], {Scope::Group, l}, true, s.data->height);
    if (set) addRowToSums(set, row);
    place(*s.data, {Scope::Running, 0}, true);
    if (set)
      for (size_t i = 0; i < page_.size(); ++i) page_[i] += rowValues_[i];
    if (options_.linesDone) options_.linesDone->fetch_add(1, std::memory_order_relaxed);
  }
  if (rows > 0) closeGroups(0);
  // The room kept for them under the lines takes the last page's totals.
  flowing_ = nullptr;
  for (const Band* t : s.pageTotals) place(*t, {Scope::Page, 0}, true);
  if (rows > 0 || s.isTable())
    for (size_t j = size_t(levels); j < s.footers.size(); ++j) place(*s.footers[j], {Scope::Total, 0}, true);
  if (set) currentRow_.remove(set);
}

std::shared_ptr<PreparedReport> Layouter::run(bool* stopped) {
  out_->page = tpl_.page;
  indexTemplate();
  running_.assign(sums_.size(), Money());
  total_.assign(sums_.size(), Money());
  page_.assign(sums_.size(), Money());
  rowValues_.assign(sums_.size(), Money());
  newPage();
  for (const Band* t : titles_) place(*t, {Scope::Total, 0}, true);
  for (const Section& s : sections_) {
    runSection(s);
    if (stop_ && stop_->load()) break;
  }
  const bool wasStopped = stop_ && stop_->load();
  if (!wasStopped)
    for (const Band* b : summaries_) place(*b, {Scope::Total, 0}, true);
  finishPage();
  const QString count = QString::number(out_->pages.size());
  for (const auto& [page, item] : countFixups_) out_->pages[size_t(page)].items[size_t(item)].text.replace(kPageCountMark, count);
  if (stopped) *stopped = wasStopped;
  return out_;
}

}  // namespace

std::shared_ptr<PreparedReport> prepareReport(const ReportTemplate& tpl, const DataSets& sets, const QDate& today,
                                              const std::atomic_bool* stop, bool* stopped) {
  PrepareOptions options;
  options.today = today;
  options.stop = stop;
  return Layouter(tpl, sets, options).run(stopped);
}

std::shared_ptr<PreparedReport> prepareReport(const ReportTemplate& tpl, const DataSets& sets,
                                              const PrepareOptions& options, bool* stopped) {
  return Layouter(tpl, sets, options).run(stopped);
}

PreparedPage pageWhileMaking(const PreparedReport& report, int page) {
  PreparedPage copy = report.pages.at(size_t(page));
  for (DisplayItem& i : copy.items)
    if (i.text.contains(kPageCountMark)) i.text.replace(kPageCountMark, kPageCountPending);
  return copy;
}

}  // namespace kv::report
