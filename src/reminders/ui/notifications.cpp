#include "reminders/ui/notifications.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include "core/ui/shapes/gridlayout.h"
#include <QToolButton>
#include <QVBoxLayout>

#include "contract/approvals.h"
#include "contract/schedule.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/shell/shellservices.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/skins.h"
#include "core/util/dates.h"
#include "contractregister/contractcommands.h"
#include "contractregister/contractfilters.h"
#include "contractregister/contractlist.h"
#include "contractregister/ui/penaltywindows.h"
#include "contractregister/ui/reportwindows.h"
#include "reminders/notices.h"

namespace kv::reminders {

namespace {

constexpr int kNoticeKeyRole = Qt::UserRole + 1;

QTableView* makeGrid(const QString& name, QStandardItemModel* model, QWidget* parent) {
  auto* g = new QTableView(parent);
  g->setObjectName(name);
  g->setModel(model);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->verticalHeader()->hide();
  g->horizontalHeader()->setStretchLastSection(true);
  g->horizontalHeader()->setDefaultSectionSize(170);
  model->setParent(g);
  ui::fitColumnsOnFirstShow(g);
  return g;
}

// Enter in a grid runs `run`.
class EnterRuns : public QObject {
 public:
  EnterRuns(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        run_();
        return true;
      }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> run_;
};

}  // namespace

// ---- TED_OSN

TED_OSN::TED_OSN(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TED_OSN"));
  setWindowTitle(QStringLiteral("Согласование"));
  auto* lay = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* pl = new QVBoxLayout(page);
  pl->addWidget(new QLabel(QStringLiteral("Дата согласования"), page));
  date_ = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), page);
  pl->addWidget(date_);
  pl->addWidget(new QLabel(QStringLiteral("Коментарий"), page));
  comment_ = new QPlainTextEdit(page);
  comment_->setObjectName(QStringLiteral("cxMemo1"));
  pl->addWidget(comment_, 1);
  auto* bl = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("Согласовать"), page);
  ok->setObjectName(QStringLiteral("cxButton3"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), page);
  cancel->setObjectName(QStringLiteral("cxButton4"));
  bl->addStretch(1);
  bl->addWidget(ok);
  bl->addWidget(cancel);
  pl->addLayout(bl);
  tabs->addTab(page, QStringLiteral("Согласование"));
  lay->addWidget(tabs);
  connect(ok, &QPushButton::clicked, this, &TED_OSN::approve);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 300);
}

void TED_OSN::prepare(qint64 approvalKey) {
  approvalKey_ = approvalKey;
  ui::setDateOf(date_, session_.now().date());
  comment_->clear();
}

void TED_OSN::approve() {
  // The button takes the click before the date editor reads its text: a date typed wrong is
  // refused here rather than approved with the date shown before it.
  if (ui::refuseUnreadDate(this)) return;
  bool done = false;
  if (!ui::runAndReport([&] { done = approveNow(session_, approvalKey_, ui::dateOf(date_), comment_->toPlainText()); }))
    return;  // the dialog stays open
  if (!done) ui::ShowInfo(QStringLiteral("Согласование уже удалено другим пользователем."));
  comment_->clear();
  accept();
}

// ---- TFormSog

TFormSog::TFormSog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormSog"));
  setWindowTitle(QStringLiteral("Просроченные согласования"));
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Фактическая дата согласования"), this));
  date_ = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), this);
  top->addWidget(date_);
  auto* approve = new QToolButton(this);
  approve->setObjectName(QStringLiteral("cxButton2"));
  approve->setText(QStringLiteral("Согласовать"));
  approve->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(approve);
  menu->addAction(QStringLiteral("Согласовано"), this, &TFormSog::approveCurrent)->setObjectName(QStringLiteral("N1"));
  approve->setMenu(menu);
  top->addWidget(approve);
  top->addStretch(1);
  lay->addLayout(top);
  auto* cl = new QHBoxLayout;
  cl->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
  comment_ = new QPlainTextEdit(this);
  comment_->setObjectName(QStringLiteral("cxMemo1"));
  comment_->setMaximumHeight(70);
  cl->addWidget(comment_, 1);
  auto* pick = new QToolButton(this);
  pick->setObjectName(QStringLiteral("cxButton1"));
  pick->setText(QStringLiteral("..."));
  pick->setToolTip(QStringLiteral("Выбрать комментарий из справочника"));
  pick->setEnabled(pickerRegistered(QStringLiteral("directory")));
  connect(pick, &QToolButton::clicked, this, [this] {
    if (const auto p = runPicker(QStringLiteral("directory"), session_, {QStringLiteral("Комментарий согласования"), 0}, this))
      comment_->setPlainText(p->text);
  });
  cl->addWidget(pick);
  lay->addLayout(cl);
  lay->addWidget(new QLabel(QStringLiteral("Список согласований"), this));
  model_ = new QStandardItemModel(0, 4, this);
  int c = 0;
  for (const char* h : {"Номер договора", "Дата", "Согласователь", "Этап"})
    model_->setHeaderData(c++, Qt::Horizontal, QString::fromUtf8(h));
  grid_ = makeGrid(QStringLiteral("cxGrid1"), model_, this);
  connect(grid_, &QTableView::doubleClicked, this, &TFormSog::openCurrent);
  lay->addWidget(grid_, 1);
  resize(760, 460);
}

