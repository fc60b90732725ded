#include "contractregister/ui/chartwindows.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/db/readworker.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/dateedit.h"
#include "core/util/money.h"
#include "contractregister/ui/registerreportswindow.h"
#include "core/ui/filedialogs.h"

namespace kv::contractreg {

namespace {
QString cw(const char* text) { return QString::fromUtf8(text); }

QChartView* makePie(QWidget* parent, const QString& name) {
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignBottom);
  QFont small = chart->legend()->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  chart->legend()->setFont(small);
  chart->setTitleFont(small);
  chart->legend()->setShowToolTips(true);  // a name cut short shows whole under the pointer
  chart->setMargins(QMargins(2, 2, 2, 2));
  auto* view = new QChartView(chart, parent);
  view->setObjectName(name);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(220, 200);
  return view;
}

QString sliceText(const PieFigure& p, const ChartSlice& s) {
  return p.sums ? Money::fromDouble(s.value).toText(true) : QString::number(qint64(s.value));
}
}  // namespace

TFormDiargamm::TFormDiargamm(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("TFormDiargamm"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  filters_ = new QWidget(this);
  filters_->setObjectName(QStringLiteral("Panel1"));
  auto* g = new QGridLayout(filters_);
  g->setContentsMargins(0, 0, 0, 0);
  auto* update = new QPushButton(cw("Обновить"), filters_);
  update->setObjectName(QStringLiteral("cxButton1"));
  connect(update, &QPushButton::clicked, this, &TFormDiargamm::refresh);
  from = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), filters_);
  to = ui::makeDateEdit(QStringLiteral("cxDateEdit2"), filters_);
  folderBox = new QCheckBox(cw("Папка"), filters_);
  folderBox->setObjectName(QStringLiteral("cxCheckBox1"));
  folderPick = new QComboBox(filters_);
  folderPick->setObjectName(QStringLiteral("dxLookupTreeView1"));
  folderPick->setMinimumWidth(180);
  folderPick->setMaximumWidth(360);
  fillFolderChooser(session_, folderPick);
  contractBox = new QCheckBox(cw("Договор"), filters_);
  contractBox->setObjectName(QStringLiteral("cxCheckBox2"));
  connect(contractBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) clearContract();
  });
  contractField = new QLineEdit(filters_);
  contractField->setObjectName(QStringLiteral("cxButtonEdit1"));
  contractField->setReadOnly(true);
  auto* pick = new QPushButton(cw("Выбрать"), filters_);
  pick->setObjectName(QStringLiteral("cxButtonEdit1Pick"));
  connect(pick, &QPushButton::clicked, this, &TFormDiargamm::pickContract);
  kindBox = new QCheckBox(cw("Вид договора"), filters_);
  kindBox->setObjectName(QStringLiteral("cxCheckBox3"));
  kindPick = new QComboBox(filters_);
  kindPick->setObjectName(QStringLiteral("cxComboBox1"));
  kindPick->addItems({cw("Все"), cw("Доходный"), cw("Расходный"), cw("Другой")});
  auto* save = new QPushButton(cw("Сохранить как картинку"), filters_);
  save->setObjectName(QStringLiteral("cxButton2"));
  connect(save, &QPushButton::clicked, this, [this] { savePicture(); });
  auto* note = new QLabel(cw("Документы Акт, Счет и КС фильтруются по дате документа, а договоры фильтруются по дате заключения"),
                          filters_);
  note->setWordWrap(true);
  g->addWidget(update, 0, 0);
  g->addWidget(new QLabel(cw("Период с"), filters_), 0, 1);
  g->addWidget(from, 0, 2);
  g->addWidget(new QLabel(cw("по"), filters_), 0, 3);
  g->addWidget(to, 0, 4);
  g->addWidget(folderBox, 0, 5);
  g->addWidget(folderPick, 0, 6);
  g->addWidget(contractBox, 1, 0);
  auto* contractRow = new QHBoxLayout;
  contractRow->addWidget(contractField, 1);
  contractRow->addWidget(pick);
  g->addLayout(contractRow, 1, 1, 1, 4);
  g->addWidget(kindBox, 1, 5);
  g->addWidget(kindPick, 1, 6);
  // The save button shares the note's row: on the first row it made the bar wider than a small
  // screen at the larger font.
  auto* noteRow = new QHBoxLayout;
  noteRow->addWidget(note, 1);
  noteRow->addWidget(save, 0, Qt::AlignTop);
  g->addLayout(noteRow, 2, 0, 1, 8);
  g->setColumnStretch(7, 1);  // the room is left on the right
  lay->addWidget(filters_);

  // Two rows of pies, each row centred; the window scrolls when it is smaller than them.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  charts_ = new QWidget(scroll);
  charts_->setObjectName(QStringLiteral("Charts"));
  auto* rows = new QGridLayout(charts_);
  rows->setContentsMargins(0, 0, 0, 0);
  const char* names[] = {"ChartBills", "ChartActs", "ChartKS2", "ChartKS3", "ChartUPD", "ChartContractsCount", "ChartContractsSum"};
  for (int i = 0; i < 7; ++i) {
    QChartView* v = makePie(charts_, QString::fromLatin1(names[i]));
    views_ << v;
    rows->addWidget(v, i < 4 ? 0 : 1, i < 4 ? i : i - 4);
  }
  scroll->setWidget(charts_);
  lay->addWidget(scroll, 1);
}

