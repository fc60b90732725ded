#include "counterparties/ui/agentpages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/dialogs.h"
#include "core/util/dates.h"

namespace kv::counterparties {

using ui::ShowInfo;

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
const QDate kNoDate(1900, 1, 1);

QLineEdit* lineEdit(const char* name, QWidget* parent, int maxLength = 255) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(maxLength);
  return e;
}

QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent) {
  auto* e = new QDateEdit(parent);
  e->setObjectName(objectName);
  e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  e->setCalendarPopup(true);
  e->setMinimumDate(kNoDate);
  e->setSpecialValueText(QStringLiteral(" "));
  e->setDate(kNoDate);
  return e;
}

QDate dateOf(const QDateEdit* e) { return e->date() == e->minimumDate() ? QDate() : e->date(); }

void setDateOf(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : e->minimumDate()); }

// ---------------------------------------------------------------- the shared page

ChildRowsPage::ChildRowsPage(PageHost& host, const QString& objectName, QWidget* parent)
    : QWidget(parent), host_(host) {
  setObjectName(objectName);
  auto* lay = new QVBoxLayout(this);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(objectName + QStringLiteral("ToolBar"));
  add_ = toolBar_->addAction(QStringLiteral("Добавить"), this, [this] { runAdd(); });
  add_->setObjectName(QStringLiteral("actAdd"));
  replace_ = toolBar_->addAction(QStringLiteral("Сохранить/Заменить"), this, [this] { runReplace(); });
  replace_->setObjectName(QStringLiteral("actReplace"));
  delete_ = toolBar_->addAction(QStringLiteral("Удалить"), this, [this] { runDelete(); });
  delete_->setObjectName(QStringLiteral("actDelete"));
  excel_ = toolBar_->addAction(QStringLiteral("Excel"), this, [this] { ui::ExportGridToExcel(grid_, this); });
  excel_->setObjectName(QStringLiteral("actExcel"));
  lay->addWidget(toolBar_);

  model_ = new QStandardItemModel(this);
  grid_ = new QTableView(this);
  grid_->setObjectName(objectName + QStringLiteral("Grid"));
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->installEventFilter(this);
  ui::fitColumnsOnFirstShow(grid_);
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { showRow(i.row()); });
  lay->addWidget(grid_, 1);

  panel_ = new QWidget(this);
  panel_->setObjectName(objectName + QStringLiteral("Panel"));
  lay->addWidget(panel_);
}

void ChildRowsPage::finishSetup() {
  model_->setHorizontalHeaderLabels(headers());
  clearPanel();
}

bool ChildRowsPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == grid_ && followsKeys_ && e->type() == QEvent::KeyRelease && grid_->currentIndex().isValid())
    showRow(grid_->currentIndex().row());
  return QWidget::eventFilter(watched, e);
}

void ChildRowsPage::reload() {
  const qint64 current = keyAt(grid_->currentIndex().row());
  model_->removeRows(0, model_->rowCount());
  QList<qint64> keys;
  QList<QStringList> cells;
  if (!ui::runAndReport([&] { cells = fetch(keys); })) return;
  const QList<int> checks = checkColumns();
  for (int r = 0; r < cells.size(); ++r) {
    QList<QStandardItem*> items;
    for (int c = 0; c < cells[r].size(); ++c) {
      auto* it = new QStandardItem;
      if (checks.contains(c)) it->setCheckState(cells[r][c] == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
      else it->setText(cells[r][c]);
      it->setEditable(false);
      items << it;
    }
    if (!items.isEmpty()) items.first()->setData(keys.value(r), kKeyRole);
    model_->appendRow(items);
  }
  const int row = rowOf(current);
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
}

int ChildRowsPage::rowCount() const { return model_->rowCount(); }

int ChildRowsPage::rowOf(qint64 key) const {
  if (key == 0) return -1;
  for (int r = 0; r < model_->rowCount(); ++r)
    if (keyAt(r) == key) return r;
  return -1;
}

qint64 ChildRowsPage::keyAt(int row) const {
  if (row < 0 || row >= model_->rowCount()) return 0;
  return model_->index(row, 0).data(kKeyRole).toLongLong();
}

void ChildRowsPage::showRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  clearPanel();
  fillPanel(row);
  panelKey_ = keyAt(row);
}