void TFormSog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::ApplySkin(session_.skinName, this);
  reload();
}

int TFormSog::rowCount() const { return model_->rowCount(); }

void TFormSog::reload() {
  model_->removeRows(0, model_->rowCount());
  ui::runAndReport([&] { rows_ = overdueApprovals(session_, session_.now()); });
  for (const OverdueApproval& a : rows_) {
    QList<QStandardItem*> items{new QStandardItem(a.contractNumber),
                                new QStandardItem(a.due.isValid() ? toShownDate(a.due) : QString()),
                                new QStandardItem(a.approver), new QStandardItem(a.stage)};
    items.first()->setData(a.key, kNoticeKeyRole);
    model_->appendRow(items);
  }
  if (model_->rowCount() > 0) grid_->selectRow(0);
}

void TFormSog::approveCurrent() {
  const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
  if (row < 0 || row >= rows_.size()) return;
  const qint64 key = rows_.at(row).key;
  if (ui::refuseUnreadDate(this)) return;
  if (!ui::runAndReport([&] { approveNow(session_, key, ui::dateOf(date_), comment_->toPlainText()); })) return;
  reload();
  emit overdueLeft(model_->rowCount() > 0);
}

void TFormSog::openCurrent() {
  const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
  if (row < 0 || row >= rows_.size()) return;
  if (!openContractCard(session_, rows_.at(row).contractId, rows_.at(row).contractNumber, this))
    ui::ShowInfo(QStringLiteral("Карточка договора недоступна в этой сборке программы."));
  reload();
}

// ---- the page

