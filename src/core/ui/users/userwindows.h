#pragma once
// The user list TUSERSET, the user card TUSEREDIT and the user picker TSELECT_USERS.
#include <QDialog>
#include <QHash>
#include <QList>
#include <optional>

#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/picker.h"
#include "core/users/tabcatalog.h"
#include "core/users/userlogic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv::ui {

class ListForm;

// "Редактирование пользователя". Everything is saved through users::saveUser, inside the card's
// save transaction; tab moves of a stored user are stored at once, those of a new user wait for
// the save, so a new user closed unsaved leaves nothing behind.
class UserCard : public CardForm {
  Q_OBJECT
 public:
  explicit UserCard(Session& session, QWidget* parent = nullptr);
  ~UserCard() override;

  // Loads the row and fills the card; false when the row cannot be read (the message shown).
  bool open(qint64 userId, bool isNew);
  // The card's input as the save takes it.
  users::UserEdit collect() const;

  QLineEdit* nameEdit() const { return name_; }
  QComboBox* roleBox() const { return role_; }
  QLineEdit* passwordEdit() const { return password_; }
  QLineEdit* mailPasswordEdit() const { return smtpPassword_; }
  QCheckBox* switchBox(const QString& column) const { return switches_.value(column); }
  QListWidget* availableTabList(TabCatalogKind kind) const;
  QListWidget* hiddenTabList(TabCatalogKind kind) const;
  QTreeWidget* folderTree() const { return folders_; }
  QTabWidget* tabs() const { return tabs_; }

  // A double click on an available tab hides it; on a hidden one shows it again. Errors are
  // shown and leave both lists as they were.
  void hideTabItem(TabCatalogKind kind, QListWidgetItem* item);
  void showTabItem(TabCatalogKind kind, QListWidgetItem* item);
  // Ticks or unticks "Запретить доступ" on the folder and every folder below it.
  void setFolderDenied(qint64 folderId, bool denied);

 private:
  std::pair<QString, QString> hashedPassword_;  // typed password and its hash, from the last check
  struct TabPage {
    QListWidget* available = nullptr;
    QListWidget* hidden = nullptr;
  };
  QWidget* buildTabPage(TabCatalogKind kind);
  QWidget* buildEditBansPage();
  QWidget* buildDocumentsPage();
  QWidget* buildFoldersPage();
  void fillTabs();
  void fillFolders();
  bool runValidate();

  QTabWidget* tabs_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* role_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* showPassword_ = nullptr;
  QGroupBox* mailGroup_ = nullptr;
  QLineEdit* smtpServer_ = nullptr;
  QLineEdit* smtpPassword_ = nullptr;
  QHash<QString, QCheckBox*> switches_;
  QHash<int, TabPage> tabPages_;
  QTreeWidget* folders_ = nullptr;
  QList<users::FolderNode> folderNodes_;
  QHash<qint64, QTreeWidgetItem*> folderItems_;
  bool fillingFolders_ = false;
};

// "Пользователи": the user list. Only administrators may open it.
class UsersWindow : public QDialog {
  Q_OBJECT
 public:
  explicit UsersWindow(Session& session, QWidget* parent = nullptr);
  ListForm* list() const { return list_; }

  // "Добавить": a blank row, then the card on it; the row goes again unless the card saves.
  void addUser();
  // "Редактировать" on the current row.
  void editCurrent();
  // "Удалить" on the current row: refuses the last administrator before asking.
  void deleteCurrent();

 private:
  void runCard(qint64 userId, bool isNew);
  Session& session_;
  ListForm* list_ = nullptr;
};

// The picker's description ("Выбор пользователя"): id, NAME_US and the extra field LOG.
PickerDeclaration selectUserDeclaration();
// Shows the user picker; nullopt when it was closed without a choice.
std::optional<PickResult> SelectUser(Session& session, QWidget* parent = nullptr);

// The settings tab's "Редактировать данные пользователей": refuses anyone but an administrator.
void openUsersWindow(Session& session, QWidget* parent = nullptr);

}  // namespace kv::ui