void TFormDiargamm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  setFont([this] {
    QFont f = font();
    if (ui::uiFontSize() > 0) f.setPointSize(ui::uiFontSize());
    return f;
  }());
  ui::setDateOf(to, QDate::currentDate());
  if (!ui::dateOf(from).isValid()) ui::setDateOf(from, QDate::currentDate().addDays(-30));
  if (cardWindow) {
    folderBox->hide();
    folderPick->hide();
  }
  refresh();
}

void TFormDiargamm::refresh() {
  DiagramFilter f;
  f.from = ui::dateOf(from);
  f.to = ui::dateOf(to);
  if (!f.from.isValid() || !f.to.isValid()) {
    ui::ShowInfo(cw("Не указан период!"));
    return;
  }
  f.folderOn = folderBox->isChecked() && !cardWindow;
  f.folderId = folderPick->currentData().toLongLong();
  f.kindOn = kindBox->isChecked();
  f.kind = kindPick->currentText();
  f.contractId = contractId;
  f.withoutContractPies = cardWindow;
  DiagramReads reads;
  if (!ui::runAndReport([&] { reads = diagramReads(session_, f); })) return;
  // Fourteen sums over every document and contract: read on the session's read worker, the
  // charts drawn when they come (only the newest request's).
  const int request = ++request_;
  auto* watcher = new QFutureWatcher<QList<PieFigure>>(this);
  connect(watcher, &QFutureWatcher<QList<PieFigure>>::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    if (request != request_) return;
    reading_ = false;
    QFuture<QList<PieFigure>> got = watcher->future();
    if (got.isResultReadyAt(0)) {
      figures_ = got.result();
      draw();
      return;
    }
    // A failing query leaves the charts as they were, and says why; a dropped read says nothing.
    ui::runAndReport([&] { got.waitForFinished(); });
  });
  reading_ = true;
  watcher->setFuture(session_.database().reader().run<QList<PieFigure>>(
      [reads](const db::Database& db) { return readDiagramFigures(db, reads); }));
}

void TFormDiargamm::draw() {
  for (int i = 0; i < views_.size() && i < figures_.size(); ++i) {
    const PieFigure& p = figures_[i];
    QChart* chart = views_[i]->chart();
    chart->removeAllSeries();
    // Two lines, so a narrow window keeps the whole title.
    QString title = p.title;
    const int by = title.lastIndexOf(QStringLiteral(" по "));
    if (by > 0) title.replace(by, 1, QStringLiteral("<br>"));  // the title is rich text
    chart->setTitle(title);
    views_[i]->setVisible(!(cardWindow && i >= 5));  // a card's window: the document pies only
    if (p.hidden) {
      // The hidden-sums right: the pie is drawn without values.
      chart->setTitle(title + cw(" (суммы скрыты)"));
      continue;
    }
    auto* series = new QPieSeries(chart);
    for (const ChartSlice& s : p.slices) {
      QPieSlice* slice = series->append(s.label + QStringLiteral(": ") + sliceText(p, s), s.value);
      slice->setColor(QColor::fromRgb(s.rgb));
      slice->setLabelVisible(false);  // the legend names each slice with its value
    }
    chart->addSeries(series);
  }
}

void TFormDiargamm::pickContract() {
  const std::optional<Picked> p = runPicker(QStringLiteral("contract"), session_, {}, this);
  if (!p || p->key <= 0) return;
  contractId = p->key;
  contractField->setText(p->text);
  const QSignalBlocker quiet(contractBox);
  contractBox->setChecked(true);
  refresh();
}

void TFormDiargamm::clearContract() {
  contractId = 0;
  contractField->clear();
}

bool savePictureOf(QWidget* what, QWidget* parent, const QString& fileName) {
  QString name = fileName;
  QString filter;
  if (name.isEmpty()) {
    name = kv::ui::saveFileName(parent, cw("Сохранить как картинку"), QString(),
                                        cw("Картинка (*.bmp);;Картинка PNG (*.png)"), &filter);
    if (name.isEmpty()) return false;
  }
  name = pictureFileName(name, filter);
  // The picture is overwritten without a question.
  if (!what->grab().save(name)) {
    ui::ShowInfo(cw("Не удалось сохранить картинку."), name);
    return false;
  }
  return true;
}

bool TFormDiargamm::savePicture(const QString& fileName) { return savePictureOf(charts_, this, fileName); }

void showContractDiagrams(Session& session, qint64 contractId, const QString& number, const QDate& start, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(cw("Диаграммы по договору ") + number);
  auto* lay = new QVBoxLayout(&dialog);
  auto* w = new TFormDiargamm(session, &dialog);
  w->contractId = contractId;
  w->cardWindow = true;
  w->contractField->setText(number);
  w->contractBox->setChecked(true);
  if (start.isValid()) ui::setDateOf(w->from, start);
  lay->addWidget(w);
  dialog.resize(1000, 640);
  dialog.exec();
}

void registerDiagrams() {
  shell::registerDockedList(shell::DockSlot::Charts,
                            [](Session& session, QWidget* host) -> QWidget* { return new TFormDiargamm(session, host); });
}

}  // namespace kv::contractreg