NotificationsPage::NotificationsPage(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("notificationsPage"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("RzPageControl3"));
  lay->addWidget(tabs_);
  osn_ = new TED_OSN(session_, this);

  QList<contractreg::ContractParam> params;
  bool fast = false;
  ui::runAndReport([&] {
    params = contractreg::contractParams(session_.database());
    fast = contractreg::fastRegisterOption(session_.database());
  });
  for (int which = 0; which < 2; ++which) {
    auto* page = new QWidget(tabs_);
    auto* pl = new QVBoxLayout(page);
    auto* split = new QSplitter(Qt::Vertical, page);
    shapes::ListDeclaration decl = contractreg::registerListDeclaration(session_, params, fast);
    decl.folders.reset();
    decl.objectName = which == 0 ? QStringLiteral("cxGrid3") : QStringLiteral("cxGrid2");
    // the user's row has no column for these two grids' layouts: they show the register's columns as declared
    decl.layoutName.clear();
    auto* list = new ui::ListForm(session_, decl, split);
    lists_[which] = list;
    list->setCondition(contracts::outsideDeletedFolder(QStringLiteral("q.Papka")).sql,
                       contracts::outsideDeletedFolder(QStringLiteral("q.Papka")).binds);
    list->onOpen = [this, list](qint64 id) {
      openContractCard(session_, id, list->currentValue(QStringLiteral("Noner_doc")).toString(), this);
      list->reload();
    };
    auto filter = [this, list](contractreg::NoticeFilter f) {
      db::SqlPiece c = db::allOf({contracts::outsideDeletedFolder(QStringLiteral("q.Papka")),
                                  contractreg::noticeFilterCondition(f, session_.now())});
      list->setCondition(c.sql, c.binds);
      list->reload();
    };
    const QString suffix = which == 0 ? QStringLiteral("4") : QStringLiteral("2");
    list->addCommand(QStringLiteral("Показать договоры с уведомлением на текущую дату"), QStringLiteral("RzToolButton") + suffix,
                     [filter] { filter(contractreg::NoticeFilter::DueNow); }, ui::ListForm::Place::End);
    list->addCommand(QStringLiteral("Показать все договоры"),
                     QStringLiteral("RzToolButton") + (which == 0 ? QStringLiteral("5") : QStringLiteral("3")),
                     [filter] { filter(contractreg::NoticeFilter::All); }, ui::ListForm::Place::End);
    if (which == 1) {
      list->addCommand(QStringLiteral("Показать договоры с уведомлением об окончании"), QStringLiteral("RzToolButton8"),
                       [filter] { filter(contractreg::NoticeFilter::Ending); }, ui::ListForm::Place::End);
      list->addCommand(QStringLiteral("Закрыть договор"), QStringLiteral("actCloseContract"), [this, list] {
        const qint64 id = list->currentKey();
        if (id == 0 || ui::AskYesNo(contractreg::kCloseQuestion) != ui::kYes) return;
        ui::runAndReport([&] { contractreg::closeContract(session_, id); });
        list->reload();
        list->selectKey(id);
      }, ui::ListForm::Place::End, true);
    }
    connect(list, &ui::ListForm::currentChanged, this, [this, which] { follow(which); });
    connect(list, &ui::ListForm::reloaded, this, [this, which] { follow(which); });

    auto* lower = new QWidget(split);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    captions_[which] = new QLabel(lower);
    captions_[which]->setObjectName(which == 0 ? QStringLiteral("approvalsCaption") : QStringLiteral("paymentsCaption"));
    head->addWidget(captions_[which], 1);
    auto* button = new QPushButton(which == 0 ? QStringLiteral("Согласовать") : QStringLiteral("Провести платеж"), lower);
    button->setObjectName(which == 0 ? QStringLiteral("RzToolButton7") : QStringLiteral("RzToolButton6"));
    button->hide();
    head->addWidget(button);
    ll->addLayout(head);
    if (which == 0) {
      approve_ = button;
      connect(button, &QPushButton::clicked, this, &NotificationsPage::approveCurrent);
    } else {
      pay_ = button;
      connect(button, &QPushButton::clicked, this, &NotificationsPage::payCurrent);
    }
    models_[which] = new QStandardItemModel(0, which == 0 ? 3 : 6);
    const QStringList heads = which == 0
                                  ? QStringList{QStringLiteral("Дата согласования"), QStringLiteral("Согласователь"),
                                                QStringLiteral("Состояние")}
                                  : QStringList{QStringLiteral("Номер"), QStringLiteral("Номер платежного поручения"),
                                                QStringLiteral("Дата платежа по графику"), QStringLiteral("Сумма по графику"),
                                                QStringLiteral("Дата уведомления"), QStringLiteral("Состояние")};
    models_[which]->setHorizontalHeaderLabels(heads);
    lower_[which] = makeGrid(which == 0 ? QStringLiteral("cxGrid6") : QStringLiteral("cxGrid5"), models_[which], lower);
    auto run = [this, which] { which == 0 ? approveCurrent() : payCurrent(); };
    connect(lower_[which], &QTableView::doubleClicked, this, run);
    lower_[which]->installEventFilter(new EnterRuns(lower_[which], run));
    ll->addWidget(lower_[which], 1);
    split->addWidget(list);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    pl->addWidget(split);
    tabs_->addTab(page, which == 0 ? QStringLiteral("Согласования ") : QStringLiteral("Платежи"));
    fillLower(which, 0, {});
  }
  tabs_->addTab(new contractreg::ApprovalReportWindow(session_, tabs_), QStringLiteral("Согласования (отчет)"));
  ui::ApplySkin(session_.skinName, this);
}

void NotificationsPage::follow(int which) {
  ui::ListForm* list = lists_[which];
  const qint64 id = list->currentKey();
  fillLower(which, id, id ? list->currentValue(QStringLiteral("Noner_doc")).toString() : QString());
}

