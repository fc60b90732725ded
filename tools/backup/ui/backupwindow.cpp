/*
 * Shows the backup tool's window, keeps its settings, runs the schedule and starts copies on a
 * worker thread. FormCreate fills the fields from the settings file; a click on pusk starts
 * Timer1, whose ticks ask scheduleTest whether to call startRun, and a manual start leads there
 * too. The worker gets copies of the field values and reports back through calls queued to the
 * window's thread, ending in onRunFinished. Two pieces of state steer everything: a non-null
 * worker_ means a run is in progress, and the caption of pusk tells whether the schedule is on.
 */
#include "backupwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "backup/logic/backupsettings.h"
#include "core/util/ownerfolder.h"
#include "core/util/plainini.h"
#include "backup/logic/schedule.h"

namespace kv::backup {

QString appTitle() { return QStringLiteral("Sheltrum. Резервное копирование"); }

namespace {

const QString kStart = QStringLiteral("Запустить");
const QString kStop = QStringLiteral("Остановить");
// The bar counts in ten-thousandths, because byte counts of large databases would not fit its int
// range.
constexpr int kBarRange = 10000;

QToolButton* browseButton(const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(QStringLiteral("..."));
  return b;
}

}  // namespace

TForm1::TForm1(const QString& programDir, const QString& workingFolder, QWidget* parent)
    : QWidget(parent),
      programDir_(programDir),
      workingFolder_(workingFolder.isEmpty() ? programDir : workingFolder),
      settingsPath_(QDir(programDir).filePath(QLatin1String(kSettingsFileName))),
      cancelFlag_(std::make_shared<std::atomic_bool>(false)),
      progress_(std::make_shared<Progress>()) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Kalvero. Резервное копирование 1.3"));
  // A single border and no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The order matters: FormCreate fills the widgets that buildUi makes and updates the tray action
  // that buildTray makes.
  buildUi();
  buildTray();
  FormCreate();
}

// The worker's callbacks hold a pointer to this window, so it must have ended before the window
// goes. The cancel flag shortens the wait.
TForm1::~TForm1() {
  if (worker_) {
    setCancel(true);
    worker_->wait();
    delete worker_;
  }
}

