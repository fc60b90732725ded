#pragma once
// The counterparty card TEDIT_AGENT, "Редактирование контрагента": one ContrAgent row with its
// requisites, passport data and user parameters, and the pages of its banks, addresses,
// contacts, employees and relations.
//
// Opened through kv::openCounterpartyCard (registered by registerCounterpartyCard), modally; a
// new counterparty (a row the caller inserted) closed without saving is removed with everything
// written for it meanwhile. The save tests for a duplicate inside its own write transaction.
#include <QHash>
#include <optional>

#include "core/ui/shapes/cardform.h"
#include "core/users/tabcatalog.h"
#include "counterparties/agentlogic.h"
#include "counterparties/ui/agentpages.h"
#include "counterparties/directorystore.h"
#include "counterparties/lookup/requisites.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kv::ui {
class CardPages;
}

namespace kv::counterparties {

// Windows of other pieces the card starts. The application wires them at start; a card uses those
// wired when it was made, and a button whose window is not wired is disabled.
struct AgentCardServices {
  // "Роль по умолчанию": the chosen role's name; nothing when cancelled.
  std::function<std::optional<QString>(Session&, QWidget* parent)> pickRole;
  // Directory values of the kind ("Основание действия", "Систем налогообложения", "Тип отношений",
  // "Способ контакта", a user parameter's SELECTSPR); nothing when cancelled.
  std::function<std::optional<DirectoryValue>(Session&, const QString& kind, QWidget* parent)> pickDirectoryValue;
  // "Загрузить по ИНН": the requisites the user picked; the card applies them to its editors.
  std::function<std::optional<lookup::CompanySuggestion>(Session&, const QString& inn, QWidget* parent)> lookupCompany;
  // "Загрузить по БИК" and "Загрузить адрес" write the counterparty's row themselves; the page
  // reads its rows again afterwards.
  std::function<void(Session&, qint64 agentId, const QString& bik, QWidget* parent)> lookupBank;
  std::function<void(Session&, qint64 agentId, QWidget* parent)> lookupAddress;
  // "Добавить польз. параметры": the definitions of the counterparty parameters, edited modally;
  // the card then reads its parameter rows again.
  std::function<void(Session&, QWidget* parent)> editParams;
  // "Сканирование реквизитов": the recognition window for the counterparty; the key of the
  // counterparty it loaded into (the one given when it loaded none).
  std::function<qint64(Session&, qint64 agentId, const QString& agentName, qint64 folderId, QWidget* parent)> scan;
};
void setAgentCardServices(AgentCardServices services);
const AgentCardServices& agentCardServices();

// A page another subsystem provides ("Договоры", "Шаблоны Word", "Задачи", "Заявки"), registered at
// start-up under its page name; made with the card as its host when first shown.
struct AgentPagePlugin {
  QString name;  // "TabSheet2"
  std::function<QWidget*(PageHost& host, QWidget* parent)> create;
  // The number in the caption ("Договоры (3)"); unset = none.
  std::function<int(Session&, qint64 agentId)> count;
};
// Replaces the plug-in of that name; an empty `create` unregisters it.
void registerAgentPage(AgentPagePlugin plugin);

// The card's pages (objectName, caption) in page order, as the user card offers them for hiding:
// its own and the registered ones.
TabList counterpartyCardTabs();

class AgentCard : public ui::CardForm, public PageHost {
  Q_OBJECT
 public:
  explicit AgentCard(Session& session, QWidget* parent = nullptr);
  ~AgentCard() override;

  // Loads the card; false (the message shown) when the row or its parameters cannot be read.
  // A card whose load failed refuses every write.
  bool open(qint64 agentId, bool isNew);
  // Runs the whole load again on the same counterparty.
  bool reload();
  qint64 agentId() const { return key(); }

  // Applies a company lookup's requisites to the editors and its legal address to the page of
  // addresses; the card's save writes both, closing without it drops them. Refused (message
  // shown, nothing changed) in a read-only card or one whose load failed.
  bool applyCompanyRequisites(const lookup::CompanySuggestion& company);
  // The legal address the lookup found that the save will write ({address, index}).
  const std::optional<std::pair<QString, QString>>& pendingLegalAddress() const { return pendingLegal_; }
  // Something the save would write: an editor, the folder, the tax system, a user parameter or a
  // looked-up address.
  bool hasUnsavedChanges() const override;
  // The card's own closing question is the shared card's; a card whose load failed asks nothing.
  bool writable() const override { return loaded() && loadComplete_; }

  // Shows the card of an existing counterparty, not modal, on a page of its own in `pages` (the
  // counterparty list's), which goes when the card closes in any way. nullptr (the message
  // shown) when the card could not be loaded.
  static AgentCard* openOnPage(Session& session, qint64 agentId, ui::CardPages* pages, const QString& caption);

