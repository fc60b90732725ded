#include "contractregister/ui/registerreportswindow.h"

#include "contractregister/ui/penaltywindows.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/util/money.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/chartwindows.h"
#include "contractregister/ui/reportwindows.h"

namespace kv::contractreg {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

}  // namespace

void fillFolderChooser(Session& session, QComboBox* box) {
  box->clear();
  try {
    QSqlQuery q = session.database().exec(QStringLiteral(
        "WITH RECURSIVE t(id, name, depth, path) AS (SELECT \"Код\", name_papka, 0, substr('0000000000' || \"Код\", -10) FROM Papki "
        "WHERE COALESCE(IS_PARENT, 0) = 0 UNION ALL SELECT p.\"Код\", p.name_papka, t.depth + 1, "
        "t.path || '/' || substr('0000000000' || p.\"Код\", -10) FROM Papki p JOIN t ON p.IS_PARENT = t.id WHERE t.depth < 50) "
        "SELECT id, name, depth FROM t ORDER BY path"));
    while (q.next()) box->addItem(QString(q.value(2).toInt() * 2, QLatin1Char(' ')) + q.value(1).toString(), q.value(0));
  } catch (const std::exception&) {
    // No folders to choose: the folder box then narrows nothing.
  }
}

namespace {

QToolButton* scopeButtonFor(QWidget* owner, const char* name, std::function<void()> rerun) {
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  ReportScopeHub& hub = ReportScopeHub::instance();
  b->setText(reportScopeCaption(hub.scope()));
  b->setMenu(hub.makeMenu(b));
  b->setPopupMode(QToolButton::InstantPopup);
  QObject::connect(&hub, &ReportScopeHub::scopeChanged, b, [b, owner, rerun](ReportScope sc) {
    b->setText(reportScopeCaption(sc));
    // Only the sub-tab in front runs again; the others take the scope at their next run.
    if (owner->isVisible()) rerun();
  });
  return b;
}

}  // namespace

QWidget* withPickButton(Session& session, QLineEdit* edit, const QString& pickerName, const QString& kind) {
  auto* row = new QWidget(edit->parentWidget());
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(1);
  h->addWidget(edit, 1);
  auto* b = new QToolButton(row);
  b->setObjectName(edit->objectName() + QStringLiteral("Pick"));
  b->setText(QStringLiteral("..."));
  b->setToolTip(QString::fromUtf8("Выбрать"));
  h->addWidget(b);
  QObject::connect(b, &QToolButton::clicked, edit, [&session, edit, pickerName, kind] {
    const std::optional<Picked> p = runPicker(pickerName, session, {kind, 0}, edit->window());
    if (!p) return;  // nothing chosen: the editor keeps what it held
    edit->setText(p->text);
    edit->setProperty("pickedId", p->key);
  });
  return row;
}

void exportReportGrid(ui::ListForm* list, QWidget* parent, bool html) {
  if (!list) return;
  list->readToEnd();
  if (html)
    ui::ExportGridToHtml(list->grid(), parent);
  else
    ui::ExportGridToExcel(list->grid(), parent);
}

