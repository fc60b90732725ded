#include "workflow/ui/taskwindows.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/shell/shellservices.h"
#include "core/ui/celltips.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/users/userwindows.h"
#include "core/util/dates.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/agentpages.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "counterparties/ui/peoplewindows.h"
#include "contractregister/ui/docpickers.h"

namespace kv::workflow {

namespace {

QString wU(const char* s) { return QString::fromUtf8(s); }

std::function<std::optional<int>(int)>& numberAsker() {
  static std::function<std::optional<int>(int)> f;
  return f;
}

std::function<void(TFormTasks&)>& cardShower() {
  static std::function<void(TFormTasks&)> f;
  return f;
}

void showTaskCard(TFormTasks& card) {
  if (cardShower()) cardShower()(card);
  else card.exec();
}

template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QTableWidget* sideTable(QWidget* parent, const char* name, const QStringList& headers) {
  auto* t = named(new QTableWidget(parent), name);
  t->setColumnCount(int(headers.size()));
  t->setHorizontalHeaderLabels(headers);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->horizontalHeader()->setStretchLastSection(true);
  t->verticalHeader()->hide();
  // The columns before the stretched last one as wide as their headers and names as they first
  // show, so neither is cut; a longer name whole on hover.
  ui::fitColumnsOnFirstShow(t);
  ui::showWholeTextsOnHover(t);
  return t;
}

// Rows of the query into the table: the first column is the row's key, the others shown; a
// column named in `checks` as a check mark.
void fillSide(QTableWidget* t, QSqlQuery q, const QList<int>& checks = {}) {
  t->setRowCount(0);
  while (q.next()) {
    const int r = t->rowCount();
    t->insertRow(r);
    for (int c = 1; c < q.record().count(); ++c) {
      auto* item = new QTableWidgetItem;
      if (checks.contains(c)) item->setCheckState(q.value(c).toBool() ? Qt::Checked : Qt::Unchecked);
      else {
        const QDate d = c == 1 && t->objectName() == QLatin1String("cxGridNap") ? dateOfValue(q.value(c)) : QDate();
        item->setText(d.isValid() ? toShownDate(d) : q.value(c).toString());
      }
      if (c == 1) item->setData(Qt::UserRole, q.value(0));
      t->setItem(r, c - 1, item);
    }
  }
}

qint64 currentRowKey(const QTableWidget* t) {
  const int r = t->currentRow();
  if (r < 0 || !t->item(r, 0)) return 0;
  return t->item(r, 0)->data(Qt::UserRole).toLongLong();
}

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> ws) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  for (QWidget* x : ws) l->addWidget(x, qobject_cast<QLineEdit*>(x) || qobject_cast<QComboBox*>(x) ? 1 : 0);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- number dialog

TNomerTask::TNomerTask(int proposed, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TNomerTask"));
  setWindowTitle(wU("Новая задача/напоминание"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  number_ = named(new QSpinBox(this), "cxSpinEdit1");
  number_->setRange(0, 999999999);
  number_->setValue(proposed);
  form->addRow(wU("Номер задачи"), number_);
  lay->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* help = named(new QPushButton(wU("?"), this), "btnHelp");
  auto* create = named(new QPushButton(wU("Создать"), this), "btnCreate");
  auto* cancel = named(new QPushButton(wU("Отмена"), this), "btnCancel");
  create->setDefault(true);
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(create);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [] { ui::openHelpTopic(kTaskHelp); });
  connect(create, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TNomerTask::number() const { return number_->value(); }

std::optional<int> askTaskNumber(int proposed, QWidget* parent) {
  if (numberAsker()) return numberAsker()(proposed);
  TNomerTask d(proposed, parent);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.number();
}

void setTaskNumberAsker(std::function<std::optional<int>(int)> asker) { numberAsker() = std::move(asker); }
void setTaskCardShower(std::function<void(TFormTasks&)> shower) { cardShower() = std::move(shower); }

// ---------------------------------------------------------------- the card

TFormTasks::TFormTasks(Session& s, const QString& objectKind, QWidget* parent)
    : CardForm(s, QStringLiteral("TASKS"), QStringLiteral("KOD"), parent), objectKind_(objectKind) {
  setObjectName(QStringLiteral("TFormTasks"));
  setWindowTitle(wU("Задача"));
  QToolBar* bar = addCommandBar(QStringLiteral("taskToolBar"), kTaskHelp, Close | Help);
  saveClose_ = new QAction(wU("Сохранить и закрыть"), this);
  saveClose_->setObjectName(QStringLiteral("actSaveClose"));
  bar->insertAction(bar->actions().value(0), saveClose_);
  connect(saveClose_, &QAction::triggered, this, [this] {
    if (saveTask()) accept();
  });

  auto* pages = named(new QTabWidget(this), "taskPages");
  auto* main = named(new QWidget(pages), "TabSheetMain");
  auto* form = new QFormLayout(main);
  number_ = named(new QLineEdit(main), "NOMER_TASK");
  prefix_ = named(new QLineEdit(main), "NOMER_PREF");
  prefix_->setMaxLength(10);
  prefix_->setMaximumWidth(90);
  form->addRow(wU("Номер"), row(main, {number_, prefix_}));
  type_ = named(new QLineEdit(main), "TYPE_TASK");
  auto* pickType = named(new QPushButton(wU("Выбрать"), main), "btnTypeTask");
  form->addRow(wU("Тип задачи"), row(main, {type_, pickType}));
  due_ = ui::makeDateEdit(QStringLiteral("DATE_TASK"), main);
  form->addRow(wU("Выполнить до"), due_);
  start_ = ui::makeDateEdit(QStringLiteral("DATE_START_TASK"), main);
  form->addRow(wU("Дата постановки"), start_);
  dayTask_ = named(new QSpinBox(main), "DAY_TASK");
  dayTask_->setRange(0, 100000);
  dayTask_->hide();
  user_ = named(new QComboBox(main), "USER_TASK");
  user_->setEditable(true);
  form->addRow(wU("Пользователь "), user_);
  comment_ = named(new QPlainTextEdit(main), "COMMENT_TASK");
  auto* pickComment = named(new QPushButton(wU("Выбрать"), main), "btnCommentTask");
  auto* commentRow = new QWidget(main);
  auto* cl = new QHBoxLayout(commentRow);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(comment_, 1);
  cl->addWidget(pickComment, 0, Qt::AlignTop);
  form->addRow(wU("Описание"), commentRow);
  kind_ = named(new QComboBox(main), "USE_TASK");
  kind_->addItem(QString());
  kind_->addItems(cardOwnerKinds());
  form->addRow(wU("Относится к "), kind_);
  owner_ = named(new QLineEdit(main), "NOMERDOC_TASK");
  owner_->setReadOnly(true);
  chooseOwner_ = named(new QPushButton(wU("Выбрать"), main), "btnChooseOwner");
  openOwner_ = named(new QPushButton(wU("Открыть"), main), "btnOpenOwner");
  form->addRow(wU("Номер документа"), row(main, {owner_, chooseOwner_, openOwner_}));
  auto* notice = new QGroupBox(wU("Уведомления на e-mail"), main);
  auto* nl = new QVBoxLayout(notice);
  noSend_ = named(new QRadioButton(wU("Не отправлять уведомления"), notice), "NOTSEND");
  send_ = named(new QRadioButton(wU("Отправлять уведомления"), notice), "SEND_TODATE");
  nl->addWidget(noSend_);
  nl->addWidget(send_);
  form->addRow(notice);
  done_ = named(new QCheckBox(wU("Выполнено"), main), "IS_EXIST");
  form->addRow(done_);
  pages->addTab(main, wU("Основные"));

  auto sideBar = [this](QWidget* page, std::initializer_list<std::pair<const char*, const char*>> buttons,
                        QList<QPushButton*>& out) {
    auto* w = new QWidget(page);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const auto& [caption, name] : buttons) {
      auto* b = named(new QPushButton(QString::fromUtf8(caption), w), name);
      l->addWidget(b);
      out << b;
      sideCommands_ << b;
    }
    l->addStretch(1);
    return w;
  };

  auto* contactsPage = named(new QWidget(pages), "TabSheetContacts");
  auto* cpl = new QVBoxLayout(contactsPage);
  QList<QPushButton*> cb;
  cpl->addWidget(sideBar(contactsPage, {{"Добавить", "btnContactAdd"}, {"Удалить", "btnContactDelete"}}, cb));
  contacts_ = sideTable(contactsPage, "cxGridContacts", {wU("Наименование"), wU("Тип"), wU("E-mail"), wU("Отправлять уведомление на e-mail")});
  cpl->addWidget(contacts_);
  auto* menu = new QMenu(cb[0]);
  menu->addAction(wU("Контрагент"), this, [this] {
    const auto p = counterparties::pickCounterparty(session(), {0, true}, this);
    if (!p) return;
    QList<TaskContact> list;
    const auto chosen = p->selected.isEmpty() ? QList<counterparties::SelectedCounterparty>{{p->id, p->name, p->mail}} : p->selected;
    for (const auto& c : chosen) list << TaskContact{c.id, c.name, wU("Контрагент"), c.mail};
    addContacts(list);
  });
  menu->addAction(wU("Исполнитель/Согласователь"), this, [this] {
    const auto p = counterparties::pickPerson(session(), {true}, this);
    if (!p) return;
    QList<TaskContact> list;
    for (const auto& c : p->selected.isEmpty() ? QList<counterparties::PersonRow>{p->current} : p->selected)
      list << TaskContact{c.id, c.name, wU("Исполнитель/Согласователь"), c.email};
    addContacts(list);
  });
  cb[0]->setMenu(menu);
  connect(cb[1], &QPushButton::clicked, this, &TFormTasks::removeContact);
  connect(contacts_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { toggleContact(r); });
  pages->addTab(contactsPage, wU("Контактные лица"));

  auto* accessPage = named(new QWidget(pages), "TabSheetAccess");
  auto* apl = new QVBoxLayout(accessPage);
  QList<QPushButton*> ab;
  apl->addWidget(sideBar(accessPage, {{"Добавить", "btnAccessAdd"}, {"Удалить", "btnAccessDelete"}}, ab));
  access_ = sideTable(accessPage, "cxGridAccess", {wU("Пользователь"), wU("E-mail"), wU("Отправлять уведомление на e-mail")});
  apl->addWidget(access_);
  connect(ab[0], &QPushButton::clicked, this, [this] {
    if (const auto u = ui::SelectUser(session(), this)) addAccess(u->id);
  });
  connect(ab[1], &QPushButton::clicked, this, &TFormTasks::removeAccess);
  connect(access_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { toggleAccess(r); });
  pages->addTab(accessPage, wU("Доступно для пользователей"));

  auto* napPage = named(new QWidget(pages), "TabSheetNap");
  auto* npl = new QVBoxLayout(napPage);
  napFrom_ = ui::makeDateEdit(QStringLiteral("dateNapFrom"), napPage);
  napTo_ = ui::makeDateEdit(QStringLiteral("dateNapTo"), napPage);
  auto* period = new QWidget(napPage);
  auto* pl = new QHBoxLayout(period);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(new QLabel(wU("Период с"), period));
  pl->addWidget(napFrom_);
  pl->addWidget(new QLabel(wU("по"), period));
  pl->addWidget(napTo_);
  pl->addStretch(1);
  npl->addWidget(period);
  QList<QPushButton*> nb;
  npl->addWidget(sideBar(napPage, {{"Добавить", "btnNapAdd"}, {"Удалить", "btnNapDelete"}, {"Очистить", "btnNapClear"}}, nb));
  dates_ = sideTable(napPage, "cxGridNap", {wU("Дата напоминания")});
  npl->addWidget(dates_);
  connect(nb[0], &QPushButton::clicked, this, &TFormTasks::addDates);
  connect(nb[1], &QPushButton::clicked, this, &TFormTasks::removeDate);
  connect(nb[2], &QPushButton::clicked, this, &TFormTasks::clearDates);
  pages->addTab(napPage, wU("Даты напоминаний"));

  ui::CardFiles f;
  f.fileKind = kTaskFileKind;
  f.objectKey = [](qint64 key) { return QString::number(key); };
  f.journalSuffix = [this] { return wU(" для задачи № '") + stored_.number + QLatin1Char('\''); };
  f.readOnly = [this] { return !mayEdit_; };
  pages->addTab(makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(f)), wU("Файлы"));
  outerLayout()->addWidget(pages, 1);

  connect(kind_, &QComboBox::currentTextChanged, this, [this] { kindChanged(); });
  connect(chooseOwner_, &QPushButton::clicked, this, &TFormTasks::runChooseOwner);
  connect(openOwner_, &QPushButton::clicked, this, &TFormTasks::openOwner);
  connect(pickType, &QPushButton::clicked, this, [this] {
    if (const auto p = runPicker(QStringLiteral("directory"), session(), {wU("Тип задачи"), 0}, this)) type_->setText(p->text);
  });
  connect(pickComment, &QPushButton::clicked, this, [this] {
    if (const auto p = runPicker(QStringLiteral("memo"), session(), {wU("Описсание задачи"), 0}, this))
      comment_->setPlainText(p->text);
  });
  // Room for the side lists' columns whole, their e-mail mark included.
  ui::resizeWithinScreen(this, QSize(880, 660));
}

bool TFormTasks::open(qint64 taskId) {
  // The load lays out the files page by the task's right, so the right is known first.
  if (!ui::runAndReport([&] { mayEdit_ = taskEditRefusal(session(), storedTask(session().database(), taskId).kind).isEmpty(); }))
    return false;
  if (!load(taskId, false)) return false;
  loading_ = true;
  const bool ok = ui::runAndReport([&] {
    const db::Database& db = session().database();
    stored_ = storedTask(db, taskId);
    ownerId_ = stored_.ownerId;
    pendingOwner_ = false;
    mayEdit_ = taskEditRefusal(session(), stored_.kind).isEmpty();
    user_->clear();
    QSqlQuery u = db.exec(QStringLiteral("SELECT NAME_US FROM USERS ORDER BY NAME_US"));
    while (u.next()) user_->addItem(u.value(0).toString());
    setWindowTitle(wU("Задача № ") + stored_.number);
    number_->setText(stored_.number);
    prefix_->setText(stored_.prefix);
    type_->setText(stored_.type);
    ui::setDateOf(due_, stored_.due);
    ui::setDateOf(start_, stored_.start);
    dayTask_->setValue(stored_.dayTask);
    user_->setCurrentText(stored_.user);
    comment_->setPlainText(stored_.comment);
    const int k = kind_->findText(stored_.kind);
    if (k < 0 && !stored_.kind.isEmpty()) kind_->addItem(stored_.kind);
    kind_->setCurrentText(stored_.kind);
    owner_->setText(db.scalar(QStringLiteral("SELECT ") + ownerTextSql(QStringLiteral("t")) + QStringLiteral(" FROM TASKS t WHERE KOD = ?"),
                              {taskId})
                        .toString());
    (stored_.sendToDate ? send_ : noSend_)->setChecked(true);
    done_->setChecked(stored_.done);
    ui::setDateOf(napFrom_, stored_.due.isValid() ? stored_.due.addDays(1) : QDate());
    readSideLists();
  });
  applyRights();
  kindChanged();
  loading_ = false;
  return ok;
}

void TFormTasks::applyRights() {
  editBan = mayEdit_ ? QString() : QStringLiteral("IS_TASK");
  saveClose_->setEnabled(mayEdit_);
  for (QWidget* w : sideCommands_) w->setEnabled(mayEdit_);
  chooseOwner_->setEnabled(mayEdit_);
}

void TFormTasks::readSideLists() {
  const db::Database& db = session().database();
  fillSide(contacts_,
           db.exec(QStringLiteral("SELECT ID, AGENT_NAME, AGENT_TYPE, AGENT_MAIL, AGENT_CHECK_POST FROM TASKS_CONTACT_LIST "
                                  "WHERE TASK_ID = ? ORDER BY ID"),
                   {key()}),
           {4});
  fillSide(access_,
           db.exec(QStringLiteral("SELECT ID, USER_NAME, USER_MAIL, CHECK_POST FROM TASKS_ACCESS WHERE TASK_ID = ? ORDER BY ID"), {key()}),
           {3});
  fillSide(dates_, db.exec(QStringLiteral("SELECT ID, NAP_DATE FROM TASKS_NAP WHERE TASK_ID = ? ORDER BY NAP_DATE, ID"), {key()}));
}

void TFormTasks::kindChanged() {
  const QString kind = kind_->currentText();
  if (!loading_) {
    owner_->clear();
    ownerId_ = 0;
    pendingOwner_ = true;
    pendingNumber_.clear();
  }
  openOwner_->setVisible(ownerOpens(kind));
  // Their registers are not in this program yet.
  const bool missing = kind == kTaskOfRequest || kind == kTaskOfTender;
  chooseOwner_->setEnabled(mayEdit_ && !kind.isEmpty() && !missing);
  openOwner_->setEnabled(kind != kTaskOfRequest && kind != kTaskOfDocument);
}

TaskEdit TFormTasks::edited() const {
  TaskEdit e = stored_;
  e.number = number_->text();
  e.prefix = prefix_->text();
  e.type = type_->text();
  e.due = ui::dateOf(due_);
  e.start = ui::dateOf(start_);
  e.dayTask = dayTask_->value();
  e.user = user_->currentText();
  e.comment = comment_->toPlainText();
  e.kind = kind_->currentText();
  if (pendingOwner_) {
    e.ownerNumber = pendingNumber_;
    e.ownerId = ownerId_;
  }
  e.sendToDate = send_->isChecked();
  e.notSend = !e.sendToDate;
  e.done = done_->isChecked();
  return e;
}

bool TFormTasks::saveTask() {
  if (!mayEdit_ || ui::refuseUnreadDate(this)) return false;
  if (!ui::dateOf(due_).isValid()) {
    ui::ShowInfo(kTaskNoDueDate);
    return false;
  }
  if (noSend_->isChecked()) {
    bool yes = false;
    ui::runAndReport([&] {
      yes = ui::AskYesNoOnce(session().database().connection(), session().userId, wU("Отправлять уведомления?"),
                             "NOSHOW_SEND_TODATE", kTaskHelp) == ui::kYes;
    });
    if (yes) send_->setChecked(true);
  }
  const TaskEdit e = edited();
  if (!ui::runAndReport([&] { workflow::saveTask(session(), key(), e); })) return false;
  stored_ = e;
  pendingOwner_ = false;
  return true;
}

void TFormTasks::runChooseOwner() {
  const QString kind = kind_->currentText();
  std::optional<Picked> p;
  auto doc = [&](contractreg::DocKind k) -> std::optional<Picked> {
    const auto d = contractreg::pickDocument(session(), k, this);
    if (!d) return Picked{};  // "nothing chosen": the owner is emptied
    return Picked{d->id, d->number, {}};
  };
  if (kind == kTaskOfContract) p = doc(contractreg::DocKind::Contract);
  else if (kind == kTaskOfDocument) p = doc(contractreg::DocKind::InternalDocument);
  else if (kind == kTaskOfLetter) p = doc(contractreg::DocKind::Letter);
  else if (kind == kTaskOfUserDocument) p = doc(contractreg::DocKind::UserDocument);
  else if (kind == kTaskOfCounterparty) p = runPicker(QStringLiteral("counterparty"), session(), {}, this);
  else return;
  chooseOwner(p);
}

void TFormTasks::chooseOwner(const std::optional<Picked>& picked) {
  if (!mayEdit_ || !picked) return;  // closed without a choice: nothing changes
  const QString kind = kind_->currentText();
  pendingOwner_ = true;
  pendingNumber_ = picked->key != 0 ? picked->text : QString();
  ownerId_ = picked->key;
  owner_->setText(pendingNumber_);
  if (picked->key == 0 || kind == kTaskOfTender) return;
  if (ui::AskYesNo(kTaskOwnerQuestion) == ui::kYes)
    runSide([&] { rebuildTaskContacts(session(), kind, pendingNumber_, QString(), picked->key, 0, key()); });
  if (kind != kTaskOfUserDocument && comment_->toPlainText().isEmpty())
    ui::runAndReport([&] { comment_->setPlainText(describeObject(session().database(), kind, picked->key)); });
  readSideLists();
}

void TFormTasks::openOwner() {
  const QString kind = kind_->currentText();
  const qint64 id = ownerId_;
  if (id == 0) return;
  if (kind == kTaskOfContract) openContractCard(session(), id, owner_->text(), this);
  else if (kind == kTaskOfCounterparty) openCounterpartyCard(session(), id, false, this);
  else if (kind == kTaskOfLetter && !openObjectCard(kind, session(), id, owner_->text(), this))
    ui::ShowInfo(wU("Карточка письма недоступна в этой сборке программы."));
}

void TFormTasks::runSide(const std::function<void()>& work) {
  ui::runAndReport(work);
  ui::runAndReport([this] { readSideLists(); });
}

void TFormTasks::addContacts(const QList<TaskContact>& list) {
  int added = 0;
  runSide([&] { added = addTaskContacts(session(), key(), list); });
  if (added > 0) send_->setChecked(true);
}

void TFormTasks::removeContact() {
  const qint64 id = currentRowKey(contacts_);
  if (id == 0) return;
  runSide([&] { removeTaskContact(session(), key(), id); });
  if (contacts_->rowCount() == 0 && access_->rowCount() == 0) noSend_->setChecked(true);
}

void TFormTasks::addAccess(qint64 userId) {
  runSide([&] { addTaskAccess(session(), key(), userId); });
}

void TFormTasks::removeAccess() {
  const qint64 id = currentRowKey(access_);
  if (id == 0) return;
  runSide([&] { removeTaskAccess(session(), key(), id); });
}

void TFormTasks::addDates() {
  if (ui::refuseUnreadDate(this)) return;
  runSide([&] { addReminderDates(session(), key(), ui::dateOf(napFrom_), ui::dateOf(napTo_)); });
}

void TFormTasks::removeDate() {
  const qint64 id = currentRowKey(dates_);
  if (id != 0) runSide([&] { removeReminderDate(session(), key(), id); });
}

void TFormTasks::clearDates() {
  runSide([&] { clearReminderDates(session(), key()); });
}

void TFormTasks::toggleContact(int r) {
  if (r < 0 || r >= contacts_->rowCount()) return;
  const qint64 id = contacts_->item(r, 0)->data(Qt::UserRole).toLongLong();
  runSide([&] { toggleContactMail(session(), key(), id); });
}

void TFormTasks::toggleAccess(int r) {
  if (r < 0 || r >= access_->rowCount()) return;
  const qint64 id = access_->item(r, 0)->data(Qt::UserRole).toLongLong();
  runSide([&] { toggleAccessMail(session(), key(), id); });
}

// ---------------------------------------------------------------- creation

qint64 createTask(Session& session, const NewTask& task, const QString& cardKind, QWidget* parent) {
  int proposed = 1;
  if (!ui::runAndReport([&] {
        const QString why = taskEditRefusal(session, task.owner.kind);
        if (!why.isEmpty()) throw RightError(why);
        const bool owned = task.owner.id != 0 || !task.owner.kind.isEmpty();
        proposed = owned ? nextTaskNumber(session.database(), task.owner.kind, task.owner.number, task.owner.id)
                         : nextOwnerlessTaskNumber(session.database());
      }))
    return 0;
  const std::optional<int> chosen = askTaskNumber(proposed, parent);
  if (!chosen) return 0;
  CreatedTask made;
  if (!ui::runAndReport([&] { made = insertTask(session, task, *chosen, proposed); })) return 0;
  TFormTasks card(session, cardKind, parent);
  if (card.open(made.key)) showTaskCard(card);
  return made.key;
}

// ---------------------------------------------------------------- the list

namespace {

shapes::ListDeclaration taskListDeclaration() {
  using K = shapes::ListColumn::Kind;
  using shapes::ListCommand;
  shapes::ListDeclaration d;
  d.objectName = QStringLiteral("cxGrid_TASK");
  d.title = wU("Задачи");
  d.keyColumn = QStringLiteral("KOD");
  d.columns = {{QStringLiteral("NOMER_TASK"), wU("Номер"), K::Integer},
               {QStringLiteral("NOMER_PREF"), wU("Префикс")},
               {QStringLiteral("TYPE_TASK"), wU("Тип задачи")},
               {QStringLiteral("DATE_START_TASK"), wU("Дата постановки"), K::Date},
               {QStringLiteral("DATE_TASK"), wU("Выполнить до"), K::Date},
               {QStringLiteral("DAY_TASK"), wU("Уведомить за"), K::Integer},
               {QStringLiteral("IS_EXIST"), wU("Выполнена"), K::Bool},
               {QStringLiteral("DATE_EXIST"), wU("Дата выполнения"), K::DateTime},
               {QStringLiteral("USER_TASK"), wU("Пользователь")},
               {QStringLiteral("CREATOR"), wU("Постановщик задачи")},
               {QStringLiteral("NDOC"), wU("Договор / Документ / Контрагент / Заявка")},
               {QStringLiteral("COMMENT_TASK"), wU("Описание"), K::Text, 300},
               {QStringLiteral("USE_TASK"), wU("Относится к")}};
  d.layoutName = QStringLiteral("cxGrid_TASK");
  d.helpTopic = kTaskHelp;
  d.filterHint = shapes::kFilterRowHint;
  d.commands = {{ListCommand::Add, {}},     {ListCommand::Open, wU("Просмотр")}, {ListCommand::Delete, {}},
                {ListCommand::Refresh, {}}, {ListCommand::Excel, {}},           {ListCommand::Help, {}}};
  return d;
}

class TaskColourDelegate : public QStyledItemDelegate {
 public:
  TaskColourDelegate(const TLIST_TASK* list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    switch (list_->colourOf(index.row())) {
      case TaskColour::Expiring: option->backgroundBrush = QColor(QLatin1String(kExpiringColour)); break;
      case TaskColour::Overdue: option->backgroundBrush = QColor(QLatin1String(kOverdueColour)); break;
      case TaskColour::None: break;
    }
  }

 private:
  const TLIST_TASK* list_;
};

// The six weeks the calendar shows of its page.
std::pair<QDate, QDate> visibleWeeks(const QCalendarWidget* c) {
  const QDate first(c->yearShown(), c->monthShown(), 1);
  int offset = (first.dayOfWeek() - int(c->firstDayOfWeek()) + 7) % 7;
  if (offset == 0) offset = 7;
  const QDate from = first.addDays(-offset);
  return {from, from.addDays(41)};
}

}  // namespace

TLIST_TASK::TLIST_TASK(Session& session, const TaskOwner& owner, bool calendarMode, QWidget* parent)
    : QWidget(parent), session_(session), owner_(owner), calendarMode_(calendarMode) {
  setObjectName(QStringLiteral("TLIST_TASK"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  shapes::ListDeclaration d = taskListDeclaration();
  filter_.owner = owner_;
  const db::SqlPiece q = taskListQuery(session_, filter_);
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  auto* split = named(new QSplitter(this), "taskSplitter");
  list_ = new ui::ListForm(session_, d, split);
  list_->deleteQuestion = kTaskDeleteQuestion;
  list_->onAdd = [this] { addTask(); };
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->onDelete = [this](qint64 key) {
    workflow::deleteTask(session_, key);
    refreshMarks();
  };
  list_->onRefresh = [this] {
    list_->reload();
    refreshMarks();
  };
  list_->grid()->setItemDelegate(new TaskColourDelegate(this, list_->grid()));
  list_->addCommand(wU("Все задачи"), QStringLiteral("actAllTasks"), [this] { showAll(); }, ui::ListForm::Place::End);
  list_->addCommand(wU("Текущие "), QStringLiteral("actCurrentTasks"), [this] { showCurrent(); }, ui::ListForm::Place::End);

  auto* side = named(new QWidget(split), "taskCalendarPanel");
  auto* sl = new QVBoxLayout(side);
  calendar_ = named(new QCalendarWidget(side), "taskCalendar");
  calendar_->setGridVisible(true);
  sl->addWidget(calendar_);
  auto* period = new QWidget(side);
  auto* pf = new QFormLayout(period);
  from_ = ui::makeDateEdit(QStringLiteral("dateTaskFrom"), period);
  to_ = ui::makeDateEdit(QStringLiteral("dateTaskTo"), period);
  pf->addRow(wU("Период с"), from_);
  pf->addRow(wU("по"), to_);
  sl->addWidget(period);
  auto legend = [&](const char* colour, const char* text, const char* name) {
    auto* w = new QWidget(side);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new QLabel(w);
    swatch->setFixedSize(16, 16);
    swatch->setStyleSheet(QStringLiteral("background:%1;border:1px solid gray;").arg(QLatin1String(colour)));
    auto* label = named(new QLabel(QString::fromUtf8(text), w), name);
    label->setStyleSheet(QStringLiteral("QLabel:hover{color:#F09B14;}"));
    l->addWidget(swatch);
    l->addWidget(label, 1);
    sl->addWidget(w);
  };
  legend(kExpiringColour, " - истекающие задачи", "labelExpiring");
  legend(kOverdueColour, " - просроченные задачи  ", "labelOverdue");
  sl->addStretch(1);
  split->addWidget(list_);
  split->addWidget(side);
  split->setStretchFactor(0, 1);
  lay->addWidget(split);
  side->setVisible(calendarMode_);

  connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) { showDay(d); });
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { refreshMarks(); });
  connect(from_, &QDateEdit::dateChanged, this, [this] { periodChanged(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { periodChanged(); });
  connect(list_, &ui::ListForm::reloaded, this, [this] { list_->updateCommands(); });

  // Rights by the list's kind; the logic refuses as well.
  const QString why = taskEditRefusal(session_, owner_.kind);
  const bool roleless = !session_.isAdmin() && (session_.role.trimmed().isEmpty() || session_.role == kRoleApprover);
  const bool kindBan = !session_.isAdmin() && ((owner_.kind == kTaskOfLetter && session_.rights.banned(QStringLiteral("IS_LET_TASK"))) ||
                                               (owner_.kind == kTaskOfDocument && session_.rights.banned(QStringLiteral("IS_DOC_TASK"))));
  if (!why.isEmpty()) {
    list_->addAction()->setVisible(false);
    list_->deleteAction()->setVisible(false);
  }
  if (roleless || kindBan) list_->openAction()->setVisible(false);
  list_->reload();
  refreshMarks();
}

TaskColour TLIST_TASK::colourOf(int row) const {
  return taskColour(dateOfValue(list_->value(row, QStringLiteral("DATE_TASK"))), list_->value(row, QStringLiteral("DAY_TASK")).toInt(),
                    list_->value(row, QStringLiteral("IS_EXIST")).toInt() == 1, session_.now());
}

void TLIST_TASK::runQuery(const TaskFilter& f) {
  filter_ = f;
  filter_.owner = owner_;
  const db::SqlPiece q = taskListQuery(session_, filter_);
  list_->setQuery(q.sql, q.binds);
  list_->reload();
}

void TLIST_TASK::addTask() {
  const QString why = taskEditRefusal(session_, owner_.kind);
  if (!why.isEmpty()) throw RightError(why);
  NewTask t;
  t.owner = owner_;
  t.date = session_.now().date();
  t.describe = owner_.kind == kTaskOfContract || owner_.kind == kTaskOfDocument || owner_.kind == kTaskOfLetter ||
               owner_.kind == kTaskOfCounterparty || owner_.kind == kTaskOfRequest;
  const qint64 key = createTask(session_, t, owner_.kind, this);
  if (key == 0) return;
  list_->reload();
  list_->selectKey(key);
  refreshMarks();
}

void TLIST_TASK::openCurrent() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  {
    TFormTasks card(session_, owner_.kind, this);
    if (card.open(key)) showTaskCard(card);
  }
  list_->reload();
  list_->selectKey(key);
  refreshMarks();
}

void TLIST_TASK::showAll() {
  TaskFilter f;
  if (calendarMode_) {
    f.from = ui::dateOf(from_);
    f.to = ui::dateOf(to_);
  }
  runQuery(f);
  refreshMarks();
}

void TLIST_TASK::showCurrent() {
  runQuery(currentTasks(owner_, session_.now().date()));
  refreshMarks();
}

void TLIST_TASK::showDay(const QDate& day) { runQuery({owner_, false, day, day}); }

void TLIST_TASK::periodChanged() {
  TaskFilter f;
  f.from = ui::dateOf(from_);
  f.to = ui::dateOf(to_);
  runQuery(f);
}

void TLIST_TASK::refreshMarks() {
  if (!calendarMode_) return;
  const auto weeks = visibleWeeks(calendar_);
  const QDate first = weeks.first, last = weeks.second;
  QSet<QDate> marks;
  if (!ui::runAndReport([&] { marks = calendarMarks(session_, owner_, first, last); })) return;
  for (const QDate& d : std::as_const(marks_)) calendar_->setDateTextFormat(d, {});
  QTextCharFormat f;
  f.setBackground(QColor(Qt::yellow));
  f.setForeground(QColor(Qt::black));
  for (const QDate& d : std::as_const(marks)) calendar_->setDateTextFormat(d, f);
  marks_ = marks;
}

// ---------------------------------------------------------------- registration

void registerTaskWindows() {
  setTaskOfferer([](Session& s, const TaskOffer& o, QWidget* parent) {
    bool wanted = false;
    if (!ui::runAndReport([&] { wanted = taskOfferWanted(s, o); }) || !wanted) return;
    if (!o.question.isEmpty()) {
      const bool suppressible = !o.suppressFlag.isEmpty();
      const int answer = ui::AskYesNo(o.question, kTaskHelp, {}, suppressible);
      if (suppressible && ui::LastSuppressChecked())
        ui::runAndReport([&] { ui::SetUserFlag(s.database().connection(), s.userName, o.suppressFlag.toLatin1().constData()); });
      if (answer != ui::kYes) return;
    }
    createTask(s, taskOfOffer(o), o.ownerKind, parent);
  });
  setTaskListMaker([](Session& s, const TaskOwner& owner, QWidget* parent) -> QWidget* {
    return new TLIST_TASK(s, owner, false, parent);
  });
  shell::registerDockedList(shell::DockSlot::Tasks, [](Session& s, QWidget* host) -> QWidget* {
    return new TLIST_TASK(s, {}, true, host);
  });
  contracts::registerCardTab({QStringLiteral("TabSheet22"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                auto* list = new TLIST_TASK(s, {kTaskOfContract, c.number, c.id}, false, parent);
                                // The card's caption counts follow what the list added or deleted.
                                if (c.countsChanged) QObject::connect(list->list(), &ui::ListForm::reloaded, list, c.countsChanged);
                                return list;
                              },
                              {}});
  counterparties::registerAgentPage({QStringLiteral("TabSheet5"),
                                     [](counterparties::PageHost& host, QWidget* parent) -> QWidget* {
                                       auto* list = new TLIST_TASK(host.pageSession(),
                                                                   {kTaskOfCounterparty, host.pageAgentName(), host.pageAgentId()},
                                                                   false, parent);
                                       // The card's "Задачи (n)" follows what the list added or deleted.
                                       QObject::connect(list->list(), &ui::ListForm::reloaded, list,
                                                        [&host] { host.pageCountsChanged(); });
                                       return list;
                                     },
                                     [](Session& s, qint64 agentId) {
                                       int n = 0;
                                       ui::runAndReport([&] { n = countOwnerTasks(s, {kTaskOfCounterparty, {}, agentId}); });
                                       return n;
                                     }});
  shell::shellHooks().taskCount = [](Session& s) -> std::optional<int> { return countOpenTasks(s); };
}

}  // namespace kv::workflow
