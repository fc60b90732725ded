#pragma once
// TDogExportFolder: the export of stored files into a folder the user picks in a tree of his own
// folders (core/files/fileexport.h does the work). A list prepares it with a mode and the keys of
// its current row or of every row it shows, then shows it modally.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/files/fileexport.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QToolButton;
class QProgressBar;
class QPushButton;
class QTreeView;
class QAction;

namespace kv {
struct Session;
}

namespace kv::ui {

class ListForm;

// "Выгрузки" at the end of a list's tool bar, a drop-down of `currentItem` (scope 0) and
// "Выгрузка файлов текущего списка" (scope 1).
QAction* addFileExportCommand(ListForm* list, const QString& currentItem, std::function<void(int scope)> run);
// The keys to export: the list's current row (scope 0) or every row it holds (scope 1). Empty when
// there is none or the list could not be read (shown).
QList<qint64> fileExportKeys(const ListForm* list, int scope);

class TDogExportFolder;
// A list's "Выгрузки": the keys of `scope` exported in `mode` (the Other mode of the kind `other`)
// through the window, shown modally. `window` is made on first use, a child of `parent`, and kept
// for the next time. A list that declares its export (ListDeclaration::fileExport) runs this itself.
void exportListFiles(Session& session, const ListForm* list, int scope, files::ExportMode mode,
                     TDogExportFolder*& window, QWidget* parent, const files::OtherExportKind* other = nullptr);

class TDogExportFolder : public QDialog {
  Q_OBJECT
 public:
  explicit TDogExportFolder(Session& session, QWidget* parent = nullptr);

  // Sets the mode (cleared again when the window closes) and the objects to export; `other`
  // describes the kind in the other-object mode.
  void prepare(files::ExportMode mode, QList<qint64> keys, const files::OtherExportKind* other = nullptr);
  std::optional<files::ExportMode> mode() const { return mode_; }

  // The folder the tree shows, the user's home at first.
  void setRootPath(const QString& path);
  QString rootPath() const;
  // The folder in the path field (chosen in the tree or typed there); empty when none is.
  QString selectedPath() const;
  // Chooses an existing folder, showing it in the tree (from its parent when it lies outside the
  // tree's folder); false when there is no such folder.
  bool selectPath(const QString& path);
  void goUp();  // the tree shows the folder above, the one it showed chosen

  void runExport();     // "Выгрузить"
  void createFolder();  // "Создать папку"

  QTreeView* folderTree() const { return tree_; }
  QLineEdit* pathEdit() const { return pathEdit_; }
  QToolButton* upButton() const { return upBtn_; }
  QPushButton* exportButton() const { return exportBtn_; }
  QPushButton* cancelButton() const { return cancelBtn_; }
  QLabel* groupLabel() const { return groupLabel_; }

  void reject() override;
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void setRunning(bool on);

  Session& session_;
  std::optional<files::ExportMode> mode_;
  QList<qint64> keys_;
  std::optional<files::OtherExportKind> other_;
  QString root_;
  bool running_ = false;
  bool typing_ = false;

  QFileSystemModel* model_;
  QTreeView* tree_;
  QLineEdit* pathEdit_;
  QToolButton* upBtn_;
  QPushButton* exportBtn_;
  QPushButton* cancelBtn_;
  QPushButton* newFolderBtn_;
  QProgressBar* objectsBar_;
  QProgressBar* filesBar_;
  QLabel* groupLabel_;
};

}  // namespace kv::ui
