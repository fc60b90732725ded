#pragma once
// TFormAddGroupDoc "Добавить группу документов": contracts made from folders and files of the
// computer, filed into the folder chosen in the register. One window for the whole run: its
// choices stay, its list is emptied at every show. The logic is contract/addgroup.h.
#include <QDialog>
#include <QList>

#include "contract/addgroup.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace kv::counterparties {
class BulkFileGrid;
class BulkFolderBrowser;
class BulkVariantChoice;
}  // namespace kv::counterparties

namespace kv::contract {

class TFormAddGroupDoc : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAddGroupDoc(Session& session, QWidget* parent = nullptr);

  Session& session() const { return session_; }
  // The register's folder the contracts go to (0: "Все").
  void setTargetFolder(qint64 folderId) { folderId_ = folderId; }

  // The folder browser.
  void browse(const QString& folder);
  QString currentFolder() const;
  void up();  // "< Назад / Вверх"

  // The tool bar.
  void addFiles();       // "Добавить текущие файлы"
  void addSubfolders();  // "Добавить текущие папки"
  void removeCurrent();  // "Удалить из списка"
  void removeAll();      // "Удалить все"
  void create();         // "Создать документы"
  void pickType();       // the "Тип" editor's button
  void setTypeName(const QString& name);

  const QList<BulkFile>& rows() const;
  GroupOptions options() const;
  QRadioButton* variantButton(BulkVariant v) const;
  QRadioButton* numberingButton(GroupNumbering n) const;
  QCheckBox* skipExistingBox() const { return skip_; }
  QLabel* countLabel() const { return count_; }
  QLabel* slowHint() const { return slowHint_; }
  counterparties::BulkFileGrid* grid() const { return grid_; }
  counterparties::BulkFolderBrowser* browser() const { return browser_; }
  // What the last run made (also after a failure).
  const GroupResult& result() const { return result_; }

 public slots:
  void reject() override;  // not while a run is going

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showCount();
  void setRunning(bool running);

  Session& session_;
  qint64 folderId_ = 0;
  counterparties::BulkFolderBrowser* browser_ = nullptr;
  counterparties::BulkFileGrid* grid_ = nullptr;
  QLineEdit* type_ = nullptr;
  counterparties::BulkVariantChoice* variant_ = nullptr;
  QRadioButton *byFolder_ = nullptr, *byType_ = nullptr, *random_ = nullptr;
  QCheckBox* skip_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* slowHint_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QList<QWidget*> controls_;  // disabled while a run is going
  GroupResult result_;
  bool running_ = false;
};

// Wires the register's "Добавить группу" to the one window of the run.
void registerAddGroupWindow();

}  // namespace kv::contract
