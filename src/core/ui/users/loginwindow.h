#pragma once
// The login window: user name, password and "remember me"; on a database without any user it
// asks for the first administrator instead. Accepted after a successful login, rejected by
// "Выход" or by closing it.
#include <QDialog>
#include <functional>

#include "core/session.h"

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

  // The logged-in user's session once the window was accepted.
  const Session& session() const { return session_; }
  bool firstStart() const { return firstStart_; }

  // Runs after the password was accepted and before the window closes (the post-login loader).
  // False ends the attempt: the session mark is released and the window stays open; the
  // callback has told the user why.
  void setAfterLogin(std::function<bool(Session&)> afterLogin) { afterLogin_ = std::move(afterLogin); }
  // Called while the password is checked, with the session the login will give when it passes
  // (see attemptLogin); `drop` when the attempt then fails before the after-login step.
  void setWhileChecking(std::function<void(Session&, const std::function<bool()>& checked)> prepare,
                        std::function<void()> drop) {
    whileChecking_ = std::move(prepare);
    dropPrepared_ = std::move(drop);
  }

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
  bool finishLogin(const QString& name, const QString& password);
  void completeSession(Session& s) const;

  db::Database& db_;
  QString programFolder_;
  bool firstStart_ = false;
  bool rememberOffered_ = false;
  Session session_;
  std::function<bool(Session&)> afterLogin_;
  std::function<void(Session&, const std::function<bool()>&)> whileChecking_;
  std::function<void()> dropPrepared_;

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
