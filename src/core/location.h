#pragma once
// Where the main database lives: "BASE.pat" in the start folder (line 1 the file as chosen,
// line 2 its folder) and the connect step that opens and checks the database.
#include <QString>
#include <QStringList>
#include <optional>

#include "core/util/plainini.h"

namespace kv {

namespace db {
class Database;
}

// The folder with one trailing "/".
QString folderWithSlash(const QString& folder);

// The location dialog's logic, without widgets.
class DatabaseLocation {
 public:
  DatabaseLocation(QString startFolder, bool networkClient);

  // Settles "BASE.pat" as the dialog does at creation: a local installation always works on the
  // database in its start folder and rewrites the file; a network client keeps the one it has.
  void create();
  // The user picked `chosenFile` (empty: cancelled, which empties the list and changes nothing else).
  // Returns false when "BASE.pat" could not be written.
  bool choose(const QString& chosenFile);

  QStringList lines() const { return lines_; }
  QString dbFolder() const { return dbFolder_; }
  QString dbFilePath() const;  // dbFolder + "BaseDocKV.BKV"; empty without a folder
  QString basePatPath() const;
  QString startFolder() const { return startFolder_; }
  bool hasLocation() const { return !lines_.isEmpty() && !lines_.first().trimmed().isEmpty(); }
  // Why "BASE.pat" could not be used (a line too long to be a path); empty when it could.
  QString basePatProblem() const { return basePatProblem_; }
  // The start folder cannot be written, and the program needs it to: a local installation
  // rewrites "BASE.pat" at every start, a network client without a location writes its choice.
  // The Russian message that says so and what to do; empty when all is well.
  QString folderProblem() const { return folderProblem_; }

 private:
  QString startFolder_;
  bool networkClient_;
  QStringList lines_;
  QString dbFolder_;
  QString basePatProblem_;
  QString folderProblem_;
};

enum class ConnectOutcome { Opened, ExitProgram };

// Opens `dbFolder` + "BaseDocKV.BKV" on `db`, checks the schema version and, for an older one,
// asks and upgrades (a network client is told to upgrade from the server side). Throws DbError
// when the file cannot be used; `db` is then closed.
ConnectOutcome connectMainDatabase(db::Database& db, const QString& dbFolder, bool networkClient);

}  // namespace kv
