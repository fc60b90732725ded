#pragma once
// "Архив договоров": the archive files of the database folder, and one archive opened to list,
// view, add and remove contracts; the register's "Архив" menu sends contracts into a chosen one.
#include <QDialog>
#include <QString>
#include <memory>

#include "contractregister/archives.h"

class QListWidget;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QToolBar;

namespace kv {
struct Session;
}

namespace kv::contractreg {

class ContractRegisterWindow;

class TFormARH : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Manage, Choose };
  TFormARH(Session& session, Mode mode, QWidget* parent = nullptr);
  ~TFormARH() override;

  // The archive open in the window (chosen with "Выбрать" or opened with "Просмотр "); nullptr
  // when none.
  reg::ContractArchive* archive() const { return archive_.get(); }
  bool archiveChosen = false;
  // Numbers added in this run, each followed by "; ".
  QString addedNumbers;

  QListWidget* files() const { return files_; }
  QTableView* grid() const { return grid_; }
  QToolBar* editBar() const { return editBar_; }
  QTabWidget* tabs() const { return tabs_; }

  void refreshFiles();
  void choose();      // "Выбрать"
  void view();        // "Просмотр "
  void create();      // "Создать новый"
  void deleteFile();  // "Удалить" of "Архивы"
  void relist();      // "Обновить"
  void openCard();    // "Открыть"
  void addContract(); // "Добавить договор"
  void removeContract();  // "Удалить" of "Редактирование архива"
  // Adds one contract of the working database; false when it was not added (told with ShowInfo).
  bool add(qint64 contractId, bool deleteFromMain);

 signals:
  // Contracts left the working database.
  void mainContractsChanged();

 private:
  QString selectedPath() const;
  bool openSelected(bool askUpgrade);
  void setEditing(bool on);
  qint64 currentArchived() const;

  Session& session_;
  Mode mode_;
  std::unique_ptr<reg::ContractArchive> archive_;
  QTabWidget* tabs_;
  QListWidget* files_;
  QTableView* grid_;
  QSqlQueryModel* model_;
  QToolBar* editBar_;
};

// The register's drop-down "Архив": "Текущий выбранный", "Все из выбранной папки", "Все
// удаленные", "Все закрытые".
void addArchiveMenu(Session& session, ContractRegisterWindow* window);

// The settings tab's "АРХИВ".
void registerArchiveWindows();

}  // namespace kv::contractreg
