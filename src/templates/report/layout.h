#pragma once
// A template filled from its data sets and laid out into pages: display lists of placed texts,
// lines, frames and pictures in tenths of a millimetre, which the painter draws on any device.
// Pages are prepared afresh for each run and may be prepared off the window's thread.
#include <QDate>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "templates/report/dataset.h"
#include "templates/report/reporttemplate.h"

namespace kv::report {

// How the objects of one template object look in print (one per template object).
struct ItemStyle {
  Font font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  Frame frame;
  QString color, fill;
  QByteArray picture;
};

struct DisplayItem {
  enum class Kind : quint8 { Text, Line, Rect, Picture };
  enum class Value : quint8 { Text, Number, Date };
  Kind kind = Kind::Text;
  Value value = Value::Text;
  qint32 style = 0;
  qint32 x = 0, y = 0, width = 0, height = 0;  // on the page, margins included
  QString text;   // lines already broken, joined by "\n"
  double number = 0;  // Number: the value; Date: its Julian day
};

struct PreparedPage {
  std::vector<DisplayItem> items;
};

struct PreparedReport {
  PageSetup page;
  std::vector<ItemStyle> styles;
  std::vector<PreparedPage> pages;
  // Roughly what the pages hold in memory.
  qsizetype memoryBytes() const;
};

// Horizontal and vertical room between an object's edge and its text.
inline constexpr int kTextPadX = 5, kTextPadY = 3;

// Fills and lays out the template. `stop` (optional) ends the work early: the pages so far are
// returned and `stopped` says so.
std::shared_ptr<PreparedReport> prepareReport(const ReportTemplate& tpl, const DataSets& sets,
                                              const QDate& today = QDate::currentDate(),
                                              const std::atomic_bool* stop = nullptr, bool* stopped = nullptr);

// The same, telling a watcher how far it is: `linesDone` counts the data lines placed, and
// `pageDone` is called (on the laying-out thread) with the report and the index of each page once
// it is complete, so a preview can show it before the rest is made. A page count on such a page
// is not known yet: it reads kPageCountPending until the report is returned.
inline constexpr QChar kPageCountPending(0x2026);
struct PrepareOptions {
  QDate today = QDate::currentDate();
  const std::atomic_bool* stop = nullptr;
  std::atomic_int* linesDone = nullptr;
  std::function<void(const PreparedReport&, int page)> pageDone;
};
std::shared_ptr<PreparedReport> prepareReport(const ReportTemplate& tpl, const DataSets& sets,
                                              const PrepareOptions& options, bool* stopped = nullptr);
// A copy of a complete page of a report still being made, its page counts shown as pending.
PreparedPage pageWhileMaking(const PreparedReport& report, int page);

}  // namespace kv::report
