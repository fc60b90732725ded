#include "core/ui/users/loginwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/ui/commandbutton.h"
#include "core/ui/skins.h"
#include "core/users/loginmemory.h"
#include "core/users/secretstore.h"

namespace kv::ui {

namespace {

QLineEdit* makePasswordEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setEchoMode(QLineEdit::Password);
  return e;
}

}  // namespace

TForm6::TForm6(db::Database& db, const QString& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      db_(db),
      programFolder_(programFolder) {
  setObjectName(QStringLiteral("TForm6"));
  setWindowTitle(QStringLiteral("Kalvero"));
  setModal(true);
  ensureUsersetFile(programFolder_);

  try {
    firstStart_ = !usableUsersExist(db_);
  } catch (const db::DbError&) {
    firstStart_ = false;  // the login itself then reports what is wrong with the database
  }

  auto* picture = new QLabel(QStringLiteral("Kalvero"), this);
  picture->setObjectName(QStringLiteral("Image1"));
  QFont f = picture->font();
  f.setBold(true);
  picture->setFont(f);
  setRelativeFontSize(picture, 2);
  picture->setAlignment(Qt::AlignCenter);
  picture->setMinimumHeight(64);

  pages_ = new QStackedWidget(this);
  pages_->addWidget(buildLoginPage());
  pages_->addWidget(buildFirstStartPage());
  pages_->setCurrentIndex(firstStart_ ? 1 : 0);

  auto* exitButton = commandButton(QStringLiteral("Выход"), QStringLiteral("exitButton"), this);
  connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(loginButton_);
  buttons->addWidget(exitButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture);
  layout->addWidget(pages_);
  layout->addLayout(buttons);

  setTabOrder(password_, userList_);
  setTabOrder(userList_, remember_);
  setTabOrder(remember_, loginButton_);
  setTabOrder(loginButton_, exitButton);

  ApplySkin(readSkinName(programFolder_), this);
  applyFontSize(this, uiFontSize());
  loginButton_->setVisible(!firstStart_);
  if (!firstStart_) {
    loadUserNames();
    loadRemembered();
  }
}

QWidget* TForm6::buildLoginPage() {
  auto* page = new QWidget(this);
  userList_ = new QComboBox(page);
  userList_->setObjectName(QStringLiteral("DBComboBox1"));
  userList_->setEditable(true);
  userList_->setInsertPolicy(QComboBox::NoInsert);
  password_ = makePasswordEdit(QStringLiteral("cxTextEdit1"), page);
  remember_ = new QCheckBox(kRememberUserAndPasswordCaption, page);
  remember_->setObjectName(QStringLiteral("cxCheckBox1"));
  remember_->hide();
  // Not the default: Enter is wired to "Вход" explicitly, a default button would press it twice.
  loginButton_ = commandButton(QStringLiteral("Вход"), QStringLiteral("loginButton"), this);
  connect(loginButton_, &QPushButton::clicked, this, [this] {
    if (pages_->currentIndex() == 0) onLogin();
  });
  connect(password_, &QLineEdit::returnPressed, this, &TForm6::onLogin);
  connect(userList_->lineEdit(), &QLineEdit::returnPressed, this, &TForm6::onLogin);

  auto* form = new QFormLayout(page);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(QStringLiteral("Пользователь"), userList_);
  form->addRow(QStringLiteral("Пароль"), password_);
  form->addRow(QString(), remember_);
  return page;
}

QWidget* TForm6::buildFirstStartPage() {
  auto* page = new QWidget(this);
  auto* hint = new QLabel(QStringLiteral("Первый запуск: задайте имя и пароль администратора"), page);
  hint->setWordWrap(true);
  adminName_ = new QLineEdit(page);
  adminName_->setObjectName(QStringLiteral("adminName"));
  adminPassword_ = makePasswordEdit(QStringLiteral("adminPassword"), page);
  adminConfirm_ = makePasswordEdit(QStringLiteral("adminConfirm"), page);
  auto* create = commandButton(QStringLiteral("Создать"), QStringLiteral("createButton"), page);
  connect(create, &QPushButton::clicked, this, &TForm6::onCreateAdministrator);
  connect(adminConfirm_, &QLineEdit::returnPressed, this, &TForm6::onCreateAdministrator);

  auto* form = new QFormLayout(page);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(hint);
  form->addRow(QStringLiteral("Пользователь"), adminName_);
  form->addRow(QStringLiteral("Пароль"), adminPassword_);
  form->addRow(QStringLiteral("Подтверждение"), adminConfirm_);
  form->addRow(QString(), create);
  return page;
}

void TForm6::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (firstStart_)
    adminName_->setFocus();
  else
    password_->setFocus();
}

void TForm6::loadUserNames() {
  try {
    QSqlQuery q = db_.exec(QStringLiteral("SELECT NAME_US FROM USERS WHERE NAME_US <> '' ORDER BY \"Код\""));
    while (q.next()) userList_->addItem(q.value(0).toString());
  } catch (const db::DbError&) {
    // An empty list: the login attempt reports the database's trouble.
  }
  if (userList_->count() > 0) userList_->setCurrentIndex(0);
}

