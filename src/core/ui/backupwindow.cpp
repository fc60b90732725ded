/*
 * Runs the dialog that copies the session's database to a chosen file or replaces it with such a
 * file. The backup button hands the name from the save dialog to backupTo, while restore works on
 * the path in the editor, whether typed or picked. Both check their input first, do the work under
 * runAndReport, tell the user and end the program through one replaceable function. A step that
 * fails returns early and leaves the program running.
 */
#include "core/ui/backupwindow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/maintenance/backuprestore.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/skins.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

namespace {

// A function-local static, so it exists on first use and endProgram and setProgramEnder share the
// same callable.
std::function<void()>& ender() {
  static std::function<void()> e = [] { QCoreApplication::exit(0); };
  return e;
}

// QCoreApplication::exit only asks the running event loops to stop. Control comes back here, so
// callers make this their last step.
void endProgram() {
  if (ender()) ender()();
}

}  // namespace

void setProgramEnder(std::function<void()> e) {
  // An empty function puts the default back, so a test can undo its replacement by passing one.
  ender() = e ? std::move(e) : [] { QCoreApplication::exit(0); };
}

// The session is kept by reference and read again on each backup or restore, so it must outlive
// the window.
TREZ::TREZ(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TREZ"));
  setWindowTitle(QStringLiteral("Резервирование и восстановление базы данных"));
  auto* lay = new QVBoxLayout(this);
  auto* first = new QGroupBox(QStringLiteral("Резервное копирование"), this);
  auto* fl = new QVBoxLayout(first);
  auto* backup = new QPushButton(QStringLiteral("Создать резервную копию"), first);
  backup->setObjectName(QStringLiteral("btnBackup"));
  fl->addWidget(backup);
  lay->addWidget(first);

  auto* second = new QGroupBox(QStringLiteral("Восстановление"), this);
  auto* sl = new QVBoxLayout(second);
  sl->addWidget(new QLabel(QStringLiteral("Выберите файл резервной копии"), second));
  auto* row = new QHBoxLayout;
  file_ = new QLineEdit(second);
  file_->setObjectName(QStringLiteral("editBackupFile"));
  auto* choose = new QPushButton(QStringLiteral("Выбрать"), second);
  choose->setObjectName(QStringLiteral("btnChooseBackup"));
  row->addWidget(file_, 1);
  row->addWidget(choose);
  sl->addLayout(row);
  auto* restoreBtn = new QPushButton(QStringLiteral("Восстановить"), second);
  restoreBtn->setObjectName(QStringLiteral("btnRestore"));
  sl->addWidget(restoreBtn);
  lay->addWidget(second);

  connect(backup, &QPushButton::clicked, this, [this] {
    backupTo(kv::ui::saveFileName(this, QStringLiteral("Резервная копия"), QString(),
                                          QStringLiteral("Резервная копия (*.BKV)")));
  });
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString path = kv::ui::openFileName(this, QStringLiteral("Резервная копия"), QString(),
                                                      QStringLiteral("Резервная копия (*.BKV)"));
    // A cancelled choice keeps the path already in the editor.
    if (!path.isEmpty()) file_->setText(path);
  });
  connect(restoreBtn, &QPushButton::clicked, this, &TREZ::restore);
  ApplySkin(session_.skinName, this);
  if (session_.fontSize > 0) applyFontSize(this, session_.fontSize);
  resize(520, 240);
}

void TREZ::backupTo(const QString& chosen) {
  if (chosen.trimmed().isEmpty()) return;
  // The message below announces success and the program then ends, so a false result has to return
  // before both.
  if (!runAndReport(QStringLiteral("Резервная копия не создана."), [&] { maintenance::makeBackup(session_, chosen); }))
    return;
  ShowInfo(QStringLiteral("Создание резервной копии закончено. Программа будет закрыта!"));
  endProgram();
}

void TREZ::restore() {
  const QString path = file_->text().trimmed();
  if (path.isEmpty()) {
    ShowInfo(QStringLiteral("Выберите файл резервной копии"));
    return;
  }
  // The file is checked before the question, so the user is not asked to confirm a copy that is
  // then rejected.
  if (!runAndReport([&] { maintenance::checkBackupFile(path); })) return;
  if (AskYesNo(QStringLiteral("Заменить рабочую базу данных копией %1? Все изменения, сделанные после этой копии, "
                              "будут потеряны; нынешняя база данных сохранится рядом с ней.")
                   .arg(path)) != kYes)
    return;
  // Declared outside the lambda because the messages below read it after runAndReport has
  // returned.
  maintenance::RestoreResult r;
  if (!runAndReport(QStringLiteral("База данных не восстановлена."), [&] { r = maintenance::restoreBackup(session_, path); }))
    return;
  // A missing copy of the file base is only reported; the restore still counts as done and the
  // program still closes.
  if (!r.missingFileCopy.isEmpty())
    ShowInfo(QStringLiteral("Не найден файл резервной копии файловой базы ") + r.missingFileCopy + QStringLiteral("!"));
  ShowInfo(QStringLiteral("Восстановление базы данных закончено."),
           QStringLiteral("Прежняя база данных сохранена в ") + r.safetyCopy);
  ShowInfo(QStringLiteral("Для того, чтобы изменения вступили в силу необходимо закрыть программу! Программа будет закрыта!!!"));
  endProgram();
}

void registerBackupWindow() {
  // The window lives on the stack for one modal run, so each command starts with an empty file
  // field.
  shell::registerShellCommand(shell::ShellCommand::Backup, [](Session& session, QWidget* parent) {
    TREZ w(session, parent);
    w.exec();
  });
}

}  // namespace kv::ui
