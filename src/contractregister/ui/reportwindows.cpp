#include "contractregister/ui/reportwindows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/ui/registerreportswindow.h"

namespace kv::contractreg {

namespace {
QString ws(const char* text) { return QString::fromUtf8(text); }

QLabel* fieldLabel(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

QLineEdit* lineEditOf(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// The grid's place takes the room even before the first report, so the bars stay on top.
QVBoxLayout* reportGridPlace(QWidget* owner, QVBoxLayout* lay) {
  auto* place = new QWidget(owner);
  auto* host = new QVBoxLayout(place);
  host->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(place, 1);
  return host;
}

QRadioButton* radioIn(QWidget* parent, QButtonGroup* group, const char* name, const char* text) {
  auto* r = new QRadioButton(QString::fromUtf8(text), parent);
  r->setObjectName(QString::fromLatin1(name));
  group->addButton(r);
  return r;
}
}  // namespace

ApprovalReportWindow::ApprovalReportWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("ApprovalReport"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar3"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(ws("Сформировать"), this, &ApprovalReportWindow::runReport)->setObjectName(QStringLiteral("ToolButton36"));
  bar->addAction(QStringLiteral("Excel"), this, [this] { exportReportGrid(list_, this, false); })
      ->setObjectName(QStringLiteral("ToolButton39"));
  lay->addWidget(bar);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("ScrollBox43"));
  auto* g = new QGridLayout(panel);
  g->setContentsMargins(0, 0, 0, 0);
  from = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), panel);
  to = ui::makeDateEdit(QStringLiteral("cxDateEdit2"), panel);
  approver = lineEditOf(panel, "cxButtonEdit3");
  approver->setMinimumWidth(200);
  folderBox = new QCheckBox(ws("Папка"), panel);
  folderBox->setObjectName(QStringLiteral("cxCheckBox26"));
  folderPick = new QComboBox(panel);
  folderPick->setObjectName(QStringLiteral("dxLookupTreeView7"));
  folderPick->setMinimumWidth(200);
  folderPick->setMaximumWidth(360);
  fillFolderChooser(session_, folderPick);
  auto* owners = new QButtonGroup(panel);
  agreementsOnly = radioIn(panel, owners, "cxRadioButton4", "Только по доп. соглашениям");
  contractsOnly = radioIn(panel, owners, "cxRadioButton5", "Только по договорам");
  all = radioIn(panel, owners, "cxRadioButton6", "Все");
  all->setChecked(true);
  g->addWidget(fieldLabel(panel, "Период с"), 0, 0);
  g->addWidget(from, 0, 1);
  g->addWidget(fieldLabel(panel, "по"), 0, 2);
  g->addWidget(to, 0, 3);
  g->addWidget(fieldLabel(panel, "Согласователь"), 0, 4);
  g->addWidget(withPickButton(session_, approver, QStringLiteral("person")), 0, 5);
  g->addWidget(folderBox, 1, 0);
  g->addWidget(folderPick, 1, 1, 1, 3);
  auto* radios = new QHBoxLayout;
  for (QRadioButton* r : {agreementsOnly, contractsOnly, all}) radios->addWidget(r);
  radios->addStretch(1);
  g->addLayout(radios, 1, 4, 1, 2);
  g->setColumnStretch(6, 1);
  lay->addWidget(panel);
  gridHost_ = reportGridPlace(this, lay);
  footer_ = new QLabel(this);
  footer_->hide();  // the approvals report has no totals
  lay->addWidget(footer_);
}

ApprovalReportFilter ApprovalReportWindow::filter() const {
  ApprovalReportFilter f;
  f.from = ui::dateOf(from);
  f.to = ui::dateOf(to);
  f.approver = approver->text();
  f.folderOn = folderBox->isChecked();
  f.folderId = folderPick->currentData().toLongLong();
  f.owner = agreementsOnly->isChecked()  ? ApprovalOwner::AgreementsOnly
            : contractsOnly->isChecked() ? ApprovalOwner::ContractsOnly
                                         : ApprovalOwner::All;
  return f;
}

void ApprovalReportWindow::runReport() {
  list_ = showReportGrid(session_, this, gridHost_, list_, footer_, approvalReport(), buildApprovalReport(session_, filter()));
}