void TForm6::loadRemembered() {
  const RememberedLogin r = readRememberedLogin(programFolder_, secretStore());
  rememberOffered_ = r.offered;
  remember_->setVisible(r.offered);
  if (!r.offered) return;
  remember_->setText(r.passwordOffered ? kRememberUserAndPasswordCaption : kRememberUserCaption);
  remember_->setChecked(r.ticked);
  if (!r.name.isEmpty()) userList_->setEditText(r.name);
  if (!r.password.isEmpty()) password_->setText(r.password);
}

void TForm6::completeSession(Session& s) const {
  s.programFolder = programFolder_;
  s.install = InstallSettings::load(programFolder_);
  s.smtpPassword = storedMailPassword(s.smtpPassword, s.install.secretKey);
}

TForm6::~TForm6() = default;

void TForm6::startLogin(const QString& name, const QString& password, std::function<void(bool)> then) {
  if (attempt_) return;
  afterCheck_ = std::move(then);
  // The check's end is taken on this thread, in its turn of the event loop.
  attempt_ = std::make_unique<LoginAttempt>(db_, name, password, [this] {
    QMetaObject::invokeMethod(this, &TForm6::checkEnded, Qt::QueuedConnection);
  });
  setChecking(true);
  if (whileChecking_ && attempt_->candidate()) {
    Session s = *attempt_->candidate();
    completeSession(s);
    whileChecking_(s);
  }
}

void TForm6::checkEnded() {
  if (!attempt_) return;
  LoginResult r = attempt_->finish(QDateTime::currentDateTime());
  attempt_.reset();
  std::function<void(bool)> then = std::move(afterCheck_);
  afterCheck_ = nullptr;
  const bool ok = concludeLogin(std::move(r));
  setChecking(false);
  if (then) then(ok);
}

void TForm6::setChecking(bool on) {
  pages_->setEnabled(!on);
  loginButton_->setEnabled(!on);
  if (on) {
    setCursor(Qt::BusyCursor);
    return;
  }
  unsetCursor();
  if (pages_->currentIndex() == 0) password_->setFocus();
}

bool TForm6::concludeLogin(LoginResult r) {
  if (!r.ok() && dropPrepared_) dropPrepared_();
  switch (r.outcome) {
    case LoginResult::Outcome::Ok:
      session_ = std::move(r.session);
      completeSession(session_);
      if (afterLogin_ && !afterLogin_(session_)) {
        try {
          endSession(db_, session_.userId);
        } catch (const db::DbError&) {
          // The mark then goes stale by itself within its lifetime.
        }
        session_ = Session();
        return false;
      }
      return true;
    case LoginResult::Outcome::WrongCredentials:
    case LoginResult::Outcome::AlreadyLoggedIn:
      ShowInfo(r.message);
      return false;
    case LoginResult::Outcome::Error:
      ShowInfo(QStringLiteral("Не удалось выполнить вход: ") + r.message, r.detail);
      // A damaged database is for the repair tool: the program goes no further with it.
      if (db_.damaged()) reject();
      return false;
  }
  return false;
}

void TForm6::onLogin() {
  if (attempt_) return;
  const QString name = userList_->currentText();
  const QString password = password_->text();
  startLogin(name, password, [this, name, password](bool ok) {
    if (!ok) return;
    // Remembered only once the password has been checked.
    saveRememberedLogin(programFolder_, secretStore(), rememberOffered_ && remember_->isChecked(), name, password);
    password_->clear();
    accept();
  });
}

void TForm6::onCreateAdministrator() {
  if (attempt_) return;
  const QString name = adminName_->text();
  const QString password = adminPassword_->text();
  if (name.trimmed().isEmpty() || password.isEmpty()) {
    ShowInfo(kEmptyFirstAdminMessage);
    return;
  }
  if (password != adminConfirm_->text()) {
    ShowInfo(QStringLiteral("Пароли не совпадают."));
    return;
  }
  const CreateAdminResult created = createFirstAdministrator(db_, name, password, QDateTime::currentDateTime());
  if (created.ok) {
    adminPassword_->clear();
    adminConfirm_->clear();
    startLogin(name, password, [this, name](bool ok) {
      if (ok) {
        accept();
        return;
      }
      // The ordinary login from now on, the name given.
      showLoginPage();
      userList_->setEditText(name);
    });
    return;
  }
  ShowInfo(created.message);
  bool usersExist = false;
  try {
    usersExist = usableUsersExist(db_);
  } catch (const db::DbError&) {
  }
  if (!usersExist) return;  // nothing was added: the user may correct and try again
  // Users exist now (added meanwhile from another computer): the ordinary login.
  showLoginPage();
}

void TForm6::showLoginPage() {
  firstStart_ = false;
  pages_->setCurrentIndex(0);
  loginButton_->setVisible(true);
  userList_->clear();
  loadUserNames();
  loadRemembered();
  password_->setFocus();
}

}  // namespace kv::ui
