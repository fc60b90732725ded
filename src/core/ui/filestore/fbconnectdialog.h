#pragma once
// The file-store connection dialog that start-up shows when the stored connection fails.
#include <QDialog>
#include <QFutureWatcher>

#include "core/filestore/fbconnect.h"
#include "core/installsettings.h"

class QLineEdit;
class QPushButton;

namespace kv::filestore {

class TIB_CONECT : public QDialog {
  Q_OBJECT
 public:
  TIB_CONECT(const QString& programFolder, const InstallSettings& install, QWidget* parent = nullptr);
  ~TIB_CONECT() override;

  // "Выход" was pressed: the program ends.
  bool exitRequested() const { return exitRequested_; }
  // A connection attempt is under way (the two connect buttons are disabled meanwhile).
  bool busy() const { return busy_; }

  void testConnection();    // "Тестировать "
  void chooseConnection();  // "Выбрать"

 signals:
  // A connection attempt has ended and its message was shown.
  void attemptFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum class Action { Test, Choose };
  void startAttempt(Action action);
  void finishAttempt();
  void setBusy(bool busy);

  QString programFolder_;
  QString user_, password_;
  QLineEdit* server_;
  QLineEdit* path_;
  QPushButton* testButton_;
  QPushButton* chooseButton_;
  QFutureWatcher<FbCheck> watcher_;
  Action action_ = Action::Test;
  QString attemptServer_, attemptPath_;
  bool busy_ = false;
  bool exitRequested_ = false;
};

// Shows the dialog modally; false when the user chose "Выход".
bool runFileStoreDialog(const QString& programFolder, const InstallSettings& install, QWidget* parent = nullptr);

}  // namespace kv::filestore
