#pragma once
// Contract archives: files ".ARH" of the main schema in the database folder, each made from the
// shipped empty "ARHCOPY.mh", opened on a connection of their own. Contracts move into an archive
// whole (moveContract), are listed and viewed there as an HTML card, and are removed from it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/contracts/contractmove.h"
#include "core/session.h"

namespace kv::db {
class Database;
}
namespace kv::html {
class HtmlReport;
}

namespace kv::reg {

inline const QString kArchiveTemplate = QStringLiteral("ARHCOPY.mh");
inline const QString kArchiveMissing = QStringLiteral("Не найден файл архива договоров!");

// Throws RightError when the user may not work with archives (IS_ARH; administrators may).
void requireArchiveRight(const Session& session);

// The archive files of the database folder, by name.
QStringList listArchives(const Session& session);

// "Создать новый": the name as typed, apostrophes removed; empty: nothing is made (empty result).
// Refuses a name that is not a plain file name, an archive that exists ("Архив с данным именем уже
// существует!") and a missing template. Returns the new file's path.
QString createArchive(const Session& session, const QString& typedName);

// Deletes an archive file of the database folder (kArchiveMissing when it is not there).
void deleteArchive(const Session& session, const QString& path);

// One open archive.
class ContractArchive {
 public:
  // Asked before an archive of an older version is brought to the program's schema; false leaves
  // it closed (a Refusal).
  using UpgradeQuestion = std::function<bool()>;
  // Opens the file on a connection of its own and checks that it is an archive of this program:
  // a file that is no database, or of a newer version, is refused.
  ContractArchive(const Session& main, const QString& path, const UpgradeQuestion& askUpgrade);
  ~ContractArchive();
  ContractArchive(const ContractArchive&) = delete;
  ContractArchive& operator=(const ContractArchive&) = delete;

  QString path() const;
  // The session of the archive: the main one's user and rights over the archive's connection, file
  // bodies kept in the archive's rows.
  const Session& session() const { return session_; }
  const db::Database& database() const;

  // The list of the editing tab: its current contracts, the key first.
  QString listSql() const;
  struct Column {
    const char* name;
    const char* caption;
    bool sum;  // hidden from a user who may not see contract sums
  };
  static const std::vector<Column>& listColumns();

  // True when the archive holds a current contract with that number.
  bool hasNumber(const QString& number) const;

  // "Добавить договор": copies the working database's contract (every dependant, file bodies from
  // either store) into the archive; with `deleteFromMain` it is then removed from the working
  // database. A number the archive has is refused with its message and nothing is copied.
  contracts::ContractMove add(const Session& main, qint64 contractId, bool deleteFromMain);
  // "Удалить": the archived contract with all its rows.
  void remove(qint64 archivedId);

  // "Открыть": the HTML card of an archived contract.
  void card(qint64 archivedId, html::HtmlReport& report) const;

 private:
  std::unique_ptr<db::Database> db_;
  Session session_;
};

}  // namespace kv::reg
