#include "counterparties/ui/agentpages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/celltips.h"

namespace kv::counterparties {

namespace {

ui::ChildTabOwner ownerOf(PageHost& host) {
  return {[&host] { return host.pageAgentId(); }, [&host] { return host.pageAgentName(); },
          [&host] { host.requireWritable(); }};
}

ui::ChildTabDeclaration pageDeclaration(const char* objectName, const shapes::ChildRecord& rows, const char* deleteQuestion) {
  ui::ChildTabDeclaration s;
  s.objectName = QString::fromUtf8(objectName);
  s.rows = &rows;
  s.deleteQuestion = QString::fromUtf8(deleteQuestion);
  return s;
}

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

// ---------------------------------------------------------------- banks

BankPage::BankPage(PageHost& host, QWidget* parent)
    : ui::ChildRowsTab(host.pageSession(),
                    [] {
                      ui::ChildTabDeclaration s = pageDeclaration("TabSheet9", bankRows(), "Удалить наименование банка из списка?");
                      s.formPanel = false;
                      return s;
                    }(),
                    ownerOf(host), parent) {
  auto* form = new QGridLayout(panel());
  lookup_ = button("bikLookupButton", QStringLiteral("Загрузить по БИК"), panel());
  form->addWidget(label("Наименование", panel()), 0, 0);
  form->addWidget(nameEdit(), 0, 1, 1, 3);
  form->addWidget(label("Расчетный счет", panel()), 1, 0);
  form->addWidget(accountEdit(), 1, 1);
  form->addWidget(label("Кор. счет", panel()), 1, 2);
  form->addWidget(corrAccountEdit(), 1, 3);
  form->addWidget(label("БИК", panel()), 2, 0);
  form->addWidget(bikEdit(), 2, 1);
  form->addWidget(lookup_, 2, 2);
  form->addWidget(mainBox(), 3, 0, 1, 4);
}

QLineEdit* BankPage::nameEdit() const { return editorAs<QLineEdit>(QStringLiteral("name_ba")); }
QLineEdit* BankPage::accountEdit() const { return editorAs<QLineEdit>(QStringLiteral("RAS_ba")); }
QLineEdit* BankPage::corrAccountEdit() const { return editorAs<QLineEdit>(QStringLiteral("Krat_ba")); }
QLineEdit* BankPage::bikEdit() const { return editorAs<QLineEdit>(QStringLiteral("BIK_ba")); }
QCheckBox* BankPage::mainBox() const { return editorAs<QCheckBox>(QStringLiteral("osn")); }

// ---------------------------------------------------------------- addresses

AddressPage::AddressPage(PageHost& host, QWidget* parent)
    : ui::ChildRowsTab(host.pageSession(),
                    [] {
                      ui::ChildTabDeclaration s = pageDeclaration("TabSheet10", addressRows(), "Удалить адрес из списка?");
                      s.formPanel = false;
                      return s;
                    }(),
                    ownerOf(host), parent) {
  // The text column has no limit; the longest address a lookup gives is 500 characters.
  addressEdit()->setMaxLength(500);
  // The address takes the grid's width, the postal code what it needs; a longer one shows whole on hover.
  QHeaderView* header = grid()->horizontalHeader();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  ui::showWholeTextsOnHover(grid());
  auto* form = new QGridLayout(panel());
  lookup_ = button("addressLookupButton", QStringLiteral("Загрузить адрес"), panel());
  form->addWidget(label("Адрес", panel()), 0, 0);
  form->addWidget(addressEdit(), 0, 1, 1, 2);
  form->addWidget(label("Индекс", panel()), 1, 0);
  form->addWidget(indexEdit(), 1, 1);
  form->addWidget(lookup_, 1, 2);
  form->addWidget(legalBox(), 2, 0, 1, 3);
  form->addWidget(actualBox(), 3, 0, 1, 3);
  form->addWidget(correspondenceBox(), 4, 0, 1, 3);
  pendingNote_ = new QLabel(QStringLiteral("Юридический адрес, загруженный по ИНН, будет записан при сохранении карточки."),
                            panel());
  pendingNote_->setObjectName(QStringLiteral("pendingLegalNote"));
  pendingNote_->hide();
  form->addWidget(pendingNote_, 5, 0, 1, 3);
  resetPanel();
}

QLineEdit* AddressPage::addressEdit() const { return editorAs<QLineEdit>(QStringLiteral("Adress")); }
QLineEdit* AddressPage::indexEdit() const { return editorAs<QLineEdit>(QStringLiteral("IndexStr")); }
QCheckBox* AddressPage::legalBox() const { return editorAs<QCheckBox>(QStringLiteral("ur_adr")); }
QCheckBox* AddressPage::actualBox() const { return editorAs<QCheckBox>(QStringLiteral("fact_adr")); }
QCheckBox* AddressPage::correspondenceBox() const { return editorAs<QCheckBox>(QStringLiteral("kor_adr")); }

void AddressPage::setPendingLegalAddress(const std::optional<std::pair<QString, QString>>& address) {
  pending_ = address;
  pendingNote_->hide();
  reload();
}

void AddressPage::resetPanel() {
  ui::ChildRowsTab::resetPanel();
  legalBox()->setChecked(true);
}

QList<shapes::ChildRow> AddressPage::fetch() {
  QList<shapes::ChildRow> rows = ui::ChildRowsTab::fetch();
  QList<AddressRow> addresses;
  for (const shapes::ChildRow& r : rows) addresses << addressRow(r);
  const auto u = pending_ ? legalAddressUpdate(addresses, pending_->first, pending_->second) : std::nullopt;
  // Told only when the save will change an address.
  pendingNote_->setVisible(bool(u));
  if (!u) return rows;
  bool placed = false;
  for (shapes::ChildRow& r : rows) {
    if (u->id != 0 && r.key == u->id) {
      r = addressChildRow(*u);
      placed = true;
    }
  }
  if (!placed) rows << addressChildRow(*u);
  return rows;
}

// ---------------------------------------------------------------- contacts

ContactPage::ContactPage(PageHost& host, QWidget* parent)
    : ui::ChildRowsTab(host.pageSession(),
                    [] {
                      ui::ChildTabDeclaration s = pageDeclaration("TabSheet11", contactRows(), "Удалить контакт из списка?");
                      s.panelOrder = {QStringLiteral("tip_cont"), QStringLiteral("name_cont")};
                      return s;
                    }(),
                    ownerOf(host), parent) {}

QComboBox* ContactPage::kindBox() const { return editorAs<QComboBox>(QStringLiteral("tip_cont")); }
QLineEdit* ContactPage::contactEdit() const { return editorAs<QLineEdit>(QStringLiteral("name_cont")); }

// ---------------------------------------------------------------- employees

EmployeePage::EmployeePage(PageHost& host, QWidget* parent)
    : ui::ChildRowsTab(host.pageSession(),
                    [] {
                      ui::ChildTabDeclaration s =
                          pageDeclaration("TabSheet4", employeeRows(), "Удалить контактное лицо из списка?");
                      s.followsKeys = true;
                      return s;
                    }(),
                    ownerOf(host), parent) {}

QLineEdit* EmployeePage::nameEdit() const { return editorAs<QLineEdit>(QStringLiteral("name_ispoln")); }
QLineEdit* EmployeePage::departmentEdit() const { return editorAs<QLineEdit>(QStringLiteral("dop1")); }
QLineEdit* EmployeePage::positionEdit() const { return editorAs<QLineEdit>(QStringLiteral("DOLJN")); }
QLineEdit* EmployeePage::emailEdit() const { return editorAs<QLineEdit>(QStringLiteral("EMAIL")); }
QLineEdit* EmployeePage::phoneEdit() const { return editorAs<QLineEdit>(QStringLiteral("PHONE")); }

// ---------------------------------------------------------------- relations

RelationPage::RelationPage(PageHost& host, QWidget* parent)
    : ui::ChildRowsTab(host.pageSession(),
                    [] {
                      ui::ChildTabDeclaration s = pageDeclaration("TabSheet3", relationRows(), "Удалить отношение из списка?");
                      s.formPanel = false;
                      s.followsKeys = true;
                      s.locatesAfterWrite = true;
                      return s;
                    }(),
                    ownerOf(host), parent),
      host_(host) {
  typeButton_ = button("relTypeButton", QStringLiteral("..."), panel());
  methodButton_ = button("relMethodButton", QStringLiteral("..."), panel());
  noContract_ = new QCheckBox(QStringLiteral("Без привязки к договору"), panel());
  noContract_->setObjectName(QStringLiteral("noContract"));
  auto* form = new QGridLayout(panel());
  int row = 0;
  form->addWidget(label("Номер", panel()), row, 0);
  form->addWidget(numberEdit(), row, 1);
  form->addWidget(label("Дата", panel()), row, 2);
  form->addWidget(dateEdit(), row++, 3);
  form->addWidget(label("Тип отношения", panel()), row, 0);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeEdit(), 1);
  typeRow->addWidget(typeButton_);
  form->addLayout(typeRow, row, 1);
  form->addWidget(label("Способ контакта", panel()), row, 2);
  auto* methodRow = new QHBoxLayout;
  methodRow->addWidget(methodEdit(), 1);
  methodRow->addWidget(methodButton_);
  form->addLayout(methodRow, row++, 3);
  form->addWidget(label("Контактное лицо", panel()), row, 0);
  form->addWidget(contactBox(), row, 1);
  form->addWidget(label("Договор", panel()), row, 2);
  form->addWidget(contractBox(), row++, 3);
  form->addWidget(noContract_, row++, 2, 1, 2);
  form->addWidget(label("Описание", panel()), row, 0);
  form->addWidget(commentEdit(), row, 1, 1, 3);
  clearPanel();
}

QSpinBox* RelationPage::numberEdit() const { return editorAs<QSpinBox>(QStringLiteral("REL_NUM")); }
QDateEdit* RelationPage::dateEdit() const { return editorAs<QDateEdit>(QStringLiteral("REL_DATE")); }
QLineEdit* RelationPage::typeEdit() const { return editorAs<QLineEdit>(QStringLiteral("REL_TYPE")); }
QLineEdit* RelationPage::methodEdit() const { return editorAs<QLineEdit>(QStringLiteral("REL_METOD")); }
QComboBox* RelationPage::contactBox() const { return editorAs<QComboBox>(QStringLiteral("CONTACT_ID")); }
QComboBox* RelationPage::contractBox() const { return editorAs<QComboBox>(QStringLiteral("REL_DOG_LINK")); }
QPlainTextEdit* RelationPage::commentEdit() const { return editorAs<QPlainTextEdit>(QStringLiteral("COMMENT")); }

void RelationPage::refreshChoices() {
  QComboBox* contact = contactBox();
  QComboBox* contract = contractBox();
  const qint64 heldContact = contact->currentData().toLongLong();
  const qint64 heldContract = contract->currentData().toLongLong();
  contact->clear();
  contract->clear();
  contact->addItem(QString(), qint64(0));
  contract->addItem(QString(), qint64(0));
  try {
    Session& s = host_.pageSession();
    for (const shapes::ChildRow& e : shapes::RowWriter(employeeRows()).read(s.database(), host_.pageAgentId()))
      contact->addItem(e.text(QStringLiteral("name_ispoln")), e.key);
    for (const AgentContract& c : readCounterpartyContracts(s, host_.pageAgentId(), host_.pageAgentName()))
      contract->addItem(c.number, c.id);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
  }
  contact->setCurrentIndex(std::max(0, contact->findData(heldContact)));
  contract->setCurrentIndex(std::max(0, contract->findData(heldContract)));
}

QList<shapes::ChildRow> RelationPage::fetch() {
  QList<shapes::ChildRow> rows = ui::ChildRowsTab::fetch();
  refreshChoices();
  return rows;
}

void RelationPage::clearPanel() {
  ui::ChildRowsTab::clearPanel();
  noContract_->setChecked(true);
}

void RelationPage::fillPanel(const shapes::ChildRow& row) {
  // A contact person who is no longer an employee of the counterparty is not offered again.
  ui::ChildRowsTab::fillPanel(row);
  const qint64 contractId = row.values.value(QStringLiteral("REL_DOG_LINK")).toLongLong();
  QComboBox* contract = contractBox();
  if (contractId != 0) {
    int i = contract->findData(contractId);
    if (i < 0) {  // a linked contract the user's list lacks stays linked
      contract->addItem(row.text(QStringLiteral("NOMER_DOG")), contractId);
      i = contract->count() - 1;
    }
    contract->setCurrentIndex(i);
    noContract_->setChecked(false);
  } else {
    contract->setCurrentIndex(0);
    noContract_->setChecked(true);
  }
}

shapes::RowValues RelationPage::panelValues() const {
  shapes::RowValues v = ui::ChildRowsTab::panelValues();
  if (noContract_->isChecked()) v.insert(QStringLiteral("REL_DOG_LINK"), qint64(0));
  return v;
}

}  // namespace kv::counterparties