void ChildRowsPage::resetPanel() {
  clearPanel();
  panelKey_ = 0;
}

void ChildRowsPage::afterWrite(qint64 locate) {
  clearPanel();
  panelKey_ = 0;
  reload();
  if (locatesAfterWrite()) {
    const int row = rowOf(locate);
    if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
  }
  emit rowsChanged();
}

void ChildRowsPage::runAdd() {
  if (!add_->isEnabled()) return;
  qint64 id = 0;
  if (!ui::runAndReport([&] {
        host_.requireWritable();
        id = writeAdd();
      }))
    return;
  afterWrite(id);
}

void ChildRowsPage::runReplace() {
  if (!replace_->isEnabled() || model_->rowCount() == 0) return;
  // Only the row the panel was filled from is ever rewritten, never the one the cursor is on.
  const qint64 key = panelKey_;
  if (key == 0) {
    ShowInfo(QStringLiteral("Выберите строку в списке."));
    return;
  }
  if (!ui::runAndReport([&] {
        host_.requireWritable();
        writeReplace(key);
      }))
    return;
  afterWrite(key);
}

void ChildRowsPage::runDelete() {
  if (!delete_->isEnabled() || model_->rowCount() == 0) return;
  const qint64 key = panelKey_;
  if (key == 0) {
    ShowInfo(QStringLiteral("Выберите строку в списке."));
    return;
  }
  if (ui::AskYesNo(deleteQuestion()) != ui::kYes) return;
  if (!ui::runAndReport([&] {
        host_.requireWritable();
        writeDelete(key);
      }))
    return;
  afterWrite(0);
}

void ChildRowsPage::setEditAllowed(bool allowed) {
  add_->setEnabled(allowed);
  replace_->setEnabled(allowed);
  delete_->setEnabled(allowed);
}

void ChildRowsPage::setEditorsShown(bool shown) {
  toolBar_->setVisible(shown);
  panel_->setVisible(shown);
}

// ---------------------------------------------------------------- banks

BankPage::BankPage(PageHost& host, QWidget* parent) : ChildRowsPage(host, QStringLiteral("TabSheet9"), parent) {
  auto* form = new QGridLayout(panel_);
  name_ = lineEdit("name_ba", panel_);
  account_ = lineEdit("RAS_ba", panel_);
  corr_ = lineEdit("Krat_ba", panel_);
  bik_ = lineEdit("BIK_ba", panel_);
  main_ = checkBox("osn", QStringLiteral("Основной (Учитывать при выводе реквизитов в шаблонах документов)"), panel_);
  lookup_ = new QPushButton(QStringLiteral("Загрузить по БИК"), panel_);
  lookup_->setObjectName(QStringLiteral("bikLookupButton"));
  form->addWidget(new QLabel(QStringLiteral("Наименование"), panel_), 0, 0);
  form->addWidget(name_, 0, 1, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("Расчетный счет"), panel_), 1, 0);
  form->addWidget(account_, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("Кор. счет"), panel_), 1, 2);
  form->addWidget(corr_, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("БИК"), panel_), 2, 0);
  form->addWidget(bik_, 2, 1);
  form->addWidget(lookup_, 2, 2);
  form->addWidget(main_, 3, 0, 1, 4);
  finishSetup();
}

QStringList BankPage::headers() const {
  return {QStringLiteral("Наименование"), QStringLiteral("Расчетный счет"), QStringLiteral("Кор. счет"),
          QStringLiteral("БИК"), QStringLiteral("Основной")};
}

QList<QStringList> BankPage::fetch(QList<qint64>& keys) {
  rows_ = readBanks(host().pageSession().database(), host().pageAgentId());
  QList<QStringList> out;
  for (const BankRow& r : rows_) {
    keys << r.id;
    out << QStringList{r.name, r.account, r.corrAccount, r.bik, r.main ? QStringLiteral("1") : QStringLiteral("0")};
  }
  return out;
}

void BankPage::fillPanel(int row) {
  const BankRow& r = rows_.at(row);
  name_->setText(r.name);
  account_->setText(r.account);
  corr_->setText(r.corrAccount);
  bik_->setText(r.bik);
  main_->setChecked(r.main);
}

