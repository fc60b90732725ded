#pragma once
// TLIST_AGENTS: the counterparty list with its folder tree and search panel, docked on the
// "Контрагенты" tab and opened as the counterparty picker. The list, its folders and its search
// are declared in counterpartylist.h; the window adds the counterparty commands, the picker's
// "Выбрать" and the parameter sums, over logic that checks the rights itself. The list is the
// first page "Все контрагенты" of the window's own page control; "На новой вкладке" opens a card
// on a further page, which goes when the card closes.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <optional>

#include "counterparties/agentlogic.h"

class QAction;
class QDialog;
class QLabel;
class QPushButton;
class QTreeView;

namespace kv {
struct Session;
namespace ui {
class CardPages;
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
  ui::CardPages* pages() const { return pages_; }
  QTreeView* folderTree() const;
  const QList<AgentParam>& params() const { return params_; }

  // The folder selected in the tree (its ID; the root "Все" has one too).
  qint64 selectedFolder() const;
  QString folderLabelText() const;

  // ---- commands (the tool bars and menus run these; tests call them directly) ----
  // "Добавить": a new counterparty in the selected folder, its card, then the list on it. Returns
  // the new "Код" when the card kept it, else 0. mailId: the received letter it is made from.
  qint64 addCounterparty(const QString& mailId = {}, const QStringList& files = {});
  // "Загрузить по ИНН": a new counterparty from the requisites service, in the selected folder,
  // then opened; its key, or 0 when none was loaded.
  qint64 loadByInn();
  void addGroup();        // "Добавить группу"
  // "Загрузить из файла-скана" (no current counterparty) and "Сканирование реквизитов" (the
  // current one): the recognition window, then the list on the counterparty it loaded into.
  void scanFiles(bool forCurrent, const QStringList& files = {});
  // Files dropped on the list: on its own page the chooser, then a new counterparty with them or
  // recognition; on a card's page, after "Добавить файлы к контрагенту?", to that counterparty.
  void dropFiles(const QStringList& paths);
  void openCurrent();     // "Просмотр"
  // The counterparty's card, modal, then the list read again and on it. Opens by the key, so a
  // counterparty the list has not read yet opens all the same.
  void openCounterparty(qint64 id);
  // "На новой вкладке": the current counterparty's card on a page of its own (the page it has
  // already when it is open there); the card, or nullptr.
  QDialog* openOnNewTab();
  // The card on the page shown, nullptr while the list's page shows.
  QDialog* currentCard() const;
  void printCard();       // "Карточка"
  void searchFiles();     // "Поиск по файлам"
  void deleteSelected();  // "Удалить"
  // "Выгрузки": the stored files of the current counterparty (scope 0) or of every one the list
  // shows (scope 1) into a folder tree.
  void exportFiles(int scope);
  QList<qint64> selectedIds() const;  // the selected rows (the current one when none is)

  // The folder pane and the search panel are the list's; these run theirs.
  void applyFolder(qint64 folderId);  // a click in the tree
  void find();                        // "Найти"
  void resetSearch();                 // "Сброс"
  void setSearchVisible(bool on);     // "Поиск"
  void deleteFolder();
  void setAlphabetical(bool on);
  void setFoldersCollapsedByDefault(bool on);
  bool dropFolder(qint64 folderId, qint64 targetId);
  bool dropCounterparties(const QList<qint64>& ids, qint64 folderId);
  bool moveSelectedTo(qint64 folderId);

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
  void updateFooter();
  bool mayEdit() const;
  qint64 folderForNew() const;

  Session& session_;
  Options opts_;
  QList<AgentParam> params_;
  bool footerDue_ = false;  // the sums of the last reload are still to be asked for
  bool shownOnce_ = false;
  std::optional<CounterpartyPick> pick_;

  ui::CardPages* pages_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QHash<qint64, QPointer<QWidget>> cardPages_;  // counterparty -> its page
  QLabel* footer_ = nullptr;
  QPushButton* selectBtn_ = nullptr;
  QAction *addAct_ = nullptr, *loadInnAct_ = nullptr, *viewAct_ = nullptr, *deleteAct_ = nullptr;
  QAction* editorAct_ = nullptr;  // "Редактор документов" on the current row
  QAction *tabAct_ = nullptr, *printAct_ = nullptr, *fileSearchAct_ = nullptr;
  QAction *groupAct_ = nullptr, *scanFileAct_ = nullptr, *scanAgentAct_ = nullptr;
};

// Docks the list on the "Контрагенты" tab.
void registerCounterpartyList();

}  // namespace kv::counterparties
