#include "core/location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "core/appinfo.h"
#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/ui/dialogs.h"

namespace kv {

std::optional<QStringList> readLegacyTextLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    QStringDecoder cp1251("windows-1251");
    text = cp1251.isValid() ? cp1251.decode(bytes) : QString::fromLatin1(bytes);
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool writeLegacyTextLines(const QString& path, const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  QStringEncoder cp1251("windows-1251");
  QByteArray bytes;
  if (cp1251.isValid()) {
    bytes = cp1251.encode(text);
    // A character the code page lacks would turn into "?": keep the text exact in UTF-8.
    QStringDecoder back("windows-1251");
    if (cp1251.hasError() || back.decode(bytes) != text) bytes = text.toUtf8();
  } else {
    bytes = text.toUtf8();
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return f.commit();
}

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
  if (!networkClient_) {
    const QString folder = folderWithSlash(startFolder_);
    writeLegacyTextLines(basePatPath(), {folder + mainDbFileName, folder});
  }
  if (auto read = readLegacyTextLines(basePatPath())) {
    lines_ = *read;
    if (lines_.size() >= 2) dbFolder_ = folderWithSlash(lines_.at(1));
  }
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

ConnectOutcome connectMainDatabase(db::Database& db, const QString& dbFolder, bool networkClient) {
  using db::DbError;
  if (dbFolder.isEmpty())
    throw DbError(QStringLiteral("Не указана папка базы данных. Укажите путь к базе данных."));
  const QString path = folderWithSlash(dbFolder) + mainDbFileName;
  try {
    db.open(path);
    const db::VersionInfo v = db::checkSchemaVersion(db);
    switch (v.state) {
      case db::VersionState::Current:
        db.configureJournal();
        return ConnectOutcome::Opened;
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
        ui::ShowInfo(e.fullText());  // the upgrade goes on with the file as it was
      }
      db.open(path);
    }
    db::upgradeSchema(db);
    const db::RelinkResult relink = db::RelinkContractChildren(db);
    if (!relink.notLinked.isEmpty())
      ui::ShowInfo(QStringLiteral("Не все записи удалось привязать к договорам по номеру:\n") +
                   relink.notLinked.join(QLatin1Char('\n')));
    db.configureJournal();
    return ConnectOutcome::Opened;
  } catch (...) {
    db.close();  // the program never goes on with a database that failed here
    throw;
  }
}

}  // namespace kv
