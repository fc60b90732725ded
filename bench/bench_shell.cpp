// Figures of the main window's shell on a current database:
//  1. from the start of the process to the login window on screen (a child process of this
//     program, timed from outside, so loading the program and its libraries counts), against a
//     bare Qt Widgets program of this tree showing one window (target: ratio at most 3). Both are
//     timed to their window's map under a real X server: an Xvfb this program starts when one is
//     installed (else the offscreen platform, and it says so);
//  2. from pressing "Вход" to the main window on screen with every module tab (the password
//     check, the post-login loader and the first show; the window built behind the login window
//     beforehand and the user's lists while the password is checked, as the program does).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/session.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/startup.h"
#include "core/ui/users/loginwindow.h"
#include "core/users/login.h"
#include "core/users/passwords.h"
#include "xwait.h"

namespace {

const QString kUser = QStringLiteral("Иванов");
const QString kPassword = QStringLiteral("пароль-для-замера");

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The child: start-up up to the login, which it reports on stdout and leaves at once.
int childUntilLogin(const QString& folder) {
  QDir::setCurrent(folder);
  kv::StartupHooks hooks;
  hooks.createMainWindow = [folder] { return new kv::shell::TForm1(folder, kv::InstallSettings::load(folder)); };
  hooks.login = [folder](kv::db::Database& db, QMainWindow* main) {
    kv::ui::TForm6 form(db, folder, main);
    form.show();
    kvbench::waitForMap(form);
    std::fputs("login\n", stdout);
    std::fflush(stdout);
    return false;
  };
  kv::startUp(folder, hooks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--until-login") == 0) {
    QApplication app(argc, argv);
    return childUntilLogin(QString::fromLocal8Bit(argv[2]));
  }
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path();
  const QString dbPath = QDir(folder).filePath(QStringLiteral("BaseDocKV.BKV"));
  kv::db::createDatabaseFile(dbPath);
  {
    kv::db::Database db;
    db.open(dbPath);
    db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA) VALUES (?, ?, ?)"),
            {kUser, kv::hashPassword(kPassword), QStringLiteral("Администратор")});
  }

  // 1. Process start to the login window, against the bare program (taken in turns), on a
  // display of their own.
  kvbench::XServer x;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (x.start()) {
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  auto untilLogin = [&env](const QString& program, const QStringList& args) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    child.start(program, args);
    bool seen = false;
    while (!seen && child.waitForReadyRead(30000)) seen = child.readAll().contains("login");
    const double ms = t.nsecsElapsed() / 1e6;
    child.waitForFinished(30000);
    return seen ? ms : -1.0;
  };
  const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"));
  std::vector<double> toLogin, bareShown;
  for (int i = 0; i < 9; ++i) {
    const double ours = untilLogin(QCoreApplication::applicationFilePath(), {QStringLiteral("--until-login"), folder});
    const double ref = untilLogin(bare, {});
    if (ours < 0 || ref < 0) {
      std::fprintf(stderr, "the child never reached the login window\n");
      return 1;
    }
    toLogin.push_back(ours);
    bareShown.push_back(ref);
  }
  std::printf("process start to the login window mapped (%s): %.1f ms median of %zu (target < 1000 ms); a bare Qt "
              "Widgets window %.1f ms\n",
              x.running() ? qPrintable(QStringLiteral("Xvfb ") + x.display()) : "no Xvfb: offscreen, no map",
              median(toLogin), toLogin.size(), median(bareShown));
  std::printf("ratio start to login / bare window: %.2f (target <= 3.00)\n", median(toLogin) / median(bareShown));

  // 2. "Вход" to the main window with every module tab.
  std::vector<double> toMain, loaderOnly;
  for (int i = 0; i < 5; ++i) {
    kv::db::Database db;
    db.open(dbPath);
    db.exec(QStringLiteral("UPDATE USERS SET SESSION_MARK = NULL"));
    kv::shell::TForm1 window(folder, kv::InstallSettings::load(folder));
    window.prepare();  // as the program does behind the login window
    QElapsedTimer t;
    t.start();
    // As the program does: the user's lists are built as the password's check starts, the
    // window's events going on while it runs.
    std::atomic_bool ended{false};
    kv::LoginAttempt attempt(db, kUser, kPassword, [&] { ended = true; });
    kv::Session session;
    if (attempt.candidate()) {
      session = *attempt.candidate();
      session.programFolder = folder;
      window.prepareSession(session);
    }
    while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    kv::LoginResult r = attempt.finish(QDateTime::currentDateTime());
    if (!r.ok()) {
      std::fprintf(stderr, "login failed: %s\n", qPrintable(r.message));
      return 1;
    }
    session = r.session;
    session.programFolder = folder;
    QElapsedTimer load;
    load.start();
    window.beginSession(session, nullptr);
    window.show();
    QCoreApplication::processEvents();
    loaderOnly.push_back(load.nsecsElapsed() / 1e6);
    toMain.push_back(t.nsecsElapsed() / 1e6);
    if (window.mainTabs()->count() != 27) std::abort();
    window.hide();
    kv::endSession(db, session.userId);
  }
  std::printf("\"Вход\" to the main window with every module tab: %.1f ms median (target < 1000 ms), of which "
              "the rest of the loader and the first show %.1f ms\n",
              median(toMain), median(loaderOnly));
  return 0;
}
