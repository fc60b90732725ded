#pragma once
// "Синхронизация баз данных" of the settings tab, and its "Загрузка данных из локальной БД": the
// same copying with the chosen file as the master and the working database as the subordinate.
#include <QDialog>

#include "core/maintenance/sync.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace kv {
struct Session;
}

namespace kv::ui {

class TSINFORM : public QDialog {
  Q_OBJECT
 public:
  explicit TSINFORM(Session& session, QWidget* parent = nullptr,
                    maintenance::SyncKind kind = maintenance::SyncKind::Synchronise);
  QLineEdit* masterEditor() const { return master_; }
  QLineEdit* subordinateEditor() const { return sub_; }
  QListWidget* log() const { return log_; }
  // "Синхронизировать " ("Загрузить").
  void run();

 private:
  Session& session_;
  const maintenance::SyncKind kind_;
  QLineEdit *master_, *sub_;
  QListWidget* log_;
  QProgressBar *overall_, *table_;
  QLabel* param_;
};

void registerSyncWindow();

}  // namespace kv::ui
