#pragma once
// "Синхронизация баз данных" of the settings tab.
#include <QDialog>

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
  explicit TSINFORM(Session& session, QWidget* parent = nullptr);
  QLineEdit* masterEditor() const { return master_; }
  QLineEdit* subordinateEditor() const { return sub_; }
  QListWidget* log() const { return log_; }
  // "Синхронизировать ".
  void run();

 private:
  Session& session_;
  QLineEdit *master_, *sub_;
  QListWidget* log_;
  QProgressBar *overall_, *table_;
  QLabel* kind_;
};

void registerSyncWindow();

}  // namespace kv::ui
