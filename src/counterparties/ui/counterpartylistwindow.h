#pragma once
// TLIST_AGENTS: the counterparty list with its folder tree and search panel, docked on the
// "Контрагенты" tab and opened as the counterparty picker. The window binds controls to the logic
// of counterpartylist.h and agentfolders.h, which check the rights themselves.
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "counterparties/agentfolders.h"
#include "counterparties/counterpartylist.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::counterparties {

// One selected row of a multi-select pick.
struct SelectedCounterparty {
  qint64 id = 0;
  QString name;  // name_agent
  QString mail;  // mail_str
};

// What a pick hands back: the focused row's values and, with multi-select, every selected row
// in selection order.
struct CounterpartyPick {
  qint64 id = 0;
  QString name;           // name_agent
  QString type;           // Tip
  QString defaultRole;    // DEFROL
  QString mail;           // mail_str
  QString postalAddress;  // kor_adr_str
  QString prefix;         // PREFIXDOC
  QString actualAddress;  // fact_adr_str
  QList<SelectedCounterparty> selected;
};

struct PickCounterpartyOptions {
  qint64 contractFilterId = 0;  // > 0: only the parties of that contract
  bool multiSelect = true;
};

// Shows the list as a modal picker. nullopt when it was closed without "Выбрать": the caller then
// changes nothing.
std::optional<CounterpartyPick> pickCounterparty(Session& session, const PickCounterpartyOptions& options,
                                                 QWidget* parent = nullptr);

class AgentFolderView;

class CounterpartyListWindow : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool selectMode = false;      // picker: "Выбрать" shown, a double click picks
    qint64 contractFilterId = 0;  // > 0: only the parties of that contract
    bool multiSelect = true;
  };
  CounterpartyListWindow(Session& session, Options options, QWidget* parent = nullptr);
  ~CounterpartyListWindow() override;

  ui::ListForm* list() const { return list_; }
  QTreeView* folderTree() const;
  const QList<AgentParam>& params() const { return params_; }

  // The folder selected in the tree (its ID; the root "Все" has one too).
  qint64 selectedFolder() const { return selectedFolder_; }
  const AgentFolderTree& folders() const { return folders_; }
  QString folderLabelText() const;

  // ---- commands (the tool bars and menus run these; tests call them directly) ----
  // "Добавить": a new counterparty in the selected folder, its card, then the list on it. Returns
  // the new "Код" when the card kept it, else 0. mailId: the received letter it is made from.
  qint64 addCounterparty(const QString& mailId = {});
  // "Загрузить по ИНН": a new counterparty from the requisites service, in the selected folder,
  // then opened; its key, or 0 when none was loaded.
  qint64 loadByInn();
  void openCurrent();     // "Просмотр"
  void deleteSelected();  // "Удалить"
  QList<qint64> selectedIds() const;  // the selected rows (the current one when none is)

  void applyFolder(qint64 folderId);  // a click in the tree
  void find();                        // "Найти"
  void resetSearch();                 // "Сброс"
  void setSearchVisible(bool on);     // "Поиск"
  // The panel's fields as a search (what "Найти" runs).
  CounterpartySearch searchFromPanel() const;

  void addFolder();
  void renameFolder();
  void deleteFolder();
  void refreshFolders();  // the counts, then the tree again
  void setAlphabetical(bool on);
  void setFoldersCollapsedByDefault(bool on);

  // A folder dragged onto another; asks before writing. True when moved.
  bool dropFolder(qint64 folderId, qint64 targetId);
  // Counterparties dragged onto a folder; asks before writing. True when moved.
  bool dropCounterparties(const QList<qint64>& ids, qint64 folderId);
  // "Переместить в папку...": the selected rows into the folder, without a question.
  bool moveSelectedTo(qint64 folderId);
  void moveSelectedToChosenFolder();

  // "Выбрать": the current row's values; nothing on an empty list.
  void pickCurrent();
  const std::optional<CounterpartyPick>& pick() const { return pick_; }

  // Enables the commands from the rights and the state.
  void updateCommands();

 signals:
  void picked();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildList();
  void buildFolderPane(QWidget* pane);
  void buildSearchPanel();
  void rebuildTree();
  void selectTreeItem(qint64 folderId);
  void setFolderRestriction(qint64 folderId);
  void applyConditions();
  void showParamPanel();
  void updateFooter();
  void pickRole();
  bool mayEdit() const;
  bool acceptsDrop(const QMimeData* mime, qint64 targetId) const;
  void dropped(const QMimeData* mime, qint64 targetId);
  void startRowDrag();

  Session& session_;
  Options opts_;
  QList<AgentParam> params_;
  AgentFolderTree folders_;
  qint64 selectedFolder_ = 0;
  SqlPiece folderPiece_, searchPiece_;
  bool alphabetical_ = false;
  bool shownOnce_ = false;
  std::optional<CounterpartyPick> pick_;

  ui::ListForm* list_ = nullptr;
  QSplitter* split_ = nullptr;
  AgentFolderView* tree_ = nullptr;
  QStandardItemModel* treeModel_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QLabel* footer_ = nullptr;
  QWidget* searchPanel_ = nullptr;
  QPushButton* selectBtn_ = nullptr;
  QAction* loadInnAct_ = nullptr;
  QAction *addAct_ = nullptr, *viewAct_ = nullptr, *deleteAct_ = nullptr, *searchAct_ = nullptr;
  QAction *moveAct_ = nullptr;
  QAction *folderAddAct_ = nullptr, *folderRenameAct_ = nullptr, *folderDeleteAct_ = nullptr;
  QAction *folderRefreshAct_ = nullptr;
  QCheckBox *sortBox_ = nullptr, *collapseBox_ = nullptr;

  // search panel
  QLineEdit *findName_ = nullptr, *findINN_ = nullptr, *findFIO_ = nullptr, *findRole_ = nullptr;
  QLineEdit *findNomer_ = nullptr, *findSeria_ = nullptr, *findContact_ = nullptr, *findFiz_ = nullptr;
  QComboBox* findType_ = nullptr;
  QCheckBox* paramBox_ = nullptr;
  QComboBox* paramLookup_ = nullptr;
  QStackedWidget* paramPanels_ = nullptr;
  QLineEdit *paramText_ = nullptr, *paramSpr_ = nullptr;
  QDoubleSpinBox* paramAmount_ = nullptr;
  QComboBox* paramComparison_ = nullptr;
  QDateEdit *paramFrom_ = nullptr, *paramTo_ = nullptr;

  QPoint dragStart_;
  bool dragArmed_ = false;
};

// Docks the list on the "Контрагенты" tab.
void registerCounterpartyList();

}  // namespace kv::counterparties