void TForm1::buildUi() {
  auto* root = new QVBoxLayout(this);
  // The window follows the layout's size hint and cannot be resized, so it grows by itself when a
  // long archive path wraps.
  root->setSizeConstraint(QLayout::SetFixedSize);

  // ---- Настройки ----
  auto* settingsBox = new QGroupBox(QStringLiteral("Настройки"), this);
  auto* s = new QVBoxLayout(settingsBox);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(QStringLiteral("Создавать резервную копию каждые "), settingsBox));
  countDays = new QSpinBox(settingsBox);
  countDays->setObjectName(QStringLiteral("countDays"));
  // The spin box also forces a value from the settings file into this range: 0 becomes 1 and 400
  // becomes 365.
  countDays->setRange(1, 365);
  countDays->setValue(1);
  line->addWidget(countDays);
  line->addWidget(new QLabel(QStringLiteral("дней в "), settingsBox));
  timeCopy = new QTimeEdit(settingsBox);
  timeCopy->setObjectName(QStringLiteral("timeCopy"));
  timeCopy->setDisplayFormat(QStringLiteral("H:mm:ss"));
  timeCopy->setTime(QTime(0, 0, 0));
  line->addWidget(timeCopy);
  line->addStretch();
  helpImage = new QToolButton(settingsBox);
  helpImage->setObjectName(QStringLiteral("helpImage"));
  helpImage->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  helpImage->setAutoRaise(true);
  helpImage->setCursor(Qt::PointingHandCursor);
  line->addWidget(helpImage);
  s->addLayout(line);

  // Set only by the settings file; no user sees it.
  checkAutoCopy = new QCheckBox(QStringLiteral("Отменить автоматическое резервное копирование"), settingsBox);
  checkAutoCopy->setObjectName(QStringLiteral("checkAutoCopy"));
  checkAutoCopy->setVisible(false);
  s->addWidget(checkAutoCopy);

  // Takes the member pointers by reference and fills them in. The button's object name comes from
  // the field's, so "mainBD" gives "mainBDButton".
  auto pathRow = [&](const QString& caption, QLineEdit*& edit, const char* name, QToolButton*& button) {
    s->addWidget(new QLabel(caption, settingsBox));
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(settingsBox);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(420);
    button = browseButton(QLatin1String(name) + QStringLiteral("Button"), settingsBox);
    row->addWidget(edit);
    row->addWidget(button);
    s->addLayout(row);
  };
  pathRow(QStringLiteral("Путь к базе данных:"), mainBD, "mainBD", mainBDButton);
  pathRow(QStringLiteral("Путь к базе файлов (для версии с FireBird)"), fileBD, "fileBD", fileBDButton);
  CheckBox1 = new QCheckBox(QStringLiteral("Создавать резервную копию базы файлов для версии с FireBird"), settingsBox);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  s->addWidget(CheckBox1);
  pathRow(QStringLiteral("Путь к папке резервных копий"), pathCopy, "pathCopy", pathCopyButton);
  autoStart = new QCheckBox(QStringLiteral("Запускать резервное копирование и запуске приложения"), settingsBox);
  autoStart->setObjectName(QStringLiteral("autoStart"));
  s->addWidget(autoStart);
  auto* buttons = new QHBoxLayout;
  saveSettings = new QPushButton(QStringLiteral("Сохранить настройки"), settingsBox);
  saveSettings->setObjectName(QStringLiteral("saveSettings"));
  pusk = new QPushButton(kStart, settingsBox);
  pusk->setObjectName(QStringLiteral("pusk"));
  buttons->addWidget(saveSettings);
  buttons->addWidget(pusk);
  buttons->addStretch();
  s->addLayout(buttons);
  root->addWidget(settingsBox);

  // ---- Информация ----
  auto* infoBox = new QGroupBox(QStringLiteral("Информация"), this);
  auto* info = new QVBoxLayout(infoBox);
  info->addWidget(new QLabel(QStringLiteral("Последняя резервная копия"), infoBox));
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(new QLabel(QStringLiteral("Дата создания"), infoBox));
  // These labels are more than display: scheduleTest reads the date and time texts back, and this
  // text tells it that no copy is known.
  lastDate = new QLabel(noCopyText(), infoBox);
  lastDate->setObjectName(QStringLiteral("lastDate"));
  lastTime = new QLabel(noCopyText(), infoBox);
  lastTime->setObjectName(QStringLiteral("lastTime"));
  dateRow->addWidget(lastDate);
  dateRow->addWidget(lastTime);
  dateRow->addStretch();
  info->addLayout(dateRow);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Имя копии"), infoBox), 0, Qt::AlignTop);
  lastPath = new QLabel(noCopyText(), infoBox);
  lastPath->setObjectName(QStringLiteral("lastPath"));
  lastPath->setWordWrap(true);
  lastPath->setMinimumWidth(420);
  nameRow->addWidget(lastPath, 1);
  info->addLayout(nameRow);
  root->addWidget(infoBox);

  // ---- Создание копии ----
  auto* runBox = new QGroupBox(QStringLiteral("Создание копии"), this);
  auto* run = new QVBoxLayout(runBox);
  auto* runButtons = new QHBoxLayout;
  startBtn = new QPushButton(QStringLiteral("Создать резервную копию"), runBox);
  startBtn->setObjectName(QStringLiteral("startBtn"));
  cancelBtn = new QPushButton(QStringLiteral("Отмена резервирования"), runBox);
  cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
  runButtons->addWidget(startBtn);
  runButtons->addWidget(cancelBtn);
  runButtons->addStretch();
  run->addLayout(runButtons);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(new QLabel(QStringLiteral("Статус : "), runBox));
  Label8 = new QLabel(runBox);
  Label8->setObjectName(QStringLiteral("Label8"));
  statusRow->addWidget(Label8, 1);
  run->addLayout(statusRow);
  ProgressBar1 = new QProgressBar(runBox);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, kBarRange);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  run->addWidget(ProgressBar1);
  root->addWidget(runBox);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Only prepared here; puskClick starts it. While it runs, the schedule is tested once a second.
  Timer1->setInterval(1000);

  connect(saveSettings, &QPushButton::clicked, this, &TForm1::saveSettingsClick);
  connect(pusk, &QPushButton::clicked, this, &TForm1::puskClick);
  connect(startBtn, &QPushButton::clicked, this, &TForm1::startBtnClick);
  connect(cancelBtn, &QPushButton::clicked, this, &TForm1::cancelBtnClick);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(helpImage, &QToolButton::clicked, this, &TForm1::openHelp);
  // A cancelled dialog returns an empty string, and the path then stays as it was. The two pickers
  // below work alike.
  connect(mainBDButton, &QToolButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, {}, mainBD->text(), QStringLiteral("КВ БАЗЫ (*.BKV)"));
    if (!f.isEmpty()) mainBD->setText(QDir::toNativeSeparators(f));
  });
  connect(fileBDButton, &QToolButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, {}, fileBD->text(), QStringLiteral("КВ база файлов (*.GDB)"));
    if (!f.isEmpty()) fileBD->setText(QDir::toNativeSeparators(f));
  });
  connect(pathCopyButton, &QToolButton::clicked, this, [this] {
    const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Выберите папку"), pathCopy->text());
    if (!d.isEmpty()) pathCopy->setText(QDir::toNativeSeparators(d));
  });
}

