#pragma once
// TFormAddGroupAgent "Добавить группу контрагентов": counterparties made from folders and files
// of the computer, filed into the folder chosen; and TactionAgents "Действия с контрагентом", the
// choice shown when files are dropped on the counterparty list.
#include <QDialog>
#include <QList>

#include "counterparties/bulkcreate.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kv::counterparties {

class BulkFileGrid;
class BulkFolderBrowser;
class BulkVariantChoice;

class BulkCreateWindow : public QDialog {
  Q_OBJECT
 public:
  BulkCreateWindow(Session& session, qint64 folderId, QWidget* parent = nullptr);

  void browse(const QString& folder);  // the browser's current folder
  QString currentFolder() const;
  void up();                           // "< Назад / Вверх"
  void addSubfolders();                // "Добавить текущие папки"
  void addFiles();                     // "Добавить текущие файлы"
  void removeCurrent();                // "Удалить из списка"
  void removeAll();                    // "Удалить все"
  void create();                       // "Создать контрагентов"

  const QList<BulkFile>& rows() const;
  BulkVariant variant() const;
  QRadioButton* perFolderButton() const;
  QRadioButton* perFileButton() const;
  QCheckBox* reuseBox() const { return reuse_; }
  QComboBox* folderBox() const { return target_; }
  QLabel* countLabel() const { return count_; }
  const BulkResult& result() const { return result_; }

 private:
  void showCount();

  Session& session_;
  BulkFolderBrowser* browser_ = nullptr;
  BulkFileGrid* grid_ = nullptr;
  BulkVariantChoice* variant_ = nullptr;
  QCheckBox* reuse_ = nullptr;
  QComboBox* target_ = nullptr;
  QLabel* count_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* createBtn_ = nullptr;
  BulkResult result_;
  bool running_ = false;
};

void runBulkCreate(Session& session, qint64 folderId, QWidget* parent = nullptr);

// TactionAgents: 0 closed without a choice, 1 "Создать нового контрагента и добавить к нему
// файлы", 2 "Сканирование реквизитов".
int chooseDropAction(QWidget* parent = nullptr);

}  // namespace kv::counterparties