void BankPage::clearPanel() {
  for (QLineEdit* e : {name_, account_, corr_, bik_}) e->clear();
  main_->setChecked(false);
}

BankRow BankPage::panelRow() const {
  return {panelKey(), name_->text(), account_->text(), corr_->text(), bik_->text(), main_->isChecked()};
}

qint64 BankPage::writeAdd() { return addBank(host().pageSession(), host().pageAgentId(), panelRow()); }

void BankPage::writeReplace(qint64 key) {
  BankRow r = panelRow();
  r.id = key;
  updateBank(host().pageSession(), host().pageAgentId(), r);
}

void BankPage::writeDelete(qint64 key) { deleteBank(host().pageSession(), host().pageAgentId(), key); }

QString BankPage::deleteQuestion() const { return QStringLiteral("Удалить наименование банка из списка?"); }

// ---------------------------------------------------------------- addresses

AddressPage::AddressPage(PageHost& host, QWidget* parent) : ChildRowsPage(host, QStringLiteral("TabSheet10"), parent) {
  auto* form = new QGridLayout(panel_);
  address_ = lineEdit("Adress", panel_, 500);
  index_ = lineEdit("IndexStr", panel_);
  legal_ = checkBox("ur_adr", QStringLiteral("Юридический адрес (адрес регистрации для физ.лица)"), panel_);
  actual_ = checkBox("fact_adr", QStringLiteral("Фактический адрес (адрес проживания для физ.лица)"), panel_);
  corr_ = checkBox("kor_adr", QStringLiteral("Адрес для корреспонденции"), panel_);
  lookup_ = new QPushButton(QStringLiteral("Загрузить адрес"), panel_);
  lookup_->setObjectName(QStringLiteral("addressLookupButton"));
  form->addWidget(new QLabel(QStringLiteral("Адрес"), panel_), 0, 0);
  form->addWidget(address_, 0, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Индекс"), panel_), 1, 0);
  form->addWidget(index_, 1, 1);
  form->addWidget(lookup_, 1, 2);
  form->addWidget(legal_, 2, 0, 1, 3);
  form->addWidget(actual_, 3, 0, 1, 3);
  form->addWidget(corr_, 4, 0, 1, 3);
  pendingNote_ = new QLabel(QStringLiteral("Юридический адрес, загруженный по ИНН, будет записан при сохранении карточки."),
                            panel_);
  pendingNote_->setObjectName(QStringLiteral("pendingLegalNote"));
  pendingNote_->hide();
  form->addWidget(pendingNote_, 5, 0, 1, 3);
  finishSetup();
  resetPanel();
}

void AddressPage::setPendingLegalAddress(const std::optional<std::pair<QString, QString>>& address) {
  pending_ = address;
  pendingNote_->hide();
  reload();
}

void AddressPage::resetPanel() {
  ChildRowsPage::resetPanel();
  legal_->setChecked(true);
}

QStringList AddressPage::headers() const { return {QStringLiteral("Адреса"), QStringLiteral("Индекс")}; }

QList<QStringList> AddressPage::fetch(QList<qint64>& keys) {
  rows_ = readAddresses(host().pageSession().database(), host().pageAgentId());
  const auto u = pending_ ? legalAddressUpdate(rows_, pending_->first, pending_->second) : std::nullopt;
  // Told only when the save will change an address.
  pendingNote_->setVisible(bool(u));
  if (u) {
    bool placed = false;
    for (AddressRow& r : rows_) {
      if (u->id != 0 && r.id == u->id) {
        r = *u;
        placed = true;
      }
    }
    if (!placed) rows_ << *u;
  }
  QList<QStringList> out;
  for (const AddressRow& r : rows_) {
    keys << r.id;
    out << QStringList{r.address, r.index};
  }
  return out;
}

void AddressPage::fillPanel(int row) {
  const AddressRow& r = rows_.at(row);
  address_->setText(r.address);
  index_->setText(r.index);
  legal_->setChecked(r.legal);
  actual_->setChecked(r.actual);
  corr_->setChecked(r.correspondence);
}

void AddressPage::clearPanel() {
  address_->clear();
  index_->clear();
  for (QCheckBox* b : {legal_, actual_, corr_}) b->setChecked(false);
}

AddressRow AddressPage::panelRow() const {
  return {panelKey(), address_->text(), index_->text(), legal_->isChecked(), actual_->isChecked(), corr_->isChecked()};
}

qint64 AddressPage::writeAdd() {
  return addAddress(host().pageSession(), host().pageAgentId(), host().pageAgentName(), panelRow());
}

void AddressPage::writeReplace(qint64 key) {
  AddressRow r = panelRow();
  r.id = key;
  updateAddress(host().pageSession(), host().pageAgentId(), host().pageAgentName(), r);
}

void AddressPage::writeDelete(qint64 key) {
  deleteAddress(host().pageSession(), host().pageAgentId(), host().pageAgentName(), key);
}

QString AddressPage::deleteQuestion() const { return QStringLiteral("Удалить адрес из списка?"); }

// ---------------------------------------------------------------- contacts

ContactPage::ContactPage(PageHost& host, QWidget* parent) : ChildRowsPage(host, QStringLiteral("TabSheet11"), parent) {
  auto* form = new QFormLayout(panel_);
  kind_ = new QComboBox(panel_);
  kind_->setObjectName(QStringLiteral("tip_cont"));
  kind_->setEditable(true);
  kind_->addItems(contactKinds());
  contact_ = lineEdit("name_cont", panel_);
  form->addRow(QStringLiteral("Вид контакта"), kind_);
  form->addRow(QStringLiteral("Контакт"), contact_);
  finishSetup();
}

QStringList ContactPage::headers() const { return {QStringLiteral("Контакт"), QStringLiteral("Тип контакта")}; }

QList<QStringList> ContactPage::fetch(QList<qint64>& keys) {
  rows_ = readContacts(host().pageSession().database(), host().pageAgentId());
  QList<QStringList> out;
  for (const ContactRow& r : rows_) {
    keys << r.id;
    out << QStringList{r.contact, r.kind};
  }
  return out;
}

void ContactPage::fillPanel(int row) {
  kind_->setCurrentText(rows_.at(row).kind);
  contact_->setText(rows_.at(row).contact);
}

void ContactPage::clearPanel() {
  kind_->setCurrentIndex(-1);
  kind_->setCurrentText(QString());
  contact_->clear();
}

ContactRow ContactPage::panelRow() const { return {panelKey(), kind_->currentText(), contact_->text()}; }

qint64 ContactPage::writeAdd() {
  return addContact(host().pageSession(), host().pageAgentId(), host().pageAgentName(), panelRow());
}

void ContactPage::writeReplace(qint64 key) {
  ContactRow r = panelRow();
  r.id = key;
  updateContact(host().pageSession(), host().pageAgentId(), host().pageAgentName(), r);
}

void ContactPage::writeDelete(qint64 key) {
  deleteContact(host().pageSession(), host().pageAgentId(), host().pageAgentName(), key);
}

QString ContactPage::deleteQuestion() const { return QStringLiteral("Удалить контакт из списка?"); }

// ---------------------------------------------------------------- employees

EmployeePage::EmployeePage(PageHost& host, QWidget* parent) : ChildRowsPage(host, QStringLiteral("TabSheet4"), parent) {
  setFollowsKeys(true);
  auto* form = new QFormLayout(panel_);
  name_ = lineEdit("name_ispoln", panel_);
  department_ = lineEdit("dop1", panel_);
  position_ = lineEdit("DOLJN", panel_);
  email_ = lineEdit("EMAIL", panel_);
  phone_ = lineEdit("PHONE", panel_, 150);
  form->addRow(QStringLiteral("ФИО"), name_);
  form->addRow(QStringLiteral("Отдел"), department_);
  form->addRow(QStringLiteral("Должность"), position_);
  form->addRow(QStringLiteral("E-MAIL"), email_);
  form->addRow(QStringLiteral("Телефон"), phone_);
  finishSetup();
}

QStringList EmployeePage::headers() const {
  return {QStringLiteral("ФИО"), QStringLiteral("Отдел"), QStringLiteral("Должность"), QStringLiteral("E-MAIL"),
          QStringLiteral("Телефон")};
}

QList<QStringList> EmployeePage::fetch(QList<qint64>& keys) {
  rows_ = readEmployees(host().pageSession().database(), host().pageAgentId());
  QList<QStringList> out;
  for (const EmployeeRow& r : rows_) {
    keys << r.id;
    out << QStringList{r.name, r.department, r.position, r.email, r.phone};
  }
  return out;
}

void EmployeePage::fillPanel(int row) {
  const EmployeeRow& r = rows_.at(row);
  name_->setText(r.name);
  department_->setText(r.department);
  position_->setText(r.position);
  email_->setText(r.email);
  phone_->setText(r.phone);
}

void EmployeePage::clearPanel() {
  for (QLineEdit* e : {name_, department_, position_, email_, phone_}) e->clear();
}

EmployeeRow EmployeePage::panelRow() const {
  return {panelKey(), name_->text(), department_->text(), position_->text(), email_->text(), phone_->text()};
}

qint64 EmployeePage::writeAdd() { return addEmployee(host().pageSession(), host().pageAgentId(), panelRow()); }

void EmployeePage::writeReplace(qint64 key) {
  EmployeeRow r = panelRow();
  r.id = key;
  updateEmployee(host().pageSession(), host().pageAgentId(), r);
}

void EmployeePage::writeDelete(qint64 key) {
  unlinkEmployee(host().pageSession(), host().pageAgentId(), host().pageAgentName(), key);
}

QString EmployeePage::deleteQuestion() const { return QStringLiteral("Удалить контактное лицо из списка?"); }

// ---------------------------------------------------------------- relations

RelationPage::RelationPage(PageHost& host, QWidget* parent) : ChildRowsPage(host, QStringLiteral("TabSheet3"), parent) {
  setFollowsKeys(true);
  auto* form = new QGridLayout(panel_);
  number_ = new QSpinBox(panel_);
  number_->setObjectName(QStringLiteral("REL_NUM"));
  number_->setRange(0, 999999999);
  date_ = makeDateEdit(QStringLiteral("REL_DATE"), panel_);
  type_ = lineEdit("REL_TYPE", panel_);
  method_ = lineEdit("REL_METOD", panel_);
  typeButton_ = new QPushButton(QStringLiteral("..."), panel_);
  typeButton_->setObjectName(QStringLiteral("relTypeButton"));
  methodButton_ = new QPushButton(QStringLiteral("..."), panel_);
  methodButton_->setObjectName(QStringLiteral("relMethodButton"));
  contact_ = new QComboBox(panel_);
  contact_->setObjectName(QStringLiteral("CONTACT_ID"));
  contract_ = new QComboBox(panel_);
  contract_->setObjectName(QStringLiteral("REL_DOG_LINK"));
  noContract_ = checkBox("noContract", QStringLiteral("Без привязки к договору"), panel_);
  comment_ = new QPlainTextEdit(panel_);
  comment_->setObjectName(QStringLiteral("COMMENT"));
  comment_->setMaximumHeight(80);
  int row = 0;
  form->addWidget(new QLabel(QStringLiteral("Номер"), panel_), row, 0);
  form->addWidget(number_, row, 1);
  form->addWidget(new QLabel(QStringLiteral("Дата"), panel_), row, 2);
  form->addWidget(date_, row++, 3);
  form->addWidget(new QLabel(QStringLiteral("Тип отношения"), panel_), row, 0);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(type_, 1);
  typeRow->addWidget(typeButton_);
  form->addLayout(typeRow, row, 1);
  form->addWidget(new QLabel(QStringLiteral("Способ контакта"), panel_), row, 2);
  auto* methodRow = new QHBoxLayout;
  methodRow->addWidget(method_, 1);
  methodRow->addWidget(methodButton_);
  form->addLayout(methodRow, row++, 3);
  form->addWidget(new QLabel(QStringLiteral("Контактное лицо"), panel_), row, 0);
  form->addWidget(contact_, row, 1);
  form->addWidget(new QLabel(QStringLiteral("Договор"), panel_), row, 2);
  form->addWidget(contract_, row++, 3);
  form->addWidget(noContract_, row++, 2, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Описание"), panel_), row, 0);
  form->addWidget(comment_, row, 1, 1, 3);
  finishSetup();
}

void RelationPage::refreshChoices() {
  const qint64 contact = contact_->currentData().toLongLong();
  const qint64 contract = contract_->currentData().toLongLong();
  contact_->clear();
  contract_->clear();
  contact_->addItem(QString(), qint64(0));
  contract_->addItem(QString(), qint64(0));
  try {
    Session& s = host().pageSession();
    for (const EmployeeRow& e : readEmployees(s.database(), host().pageAgentId())) contact_->addItem(e.name, e.id);
    for (const AgentContract& c : readCounterpartyContracts(s, host().pageAgentId(), host().pageAgentName()))
      contract_->addItem(c.number, c.id);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
  }
  contact_->setCurrentIndex(std::max(0, contact_->findData(contact)));
  contract_->setCurrentIndex(std::max(0, contract_->findData(contract)));
}

QStringList RelationPage::headers() const {
  return {QStringLiteral("Номер отношения"), QStringLiteral("Дата отношения"), QStringLiteral("Номер договора"),
          QStringLiteral("Тип отношения"),   QStringLiteral("Способ контакта"), QStringLiteral("Контактное лицо"),
          QStringLiteral("Должность"),       QStringLiteral("Телефон"),        QStringLiteral("E-mail"),
          QStringLiteral("Описание")};
}

QList<QStringList> RelationPage::fetch(QList<qint64>& keys) {
  rows_ = readRelations(host().pageSession().database(), host().pageAgentId());
  refreshChoices();
  QList<QStringList> out;
  for (const RelationRow& r : rows_) {
    keys << r.id;
    out << QStringList{QString::number(r.number), r.date.isValid() ? toShownDate(r.date) : QString(),
                       r.contractNumber, r.type, r.method, r.contactName, r.contactPosition, r.contactPhone,
                       r.contactEmail, r.comment};
  }
  return out;
}

void RelationPage::fillPanel(int row) {
  const RelationRow& r = rows_.at(row);
  number_->setValue(int(r.number));
  setDateOf(date_, r.date);
  type_->setText(r.type);
  method_->setText(r.method);
  // A contact person who is no longer an employee of the counterparty is not offered again.
  contact_->setCurrentIndex(std::max(0, contact_->findData(r.contactId)));
  if (r.contractId != 0) {
    int i = contract_->findData(r.contractId);
    if (i < 0) {  // a linked contract the user's list lacks stays linked
      contract_->addItem(r.contractNumber, r.contractId);
      i = contract_->count() - 1;
    }
    contract_->setCurrentIndex(i);
    noContract_->setChecked(false);
  } else {
    contract_->setCurrentIndex(0);
    noContract_->setChecked(true);
  }
  comment_->setPlainText(r.comment);
}

void RelationPage::clearPanel() {
  number_->setValue(0);
  setDateOf(date_, QDate());
  type_->clear();
  method_->clear();
  contact_->setCurrentIndex(contact_->count() > 0 ? 0 : -1);
  contract_->setCurrentIndex(contract_->count() > 0 ? 0 : -1);
  noContract_->setChecked(true);
  comment_->clear();
}

RelationRow RelationPage::panelRow() const {
  RelationRow r;
  r.id = panelKey();
  r.number = number_->value();
  r.date = dateOf(date_);
  r.type = type_->text();
  r.method = method_->text();
  r.contactId = contact_->currentData().toLongLong();
  r.contractId = noContract_->isChecked() ? 0 : contract_->currentData().toLongLong();
  r.comment = comment_->toPlainText();
  return r;
}

qint64 RelationPage::writeAdd() { return addRelation(host().pageSession(), host().pageAgentId(), panelRow()); }

void RelationPage::writeReplace(qint64 key) {
  RelationRow r = panelRow();
  r.id = key;
  updateRelation(host().pageSession(), host().pageAgentId(), r);
}

void RelationPage::writeDelete(qint64 key) { deleteRelation(host().pageSession(), host().pageAgentId(), key); }

QString RelationPage::deleteQuestion() const { return QStringLiteral("Удалить отношение из списка?"); }

}  // namespace kv::counterparties
