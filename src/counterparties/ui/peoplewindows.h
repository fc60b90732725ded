#pragma once
// The people directory's windows: the list "Исполнители и согласователи" (TLIST_ISPOL), which is
// the people picker of every card and, from the settings tab, the directory's editor, and the
// person's card "Исполнитель/Согласователь" (TEDIT_ISPOL) with the person's contacts.
#include <QList>
#include <functional>
#include <optional>

#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "counterparties/people.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace kv::ui {
class ChildRowsTab;
class ListForm;
}

namespace kv::counterparties {

struct PersonPickOptions {
  // Several persons may be chosen (with CTRL); PersonPick::selected then holds them all.
  bool multiSelect = false;
};

struct PersonPick {
  PersonRow current;          // the focused row
  QList<PersonRow> selected;  // every selected row in the list's order (the current one alone without multi-select)
};

// The people picker; nullopt when the list was closed without "Выбрать".
std::optional<PersonPick> pickPerson(Session& session, const PersonPickOptions& options = {},
                                     QWidget* parent = nullptr);
// The settings tab's "Исполнители и согласователи": the directory's editor without "Выбрать".
void openPeopleDirectory(Session& session, QWidget* parent = nullptr);
// Registers the settings tab's command.
void registerPeopleDirectory();


class PeopleDialog : public ui::PickerDialog {
  Q_OBJECT
 public:
  // browse: opened as the directory, without "Выбрать".
  PeopleDialog(Session& session, bool browse, const PersonPickOptions& options, QWidget* parent = nullptr);

  std::optional<PersonPick> chosen() const;

  QCheckBox* ownOrganisationsBox() const { return ownOnly_; }
  QLabel* multiSelectHint() const { return hint_; }

 private:
  void runCard(qint64 id, bool isNew);

  Session& session_;
  QCheckBox* ownOnly_ = nullptr;
  QLabel* hint_ = nullptr;
};

class PersonCard : public ui::CardForm {
  Q_OBJECT
 public:
  explicit PersonCard(Session& session, QWidget* parent = nullptr);

  // Loads the person and the contacts; false when the row cannot be read (the message shown).
  bool open(qint64 personId, bool isNew);

  // The contacts tab's commands; they act on the contact the panel shows.
  void addContact();
  void replaceContact();
  void deleteContact();
  qint64 heldContactId() const;

  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* postEdit() const { return post_; }
  QComboBox* userBox() const { return user_; }
  ui::PickerField* counterpartyField() const { return agent_; }
  QDateEdit* certificateDateEdit() const { return udDate_; }
  QLineEdit* contactEdit() const;
  QComboBox* contactKindBox() const;
  ui::ChildRowsTab* contactList() const { return contacts_; }
  QTabWidget* tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* post_ = nullptr;
  QComboBox* user_ = nullptr;
  ui::PickerField* agent_ = nullptr;
  QDateEdit* udDate_ = nullptr;
  ui::ChildRowsTab* contacts_ = nullptr;
};

}  // namespace kv::counterparties