ui::ListForm* showReportGrid(Session& session, QWidget* owner, QVBoxLayout* host, ui::ListForm* old, QLabel* footer,
                             const RegisterReport& report, const db::SqlPiece& query, ReportGridOptions options) {
  if (old) {
    host->removeWidget(old);
    // At once, not later: its reads and footer sums stop before the new report's read is
    // queued behind them on the reader.
    delete old;
  }
  auto* list = new ui::ListForm(session, reportDeclaration(session, report, query), owner);
  if (options.counter) list->grid()->verticalHeader()->show();  // the row's position, counted from 1
  list->onOpen = [&session, list, contacts = options.contacts, owner](qint64) {
    if (!list->currentKey()) return;
    if (contacts) {
      const qint64 agent = list->currentValue(QStringLiteral("AgentKOD")).toLongLong();
      if (agent) openCounterpartyCard(session, agent, false, owner);
      return;
    }
    // Always by the contract's key: two contracts may share a number.
    const qint64 id = list->currentValue(QStringLiteral("DocKOD")).toLongLong();
    if (id > 0) openContractCard(session, id, list->currentValue(QStringLiteral("DocNumber")).toString(), owner);
  };
  host->addWidget(list);
  footer->clear();
  const QList<ReportColumn> sums = reportSumColumns(session, report);
  QStringList aggregates;
  if (options.counts) aggregates << QStringLiteral("COUNT(*)") << QStringLiteral("COALESCE(SUM(CHECK_FIELD), 0)");
  for (const ReportColumn& c : sums) aggregates << QStringLiteral("COALESCE(SUM(CCUR(%1)), 0)").arg(c.field);
  if (!aggregates.isEmpty())
    QObject::connect(list, &ui::ListForm::reloaded, footer, [list, footer, sums, aggregates, counts = options.counts] {
      list->readAggregates(aggregates, [footer, sums, counts](const QVariantList& v) {
        QStringList parts;
        const int first = counts ? 2 : 0;
        if (counts && v.size() >= 2)
          parts << QString::fromUtf8("Всего-") + QString::number(v[0].toLongLong())
                << QString::fromUtf8("Отмеченные-") + QString::number(v[1].toLongLong());
        for (int i = 0; i < sums.size() && first + i < v.size(); ++i)
          parts << sums[i].caption + QStringLiteral(": ") + Money::fromDouble(v[first + i].toDouble()).toText(true);
        footer->setText(parts.join(QStringLiteral("   ")));
      });
    });
  list->reload();
  return list;
}

ReportScopeHub& ReportScopeHub::instance() {
  static ReportScopeHub hub;
  return hub;
}

void ReportScopeHub::setScope(ReportScope scope) {
  scope_ = scope;
  emit scopeChanged(scope);
}

QMenu* ReportScopeHub::makeMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("PopupReport"));
  auto* group = new QActionGroup(menu);
  const std::pair<const char*, ReportScope> items[] = {{"NALL", ReportScope::All},
                                                       {"None", ReportScope::Current},
                                                       {"Nlist", ReportScope::List},
                                                       {"Nallcheck", ReportScope::AllMarked},
                                                       {"Nlistcheck", ReportScope::MarkedInList}};
  for (const auto& [name, sc] : items) {
    QAction* a = menu->addAction(reportScopeCaption(sc));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(sc == scope_);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, sc = sc] { setScope(sc); });
    connect(this, &ReportScopeHub::scopeChanged, a, [a, sc = sc](ReportScope now) { a->setChecked(now == sc); });
  }
  return menu;
}

RegisterListState registerStateNear(const QWidget* w) {
  RegisterListState st;
  auto* reg = w && w->window() ? w->window()->findChild<ContractRegisterWindow*>() : nullptr;
  if (!reg || !reg->list()) return st;
  st.selectedId = reg->list()->currentKey();
  try {
    st.listIds = reg->list()->allKeys();
  } catch (const std::exception&) {
  }
  return st;
}

