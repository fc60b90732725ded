#pragma once
// Bulk creation of contracts from folders and files of the user's computer ("Добавить группу
// документов"): one contract per run of rows of one folder (or of one file), every file of the run
// attached to it. Each contract is made in its own write transaction with its files and its
// journal entry, so a failure keeps what was made before it and leaves no half-made contract.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/files/objectfiles.h"
#include "core/refusal.h"
#include "counterparties/bulkcreate.h"

namespace kv {
struct Session;
}

namespace kv::contract {

using counterparties::BulkFile;
using counterparties::BulkVariant;

enum class GroupNumbering {
  FolderName,  // "Генерация номера из названия папки  (ТОЛЬКО для варианта №1)"
  ByType,      // "Новый номер генерируется согласно выбранному типу документа"
  Random,      // "Новый номер генерируется случайно"
};

inline const QString kGroupNoTypeMessage = QStringLiteral("Не выбран тип документа!");
inline const QString kGroupTypeGoneMessage = QStringLiteral("Не найден тип документа!");
inline const QString kGroupFolderNumberingMessage = QStringLiteral("Выбранная нумерация подходит только для варината №1!");
inline const QString kGroupDoneMessage = QStringLiteral("Документы добавлены!");

// The rows of one contract: consecutive rows of one key (the folder, or the file for one
// contract per file), in list order; a key that comes back later starts a contract of its own.
struct GroupRun {
  QString key;
  QStringList files;
};
QList<GroupRun> groupRuns(const QList<BulkFile>& rows, BulkVariant variant);
// "Будет создано документов: " + the number of runs.
QString plannedGroupText(const QList<BulkFile>& rows, BulkVariant variant);
// The number a folder gives: its path after the last "/" or "\".
QString folderNameNumber(const QString& key);

struct GroupOptions {
  BulkVariant variant = BulkVariant::PerFolder;
  GroupNumbering numbering = GroupNumbering::Random;
  QString typeName;           // "Тип", written as the contracts' type
  bool skipExisting = false;  // "Не загружать если документ с данным номером уже есть базе"
  qint64 folderId = 0;        // the register's folder; 0: "Все"
  files::TextOptions text;    // how the files' texts are got
  std::function<int()> draw;  // the random numbers (tests); unset, the system's generator
};

struct GroupResult {
  int created = 0;
  int attached = 0;
  // Runs whose number a current contract already has, left out under skipExisting.
  int skipped = 0;
  // Folder names the number rule refuses as numbers: those runs made nothing.
  QStringList refused;
  // "Документы добавлены!" with what was made and what was left out.
  QString message() const;
};

// A failure during the run: message() names the row, the cause and how many contracts were made
// before it; `done` holds them.
class GroupRunError : public Refusal {
 public:
  GroupRunError(const QString& message, const QString& detail, GroupResult done)
      : Refusal(message, detail), done(std::move(done)) {}
  GroupResult done;
};

// The refusals before anything is made: the rights of "Добавить" and of contract files
// (RightError), the folder (RightError), a missing or unknown type for numbering by type and
// numbering by folder name with one contract per file (Refusal with the window's messages).
void checkGroupOptions(const Session& session, const GroupOptions& options);

// "Создать документы": checkGroupOptions, then one contract per run. A number by type moves the
// type's counter inside the contract's transaction, once per run, also for a run that is then
// left out; a number by type or a random one that the number rule refuses is taken again. Under
// skipExisting a run whose number a current contract (not a snapshot copy) has makes nothing
// and attaches nothing. `progress` after each run, outside its transaction (rows done, all
// rows), so events the window processes there never write into an open transaction. Throws
// GroupRunError.
GroupResult createContractsFromFiles(const Session& session, const QList<BulkFile>& rows, const GroupOptions& options,
                                     const std::function<void(int done, int total)>& progress = {});

}  // namespace kv::contract
