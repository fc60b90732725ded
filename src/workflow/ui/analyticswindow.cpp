#include "workflow/ui/analyticswindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/dateedit.h"
#include "contractregister/ui/chartwindows.h"

namespace kv::workflow {

namespace {
QString aw(const char* text) { return QString::fromUtf8(text); }

QChartView* chartView(QWidget* parent, const char* name, const char* title) {
  auto* chart = new QChart;
  chart->setTitle(aw(title));
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->setMargins(QMargins(2, 2, 2, 2));
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(180, 140);
  return view;
}
}  // namespace

TFormAnalitic::TFormAnalitic(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("TFormAnalitic"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(aw("Сформировать"), this, &TFormAnalitic::build)->setObjectName(QStringLiteral("ToolButton1"));
  bar->addWidget(new QLabel(aw(" Период с "), bar));
  from = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), bar);
  bar->addWidget(from);
  bar->addWidget(new QLabel(aw(" по "), bar));
  to = ui::makeDateEdit(QStringLiteral("cxDateEdit2"), bar);
  bar->addWidget(to);
  bar->addSeparator();
  bar->addAction(aw("Сохранить как картинку"), this, [this] { savePicture(); })->setObjectName(QStringLiteral("ToolButton2"));
  lay->addWidget(bar);
  const QDate today = QDate::currentDate();
  ui::setDateOf(from, QDate(today.year(), 1, 1));
  ui::setDateOf(to, QDate(today.year(), 12, 31));

  auto* split = new QSplitter(Qt::Horizontal, this);
  tree_ = new QTreeWidget(split);
  tree_->setObjectName(QStringLiteral("cxDBTreeList1"));
  tree_->setHeaderLabels({aw("Параметр"), aw("Кол-во")});
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setStretchLastSection(false);
  charts_ = new QWidget(split);
  charts_->setObjectName(QStringLiteral("Charts"));
  auto* g = new QGridLayout(charts_);
  g->setContentsMargins(0, 0, 0, 0);
  g->addWidget(chartView(charts_, "ChartTaskTypes", "Задачи по типу"), 0, 0, 1, 2);
  g->addWidget(chartView(charts_, "ChartRequests", "Заявки по статусу"), 1, 0);
  g->addWidget(chartView(charts_, "ChartCourtCases", "Судебные дела по характеру спора"), 1, 1);
  g->addWidget(chartView(charts_, "ChartClaims", "Претензии по статусу"), 2, 0);
  g->addWidget(chartView(charts_, "ChartTasksDone", "Задачи по выполнению"), 2, 1);
  split->addWidget(tree_);
  split->addWidget(charts_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  tree_->setMinimumWidth(tree_->fontMetrics().horizontalAdvance(aw("Судебные дела по характеру спора")) + 110);
  lay->addWidget(split, 1);
}

QChartView* TFormAnalitic::chart(const QString& name) const { return charts_->findChild<QChartView*>(name); }

void TFormAnalitic::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (ui::uiFontSize() > 0) {
    QFont f = font();
    f.setPointSize(ui::uiFontSize());
    setFont(f);
  }
  build();
}

void TFormAnalitic::build() {
  AnalyticsResult r;
  if (!ui::runAndReport([&] { r = computeAnalytics(session_, ui::dateOf(from), ui::dateOf(to), QDate::currentDate()); }))
    return;
  const QDate today = QDate::currentDate();
  if (!ui::dateOf(from).isValid() || !ui::dateOf(to).isValid()) {
    ui::setDateOf(from, QDate(today.year(), 1, 1));
    ui::setDateOf(to, QDate(today.year(), 12, 31));
  }
  result_ = r;
  tree_->clear();
  QTreeWidgetItem* group = nullptr;
  for (const AnalyticsRow& row : r.rows) {
    auto* item = row.parent == 0 ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(group);
    item->setText(0, row.param);
    item->setText(1, QString::number(row.count));
    item->setData(0, Qt::UserRole, row.id);
    if (row.parent == 0) group = item;
  }
  tree_->expandAll();
  for (const AnalyticsGroup& g : r.groups) {
    QChartView* view = chart(g.chartName);
    if (!view) continue;
    QChart* c = view->chart();
    c->removeAllSeries();
    for (QAbstractAxis* a : c->axes()) c->removeAxis(a);
    if (g.bars) {
      auto* series = new QBarSeries(c);
      QStringList categories;
      for (const AnalyticsSlice& s : g.slices) {
        auto* set = new QBarSet(s.label + QStringLiteral(": ") + QString::number(s.count), series);
        set->append(double(s.count));
        set->setColor(QColor::fromRgb(s.rgb));
        series->append(set);
      }
      categories << aw("Задачи");
      c->addSeries(series);
      auto* x = new QBarCategoryAxis(c);
      x->append(categories);
      x->setLabelsVisible(false);
      c->addAxis(x, Qt::AlignBottom);
      series->attachAxis(x);
      auto* y = new QValueAxis(c);
      y->setLabelFormat(QStringLiteral("%d"));
      c->addAxis(y, Qt::AlignLeft);
      series->attachAxis(y);
    } else {
      auto* series = new QPieSeries(c);
      for (const AnalyticsSlice& s : g.slices) {
        QPieSlice* slice = series->append(s.label + QStringLiteral(": ") + QString::number(s.count), double(s.count));
        slice->setColor(QColor::fromRgb(s.rgb));
      }
      c->addSeries(series);
    }
  }
}

bool TFormAnalitic::savePicture(const QString& fileName) { return contractreg::savePictureOf(charts_, this, fileName); }

void registerAnalytics() {
  shell::registerDockedList(shell::DockSlot::Analytics,
                            [](Session& session, QWidget* host) -> QWidget* { return new TFormAnalitic(session, host); });
}

}  // namespace kv::workflow
