/*
 * Asks for the server address and path of a Firebird database, and connects the file store with
 * them. Testing and choosing share one path: startAttempt checks the input, copies it and probes
 * the database on a worker thread, then finishAttempt, back on the UI thread, makes the file
 * store's own connection and shows the outcome. busy_ keeps attempts to one at a time and drives
 * the buttons, the fields and the wait cursor. User and password come from the install settings
 * and can't be edited here.
 */
#include "core/ui/filestore/fbconnectdialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/dialogs.h"
#include "core/ui/skins.h"

namespace kv::filestore {

TIB_CONECT::TIB_CONECT(const QString& programFolder, const InstallSettings& install, QWidget* parent)
    : QDialog(parent),
      programFolder_(programFolder),
      user_(install.firebirdUser),
      password_(install.firebirdPassword) {
  setObjectName(QStringLiteral("TIB_CONECT"));
  setWindowTitle(QStringLiteral("Подключения файловой базе данных"));

  server_ = new QLineEdit(QStringLiteral("127.0.0.1"), this);
  server_->setObjectName(QStringLiteral("cxTextEdit1"));
  path_ = new QLineEdit(QStringLiteral("/var/lib/kalvero/BASEFILE.GDB"), this);
  path_->setObjectName(QStringLiteral("cxTextEdit2"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("IP - адрес компьютера сервера"), server_);
  form->addRow(QStringLiteral("Путь к базе на сервере"), path_);

  testButton_ = new QPushButton(QStringLiteral("Тестировать "), this);
  testButton_->setObjectName(QStringLiteral("cxButton1"));
  chooseButton_ = new QPushButton(QStringLiteral("Выбрать"), this);
  chooseButton_->setObjectName(QStringLiteral("cxButton2"));
  auto* exitButton = new QPushButton(QStringLiteral("Выход"), this);
  exitButton->setObjectName(QStringLiteral("cxButton3"));
  auto* helpButton = new QPushButton(QStringLiteral("Помощь"), this);
  helpButton->setObjectName(QStringLiteral("cxButton4"));
  // Push buttons in a QDialog are auto-default, so without this Enter in a text field would press
  // one of them.
  for (QPushButton* b : {testButton_, chooseButton_, exitButton, helpButton}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(testButton_);
  buttons->addWidget(chooseButton_);
  buttons->addStretch();
  buttons->addWidget(helpButton);
  buttons->addWidget(exitButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(520, 140);

  connect(testButton_, &QPushButton::clicked, this, &TIB_CONECT::testConnection);
  connect(chooseButton_, &QPushButton::clicked, this, &TIB_CONECT::chooseConnection);
  // Only this button sets the flag. Esc and the title bar also reject the dialog but leave it
  // false, so the caller can tell leaving the program from merely closing the dialog.
  connect(exitButton, &QPushButton::clicked, this, [this] {
    exitRequested_ = true;
    reject();
  });
  connect(helpButton, &QPushButton::clicked, this, [] { ui::openHelpTopic(QStringLiteral("firebird_settings.htm")); });
  // The watcher lives on the UI thread, so its signal arrives there and finishAttempt may touch
  // widgets.
  connect(&watcher_, &QFutureWatcher<FbCheck>::finished, this, &TIB_CONECT::finishAttempt);
}

TIB_CONECT::~TIB_CONECT() {
  // An attempt still running ends on its own connection; only the cursor is ours to put back.
  if (busy_) QApplication::restoreOverrideCursor();
}

void TIB_CONECT::showEvent(QShowEvent* event) {
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(ui::readSkinName(programFolder_), this);
  QDialog::showEvent(event);
}

void TIB_CONECT::testConnection() { startAttempt(Action::Test); }
void TIB_CONECT::chooseConnection() { startAttempt(Action::Choose); }

void TIB_CONECT::startAttempt(Action action) {
  // testConnection and chooseConnection are public, so disabled buttons alone don't stop a second
  // call; it would overwrite action_ and the values of the running attempt.
  if (busy_) return;
  // Refused input ends here, before any state changes: no probe runs and attemptFinished is not
  // emitted.
  const FbCheck input = checkFbInput(server_->text(), path_->text());
  if (!input.ok) {
    ui::ShowInfo(input.message);
    return;
  }
  action_ = action;
  // finishAttempt connects with these copies, so the values connected are the very ones that were
  // probed.
  attemptServer_ = server_->text();
  attemptPath_ = path_->text();
  setBusy(true);
  // The slow part (a host that does not answer) runs off the UI thread on a connection of its
  // own; the file store's connection is then made here, on the thread that will use it.
  watcher_.setFuture(QtConcurrent::run(probeFirebird, attemptServer_, attemptPath_, user_, password_));
}

void TIB_CONECT::finishAttempt() {
  const FbCheck probe = watcher_.result();
  // Comes before any message, so that the box doesn't open under the wait cursor.
  setBusy(false);
  FbCheck r = probe;
  if (!probe.ok) {
    // A failed probe also closes the file store's named connection, whether the user was testing
    // or choosing.
    closeFirebird(fileStoreConnectionName);
  } else if (action_ == Action::Test) {
    r = testFileStoreConnection(attemptServer_, attemptPath_, user_, password_, fileStoreConnectionName);
  } else {
    r = chooseFileStore(programFolder_, attemptServer_, attemptPath_, user_, password_);
  }
  if (!r.message.isEmpty()) ui::ShowInfo(r.message);
  emit attemptFinished();
  // Only a successful choice closes the dialog; a passed test or any failure leaves it open for
  // another try. Listeners of attemptFinished run before it closes.
  if (r.ok && action_ == Action::Choose) accept();
}

void TIB_CONECT::setBusy(bool busy) {
  // Override cursors form a stack, so each set needs exactly one restore; a repeated call with the
  // same state must not push or pop again.
  if (busy == busy_) return;
  busy_ = busy;
  testButton_->setEnabled(!busy);
  chooseButton_->setEnabled(!busy);
  server_->setReadOnly(busy);
  path_->setReadOnly(busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// The result tells whether the program goes on, not whether a connection was made: it is true
// after a successful choice and also after Esc.
bool runFileStoreDialog(const QString& programFolder, const InstallSettings& install, QWidget* parent) {
  TIB_CONECT dialog(programFolder, install, parent);
  dialog.exec();
  return !dialog.exitRequested();
}

}  // namespace kv::filestore
