#pragma once
// The login window: user name, password and "remember me"; on a database without any user it
// asks for the first administrator instead. Accepted after a successful login, rejected by
// "Выход" or by closing it.
#include <QDialog>
#include <functional>
#include <memory>

#include "core/session.h"
#include "core/users/login.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kv::ui {

class TForm6 : public QDialog {
  Q_OBJECT
 public:
  TForm6(db::Database& db, const QString& programFolder, QWidget* parent = nullptr);
  ~TForm6() override;

  // The logged-in user's session once the window was accepted.
  const Session& session() const { return session_; }
  bool firstStart() const { return firstStart_; }

  // Runs after the password was accepted and before the window closes (the post-login loader).
  // False ends the attempt: the session mark is released and the window stays open; the
  // callback has told the user why.
  void setAfterLogin(std::function<bool(Session&)> afterLogin) { afterLogin_ = std::move(afterLogin); }
  // Called as the password's check starts, with the session the login will give when it passes
  // (see LoginAttempt); `drop` when the attempt then fails before the after-login step. The
  // window's events go on while the check runs: rows read meanwhile come into the lists built.
  void setWhileChecking(std::function<void(Session&)> prepare, std::function<void()> drop) {
    whileChecking_ = std::move(prepare);
    dropPrepared_ = std::move(drop);
  }
  // A password is being checked: the window's fields wait for the outcome.
  bool checking() const { return bool(attempt_); }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* buildLoginPage();
  QWidget* buildFirstStartPage();
  void loadUserNames();
  void loadRemembered();
  void onLogin();
  void onCreateAdministrator();
  void showLoginPage();
  // Starts the check of the name and password; `then` gets whether the login went through once
  // it is over (the window has said why not).
  void startLogin(const QString& name, const QString& password, std::function<void(bool)> then);
  void checkEnded();
  bool concludeLogin(LoginResult r);
  void setChecking(bool on);
  void completeSession(Session& s) const;

  db::Database& db_;
  QString programFolder_;
  bool firstStart_ = false;
  bool rememberOffered_ = false;
  Session session_;
  std::function<bool(Session&)> afterLogin_;
  std::function<void(Session&)> whileChecking_;
  std::function<void()> dropPrepared_;
  std::unique_ptr<LoginAttempt> attempt_;
  std::function<void(bool)> afterCheck_;

  QStackedWidget* pages_ = nullptr;
  QComboBox* userList_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QPushButton* loginButton_ = nullptr;
  QLineEdit* adminName_ = nullptr;
  QLineEdit* adminPassword_ = nullptr;
  QLineEdit* adminConfirm_ = nullptr;
};

}  // namespace kv::ui