void NotificationsPage::fillLower(int which, qint64 contractId, const QString& number) {
  contractOf_[which] = contractId;
  numberOf_[which] = number;
  // No contract chosen: no caption naming none.
  captions_[which]->setText(number.isEmpty() ? QString()
                                             : (which == 0 ? QStringLiteral("Согласования по договору номер ")
                                                           : QStringLiteral("Платежи по договору номер ")) + number);
  QStandardItemModel* m = models_[which];
  m->removeRows(0, m->rowCount());
  if (contractId > 0) {
    ui::runAndReport([&] {
      if (which == 0) {
        QSqlQuery q = session_.database().exec(
            QStringLiteral("SELECT \"Код\", data_soglas, name_sog, sost_soglas FROM Soglas_tab WHERE DOG_ID = ?"
                           " AND sost_soglas IN (?, ?) ORDER BY \"Код\""),
            {contractId, contract::kApprovalRejected, contract::kApprovalInProgress});
        while (q.next()) {
          QList<QStandardItem*> items{new QStandardItem(reminderValueText(q.value(1))), new QStandardItem(q.value(2).toString()),
                                      new QStandardItem(q.value(3).toString())};
          items.first()->setData(q.value(0), kNoticeKeyRole);
          m->appendRow(items);
        }
      } else if (!session_.hidePayments) {
        for (const contract::PaymentRow& p : contract::loadSchedule(session_.database(), contractId)) {
          if (p.closed()) continue;
          QList<QStandardItem*> items{new QStandardItem(p.number), new QStandardItem(p.orderNumber),
                                      new QStandardItem(p.planned.isValid() ? toShownDate(p.planned) : QString()),
                                      new QStandardItem(p.plannedSum.toText(true)),
                                      new QStandardItem(p.noticeOn.isValid() ? toShownDate(p.noticeOn) : QString()),
                                      new QStandardItem(p.state)};
          items.first()->setData(p.key, kNoticeKeyRole);
          m->appendRow(items);
        }
      }
    });
  }
  if (m->rowCount() > 0) lower_[which]->selectRow(0);
  (which == 0 ? approve_ : pay_)->setVisible(m->rowCount() > 0);
}

void NotificationsPage::payCurrent() {
  const QModelIndex idx = lower_[1]->currentIndex();
  const qint64 contractId = contractOf_[1];
  if (!idx.isValid() || contractId == 0) return;
  const qint64 key = models_[1]->index(idx.row(), 0).data(kNoticeKeyRole).toLongLong();
  std::optional<contract::PaymentRow> row;
  if (!ui::runAndReport([&] { row = contract::loadPayment(session_.database(), contractId, key); }) || !row) return;
  // The rest of the debt, as the payments tab offers it.
  const contract::PaymentAcceptance preset = contract::acceptancePreset(*row);
  const auto check = [](const contractreg::PaymentDialogValues& v) {
    contract::checkAcceptance({v.paidOn, v.sumText, v.orderNumber});
  };
  const std::optional<contractreg::PaymentDialogValues> v =
      contractreg::askPayment(session_, {preset.paidOn, preset.sumText, preset.orderNumber}, check, this);
  if (!v) return;
  const contracts::ContractContext ctx{contractId, numberOf_[1], {}};
  ui::runAndReport([&] {
    contract::acceptPayment(session_, ctx, key, {v->paidOn, v->sumText, v->orderNumber}, contract::AcceptMode::Add);
  });
  fillLower(1, contractId, numberOf_[1]);
}

void NotificationsPage::approveCurrent() {
  const QModelIndex idx = lower_[0]->currentIndex();
  if (!idx.isValid()) return;
  const qint64 key = models_[0]->index(idx.row(), 0).data(kNoticeKeyRole).toLongLong();
  // Refused before the dialog when the approval is another user's.
  bool allowed = false;
  ui::runAndReport([&] {
    const auto row = contract::loadApproval(session_.database(), key);
    allowed = row && contract::mayChangeApproval(session_, *row);
    if (row && !allowed) throw RightError(kNoApprovalRight);
  });
  if (!allowed) return;
  osn_->prepare(key);
  osn_->exec();
  const qint64 id = contractOf_[0];
  lists_[0]->reload();
  lists_[0]->selectKey(id);
  fillLower(0, id, numberOf_[0]);
}

void registerNotifications() {
  shell::registerDockedList(shell::DockSlot::Notifications,
                            [](Session& session, QWidget* host) -> QWidget* { return new NotificationsPage(session, host); });
  // The warning line opens the overdue approvals.
  const auto previous = shell::shellHooks().afterLoad;
  shell::shellHooks().afterLoad = [previous](Session& session, QWidget* mainWindow) {
    if (previous) previous(session, mainWindow);
    auto* main = qobject_cast<shell::TForm1*>(mainWindow);
    if (!main) return;
    QLabel* line = main->overdueApprovalsNotice();
    line->setCursor(Qt::PointingHandCursor);
    struct Opener : QObject {
      Session* s;
      QLabel* line;
      Opener(Session* s, QLabel* l) : QObject(l), s(s), line(l) {}
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
          TFormSog form(*s, line->window());
          QObject::connect(&form, &TFormSog::overdueLeft, line, &QLabel::setVisible);
          form.exec();
          return true;
        }
        return QObject::eventFilter(o, e);
      }
    };
    for (QObject* old : line->children())
      if (dynamic_cast<Opener*>(old)) delete old;
    line->installEventFilter(new Opener(&session, line));
  };
}

}  // namespace kv::reminders
