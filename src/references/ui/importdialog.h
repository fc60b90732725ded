#pragma once
// TSPR_IMPORT "Загрузка справочников из MS Excel": a workbook read in-process, a sheet and its
// code and value columns chosen, the rows shown, and the values the directory kind lacks added
// with progress. The buttons are off while an import runs, so a second press starts nothing.
#include <QDialog>
#include <QList>

#include "references/directoryimport.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kv::references {

class DirectoryImportDialog : public QDialog {
  Q_OBJECT
 public:
  DirectoryImportDialog(Session& session, const QString& kind, QWidget* parent = nullptr);

  // "Настройки импорта данных": a file chosen in the dialog, or `path` given (tests).
  bool openWorkbook(const QString& path = {});
  void chooseSheet(int index);
  // "Загрузить"; the messages when nothing can be loaded.
  void load();

  QComboBox* sheetBox() const { return sheet_; }
  QComboBox* codeBox() const { return code_; }    // CODE_SPR
  QComboBox* valueBox() const { return value_; }  // VALUE_SPR
  QTableWidget* grid() const { return grid_; }
  QPushButton* settingsButton() const { return settings_; }
  QPushButton* loadButton() const { return load_; }
  const ImportResult& result() const { return result_; }

 private:
  void showRows();

  Session& session_;
  QString kind_;
  QList<ImportTable> tables_;
  QComboBox *sheet_ = nullptr, *code_ = nullptr, *value_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton *settings_ = nullptr, *load_ = nullptr;
  QLabel* file_ = nullptr;
  ImportResult result_;
  bool running_ = false;
};

// "Настройки импорта данных" of the Excel imports: the workbook chosen in the open dialog (or
// `path` given) read into `tables`, its file name on `file` and its sheets in `sheets` (no signal
// sent). False, and nothing changed, when none was chosen or it could not be read (said why).
bool openImportWorkbook(QWidget* parent, const QString& path, QList<ImportTable>& tables, QLabel* file,
                        QComboBox* sheets);

void runDirectoryImport(Session& session, const QString& kind, QWidget* parent = nullptr);

}  // namespace kv::references