SumTotalsWindow::SumTotalsWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("SumTotals"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar13"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(ws("Сформировать"), this, &SumTotalsWindow::runReport)->setObjectName(QStringLiteral("ToolButton33"));
  bar->addAction(QStringLiteral("Excel"), this, [this] { exportReportGrid(list_, this, false); })
      ->setObjectName(QStringLiteral("ToolButton34"));
  bar->addSeparator();
  bar->addWidget(fieldLabel(bar, "Документы: "));
  groupPick = new QComboBox(bar);
  groupPick->setObjectName(QStringLiteral("cxComboBox3"));
  groupPick->addItems(sumTotalsGroups());
  bar->addWidget(groupPick);
  connect(groupPick, &QComboBox::currentTextChanged, this, &SumTotalsWindow::showGroup);
  lay->addWidget(bar);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("ScrollBox14"));
  auto* g = new QGridLayout(panel);
  g->setContentsMargins(0, 0, 0, 0);
  from = ui::makeDateEdit(QStringLiteral("cxDateEdit14"), panel);
  to = ui::makeDateEdit(QStringLiteral("cxDateEdit15"), panel);
  folderBox = new QCheckBox(ws("Папка"), panel);
  folderBox->setObjectName(QStringLiteral("cxCheckBox18"));
  folderPick = new QComboBox(panel);
  folderPick->setObjectName(QStringLiteral("dxLookupTreeView3"));
  folderPick->setMinimumWidth(200);
  folderPick->setMaximumWidth(360);
  fillFolderChooser(session_, folderPick);
  roleBox = new QCheckBox(ws("Роль"), panel);
  roleBox->setObjectName(QStringLiteral("cxCheckBox19"));
  rolePick = new QComboBox(panel);
  rolePick->setObjectName(QStringLiteral("cxLookupComboBox1"));
  fillRoles();
  kindBox = new QCheckBox(ws("Вид договора"), panel);
  kindBox->setObjectName(QStringLiteral("cxCheckBox20"));
  kindPick = new QComboBox(panel);
  kindPick->setObjectName(QStringLiteral("cxComboBox4"));
  kindPick->setMinimumWidth(200);
  kindPick->addItems({ws("Все"), ws("Доходный"), ws("Расходный"), ws("Другой")});
  auto* sides = new QButtonGroup(panel);
  sideAll = radioIn(panel, sides, "cxRadioButton1", "Все");
  sideIncome = radioIn(panel, sides, "cxRadioButton2", "Доходная");
  sideExpense = radioIn(panel, sides, "cxRadioButton3", "Расходная");
  sideOther = radioIn(panel, sides, "cxRadioButton7", "Другая");
  sideAll->setChecked(true);
  sideValue = lineEditOf(panel, "cxButtonEdit7");
  g->addWidget(fieldLabel(panel, "Период с"), 0, 0);
  g->addWidget(from, 0, 1);
  g->addWidget(fieldLabel(panel, "по"), 0, 2);
  g->addWidget(to, 0, 3);
  g->addWidget(folderBox, 0, 4);
  g->addWidget(folderPick, 0, 5);
  g->addWidget(roleBox, 1, 0);
  g->addWidget(rolePick, 1, 1, 1, 3);
  g->addWidget(kindBox, 1, 4);
  g->addWidget(kindPick, 1, 5);
  auto* side = new QHBoxLayout;
  side->addWidget(fieldLabel(panel, "Первичные документы:"));
  for (QRadioButton* r : {sideAll, sideIncome, sideExpense, sideOther}) side->addWidget(r);
  sideValue->setMinimumWidth(200);
  side->addWidget(withPickButton(session_, sideValue, QStringLiteral("directory"), ws("Вид первичного документа")));
  side->addStretch(1);
  g->addLayout(side, 2, 0, 1, 7);
  g->setColumnStretch(6, 1);  // the editors keep their width, the room is left on the right
  lay->addWidget(panel);
  gridHost_ = reportGridPlace(this, lay);
  // The footer's many sums stand on one line that scrolls sideways.
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("SumTotalsFooter"));
  footer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* footerScroll = new QScrollArea(this);
  footerScroll->setObjectName(QStringLiteral("SumTotalsFooterScroll"));
  footerScroll->setFrameShape(QFrame::NoFrame);
  footerScroll->setWidgetResizable(true);
  footerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  footerScroll->setWidget(footer_);
  footerScroll->setFixedHeight(footer_->sizeHint().height() + footerScroll->horizontalScrollBar()->sizeHint().height() + 4);
  lay->addWidget(footerScroll);
}

void SumTotalsWindow::fillRoles() {
  rolePick->clear();
  ui::runAndReport([&] {
    QSqlQuery q = session_.database().exec(QStringLiteral("SELECT name_rol FROM Roli ORDER BY name_rol"));
    while (q.next()) rolePick->addItem(q.value(0).toString());
  });
}

SumTotalsFilter SumTotalsWindow::filter() const {
  SumTotalsFilter f;
  f.from = ui::dateOf(from);
  f.to = ui::dateOf(to);
  f.folderOn = folderBox->isChecked();
  f.folderId = folderPick->currentData().toLongLong();
  f.roleOn = roleBox->isChecked();
  f.role = rolePick->currentText();
  f.kindOn = kindBox->isChecked();
  f.kind = kindPick->currentText();
  f.side = sideIncome->isChecked()    ? DocumentSide::Income
           : sideExpense->isChecked() ? DocumentSide::Expense
           : sideOther->isChecked()   ? DocumentSide::Other
                                      : DocumentSide::All;
  f.sideValue = sideValue->text();
  return f;
}

void SumTotalsWindow::runReport() {
  const SumTotalsFilter f = filter();
  list_ = showReportGrid(session_, this, gridHost_, list_, footer_, sumTotalsReport(f), buildSumTotalsReport(session_, f),
                         {false, true, true});
  showGroup(groupPick->currentText());
}

int SumTotalsWindow::columnOf(const QString& field) const {
  if (!list_) return -1;
  const QAbstractItemModel* m = list_->grid()->model();
  for (int i = 0; m && i < m->columnCount(); ++i)
    if (m->headerData(i, Qt::Horizontal, Qt::UserRole).toString() == field) return i;
  return -1;
}

void SumTotalsWindow::showGroup(const QString& item) {
  if (!list_) return;
  QTableView* grid = list_->grid();
  for (const QString& field : sumTotalsSwitchedColumns())
    if (const int c = columnOf(field); c >= 0) grid->setColumnHidden(c, true);
  for (const QString& field : sumTotalsShownColumns(item))
    if (const int c = columnOf(field); c >= 0) grid->setColumnHidden(c, false);
}

void registerSumTotals() {
  shell::registerDockedList(shell::DockSlot::SumTotals, [](Session& session, QWidget* host) -> QWidget* {
    return new SumTotalsWindow(session, host);
  });
}

}  // namespace kv::contractreg