void TForm1::buildTray() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  setWindowIcon(icon);
  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("trayIcon"));
  tray_->setToolTip(appTitle());
  auto* menu = new QMenu(this);
  trayRun_ = menu->addAction(QStringLiteral("Создать резервную копию"));
  trayRun_->setObjectName(QStringLiteral("trayRun"));
  trayExit_ = menu->addAction(QStringLiteral("Выход"));
  trayExit_->setObjectName(QStringLiteral("trayExit"));
  tray_->setContextMenu(menu);
  connect(trayRun_, &QAction::triggered, this, &TForm1::startBtnClick);
  // Exit takes the same way as the close button, so closeEvent asks its questions here too.
  connect(trayExit_, &QAction::triggered, this, &QWidget::close);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click brings the window back; other activations, such as the one for the
    // context menu, are left alone.
    if (reason != QSystemTrayIcon::Trigger) return;
    showNormal();
    raise();
    activateWindow();
  });
  // Without a system tray the icon is not shown, and changeEvent then leaves a minimised window
  // where the user can reach it.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TForm1::FormCreate() {
  BackupSettings defaults;
  const DefaultPaths paths = defaultPaths(workingFolder_);
  defaults.mainBD = QDir::toNativeSeparators(paths.mainBD);
  defaults.fileBD = QDir::toNativeSeparators(paths.fileBD);
  defaults.pathCopy = QDir::toNativeSeparators(paths.backupFolder);
  // This runs inside the constructor, so messages are put off until the event loop runs. The text
  // is captured by value because the local is gone by then.
  if (!paths.problem.isEmpty()) QTimer::singleShot(0, this, [this, problem = paths.problem] { message(problem); });
  PlainIni ini;
  QString error;
  if (!QFileInfo::exists(settingsPath_)) {
    // A missing settings file is created empty at the first start, which also shows early whether
    // the folder can be written to.
    if (!ini.save(settingsPath_, &error)) QTimer::singleShot(0, this, [this, error] { message(error); });
  } else if (!ini.load(settingsPath_, &error)) {
    QTimer::singleShot(0, this, [this, error] { message(error); });
  }
  const BackupSettings s = readSettings(ini, defaults);
  countDays->setValue(s.days);
  timeCopy->setTime(s.time);
  mainBD->setText(s.mainBD);
  fileBD->setText(s.fileBD);
  pathCopy->setText(s.pathCopy);
  checkAutoCopy->setChecked(s.automaticOff);
  CheckBox1->setChecked(s.fileCopy);
  autoStart->setChecked(s.autoStart);
  const QString none = noCopyText();
  lastPath->setText(s.lastPath.isEmpty() ? none : s.lastPath);
  lastDate->setText(s.lastDate.isEmpty() ? none : s.lastDate);
  lastTime->setText(s.lastTime.isEmpty() ? none : s.lastTime);
  // Read back from the widgets rather than taken from `s`, so a value the widgets adjusted does
  // not count as an unsaved change on closing.
  savedSettings_ = shownSettings();
  updateRunControls();
}

