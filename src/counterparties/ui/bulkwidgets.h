#pragma once
// The two halves of every window that makes records from folders and files of the computer: a
// browser of the computer's folders ("Папка:", "< Назад / Вверх", the folder's entries) and the
// pending list of files ("Папка", "Файл"); and the choice of one record per folder or per file.
#include <QList>
#include <QTableWidget>
#include <QWidget>

#include "counterparties/bulkcreate.h"

class QComboBox;
class QHBoxLayout;
class QListWidget;
class QRadioButton;

namespace kv::counterparties {

class BulkFolderBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit BulkFolderBrowser(QWidget* parent = nullptr);

  // Shows the folder (anything else is ignored): the combo box holds it and every folder above
  // it, the list its sub-folders first, then its files.
  void browse(const QString& folder);
  QString folder() const { return folder_; }
  void up();  // "< Назад / Вверх"
  QComboBox* pathBox() const { return path_; }
  QListWidget* entries() const { return entries_; }
  // A control of the caller's at the end of the "Папка:" row.
  void addToPathRow(QWidget* w);

 signals:
  void folderChanged(const QString& folder);

 private:
  QString folder_;
  QComboBox* path_ = nullptr;
  QHBoxLayout* pathRow_ = nullptr;
  QListWidget* entries_ = nullptr;
};

class BulkFileGrid : public QTableWidget {
  Q_OBJECT
 public:
  // byFolder: the rows are kept grouped by folder, the files of one in the order added; else
  // in the order added.
  explicit BulkFileGrid(bool byFolder, QWidget* parent = nullptr);

  const QList<BulkFile>& rows() const { return rows_; }
  void addFiles(const QString& folder);       // "Добавить текущие файлы"
  void addSubfolders(const QString& folder);  // "Добавить текущие папки"
  void removeCurrent();                       // "Удалить из списка"
  void removeAll();                           // "Удалить все"

 signals:
  void rowsChanged();

 private:
  void showRows();

  bool byFolder_ = false;
  QList<BulkFile> rows_;
};

// "Вариант №1" (a record per folder, chosen at first) and "Вариант №2" (a record per file); noun
// names the record in the texts: "документ", "контрагент".
class BulkVariantChoice : public QWidget {
  Q_OBJECT
 public:
  explicit BulkVariantChoice(const QString& noun, QWidget* parent = nullptr);

  BulkVariant variant() const;
  QRadioButton* button(BulkVariant v) const;

 signals:
  void changed();

 private:
  QRadioButton* perFolder_ = nullptr;
  QRadioButton* perFile_ = nullptr;
};

}  // namespace kv::counterparties
