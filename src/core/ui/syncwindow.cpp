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
#include "core/ui/filedialogs.h"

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

TSINFORM::TSINFORM(Session& session, QWidget* parent, maintenance::SyncKind kind)
    : QDialog(parent), session_(session), kind_(kind) {
  const bool loading = kind_ == maintenance::SyncKind::LoadLocal;
  setObjectName(QStringLiteral("TSINFORM"));
  setWindowTitle(loading ? QStringLiteral("Загрузка данных из локальной БД") : QStringLiteral("Синхронизация баз данных"));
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
      const QString path = kv::ui::openFileName(this, QStringLiteral("База данных"), QString(),
                                                        QStringLiteral("База данных (*.BKV)"));
      if (!path.isEmpty()) edit->setText(path);
    });
    return std::pair{edit, choose};
  };
  master_ = fileRow(loading ? QStringLiteral("Локальная база данных - база данных, из которой данные загружаются в рабочую базу")
                            : QStringLiteral("Главная база данных - база данных из которой при синхронизации  переносятся "
                                             "данные в подчиненную базу"),
                    "editMaster")
                .first;
  const auto [sub, chooseSub] =
      fileRow(loading ? QStringLiteral("Рабочая база данных - база данных, в которую загружаются данные")
                      : QStringLiteral("Подчиненная база данных - база данных в которую переносятся данные из главной базы "
                                       "данных"),
              "editSubordinate");
  sub_ = sub;
  if (loading) {
    // The working database is the subordinate: shown, not chosen.
    sub_->setText(session_.database().path());
    sub_->setReadOnly(true);
    chooseSub->hide();
  }
  lay->addWidget(new QLabel(QStringLiteral("Лог синхронизации"), this));
  log_ = new QListWidget(this);
  log_->setObjectName(QStringLiteral("ListBox1"));
  lay->addWidget(log_, 1);
  auto* bars = new QGridLayout;
  bars->addWidget(new QLabel(QStringLiteral("Общий прогресс"), this), 0, 0);
  overall_ = new QProgressBar(this);
  overall_->setObjectName(QStringLiteral("ProgressAll"));
  bars->addWidget(overall_, 0, 1);
  param_ = new QLabel(QStringLiteral("Параметр"), this);
  param_->setObjectName(QStringLiteral("LabelParam"));
  bars->addWidget(param_, 1, 0);
  table_ = new QProgressBar(this);
  table_->setObjectName(QStringLiteral("ProgressTable"));
  bars->addWidget(table_, 1, 1);
  lay->addLayout(bars);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* go = new QPushButton(loading ? QStringLiteral("Загрузить") : QStringLiteral("Синхронизировать "), this);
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
  const bool loading = kind_ == maintenance::SyncKind::LoadLocal;
  const QString masterPath = master_->text().trimmed(), subPath = sub_->text().trimmed();
  if (!QFileInfo(masterPath).isFile() || !QFileInfo(subPath).isFile()) {
    ShowInfo(loading ? QStringLiteral("Выберите локальную базу данных.")
                     : QStringLiteral("Выберите главную и подчиненную базы данных."));
    return;
  }
  // The loading writes into the working database on the session's own connection.
  db::Database master, other;
  const db::Database& sub = loading ? session_.database() : other;
  bool same = false;
  if (!runAndReport([&] {
        const QString version = openChecked(master, masterPath, true);
        same = version == (loading ? db::checkSchemaVersion(sub).found : openChecked(other, subPath, false));
      }))
    return;
  if (!same) {
    ShowInfo(QStringLiteral("Версии баз данных отличаются! Синхронизация остановлена!!!"));
    return;
  }
  const QString question =
      loading ? QStringLiteral("Загрузить данные из базы %1 в рабочую базу %2? Перед загрузкой рядом с рабочей базой будет "
                               "сохранена ее копия.")
              : QStringLiteral("Перенести данные из базы %1 в базу %2? Перед синхронизацией рядом с подчиненной базой "
                               "будет сохранена ее копия.");
  if (AskYesNo(question.arg(masterPath, subPath)) != kYes) return;
  log_->clear();
  maintenance::SyncProgress p;
  p.overall = [this](int step, int steps) {
    overall_->setMaximum(steps);
    overall_->setValue(step);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  p.table = [this](const QString& kind, int row, int rows) {
    param_->setText(kind);
    table_->setMaximum(std::max(rows, 1));
    table_->setValue(row);
    if (row % 50 == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  maintenance::SyncResult r;
  const bool ok = runAndReport(loading ? QStringLiteral("Загрузка остановлена, рабочая база данных не изменена.")
                                       : QStringLiteral("Синхронизация остановлена, подчиненная база данных не изменена."),
                               [&] { r = maintenance::synchronise(session_, master, sub, p, kind_); });
  overall_->setValue(0);
  table_->setValue(0);
  param_->setText(QStringLiteral("Параметр"));
  if (!ok) return;
  log_->addItems(r.log);
  ShowInfo(loading ? QStringLiteral("Загрузка данных завершена") : QStringLiteral("Синхронизация завершена"),
           QStringLiteral("Добавлено записей: %1, изменено: %2. Копия %3 базы: %4")
               .arg(r.added)
               .arg(r.changed)
               .arg(loading ? QStringLiteral("рабочей") : QStringLiteral("подчиненной"), r.safetyCopy));
}

void registerSyncWindow() {
  shell::registerShellCommand(shell::ShellCommand::Synchronise, [](Session& session, QWidget* parent) {
    TSINFORM w(session, parent);
    w.exec();
  });
  shell::registerShellCommand(shell::ShellCommand::LoadFromLocalDb, [](Session& session, QWidget* parent) {
    TSINFORM w(session, parent, maintenance::SyncKind::LoadLocal);
    w.exec();
  });
}

}  // namespace kv::ui
