#pragma once
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "backup/logic/backuprun.h"
#include "backup/logic/backupsettings.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QThread;
class QTimeEdit;
class QTimer;
class QToolButton;

namespace kv::backup {

// The application title: message boxes and the tray icon's hint.
QString appTitle();

// The backup tool's one window. The run itself goes on a worker thread, so the window, the
// timer and the tray icon stay live; `cancelRequested` stops it at its next block.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // `workingFolder`: where the tool was started, whose "BASE.pat" names the database folder
  // (empty: programDir).
  explicit TForm1(const QString& programDir, const QString& workingFolder = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  enum class Answer { Yes, No, Cancel };
  // Where messages go instead of a box (tests), and who answers the close question and the
  // other questions (withCancel: "Да", "Нет" and "Отмена").
  std::function<void(const QString& text, const QString& detail)> messageHook;
  std::function<bool()> closeQuestionHook;
  std::function<Answer(const QString& question, bool withCancel)> questionHook;

  bool schedulerRunning() const;
  bool runInProgress() const { return worker_ != nullptr; }
  QString settingsPath() const { return settingsPath_; }

 signals:
  // After a run has ended and the window has shown its outcome (a RunOutcome value).
  void runFinished(int outcome);
  // The user confirmed closing: the program ends.
  void closed();

 public slots:
  void puskClick();
  void Timer1Timer();
  void startBtnClick();
  void cancelBtnClick();
  void saveSettingsClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void buildUi();
  void buildTray();
  void FormCreate();
  void SetSettingsEnabled(bool enabled);
  void updateRunControls();
  void stopScheduler();
  void setCancel(bool on);
  void showStep(RunStep step);
  void showProgress();
  void onRunFinished(const RunResult& r);
  void message(const QString& text, const QString& detail = {});
  Answer ask(const QString& question, bool withCancel);
  // The settings as the controls hold them.
  BackupSettings shownSettings() const;
  // Offers to make a backup folder that is not there yet. Starting the schedule also needs it to
  // be a folder; false then with the reason shown. A run by hand goes on unless making it failed.
  bool ensureBackupFolder(bool startingSchedule);
  bool saveSettingsFile(QString* error);
  void startRun();
  void openHelp();

  QString programDir_;
  QString workingFolder_;
  QString settingsPath_;
  // What the settings file holds (or the defaults shown for what it lacks): closing asks when the
  // controls differ from it.
  BackupSettings savedSettings_;

  QSpinBox* countDays = nullptr;
  QTimeEdit* timeCopy = nullptr;
  QCheckBox* checkAutoCopy = nullptr;
  QLineEdit* mainBD = nullptr;
  QToolButton* mainBDButton = nullptr;
  QLineEdit* fileBD = nullptr;
  QToolButton* fileBDButton = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLineEdit* pathCopy = nullptr;
  QToolButton* pathCopyButton = nullptr;
  QCheckBox* autoStart = nullptr;
  QPushButton* saveSettings = nullptr;
  QPushButton* pusk = nullptr;
  QToolButton* helpImage = nullptr;
  QLabel* lastDate = nullptr;
  QLabel* lastTime = nullptr;
  QLabel* lastPath = nullptr;
  QPushButton* startBtn = nullptr;
  QPushButton* cancelBtn = nullptr;
  QLabel* Label8 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QAction* trayRun_ = nullptr;
  QAction* trayExit_ = nullptr;

  bool cancelRequested = false;
  std::shared_ptr<std::atomic_bool> cancelFlag_;
  // Latest progress of the worker, handed over without flooding the event queue.
  struct Progress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic_bool posted{false};
  };
  std::shared_ptr<Progress> progress_;
  QThread* worker_ = nullptr;
  bool shown_ = false;
  QString reportedBadDate_;
};

}  // namespace kv::backup
