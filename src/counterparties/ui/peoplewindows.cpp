#include "counterparties/ui/peoplewindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ui/shapes/actionbar.h"
#include "core/db/database.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/listform.h"
#include "core/shell/shellservices.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/records/record.h"
#include "counterparties/directorystore.h"
#include "counterparties/records.h"

namespace kv::counterparties {

namespace {

const QString kPeopleHelpTopic = QStringLiteral("___7.htm");

ui::PickerDeclaration peopleDeclaration(bool browse, bool multiSelect) {
  ui::PickerDeclaration p;
  p.list.objectName = QStringLiteral("gridIspoln");
  p.list.title = QStringLiteral("Исполнители и согласователи");
  p.list.selectSql = peopleListSql();
  p.list.keyColumn = QStringLiteral("Код");
  p.list.columns = shapes::listColumns(personRecord());
  p.list.orderBy = QStringLiteral("Код");
  p.list.editBan = kPeopleBan;
  p.list.openEdits = true;
  p.list.helpTopic = kPeopleHelpTopic;
  p.nameField = QStringLiteral("name_ispoln");
  p.extraFields = {QStringLiteral("USER_NAME"), QStringLiteral("DOLJN"), QStringLiteral("EMAIL")};
  p.caption = QStringLiteral("Исполнители и согласователи");
  p.objectName = QStringLiteral("TLIST_ISPOL");
  p.keepCommands = true;
  p.activateChooses = false;  // a double click opens the person's card
  p.multiSelect = multiSelect;
  p.chooseShown = !browse;
  return p;
}

PersonRow personRow(const ui::PickResult& r) {
  PersonRow p;
  p.id = r.id;
  p.name = r.name;
  p.userName = r.extra.value(QStringLiteral("USER_NAME")).toString();
  p.post = r.extra.value(QStringLiteral("DOLJN")).toString();
  p.email = r.extra.value(QStringLiteral("EMAIL")).toString();
  return p;
}

}  // namespace

// ---------------------------------------------------------------- the list

PeopleDialog::PeopleDialog(Session& session, bool browse, const PersonPickOptions& options, QWidget* parent)
    : ui::PickerDialog(session, peopleDeclaration(browse, options.multiSelect), parent), session_(session) {
  ui::ListForm* l = list();
  l->openAction()->setText(QStringLiteral("Редактировать"));
  l->deleteQuestion = QStringLiteral("Удалить исполнителя из списка?");
  l->onAdd = [this] {
    const qint64 id = addBlankPerson(session_);
    runCard(id, true);
    list()->reload();
    list()->selectKey(id);
  };
  l->onOpen = [this](qint64 key) { runCard(key, false); };
  l->onDelete = [this](qint64 key) { deletePerson(session_, key); };
  l->updateCommands();

  ownOnly_ = new QCheckBox(QStringLiteral("Только из наших организаций"), this);
  ownOnly_->setObjectName(QStringLiteral("checkOwnOrganisations"));
  l->toolBar()->addWidget(ownOnly_);
  connect(ownOnly_, &QCheckBox::toggled, this, [this](bool on) {
    list()->setCondition(on ? kOwnOrganisationsCondition : QString(), {});
    list()->reload();
  });

  hint_ = new QLabel(
      QStringLiteral("Для выделения более одного сотрудника, держите нажатой кнопку CTRL на клавиатуре"), this);
  hint_->setObjectName(QStringLiteral("labelMultiSelect"));
  hint_->setVisible(options.multiSelect);
  addPanel(hint_);
}

void PeopleDialog::runCard(qint64 id, bool isNew) {
  PersonCard card(session_, this);
  if (card.open(id, isNew)) card.exec();
}

std::optional<PersonPick> PeopleDialog::chosen() const {
  if (!result()) return std::nullopt;
  PersonPick p;
  p.current = personRow(*result());
  for (const ui::PickResult& r : selection()) p.selected << personRow(r);
  return p;
}

std::optional<PersonPick> pickPerson(Session& session, const PersonPickOptions& options, QWidget* parent) {
  PeopleDialog dlg(session, false, options, parent);
  dlg.exec();
  return dlg.chosen();
}

void openPeopleDirectory(Session& session, QWidget* parent) {
  PeopleDialog dlg(session, true, {}, parent);
  dlg.exec();
}

void registerPeopleDirectory() {
  shell::registerShellCommand(shell::ShellCommand::ExecutorsApprovers,
                              [](Session& session, QWidget* parent) { openPeopleDirectory(session, parent); });
}

// ---------------------------------------------------------------- the card

PersonCard::PersonCard(Session& session, QWidget* parent) : ui::CardForm(session, personRecord(), parent) {
  setObjectName(QStringLiteral("TEDIT_ISPOL"));
  name_ = lineEditor(QStringLiteral("name_ispoln"));
  post_ = lineEditor(QStringLiteral("DOLJN"));
  user_ = qobject_cast<QComboBox*>(editor(QStringLiteral("USER_NAME")));
  udDate_ = qobject_cast<QDateEdit*>(editor(QStringLiteral("UD_DATE")));
  agent_ = referenceEditor(QStringLiteral("AGENT_ID"));
  agent_->setOpener([this](const ui::PickedRef& held, QWidget* p) {
    openCounterpartyCard(this->session(), held.key, false, p);
  });
  QVBoxLayout* outer = outerLayout();
  outer->addLayout(formRows(QString()));

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabsIspoln"));
  for (const QString& group : {QStringLiteral("Паспортные данные"), QStringLiteral("Удостоверение")}) {
    auto* page = new QWidget(tabs_);
    page->setLayout(formRows(group));
    tabs_->addTab(page, group);
  }

  ui::ChildTabDeclaration cs;
  cs.objectName = QStringLiteral("tabContacts");
  cs.rows = &personContactRows();
  cs.deleteQuestion = QStringLiteral("Удалить контакт из списка?");
  cs.replaceCaption = QStringLiteral("Заменить");
  cs.followsKeys = true;
  cs.gridName = QStringLiteral("gridContacts");
  cs.addName = QStringLiteral("btnContactAdd");
  cs.replaceName = QStringLiteral("btnContactReplace");
  cs.deleteName = QStringLiteral("btnContactDelete");
  cs.excelName = QStringLiteral("btnContactExcel");
  contacts_ = new ui::ChildRowsTab(session, cs, {[this] { return key(); }, [this] { return name_->text(); }, {}}, tabs_);
  tabs_->addTab(contacts_, QStringLiteral("Контакты"));
  outer->addWidget(tabs_, 1);

  addButtonRow(kPeopleHelpTopic, true);

  // Contacts added to a new person go with it when the card is closed unsaved.
  setChildTables({{QStringLiteral("Cont_ispoln"), QStringLiteral("kod_ispol")}});
  validate = [this] {
    requirePeopleRight(this->session());
    if (name_->text().trimmed().isEmpty()) {
      ui::ShowInfo(QStringLiteral("Укажите ФИО."));
      return false;
    }
    return true;
  };
  journalEntry = [this](const QList<ui::FieldChange>& list) -> shapes::JournalEntry {
    if (isNew()) return {QStringLiteral("Добавление физ. лица"), personAddedText(name_->text(), post_->text())};
    return defaultJournalEntry(list);
  };
  resize(560, 640);
}

bool PersonCard::open(qint64 personId, bool isNew) {
  user_->clear();
  user_->addItem(QString());
  ui::runAndReport([&] { user_->addItems(programUserNames(session().database())); });
  if (!load(personId, isNew)) return false;
  contacts_->resetPanel();
  contacts_->reload();
  return true;
}

void PersonCard::addContact() { contacts_->runAdd(); }

void PersonCard::replaceContact() { contacts_->runReplace(); }

void PersonCard::deleteContact() { contacts_->runDelete(); }

qint64 PersonCard::heldContactId() const { return contacts_->panelKey(); }

QLineEdit* PersonCard::contactEdit() const { return contacts_->editorAs<QLineEdit>(QStringLiteral("Contact_ipol")); }

QComboBox* PersonCard::contactKindBox() const { return contacts_->editorAs<QComboBox>(QStringLiteral("Tip_con_ispo")); }

}  // namespace kv::counterparties