// Leaves the last-copy fields empty. That does no harm to the comparison, since settingsDiffer
// looks only at what saving writes.
BackupSettings TForm1::shownSettings() const {
  BackupSettings s;
  s.days = countDays->value();
  s.time = timeCopy->time();
  s.mainBD = mainBD->text();
  s.fileBD = fileBD->text();
  s.pathCopy = pathCopy->text();
  s.automaticOff = checkAutoCopy->isChecked();
  s.fileCopy = CheckBox1->isChecked();
  s.autoStart = autoStart->isChecked();
  return s;
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Coming back from the tray shows the window again, and the automatic start must not repeat
  // then: puskClick is a toggle and would stop the schedule.
  if (shown_) return;
  shown_ = true;
  // Put off until the show event is over, because puskClick may open a dialog.
  if (autoStart->isChecked()) QTimer::singleShot(0, this, &TForm1::puskClick);
}

// Each question can call the closing off, and all are asked before anything is stopped, so a
// refused close leaves the schedule and a running copy untouched.
void TForm1::closeEvent(QCloseEvent* e) {
  bool yes = false;
  if (closeQuestionHook) {
    yes = closeQuestionHook();
  } else {
    QMessageBox box(QMessageBox::NoIcon, appTitle(), QStringLiteral("Закрыть программу?"), QMessageBox::NoButton, this);
    QPushButton* y = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.exec();
    yes = box.clickedButton() == y;
  }
  if (!yes) {
    e->ignore();
    return;
  }
  // Paths typed and not saved would be gone at the next start.
  if (settingsDiffer(shownSettings(), savedSettings_)) {
    const Answer a = ask(QStringLiteral("Настройки изменены и не сохранены. Сохранить их?"), true);
    if (a == Answer::Cancel) {
      e->ignore();
      return;
    }
    QString error;
    if (a == Answer::Yes && !saveSettingsFile(&error)) {
      message(error);
      // A failed save keeps the window open, so the unsaved values are not lost.
      e->ignore();
      return;
    }
  }
  // A run in progress stops at its next block and removes its copies before the program ends.
  if (worker_) {
    setCancel(true);
    // Blocks the window's thread. The worker's callbacks only queue their calls and do not wait
    // for an answer, so the two cannot lock each other up.
    worker_->wait();
  }
  Timer1->stop();
  tray_->hide();
  e->accept();
  // This signal is what ends the program, since main turns off quitting on the last closed window.
  emit closed();
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Hidden only after the state change has been handled, through the event loop.
  if (e->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable())
    QTimer::singleShot(0, this, &QWidget::hide);
}

// The button's caption is the only record of the state, so a change to where it is set also
// changes the schedule's logic.
bool TForm1::schedulerRunning() const { return pusk->text() == kStop; }

void TForm1::SetSettingsEnabled(bool enabled) {
  // pusk is not in the list, since it must stay clickable to stop a running schedule.
  for (QWidget* w : std::initializer_list<QWidget*>{countDays, timeCopy, checkAutoCopy, mainBD, mainBDButton, fileBD,
                                                    fileBDButton, pathCopy, pathCopyButton, saveSettings, startBtn,
                                                    cancelBtn})
    w->setEnabled(enabled);
  // Comes last because the loop may just have enabled startBtn, which has to stay off while a run
  // is in progress.
  updateRunControls();
}

