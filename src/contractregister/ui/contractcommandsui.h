#pragma once
// The register's commands on contracts as the tool bar and the folder pane offer them, with the
// copy options ("Параметры копирования") and the folder access ("Доступ к папке") windows. The
// logic is register/contractcommands.h; here the keys are taken once, the questions asked and the
// list read again.
#include <QDialog>
#include <QObject>
#include <functional>
#include <optional>

#include "contractregister/contractcommands.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;

namespace kv {
struct Session;
namespace ui {
class TDogExportFolder;
}
}  // namespace kv

namespace kv::contractreg {

class ContractRegisterWindow;
class TDelWhere;

// A progress window with cancel for a command over more than kProgressThreshold rows; none below.
CommandProgress commandProgress(int total, QWidget* parent);

// The number dialog of the contract subsystem, wired at start-up: the typed number and type, or
// nullopt when cancelled. Unwired, "Добавить" and "Копир." are not offered.
struct ContractNumberAnswer {
  QString number;
  QString type;
};
using ContractNumberAsker = std::function<std::optional<ContractNumberAnswer>(Session&, QWidget*)>;
void setContractNumberAsker(ContractNumberAsker asker);
// The wired dialog; nullopt when cancelled or unwired.
std::optional<ContractNumberAnswer> askContractNumber(Session& session, QWidget* parent);
// Bulk creation of contracts ("Добавить группу"), wired at start-up by the contract subsystem:
// shown modally for the folder new contracts go to (0: "Все"). Unwired, the item is not offered.
using AddGroupOpener = std::function<void(Session&, qint64 folderId, QWidget*)>;
void setAddGroupOpener(AddGroupOpener opener);

class TFormCopyDoc : public QDialog {
  Q_OBJECT
 public:
  explicit TFormCopyDoc(QWidget* parent = nullptr);
  QCheckBox* partiesBox() const { return parties_; }  // "Контрагенты"
  QCheckBox* otherBox() const { return other_; }      // "Прочее"
  int confirmed = 0;  // 1 after "Продолжить"

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QCheckBox* parties_;
  QCheckBox* other_;
};

class TFormPapka : public QDialog {
  Q_OBJECT
 public:
  TFormPapka(Session& session, QWidget* parent = nullptr);
  // Caption and the users, those on the folder's list ticked.
  void load(qint64 folderId, const QString& folderName);
  QListWidget* users() const { return users_; }
  // "Принять": the ticked users become the folder's list; a refusal is shown and the window stays.
  void accept() override;

 private:
  Session& session_;
  qint64 folderId_ = 0;
  QLabel* label_;
  QListWidget* users_;
};

class ContractCommands : public QObject {
  Q_OBJECT
 public:
  ContractCommands(Session& session, ContractRegisterWindow* window);

  // "Добавить"; `files` (dropped on the register) are added to the new contract once it is made.
  void add(const QStringList& dropped = {});
  void addGroup();        // "Добавить" / "Добавить группу"
  void copy();            // "Копир."
  void open();            // "Статус" / "Открыть"
  void close();           // "Статус" / "Закрыть"
  void restore();         // "Востановить из удалённых"
  void moveToDeleted();   // "Удалить" and "Поместить договор в папку 'Удалённые'"
  void remove();          // "Удалить договор"
  void folderAccess();    // "Права доступа"
  void deleteWhere();     // "По условию"
  // "Выгрузки": the stored files of the focused contract (scope 0) or of every contract the list
  // shows (scope 1) into a folder tree.
  void exportFiles(int scope);
  // The list grid's context menu for the focused row (the caller frees it).
  QMenu* contextMenu();

  TFormCopyDoc* copyDialog() const { return copyDoc_; }
  TFormPapka* accessDialog() const { return papka_; }
  TDelWhere* deleteWhereDialog() const { return delWhere_; }
  QAction* addAction() const { return addAct_; }
  QAction* copyAction() const { return copyAct_; }
  QAction* statusAction() const { return statusAct_; }
  QAction* deleteAction() const { return deleteAct_; }

 private:
  qint64 focused() const;
  // Reads the list again on `key`; `countChanged` when contracts were added or deleted.
  void reloadAt(qint64 key, bool countChanged = false);
  void changeState(const QString& question, void (*command)(const Session&, qint64));
  std::optional<ContractNumberAnswer> askNumber();

  Session& session_;
  ContractRegisterWindow* window_;
  TFormCopyDoc* copyDoc_;
  TFormPapka* papka_;
  TDelWhere* delWhere_;
  ui::TDogExportFolder* export_ = nullptr;
  QAction* addAct_ = nullptr;
  QAction* copyAct_ = nullptr;
  QAction* statusAct_ = nullptr;
  QAction* deleteAct_ = nullptr;
};

}  // namespace kv::contractreg
