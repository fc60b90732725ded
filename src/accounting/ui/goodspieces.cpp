#include "accounting/ui/goodspieces.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include "accounting/documents.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/services.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/pickerfield.h"

namespace kv::accounting {

namespace {
QString gp(const char* s) { return QString::fromUtf8(s); }
}  // namespace

QWidget* makeHeaderPanel(ui::CardForm& card, int memoHeight, QVBoxLayout** layout) {
  auto* head = new QWidget(&card);
  head->setObjectName(gp("headerPanel"));
  auto* headLay = new QVBoxLayout(head);
  headLay->setContentsMargins(0, 0, 0, 0);
  // The declared fields three a row, then the counterparties, whose fields carry a button per
  // source, two a row (in a third of a small screen their names had no room).
  auto* grid = new QGridLayout;
  auto* parties = new QGridLayout;
  int placed = 0, partiesPlaced = 0;
  for (const rec::Field* f : card.record()->inGroup(QString())) {
    QWidget* field = card.fieldWidget(f->column);
    if (!field) continue;
    const bool party = f->sources.size() > 1;
    QGridLayout* into = party ? parties : grid;
    int& n = party ? partiesPlaced : placed;
    const int perRow = party ? 2 : 3;
    into->addWidget(new QLabel(f->caption, head), n / perRow, n % perRow * 2);
    into->addWidget(field, n / perRow, n % perRow * 2 + 1);
    ++n;
  }
  for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);
  for (int c : {1, 3}) parties->setColumnStretch(c, 1);
  if (QWidget* memo = card.editor(gp("DOC_COMMENT"))) memo->setMaximumHeight(memoHeight);
  headLay->addLayout(grid);
  headLay->addLayout(parties);
  *layout = headLay;
  return head;
}

void openContractFromEditor(ui::PickerField* contract, Session& session) {
  if (!contract) return;
  contract->setOpener([s = &session](const ui::PickedRef& held, QWidget* parent) {
    if (!held.text.isEmpty() && !openContractCard(*s, held.key, held.text, parent))
      ui::ShowInfo(gp("Карточка договора недоступна в этой сборке программы."));
  });
}

KindGroups makeKindGroups(Session& session, QWidget* parent) {
  KindGroups g;
  g.vid = new QGroupBox(gp("Вид"), parent);
  g.vid->setObjectName(gp("groupVid"));
  auto* vidLay = new QHBoxLayout(g.vid);
  g.income = new QRadioButton(gp("Доходная"), g.vid);
  g.expense = new QRadioButton(gp("Расходная"), g.vid);
  g.other = new QRadioButton(gp("Другая"), g.vid);
  g.income->setObjectName(gp("VID_INCOME"));
  g.expense->setObjectName(gp("VID_EXPENSE"));
  g.other->setObjectName(gp("VID_OTHER"));
  g.otherText = new QLineEdit(g.vid);
  g.otherText->setObjectName(gp("VIDDOC"));
  g.otherText->setMaxLength(255);
  auto* pick = new QPushButton(gp("Выбрать"), g.vid);
  pick->setObjectName(gp("btnVidDoc"));
  for (QWidget* w : std::initializer_list<QWidget*>{g.income, g.expense, g.other, g.otherText, pick}) vidLay->addWidget(w);
  g.plan = new QGroupBox(gp("План/Факт"), parent);
  g.plan->setObjectName(gp("groupPodvid"));
  auto* planLay = new QHBoxLayout(g.plan);
  g.fact = new QRadioButton(gp("Факт."), g.plan);
  g.planned = new QRadioButton(gp("План."), g.plan);
  g.fact->setObjectName(gp("PODVID_FACT"));
  g.planned->setObjectName(gp("PODVID_PLAN"));
  planLay->addWidget(g.fact);
  planLay->addWidget(g.planned);
  QLineEdit* text = g.otherText;
  QObject::connect(pick, &QPushButton::clicked, parent, [&session, text, parent] {
    if (const auto p = runPicker(gp("directory"), session, {gp("Вид первичного документа"), 0}, parent)) text->setText(p->text);
  });
  return g;
}

void KindGroups::show(int vidId, const QString& vidText, int podvidId) {
  income->setChecked(vidId == 1);
  expense->setChecked(vidId == 2);
  other->setChecked(vidId != 1 && vidId != 2);
  otherText->setText(vidId == 1 || vidId == 2 ? QString() : vidText);
  planned->setChecked(podvidId == 1);
  fact->setChecked(!planned->isChecked());
}

int KindGroups::vidId() const { return income->isChecked() ? 1 : expense->isChecked() ? 2 : 0; }

QString KindGroups::vidText() const {
  if (income->isChecked()) return gp("Доходная");
  if (expense->isChecked()) return gp("Расходная");
  const QString t = otherText->text();
  return t.isNull() ? gp("") : t;
}

bool KindGroups::isPlanned() const { return planned->isChecked(); }

void keepGridLayout(Session& session, const QString& layoutColumn, QTableView* grid, std::function<bool()> quiet) {
  auto* save = new QTimer(grid);
  save->setSingleShot(true);
  save->setInterval(400);
  QObject::connect(save, &QTimer::timeout, grid, [&session, layoutColumn, grid] {
    ui::runAndReport([&] { ui::SaveGridLayout(session, layoutColumn, grid); });
  });
  QHeaderView* header = grid->horizontalHeader();
  header->setSectionsMovable(true);
  // Columns are fitted to the first rows, not to all of a long document's lines.
  header->setResizeContentsPrecision(200);
  auto userChanged = [header, save, quiet] {
    if (!quiet() && !ui::columnsBeingFitted(header)) save->start();
  };
  QObject::connect(header, &QHeaderView::sectionMoved, grid, userChanged);
  QObject::connect(header, &QHeaderView::sectionResized, grid, userChanged);
}

void showQuantities(QTableView* grid, const rec::Record& record) {
  const QList<const rec::Field*> columns = record.listFields();
  int column = -1;
  for (int c = 0; c < columns.size(); ++c)
    if (columns[c]->column == QLatin1String("AMOUNT")) column = c;
  auto* model = qobject_cast<QStandardItemModel*>(grid->model());
  if (column < 0 || !model) return;
  // One repaint for the whole column, not a signal per item.
  const QLocale russian(QLocale::Russian);
  const QSignalBlocker quiet(model);
  for (int r = 0; r < model->rowCount(); ++r)
    if (QStandardItem* it = model->item(r, column)) {
      const std::optional<Money> q = parseQuantity(it->text());
      if (q) it->setText(russian.toString(q->toDouble(), 'f', 3));
    }
  grid->viewport()->update();
}

void setManualSums(QTableView* grid, const rec::Record& record, bool on) {
  auto* model = qobject_cast<QStandardItemModel*>(grid->model());
  const QList<const rec::Field*> columns = record.listFields();
  {
    const QSignalBlocker quiet(model);
    for (int c = 0; c < columns.size() && c < model->columnCount(); ++c) {
      const bool editable = on && manualGoodsColumns().contains(columns[c]->column);
      for (int r = 0; r < model->rowCount(); ++r)
        if (QStandardItem* it = model->item(r, c)) it->setEditable(editable);
    }
  }
  grid->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}

}  // namespace kv::accounting