// Only ever switches startBtn off; switching it on again is left to SetSettingsEnabled. The tray
// action is set both ways and so stays usable while the schedule is waiting.
void TForm1::updateRunControls() {
  // One run at a time: nothing starts a second one while a run is in progress.
  if (worker_) startBtn->setEnabled(false);
  trayRun_->setEnabled(!worker_);
}

// The worker looks only at the shared atomic flag; cancelRequested is the window's own copy.
// Setting both here keeps them equal.
void TForm1::setCancel(bool on) {
  cancelRequested = on;
  cancelFlag_->store(on);
}

void TForm1::stopScheduler() {
  SetSettingsEnabled(true);
  pusk->setText(kStart);
  // Stopping the schedule also cancels a copy in progress. The flag stays set until puskClick or
  // startRun clears it.
  setCancel(true);
  Timer1->stop();
}

void TForm1::puskClick() {
  if (schedulerRunning()) {
    // Stopping never depends on the paths.
    stopScheduler();
    return;
  }
  // The checks come before any state changes, so a wrong path leaves the schedule off and the
  // fields open for editing.
  if (mainBD->text().isEmpty() || !QFileInfo(mainBD->text()).isFile()) {
    message(QStringLiteral("Указан не верный путь к базе данных!"));
    return;
  }
  if (CheckBox1->isChecked() && (fileBD->text().isEmpty() || !QFileInfo(fileBD->text()).isFile())) {
    message(QStringLiteral("Указан не верный путь к базе данных файлов!"));
    return;
  }
  if (!ensureBackupFolder(true)) return;
  SetSettingsEnabled(false);
  pusk->setText(kStop);
  setCancel(false);
  Timer1->start();
}

// Returns whether the caller may go on. For the schedule the path must end up as an existing
// folder; by hand, an empty path or a refused offer still returns true and the run tries the path
// as it stands. A folder that could not be created stops both.
bool TForm1::ensureBackupFolder(bool startingSchedule) {
  const QString folder = pathCopy->text();
  const QString wrong = QStringLiteral("Указан не верный путь к папке резервных копий!");
  // A run by hand uses the paths as they stand; only a folder not there yet is offered.
  const bool missing = !folder.isEmpty() && !QFileInfo::exists(folder);
  if (!missing) {
    // Also catches an empty path and a path that names a file.
    if (startingSchedule && !QFileInfo(folder).isDir()) {
      message(wrong);
      return false;
    }
    return true;
  }
  if (ask(QStringLiteral("Папки резервных копий «%1» нет. Создать её?").arg(folder), false) != Answer::Yes) {
    if (startingSchedule) message(wrong);
    return !startingSchedule;
  }
  if (!makeOwnerOnlyFolder(QDir::fromNativeSeparators(folder))) {
    message(QStringLiteral("Не удалось создать папку резервных копий «%1».").arg(folder),
            QStringLiteral("Проверьте путь и права на запись в папку, в которой она должна быть."));
    return false;
  }
  return true;
}

void TForm1::Timer1Timer() {
  if (worker_) return;
  const ScheduleCheck check = scheduleTest(checkAutoCopy->isChecked(), lastDate->text(), lastTime->text(),
                                           countDays->value(), timeCopy->time(), QDateTime::currentDateTime());
  if (check.badDate && reportedBadDate_ != lastDate->text()) {
    // Said once; the copy then goes by the set time as when no copy is known.
    reportedBadDate_ = lastDate->text();
    // Started before the message, which waits for the user; the copy should not depend on someone
    // being there to close it.
    if (check.due) startRun();
    message(QStringLiteral("Не удалось прочитать дату последней резервной копии «%1». "
                           "Копия будет создана как при первом запуске.")
                .arg(reportedBadDate_));
    return;
  }
  if (check.due) startRun();
}

