#include "core/location.h"

#include "core/contracts/contractmove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "core/appinfo.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/dialogs.h"
#include "core/util/plainini.h"

namespace kv {

QString folderWithSlash(const QString& folder) {
  QString f = QDir::fromNativeSeparators(folder.trimmed());
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  return f.isEmpty() ? QString() : (f == QLatin1String("/") ? f : f + QLatin1Char('/'));
}

DatabaseLocation::DatabaseLocation(QString startFolder, bool networkClient)
    : startFolder_(QDir::fromNativeSeparators(std::move(startFolder))), networkClient_(networkClient) {}

QString DatabaseLocation::basePatPath() const { return QDir(startFolder_).filePath(QStringLiteral("BASE.pat")); }

QString DatabaseLocation::dbFilePath() const {
  return dbFolder_.isEmpty() ? QString() : dbFolder_ + mainDbFileName;
}

void DatabaseLocation::create() {
  lines_.clear();
  basePatProblem_.clear();
  folderProblem_.clear();
  bool written = true;
  if (!networkClient_) {
    const QString folder = folderWithSlash(startFolder_);
    written = writeLegacyTextLines(basePatPath(), {folder + mainDbFileName, folder});
  }
  const PathFileLines read = readPathFileLines(basePatPath());
  basePatProblem_ = read.problem;
  if (read.lines) {
    lines_ = *read.lines;
    if (lines_.size() >= 2) dbFolder_ = folderWithSlash(lines_.at(1));
  }
  if (!written || (!hasLocation() && !QFileInfo(startFolder_).isWritable()))
    folderProblem_ = QStringLiteral(
                         "Нет прав на запись в папку %1, из которой запущена программа: в ней хранится файл "
                         "BASE.pat с путём к базе данных%2. Запустите программу из папки, в которую у вас есть "
                         "право записи, или попросите администратора разрешить запись в эту папку.")
                         .arg(QDir::toNativeSeparators(startFolder_),
                              networkClient_ ? QString() : QStringLiteral(" и сама база данных"));
}

bool DatabaseLocation::choose(const QString& chosenFile) {
  lines_.clear();
  if (chosenFile.isEmpty()) return true;
  const QFileInfo fi(chosenFile);
  const QString folder = folderWithSlash(fi.absolutePath());
  lines_ = {fi.absoluteFilePath(), folder};
  dbFolder_ = folder;
  return writeLegacyTextLines(basePatPath(), lines_);
}

namespace {

// The file is accepted: its journal mode set, and a contract move to or from an archive that a
// kill left half done put right before anyone works on it.
void opened(db::Database& db) {
  db.configureJournal();
  try {
    contracts::recoverContractMovesAt(db);
  } catch (const db::DbError& e) {
    qWarning("archive moves not checked: %s", qPrintable(e.fullText()));
  }
}

// Rows another SQLite tool changed while the program was away reach the search indexes now;
// searches find them meanwhile, and a lock held elsewhere leaves them for the next write.
void foldListedTexts(const db::Database& db) {
  const db::ShortWaitScope brief(db, 200);
  try {
    db.refreshTextIndexes();
  } catch (const db::DatabaseDamaged&) {
    throw;
  } catch (const db::DbError&) {
  }
}

}  // namespace

ConnectOutcome connectMainDatabase(db::Database& db, const QString& dbFolder, bool networkClient) {
  using db::DbError;
  if (dbFolder.isEmpty())
    throw DbError(QStringLiteral("Не указана папка базы данных. Укажите путь к базе данных."));
  const QString path = folderWithSlash(dbFolder) + mainDbFileName;
  try {
    db.open(path);
    // The tables the start-up and the login read and write, checked before anything is written:
    // a damaged one is for the repair tool, and the file stays as it is (not even switched to WAL).
    db.checkTables({QStringLiteral("REG"), QStringLiteral("USERS"), QStringLiteral("Setings"), QStringLiteral("Papki"),
                    QStringLiteral("SETPAPK"), QStringLiteral("SETTINGSTAB"), QStringLiteral("SETTINGSTABDOG"),
                    QStringLiteral("SETTINGSTABAGENT"), QStringLiteral("Jurnal")});
    const db::VersionInfo v = db::checkSchemaVersion(db);
    switch (v.state) {
      case db::VersionState::Current:
        if (db::schemaIsComplete(db)) {
          opened(db);
          foldListedTexts(db);
          return ConnectOutcome::Opened;
        }
        // Same version, but a column this program declares is missing: bring it in quietly,
        // unless this is a network client, which never changes the schema.
        if (!networkClient) {
          db::upgradeSchema(db);
          opened(db);
          return ConnectOutcome::Opened;
        }
        break;
      case db::VersionState::Newer:
        throw DbError(QStringLiteral("База данных создана более новой версией программы (версия базы %1, версия "
                                     "программы %2). Обновите программу.")
                          .arg(v.found, QString::fromLatin1(db::kSchemaVersion)));
      case db::VersionState::NoVersionTable:
        throw DbError(QStringLiteral("В файле %1 нет таблицы версий REG: это не база данных программы или она "
                                     "повреждена.")
                          .arg(QDir::toNativeSeparators(path)));
      case db::VersionState::Older:
        break;
    }
    if (networkClient) {
      db.close();
      ui::ShowInfo(QStringLiteral("Версия базы данных не соответствует версии программы. Обновите базу данных со "
                                  "стороны сервера. Программа будет закрыта."));
      return ConnectOutcome::ExitProgram;
    }
    if (ui::AskYesNo(QStringLiteral("Версия базы данных не соответствует версии программы. Обновить базу данных?")) !=
        1) {
      db.close();
      ui::ShowInfo(QStringLiteral("Программа будет закрыта."));
      return ConnectOutcome::ExitProgram;
    }
    if (ui::AskYesNo(QStringLiteral("Перед обновление рекомендуется выполнить сжатие БД. Сжать БД?")) == 1) {
      db.close();
      try {
        db::compactDatabase(path);
      } catch (const DbError& e) {
        ui::ShowRefusal(e);  // the upgrade goes on with the file as it was
      }
      db.open(path);
    }
    const db::UpgradeResult upgraded = db::upgradeSchema(db);
    if (!upgraded.notes.isEmpty()) ui::ShowInfo(upgraded.notes.join(QLatin1Char('\n')));
    // The upgrade is committed by now; linking is best effort and reported, never fatal.
    try {
      const db::RelinkResult relink = db::RelinkContractChildren(db);
      if (!relink.notLinked.isEmpty())
        ui::ShowInfo(QStringLiteral("Не все записи удалось привязать к договорам по номеру:\n") +
                     relink.notLinked.join(QLatin1Char('\n')));
    } catch (const DbError& e) {
      ui::ShowInfo(QStringLiteral("Не удалось привязать записи к договорам по номеру.\n") + e.message(), e.detail());
    }
    opened(db);
    return ConnectOutcome::Opened;
  } catch (...) {
    db.close();  // the program never goes on with a database that failed here
    throw;
  }
}

}  // namespace kv