RegisterReportsWindow::RegisterReportsWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("RegisterReports"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);

  // Twenty reports: the row wraps, so none hides past the window's edge.
  auto* reports = new ui::ActionBar(this);
  reports->setObjectName(QStringLiteral("ToolBar6"));
  for (const RegisterReport& r : registerReports()) {
    QAction* a = reports->addAction(r.button, this, [this, k = r.kind] { runReport(k); });
    a->setObjectName(r.buttonName);
  }
  lay->addWidget(reports);

  auto* bar = new QHBoxLayout;
  auto* run = new QToolButton(this);
  run->setObjectName(QStringLiteral("ToolButton97"));
  run->setText(s("Сформировать"));
  connect(run, &QToolButton::clicked, this, &RegisterReportsWindow::runShownReport);
  bar->addWidget(run);

  scopeButton_ = scopeButtonFor(this, "ToolButton200", [this] { if (shown_) runReport(*shown_); });
  bar->addWidget(scopeButton_);

  auto* excel = new QToolButton(this);
  excel->setObjectName(QStringLiteral("ToolButton10"));
  excel->setText(QStringLiteral("Excel"));
  connect(excel, &QToolButton::clicked, this, &RegisterReportsWindow::exportExcel);
  bar->addWidget(excel);
  title_ = new QLabel(s("Отчёт истории платежей по всем договорам"), this);
  title_->setObjectName(QStringLiteral("Label4"));
  title_->setStyleSheet(QStringLiteral("font-weight:bold;"));
  bar->addWidget(title_, 1);
  lay->addLayout(bar);

  filterPanel_ = new QWidget(this);
  filterPanel_->setObjectName(QStringLiteral("ScrollBox10"));
  auto* fl = new QHBoxLayout(filterPanel_);
  fl->setContentsMargins(0, 0, 0, 0);
  periodLabel_ = new QLabel(s("Период с"), filterPanel_);
  periodLabel_->setObjectName(QStringLiteral("Label15"));
  from_ = ui::makeDateEdit(QStringLiteral("cx1"), filterPanel_);
  auto* toLabel = new QLabel(s("по"), filterPanel_);
  toLabel->setObjectName(QStringLiteral("Label16"));
  to_ = ui::makeDateEdit(QStringLiteral("cx2"), filterPanel_);
  folderBox_ = new QCheckBox(s("Папка"), filterPanel_);
  folderBox_->setObjectName(QStringLiteral("cxCheckBox16"));
  folderPick_ = new QComboBox(filterPanel_);
  folderPick_->setObjectName(QStringLiteral("dxLookupTreeView1"));
  folderPick_->setMinimumWidth(220);
  for (QWidget* w : std::initializer_list<QWidget*>{periodLabel_, from_, toLabel, to_, folderBox_, folderPick_}) fl->addWidget(w);
  fl->addStretch(1);
  lay->addWidget(filterPanel_);
  fillFolders();

  // The grid's place takes the room even before the first report, so the bars stay on top.
  auto* gridPlace = new QWidget(this);
  gridHost_ = new QVBoxLayout(gridPlace);
  gridHost_->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(gridPlace, 1);
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("ReportFooter"));
  lay->addWidget(footer_);
}

void RegisterReportsWindow::fillFolders() { fillFolderChooser(session_, folderPick_); }

RegisterListState RegisterReportsWindow::currentRegisterState() const {
  return registerState ? registerState() : registerStateNear(this);
}

void RegisterReportsWindow::runReport(RegisterReportKind kind) {
  const RegisterReport& r = registerReport(kind);
  ReportFilter filter;
  filter.from = ui::dateOf(from_);
  filter.to = ui::dateOf(to_);
  filter.folderOn = folderBox_->isChecked();
  filter.folderId = folderPick_->currentData().toLongLong();
  std::optional<QList<qint64>> ids;
  try {
    ids = listRegisterContractIds(session_, scope(), currentRegisterState());
  } catch (const std::exception& e) {
    ui::ShowInfo(s("Не удалось сформировать отчёт."), QString::fromUtf8(e.what()));
    return;
  }
  list_ = showReportGrid(session_, this, gridHost_, list_, footer_, r, buildRegisterReport(session_, r, filter, ids),
                         {kind == RegisterReportKind::CounterpartyContacts});
  shown_ = kind;
  title_->setText(r.title);
  periodLabel_->setText(r.periodCaption);
  from_->setVisible(!r.dateExpr.isEmpty());
  to_->setVisible(!r.dateExpr.isEmpty());
}

void RegisterReportsWindow::runShownReport() { runReport(shown_.value_or(RegisterReportKind::Payments)); }

void RegisterReportsWindow::setScope(ReportScope scope) {
  ReportScopeHub::instance().setScope(scope);
  // Every report shown runs again with the new scope, so none stays stale.
  if (shown_ && !isVisible()) runReport(*shown_);
}

void RegisterReportsWindow::exportExcel() { exportReportGrid(list_, this, false); }

void RegisterReportsWindow::openCurrentRow() {
  if (list_) list_->onOpen(list_->currentKey());
}