void TForm1::startBtnClick() {
  if (worker_) return;
  // Started by hand: a missing backup folder is offered to be made. The schedule had it checked
  // when it was started.
  if (!schedulerRunning() && !ensureBackupFolder(false)) return;
  startRun();
}

void TForm1::startRun() {
  if (worker_) return;
  // No ticks during a run; onRunFinished starts the timer again if the schedule is still on.
  Timer1->stop();
  // Clears a cancel left by the previous run or by stopping the schedule, which would otherwise
  // end this run at once.
  setCancel(false);
  Label8->setText(QStringLiteral("Старт копирования"));
  ProgressBar1->setValue(0);
  RunParams params;
  // Widgets may only be used on the window's thread, so the worker gets copies of their values.
  params.mainBD = mainBD->text();
  params.fileBD = fileBD->text();
  params.folder = pathCopy->text();
  params.includeFile = CheckBox1->isChecked();
  params.stamp = makeStamp(QDateTime::currentDateTime());

  RunCallbacks cb;
  // Called on the worker's thread; the queued call carries the step over to the window's thread.
  cb.step = [this](RunStep step) { QMetaObject::invokeMethod(this, [this, step] { showStep(step); }, Qt::QueuedConnection); };
  cb.progress = [this, p = progress_](qint64 done, qint64 total) {
    p->done = done;
    p->total = total;
    // At most one update waits in the queue. Later calls only replace the numbers it will read, so
    // a fast copy does not flood the event loop.
    if (!p->posted.exchange(true)) QMetaObject::invokeMethod(this, [this] { showProgress(); }, Qt::QueuedConnection);
  };
  cb.cancelled = [flag = cancelFlag_] { return flag->load(); };

  // Shared by the worker and the finished handler. The worker writes it before it ends and the
  // handler reads it afterwards, so no lock is needed.
  auto result = std::make_shared<RunResult>();
  worker_ = QThread::create([params, cb, result] { *result = runBackup(params, cb); });
  connect(worker_, &QThread::finished, this, [this, result] {
    if (!worker_) return;
    worker_->deleteLater();
    // Cleared before onRunFinished, which enables the controls and restarts the timer; both depend
    // on no run being in progress.
    worker_ = nullptr;
    onRunFinished(*result);
  });
  // After worker_ is set, so that the start button and the tray action go off before the thread
  // begins.
  updateRunControls();
  worker_->start();
}

void TForm1::cancelBtnClick() { setCancel(true); }

void TForm1::showStep(RunStep step) {
  // Drops a step that arrives when the run has already been wound up, so it cannot overwrite the
  // cleared status.
  if (!worker_) return;
  switch (step) {
    case RunStep::MainCopy: Label8->setText(QStringLiteral("Копирование основной БД")); break;
    case RunStep::FileCopy: Label8->setText(QStringLiteral("Копирование файловой БД")); break;
    case RunStep::Archive:
      ProgressBar1->setValue(0);
      Label8->setText(QStringLiteral("Архивирование БД"));
      break;
  }
}

void TForm1::showProgress() {
  // Reset before the numbers are read: an update arriving in between then queues another call
  // instead of being lost.
  progress_->posted = false;
  const qint64 total = progress_->total;
  const qint64 done = progress_->done;
  // With 3 MB of 12 MB done, 3 * 10000 / 12 gives 2500, a quarter of the bar. An unknown total of
  // 0 shows an empty bar and avoids the division.
  ProgressBar1->setValue(total > 0 ? int(std::clamp<qint64>(done * kBarRange / total, 0, kBarRange)) : 0);
}

