#pragma once
// "Аналитика" (TFormAnalitic): counts of claims, tasks, court cases and requests over a period,
// as a tree of groups and values and as four pies and one bar chart, docked on the reports tab.
#include <QWidget>

#include "workflow/analytics.h"

class QChartView;
class QDateEdit;
class QTreeWidget;

namespace kv {
struct Session;
}

namespace kv::workflow {

class TFormAnalitic : public QWidget {
  Q_OBJECT
 public:
  TFormAnalitic(Session& session, QWidget* parent = nullptr);

  void build();  // "Сформировать"
  // "Сохранить как картинку": the charts as a .bmp or .png picture. False when nothing was saved.
  bool savePicture(const QString& fileName = {});

  const AnalyticsResult& result() const { return result_; }
  QTreeWidget* tree() const { return tree_; }
  QChartView* chart(const QString& name) const;
  QDateEdit *from = nullptr, *to = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Session& session_;
  QTreeWidget* tree_ = nullptr;
  QWidget* charts_ = nullptr;
  AnalyticsResult result_;
};

// Docks "Аналитика" on the reports tab.
void registerAnalytics();

}  // namespace kv::workflow