PaymentReportWindow::PaymentReportWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("PaymentReport"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  // Wraps on a narrow screen, so the penalty commands at its end stay in sight.
  auto* bar = new ui::ActionBar(this);
  bar->setObjectName(QStringLiteral("ToolBar10"));
  bar->addAction(s("Сформировать"), this, &PaymentReportWindow::runReport)->setObjectName(QStringLiteral("ToolButton89"));
  scopeButton_ = scopeButtonFor(this, "ToolButton207", [this] { runReport(); });
  bar->addWidget(scopeButton_);
  bar->addAction(s("Сброс"), this, &PaymentReportWindow::reset)->setObjectName(QStringLiteral("ToolButton90"));
  bar->addAction(s("Печать"), this, [this] {
    // The report grid has no print command of its own: the preview of every row.
    if (!list_) return;
    list_->readToEnd();
    ui::PrintGrid(list_->grid(), paymentReport().title, this);
  })->setObjectName(QStringLiteral("ToolButton92"));
  bar->addAction(QStringLiteral("Excel"), this, [this] { exportReportGrid(list_, this, false); })->setObjectName(QStringLiteral("ToolButton93"));
  bar->addAction(s("Экспорт в HTML"), this, [this] { exportReportGrid(list_, this, true); })->setObjectName(QStringLiteral("ToolButton94"));
  bar->addAction(s("Рассчитать неустойку для текущих платежей"), this, &PaymentReportWindow::runPenalties)
      ->setObjectName(QStringLiteral("ToolButton24"));
  bar->addAction(s("История расчета неустойки"), this, &PaymentReportWindow::showPenaltyHistory)
      ->setObjectName(QStringLiteral("ToolButton32"));
  lay->addWidget(bar);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("ScrollBox15"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  auto label = [panel](const char* text) { return new QLabel(QString::fromUtf8(text), panel); };
  auto line = [panel](const char* name) {
    auto* e = new QLineEdit(panel);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  from = ui::makeDateEdit(QStringLiteral("cxDateEdit8"), panel);
  to = ui::makeDateEdit(QStringLiteral("cxDateEdit9"), panel);
  concludedFrom = ui::makeDateEdit(QStringLiteral("cxDateEdit20"), panel);
  concludedTo = ui::makeDateEdit(QStringLiteral("cxDateEdit21"), panel);
  payer = line("cxButtonEdit5");
  receiver = line("cxButtonEdit11");
  object = line("cxButtonEdit4");
  subject = line("cxButtonEdit6");
  number = line("dop_nom");
  folderBox = new QCheckBox(s("Папка"), panel);
  folderBox->setObjectName(QStringLiteral("cxCheckBox17"));
  folderPick = new QComboBox(panel);
  folderPick->setObjectName(QStringLiteral("dxLookupTreeView2"));
  fillFolderChooser(session_, folderPick);
  kindBox = new QCheckBox(s("Вид договора"), panel);
  kindBox->setObjectName(QStringLiteral("cxCheckBox24"));
  kindPick = new QComboBox(panel);
  kindPick->setObjectName(QStringLiteral("cxComboBox2"));
  kindPick->addItems({s("Все"), s("Доходный"), s("Расходный"), s("Другой")});
  grid->addWidget(label("Период с"), 0, 0);
  grid->addWidget(from, 0, 1);
  grid->addWidget(label("по"), 0, 2);
  grid->addWidget(to, 0, 3);
  grid->addWidget(label("Дата заключения с"), 0, 4);
  grid->addWidget(concludedFrom, 0, 5);
  grid->addWidget(label("по"), 0, 6);
  grid->addWidget(concludedTo, 0, 7);
  grid->addWidget(label("Плательщик"), 1, 0);
  grid->addWidget(withPickButton(session_, payer, QStringLiteral("counterparty"), QString()), 1, 1, 1, 3);
  grid->addWidget(label("Получатель"), 1, 4);
  grid->addWidget(withPickButton(session_, receiver, QStringLiteral("counterparty"), QString()), 1, 5, 1, 3);
  grid->addWidget(label("Объект"), 2, 0);
  grid->addWidget(withPickButton(session_, object, QStringLiteral("directory"), s("Объекты")), 2, 1, 1, 3);
  grid->addWidget(label("Предмет"), 2, 4);
  grid->addWidget(withPickButton(session_, subject, QStringLiteral("memo"), s("Предмет договора")), 2, 5, 1, 3);
  grid->addWidget(label("Номер договора"), 3, 0);
  grid->addWidget(number, 3, 1, 1, 3);
  grid->addWidget(folderBox, 3, 4);
  grid->addWidget(folderPick, 3, 5, 1, 3);
  grid->addWidget(kindBox, 4, 0);
  grid->addWidget(kindPick, 4, 1, 1, 3);
  grid->setColumnStretch(8, 1);  // the editors keep their width, the room is left on the right
  for (QWidget* e : std::initializer_list<QWidget*>{payer, receiver, object, subject, number}) e->setMinimumWidth(220);
  lay->addWidget(panel);
  // The grid's place takes the room even before the first report, so the bars stay on top.
  auto* gridPlace = new QWidget(this);
  gridHost_ = new QVBoxLayout(gridPlace);
  gridHost_->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(gridPlace, 1);
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("PaymentReportFooter"));
  lay->addWidget(footer_);
}

PaymentReportFilter PaymentReportWindow::filter() const {
  PaymentReportFilter f;
  f.from = ui::dateOf(from);
  f.to = ui::dateOf(to);
  f.concludedFrom = ui::dateOf(concludedFrom);
  f.concludedTo = ui::dateOf(concludedTo);
  f.payer = payer->text();
  f.receiver = receiver->text();
  f.object = object->text();
  f.subject = subject->text();
  f.number = number->text().trimmed();
  f.folderOn = folderBox->isChecked();
  f.folderId = folderPick->currentData().toLongLong();
  f.kindOn = kindBox->isChecked();
  f.kind = kindPick->currentText();
  return f;
}

void PaymentReportWindow::runReport() {
  std::optional<QList<qint64>> ids;
  try {
    ids = listRegisterContractIds(session_, ReportScopeHub::instance().scope(),
                                  registerState ? registerState() : registerStateNear(this));
  } catch (const std::exception& e) {
    ui::ShowInfo(s("Не удалось сформировать отчёт."), QString::fromUtf8(e.what()));
    return;
  }
  list_ = showReportGrid(session_, this, gridHost_, list_, footer_, paymentReport(),
                         buildPaymentReport(session_, filter(), ids), {false, true});
}

void PaymentReportWindow::reset() {
  for (QDateEdit* e : {from, to, concludedFrom, concludedTo}) ui::setDateOf(e, {});
  for (QLineEdit* e : {number, payer, object, subject}) e->clear();
  runReport();
}

void PaymentReportWindow::runPenalties() {
  if (!list_ || list_->rowCount() == 0) return;
  list_->readToEnd();
  // The report's rows are keyed by the payment.
  const QList<qint64> keys = list_->allKeys();
  const QSet<qint64> payments(keys.begin(), keys.end());
  QSet<qint64> contracts;
  for (int r = 0; r < list_->rowCount(); ++r) contracts.insert(list_->value(r, QStringLiteral("DocKOD")).toLongLong());
  PenaltyScope scope;
  // A short list of contracts narrows the read; a long one is read whole and picked by payment.
  const QList<qint64> ids = contracts.size() <= 500 ? QList<qint64>(contracts.begin(), contracts.end()) : QList<qint64>();
  if (!ui::runAndReport([&] { scope = visiblePenaltyScope(session_, ids); })) return;
  scope.payments = payments;
  const qint64 current = list_->currentKey();
  if (!runPenaltiesWithProgress(session_, scope, this)) return;
  runReport();
  if (list_ && current) list_->selectKey(current);
}

void PaymentReportWindow::showPenaltyHistory() {
  if (!list_ || list_->rowCount() == 0) return;
  const qint64 payment = list_->currentKey();
  if (payment != 0) contractreg::showPenaltyHistory(session_, 0, payment, this);
}

void registerRegisterReports() {
  shell::registerDockedList(shell::DockSlot::PaymentReport, [](Session& session, QWidget* host) -> QWidget* {
    return new RegisterReportsWindow(session, host);
  });
  shell::registerDockedList(shell::DockSlot::Payments, [](Session& session, QWidget* host) -> QWidget* {
    return new PaymentReportWindow(session, host);
  });
  registerSumTotals();
  registerDiagrams();
}

}  // namespace kv::contractreg