// A failure switches the schedule off, while a finished or cancelled run lets it go on if it is
// still on. Each path emits runFinished last; after a failure that means once the message has been
// closed.
void TForm1::onRunFinished(const RunResult& r) {
  ProgressBar1->setValue(0);
  auto failed = [&](const QString& text) {
    // A failed run leaves the scheduler stopped, and the window says so.
    if (schedulerRunning()) stopScheduler();
    updateRunControls();
    SetSettingsEnabled(!schedulerRunning());
    message(text, r.error);
    emit runFinished(int(r.outcome));
  };
  switch (r.outcome) {
    case RunOutcome::MainCopyFailed: return failed(QStringLiteral("Не удалось скопировать БД!"));
    case RunOutcome::FileCopyFailed: return failed(QStringLiteral("Не удалось скопировать файловую БД!"));
    case RunOutcome::ArchiveFailed: return failed(QStringLiteral("Не удалось создать архив резервной копии!"));
    // A cancelled run leaves the labels and the settings file as they were, so the previous copy
    // still counts as the last one.
    case RunOutcome::Cancelled: break;
    case RunOutcome::Done: {
      // The moment the run ended, whereas the stamp in its parameters was taken at the start.
      const QDateTime now = QDateTime::currentDateTime();
      const QString date = shortDateText(now.date());
      const QString time = longTimeText(now.time());
      // The labels are set before the file is written, and even if writing fails. The schedule
      // reads them, so without the new date the copy would be due again at the next tick.
      lastPath->setText(QDir::toNativeSeparators(r.archivePath));
      lastDate->setText(date);
      lastTime->setText(time);
      PlainIni ini;
      QString error;
      // The file is read afresh and only its last-copy entry replaced, so edits in the fields that
      // were not saved do not slip into it.
      if (ini.load(settingsPath_, &error)) {
        writeLastCopy(ini, QDir::toNativeSeparators(r.archivePath), date, time);
        if (!ini.save(settingsPath_, &error)) message(error);
      } else {
        message(error);
      }
      break;
    }
  }
  // When the run was cancelled by stopping the schedule, the caption has already changed and the
  // timer stays off.
  if (schedulerRunning()) Timer1->start();
  Label8->clear();
  SetSettingsEnabled(!schedulerRunning());
  emit runFinished(int(r.outcome));
}

bool TForm1::saveSettingsFile(QString* error) {
  PlainIni ini;
  // Loading first keeps the lines this window does not write, the last copy among them. If the
  // file cannot be read, nothing is written over it.
  if (!ini.load(settingsPath_, error)) return false;
  const BackupSettings s = shownSettings();
  writeSettings(ini, s);
  if (!ini.save(settingsPath_, error)) return false;
  // Moved on only after a successful write, so after a failure closeEvent still sees unsaved
  // changes.
  savedSettings_ = s;
  return true;
}

void TForm1::saveSettingsClick() {
  QString error;
  if (!saveSettingsFile(&error)) {
    message(error);
    return;
  }
  message(QStringLiteral("Настройки сохранены!"));
}

TForm1::Answer TForm1::ask(const QString& question, bool withCancel) {
  // A set hook answers in place of the dialog, so no window opens and nothing waits.
  if (questionHook) return questionHook(question, withCancel);
  // While the main window is hidden in the tray, the box gets no parent and stands on its own.
  QMessageBox box(QMessageBox::Question, appTitle(), question, QMessageBox::NoButton, isVisible() ? this : nullptr);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  if (withCancel) box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.exec();
  if (box.clickedButton() == yes) return Answer::Yes;
  if (box.clickedButton() == no) return Answer::No;
  // Reached by Cancel or by closing the box without a choice. Where no Cancel was offered this
  // counts as No, so callers never get an answer they did not allow for.
  return withCancel ? Answer::Cancel : Answer::No;
}

// Blocks until the box is closed, though timers and queued calls still run meanwhile; callers
// therefore set their state before calling it.
void TForm1::message(const QString& text, const QString& detail) {
  if (messageHook) {
    messageHook(text, detail);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, isVisible() ? this : nullptr);
  // The engine's own words and paths behind "Подробнее".
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.exec();
}

void TForm1::openHelp() {
  const QFileInfo page(QDir(programDir_).filePath(QStringLiteral("resources/help/___8.htm")));
  // If the help page is not beside the program, the click does nothing.
  if (page.isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(page.absoluteFilePath()));
}

}  // namespace kv::backup
