#include "core/ui/syncwindow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/dialogs.h"
#include "core/maintenance/sync.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/skins.h"

namespace kv::ui {

namespace {

// Opens a chosen file as a database of this program; the version it has.
QString openChecked(db::Database& d, const QString& path, bool readOnly) {
  try {
    d.open(path, {readOnly});
  } catch (const db::DbError& e) {
    throw Refusal(QStringLiteral("Файл %1 не является базой данных программы.").arg(path), e.fullText());
  }
  const db::VersionInfo v = db::checkSchemaVersion(d);
  if (v.state == db::VersionState::NoVersionTable)
    throw Refusal(QStringLiteral("Файл %1 не является базой данных программы.").arg(path));
  return v.found;
}

}  // namespace

TSINFORM::TSINFORM(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TSINFORM"));
  setWindowTitle(QStringLiteral("Синхронизация баз данных"));
  auto* lay = new QVBoxLayout(this);
  auto fileRow = [&](const QString& caption, const char* name) {
    auto* label = new QLabel(caption, this);
    label->setWordWrap(true);
    lay->addWidget(label);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    auto* choose = new QPushButton(QStringLiteral("..."), this);
    choose->setObjectName(QString::fromLatin1(name) + QStringLiteral("Choose"));
    row->addWidget(edit, 1);
    row->addWidget(choose);
    lay->addLayout(row);
    connect(choose, &QPushButton::clicked, this, [this, edit] {
      const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("База данных"), QString(),
                                                        QStringLiteral("База данных (*.BKV)"));
      if (!path.isEmpty()) edit->setText(path);
    });
    return edit;
  };
  master_ = fileRow(QStringLiteral("Главная база данных - база данных из которой при синхронизации  переносятся данные в "
                                   "подчиненную базу"),
                    "editMaster");
  sub_ = fileRow(QStringLiteral("Подчиненная база данных - база данных в которую переносятся данные из главной базы данных"),
                 "editSubordinate");
  lay->addWidget(new QLabel(QStringLiteral("Лог синхронизации"), this));
  log_ = new QListWidget(this);
  log_->setObjectName(QStringLiteral("ListBox1"));
  lay->addWidget(log_, 1);
  auto* bars = new QGridLayout;
  bars->addWidget(new QLabel(QStringLiteral("Общий прогресс"), this), 0, 0);
  overall_ = new QProgressBar(this);
  overall_->setObjectName(QStringLiteral("ProgressAll"));
  bars->addWidget(overall_, 0, 1);
  kind_ = new QLabel(QStringLiteral("Параметр"), this);
  kind_->setObjectName(QStringLiteral("LabelParam"));
  bars->addWidget(kind_, 1, 0);
  table_ = new QProgressBar(this);
  table_->setObjectName(QStringLiteral("ProgressTable"));
  bars->addWidget(table_, 1, 1);
  lay->addLayout(bars);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* go = new QPushButton(QStringLiteral("Синхронизировать "), this);
  go->setObjectName(QStringLiteral("btnSync"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(go);
  buttons->addWidget(close);
  lay->addLayout(buttons);
  connect(go, &QPushButton::clicked, this, &TSINFORM::run);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  ApplySkin(session_.skinName, this);
  if (session_.fontSize > 0) applyFontSize(this, session_.fontSize);
  resize(720, 560);
}

void TSINFORM::run() {
  const QString masterPath = master_->text().trimmed(), subPath = sub_->text().trimmed();
  if (!QFileInfo(masterPath).isFile() || !QFileInfo(subPath).isFile()) {
    ShowInfo(QStringLiteral("Выберите главную и подчиненную базы данных."));
    return;
  }
  db::Database master, sub;
  bool same = false;
  if (!runAndReport([&] { same = openChecked(master, masterPath, true) == openChecked(sub, subPath, false); })) return;
  if (!same) {
    ShowInfo(QStringLiteral("Версии баз данных отличаются! Синхронизация остановлена!!!"));
    return;
  }
  if (AskYesNo(QStringLiteral("Перенести данные из базы %1 в базу %2? Перед синхронизацией рядом с подчиненной базой "
                              "будет сохранена ее копия.")
                   .arg(masterPath, subPath)) != kYes)
    return;
  log_->clear();
  maintenance::SyncProgress p;
  p.overall = [this](int step, int steps) {
    overall_->setMaximum(steps);
    overall_->setValue(step);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  p.table = [this](const QString& kind, int row, int rows) {
    kind_->setText(kind);
    table_->setMaximum(std::max(rows, 1));
    table_->setValue(row);
    if (row % 50 == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  maintenance::SyncResult r;
  const bool ok = runAndReport(QStringLiteral("Синхронизация остановлена, подчиненная база данных не изменена."),
                               [&] { r = maintenance::synchronise(session_, master, sub, p); });
  overall_->setValue(0);
  table_->setValue(0);
  kind_->setText(QStringLiteral("Параметр"));
  if (!ok) return;
  log_->addItems(r.log);
  ShowInfo(QStringLiteral("Синхронизация завершена"),
           QStringLiteral("Добавлено записей: %1, изменено: %2. Копия подчиненной базы: %3").arg(r.added).arg(r.changed).arg(r.safetyCopy));
}

void registerSyncWindow() {
  shell::registerShellCommand(shell::ShellCommand::Synchronise, [](Session& session, QWidget* parent) {
    TSINFORM w(session, parent);
    w.exec();
  });
}

}  // namespace kv::ui