  // PageHost
  Session& pageSession() const override { return session(); }
  qint64 pageAgentId() const override { return key(); }
  QString pageAgentName() const override;
  QString pageDefaultRole() const override;
  void pageCountsChanged() override { refreshCounts(); }
  void requireWritable() const override;

  // Controls, for the application's wiring and for tests.
  QComboBox* typeBox() const { return type_; }
  QComboBox* folderBox() const { return folder_; }
  QLabel* nameLabel() const { return nameLabel_; }
  QLabel* shortNameLabel() const { return shortNameLabel_; }
  QTabWidget* pages() const { return pages_; }
  QTreeWidget* paramGrid() const { return params_; }
  QFrame* duplicatePanel() const { return duplicate_; }
  QLabel* duplicateText() const { return duplicateText_; }
  QPushButton* openDuplicateButton() const { return openDuplicate_; }
  QPushButton* saveAnywayButton() const { return saveAnyway_; }
  qint64 duplicateId() const { return duplicateId_; }
  QAction* saveAction() const { return saveAct_; }
  QPushButton* innLookupButton() const { return innLookup_; }
  QPushButton* paramsButton() const { return paramsButton_; }  // "Добавить польз. параметры"
  QAction* scanAction() const { return scanAct_; }               // "Сканирование реквизитов"
  // "Сканирование реквизитов": the recognition window on this counterparty. When it loaded another
  // counterparty, the card shows that one (a new card's blank row is discarded first);
  // otherwise the card is read again and keeps its state, so a blank new row is still not kept.
  void scanRequisites();
  QPushButton* roleButton() const { return roleButton_; }
  QPushButton* osnActionButton() const { return osnButton_; }
  QPushButton* taxSystemButton() const { return taxButton_; }
  BankPage* bankPage() const { return banks_; }
  AddressPage* addressPage() const { return addresses_; }
  ContactPage* contactPage() const { return contacts_; }
  EmployeePage* employeePage() const { return employees_; }
  RelationPage* relationPage() const { return relations_; }
  // The editor of a user parameter's row, by PARAM_AGENT.ID.
  QWidget* paramEditor(qint64 paramId) const;

 private:
  struct ParamRow {
    AgentParam def;
    QWidget* editor = nullptr;  // QLineEdit, QDateEdit, or the line of an "SPR" row
    bool dirty = false;
  };
  QWidget* buildTopPanel();
  QWidget* buildMainPage();
  QWidget* buildDuplicatePanel();
  void applyRights();
  void buildParamGrid(const QList<AgentParam>& params);
  QList<std::pair<qint64, QString>> changedParams() const;  // throws AgentError on a bad number
  void fillFolders(qint64 rowFolder);
  void updateCaptions();
  void refreshCounts();
  void hideDuplicate();
  void saveAnyway();
  void pickDirectoryInto(const QString& kind, QLineEdit* target);
  void pickTaxSystem();
  void pickRole();
  void lookupCompany();
  void lookupBank();
  void lookupAddress();
  bool runChecks();
  bool checkDuplicate(const db::Database& db);
  void writeOwn();

  const AgentCardServices hooks_;
  QComboBox* type_ = nullptr;
  QComboBox* folder_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* shortNameLabel_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QTreeWidget* params_ = nullptr;
  QList<ParamRow> paramRows_;
  QFrame* duplicate_ = nullptr;
  QLabel* duplicateText_ = nullptr;
  QPushButton* openDuplicate_ = nullptr;
  QPushButton* saveAnyway_ = nullptr;
  QAction* saveAct_ = nullptr;
  QPushButton* innLookup_ = nullptr;
  QPushButton* paramsButton_ = nullptr;
  QAction* scanAct_ = nullptr;
  QPushButton* roleButton_ = nullptr;
  QPushButton* osnButton_ = nullptr;
  QPushButton* taxButton_ = nullptr;
  BankPage* banks_ = nullptr;
  AddressPage* addresses_ = nullptr;
  ContactPage* contacts_ = nullptr;
  EmployeePage* employees_ = nullptr;
  RelationPage* relations_ = nullptr;
  QWidget* filesPage_ = nullptr;
  QHash<QString, QWidget*> pluginPages_;  // page name -> the registered page's host
  QVariant taxSystemId_;
  QVariant loadedFolder_;  // the folder the tree showed after the load
  std::optional<std::pair<QString, QString>> pendingLegal_;
  qint64 duplicateId_ = 0;
  bool loadComplete_ = false;
  bool skipDuplicate_ = false;
  QList<std::pair<qint64, QString>> pendingParams_;
};

// "Карточка" (the card form the program ships) or "Шаблоны" (the counterparty print forms) of the
// counterparty; the forms also get its user parameters.
void printCounterparty(Session& session, qint64 agentId, bool shippedCard, QWidget* parent);

// Wires the card into kv::openCounterpartyCard and the user card's list of hideable pages.
void registerCounterpartyCard();

}  // namespace kv::counterparties
