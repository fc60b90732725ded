#pragma once
// The editable folder tree of a register, over any folder table: a key, a name and a parent
// column (0 or empty at the top), records filed into folders by a column of their own table.
// The tree is read into a snapshot (FolderTree) with its counts, which belong to the session that
// read them and are never written back. The walks go through the one cycle-safe walker, so a
// parent link that loops back (left in an older file) never makes them endless; the moves refuse
// to make one. Every edit checks the declared right, re-reads the tree inside its write
// transaction and refuses with a Russian message (DbError; RightError for rights and access).
//
//   const shapes::FolderTable& agentFolders() {
//     static const shapes::FolderTable t = [] {
//       shapes::FolderTable t{"PAPKI_AGENT", "ID", "NAMEPAPKA", "PARENT"};
//       t.members("ContrAgent", "Код", "PAPKA");
//       t.editRight = "IS_SPR_KONTR";
//       t.collapseFlag = "CLOSE_AGENT_FOLDER";
//       return t;
//     }();
//     return t;
//   }
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/literals.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::shapes {

inline const QString kAllFolderName = u"Все"_s;
inline const QString kDeletedFolderName = u"Удалённые"_s;

// "Все" and "Удалённые" (blanks around the name ignored): never renamed, moved or deleted, never
// the target of a drop.
bool isSystemFolderName(const QString& name);

struct FolderNode {
  qint64 id = 0;
  qint64 parent = 0;  // 0 at the top
  QString name;
  int count = 0;       // records in the folder and below it, as this session counted them
  QString access;      // the value of FolderTable::accessColumn, when one is declared
};

class FolderTree;

// A folder table and the rules of its tree. Names here are the program's own, never typed text.
// Beyond the table and its records, what a register may declare is grouped: the texts the user
// reads (`texts`), the rules of the tree (`rules`) and the code it runs at given points (`hooks`).
struct FolderTable {
  QString table;
  QString keyColumn;
  QString nameColumn;
  QString parentColumn;
  // A table that keeps several trees (one per document kind): this tree is its rows with
  // scopeColumn = scopeValue, and new folders get that value.
  QString scopeColumn;
  QVariant scopeValue;
  bool topIsNull = false;      // a top-level folder's parent is written empty, not 0
  QVariantMap newFolderValues;  // further columns of every new folder (IMAGEINDEX 0)
  QStringList nameCopies;      // columns written with the name as well (the name as shown)

  // The records filed into folders: their table, key and folder column.
  QString memberTable;
  QString memberKey;
  QString memberColumn;
  QString memberNameColumn;  // names one record in the question before a drop
  QString memberNameSql;     // an SQL expression over memberTable used instead of that column
  QString listColumn;        // the folder column as the list's query gives it; empty = memberColumn
  QString countCondition;    // fixed SQL over memberTable that a counted record meets; empty = all
  // A column of memberTable that keeps the folder's name beside its key: moves write it, a
  // rename rewrites it for the folder's own records.
  QString memberFolderNameColumn;

  QString editRight;     // the ban (IS_*) that forbids editing the tree and filing records
  QString collapseFlag;  // USERS column: the tree starts collapsed for the user
  // A column read with each folder for hooks.requireAccess (for instance an allowed-user list).
  QString accessColumn;
  // The pane: objectName of the tree view, folder commands offered.
  QString objectName;
  bool editable = true;

  struct Prompt {
    QString caption, label;
  };
  // A journal entry of a folder edit; an empty type writes none.
  struct Entry {
    QString type, text;
  };
  struct Texts {
    QString pathPrefix;  // the label above the list ("Выбрана папка: "); empty = no label
    // The add command; with addSubCommand as well, it adds at the top and the second one under
    // the chosen folder, each with its prompt. Alone, it adds under the chosen folder.
    QString addCommand = u"Добавить"_s;
    QString addSubCommand;
    Prompt add{u"Задайте название новой папки"_s, u"Название новой папки"_s};
    Prompt addSub{u"Задайте название новой подпапки"_s, u"Название новой подпапки"_s};
    Prompt rename{u"Задайте название папки"_s, u"Название папки"_s};
    QString noFolderChosen = u"Не выбрана папка."_s;  // a sub-folder with none chosen
    // The question before a drop of one record ("%1" its name, "%2" the folder) and of several
    // ("%1" how many), what a deletion moves ("%1" sub-folders, "%2" records, "%3" the folder
    // they go to), and the refusal of a drop on a system folder.
    QString dropOneQuestion = u"Переместить запись \"%1\" в папку \"%2\""_s;
    QString dropManyQuestion = u"Переместить %1 записей в папку \"%2\""_s;
    QString deletionMoves =
        u"\nВложенные папки (%1) и записи (%2) будут перенесены в папку \"%3\"."_s;
    QString dropRefusal = u"В папку \"%1\" нельзя перетаскивать записи."_s;
    QString reservedNameRefusal;  // empty = the common text
    // A system folder renamed, deleted or given a sub-folder; empty = the common texts.
    QString systemRenameRefusal, systemDeleteRefusal, systemAddRefusal;
    // Deleting a folder that has sub-folders is refused with this text (empty = they move up).
    QString subfoldersRefusal;
    // The question before a deletion; empty = "Удалить папку?" with what deletionMoves says.
    QString deletionQuestion;
    // The journal entries of the edits: "%1" the name (renamed: "%1" old, "%2" new).
    Entry added, addedSub, renamed, deleted;
  } texts;

  // What deleting a folder does with its records.
  enum class DeletedMembers {
    MoveUp,    // into the parent folder (the root at the top)
    ToRoot,    // into the root
    ToFolder,  // into the folder named deletedMembersFolder, with deletedMemberValues
    Keep,      // they keep the deleted folder's key (the root and the search still list them)
  };
  struct Rules {
    // "Все" is a folder of the table, stored under rootName (" Все", with its blank, is one:
    // names are compared trimmed) and made when the tree has none; otherwise the tree shows a
    // root "Все" of its own (key 0) above the stored folders.
    bool storedRoot = true;
    // The stored root is made when the pane is first shown; false: only by the upgrade or the
    // first write that needs it (a folder added, a record filed), never by showing a list.
    bool rootMadeByShowing = true;
    QString rootName = kAllFolderName;
    bool dropsOnRoot = false;  // records may be dropped onto the root (filed under its key)
    DeletedMembers deletedMembers = DeletedMembers::MoveUp;
    QString deletedMembersFolder;
    QVariantMap deletedMemberValues;
    // Names refused for a new or renamed folder, compared ignoring case; empty = the system names.
    QStringList reservedNames;
    // Further system folders of the tree, by name (blanks around ignored): like "Все", never
    // renamed, deleted, given sub-folders or the target of a drop.
    QStringList systemNames;
    // The list's condition while the root is chosen, over the result fields (q."field"); the
    // root's count follows it too. Empty = every record.
    db::SqlPiece rootCondition;
    bool sortBox = true;       // the pane offers "Сортировать по алфавиту"
    bool alphabetical = false;  // the tree starts in alphabetical order
    bool countColumn = true;   // the pane shows "Кол-во" (the counts are read only then)
  } rules;

  struct Edit {
    enum Kind { Added, Renamed, Deleted } kind = Added;
    qint64 id = 0;
    qint64 parent = 0;  // Added: the parent it got (0 = top)
    QString oldName, newName;
    QList<qint64> members;  // Deleted: the records it held, already moved when this is called
  };
  struct Hooks {
    // The folders the session sees (SQL over the folder table, e.g. leaving out the folders
    // denied to the user); unset = every folder. Edits still go by the whole tree.
    std::function<db::SqlPiece(const Session&)> shownFolders;
    // The records the session counts (SQL over memberTable); unset = countCondition for everyone.
    std::function<db::SqlPiece(const Session&)> countedMembers;
    // Access to one folder: throws RightError when the session's user may not change it.
    // Unset: every folder is open.
    std::function<void(const Session&, const FolderNode&)> requireAccess;
    // Called inside the write transaction of each edit (the new folder's denials, rows that
    // hang on the folder), after texts' journal entry; a throw undoes the edit.
    std::function<void(const Session&, const Edit&)> onEdited;
    // Called inside the write transaction of a move of records, before they are written
    // (checks of each record, journal entries); a throw undoes the move.
    std::function<void(const Session&, const QList<qint64>& keys, qint64 folderId, const QString& folderName)>
        onMembersMoved;
    // What a folder lists, where records are not filed by a column of their own (an employee
    // by the folders of their passes): the condition over the list's result fields (q."field")
    // for the folder, the root included. Unset: the records filed in the folder and below it.
    std::function<db::SqlPiece(const FolderTree&, qint64 folderId)> listed;
    // The folder a card shows for a record whose folder the tree does not have (none, or one
    // deleted meanwhile); what it returns is saved unless the user chooses another. Unset: the
    // folder of the record's kept name (memberFolderNameColumn) when there is one, else none
    // (the stored values stay).
    std::function<std::optional<qint64>(const FolderTree&, qint64 storedId, const QString& storedName)> missingFolder;
  } hooks;

  FolderTable() = default;
  FolderTable(QString table, QString key, QString name, QString parent)
      : table(std::move(table)), keyColumn(std::move(key)), nameColumn(std::move(name)),
        parentColumn(std::move(parent)) {}
  FolderTable& members(QString table, QString key, QString folderColumn) {
    memberTable = std::move(table);
    memberKey = std::move(key);
    memberColumn = std::move(folderColumn);
    return *this;
  }
  QString memberListColumn() const { return listColumn.isEmpty() ? memberColumn : listColumn; }
};

// A snapshot of one tree in table order.
class FolderTree {
 public:
  explicit FolderTree(QList<FolderNode> folders = {}, bool ownRoot = false, QStringList systemNames = {});

  const QList<FolderNode>& folders() const { return folders_; }
  const FolderNode* find(qint64 id) const;  // the tree's own root as well
  // "Все": the first folder of that name, or the tree's own root (0); 0 when there is neither.
  qint64 rootId() const;
  bool isRoot(qint64 id) const;
  bool isSystem(qint64 id) const;
  QList<qint64> childrenOf(qint64 id) const;  // by their parent link, in table order
  // The folder and its descendants, level by level; each folder once.
  QList<qint64> subtreeIds(qint64 id) const;
  // "Верхняя\Средняя\Своя": the names from the top down; a top-level folder's path is its name.
  QString path(qint64 id) const;

  // The tree as a pane shows it, each folder once: the top level (the tree's own root alone,
  // when it has one) and the folders under each. A folder whose parent is missing or that is
  // reached only through a loop of parents stands at the top. Alphabetical: "Все" first,
  // "Удалённые" second, the rest by name as Russian readers sort.
  QList<qint64> shownTop(bool alphabetical) const;
  QList<qint64> shownChildren(qint64 id, bool alphabetical) const;

  // Records by folder (folder -> number) summed over each folder's subtree; the root gets `total`.
  void setCounts(const QHash<qint64, int>& direct, int total);

 private:
  QList<qint64> ordered(QList<qint64> ids, bool alphabetical) const;

  QList<FolderNode> folders_;
  FolderNode ownRoot_;
  bool hasOwnRoot_ = false;
  QStringList systemNames_;
  QHash<qint64, int> index_;  // id -> position
  QHash<qint64, QList<qint64>> children_;
  QList<qint64> shownTop_;
  QHash<qint64, QList<qint64>> shownChildren_;
};

// The records counted in each folder (not summed over sub-folders) and those the root counts:
// one grouped pass over the member table, `counted` (SQL over it) restricting it, else the
// table's countCondition.
struct FolderCounts {
  QHash<qint64, int> direct;
  int total = 0;
};
FolderCounts countFolderMembers(const db::Database& db, const FolderTable& t, const db::SqlPiece& counted);
// What the session counts (countedMembers), as countFolderMembers takes it.
db::SqlPiece countedBy(const Session& s, const FolderTable& t);

// The tree as stored; with counts, the records counted per folder (read, never written).
FolderTree readFolderTree(const db::Database& db, const FolderTable& t, bool withCounts = true);
// The tree as the session sees it (shownFolders) with the session's counts (countedMembers).
FolderTree readFolderTree(const Session& s, const FolderTable& t, bool withCounts = true);
// Makes the root (rules.rootName) at the top when the tree has no folder (storedRoot tables);
// returns the root's key.
qint64 ensureRootFolder(const db::Database& db, const FolderTable& t);

// Why a folder may not be moved under `targetId`; empty when it may. Refused: a system folder,
// a missing folder or target, a system target, the folder itself or one of its descendants.
QString folderMoveRefusal(const FolderTree& tree, qint64 folderId, qint64 targetId);
// Why records may not be dropped onto the folder; empty when they may (a system folder refuses
// them, the root too unless rules.dropsOnRoot).
QString memberDropRefusal(const FolderTable& t, const FolderTree& tree, qint64 folderId);
// The list's condition for a folder: its records and those below it; for the root (or a folder
// the tree does not have) the table's rootCondition, empty when it has none; hooks.listed when
// the table declares it.
db::SqlPiece folderCondition(const FolderTable& t, const FolderTree& tree, qint64 folderId,
                             const QString& columnExpr);

// A new folder under the selected one; with the root selected (or none) it stands at the top.
// Names are trimmed; an empty or reserved one, or one longer than the column, is refused.
qint64 addFolder(const Session& s, const FolderTable& t, qint64 selectedId, const QString& name);
// A new folder under `parentId`: refused when there is no such folder (texts.noFolderChosen) and
// under a system folder.
qint64 addSubfolder(const Session& s, const FolderTable& t, qint64 parentId, const QString& name);
// Why no sub-folder may be made under `parentId`; empty when one may.
QString subfolderRefusal(const FolderTable& t, const FolderTree& tree, qint64 parentId);
void renameFolder(const Session& s, const FolderTable& t, qint64 id, const QString& name);
void moveFolder(const Session& s, const FolderTable& t, qint64 id, qint64 targetId);

// What deleting a folder moves, for the question asked first.
struct FolderDeletion {
  qint64 newParent = 0;  // the parent its sub-folders get (the deleted folder's own, 0 = top)
  qint64 membersTo = 0;  // the folder its records get (rules.deletedMembers; 0 = none)
  QString targetName;    // that folder's name
  bool keepsMembers = false;  // the records keep the deleted folder's key
  int subfolders = 0;
  int members = 0;
};
FolderDeletion planFolderDeletion(const db::Database& db, const FolderTable& t, qint64 id);
// Deletes the folder in one transaction; its sub-folders move one level up, so none is
// orphaned, and its records go where rules.deletedMembers says.
void deleteFolder(const Session& s, const FolderTable& t, qint64 id);

// Files the records into the folder (any folder of the tree, the root included).
void moveMembersToFolder(const Session& s, const FolderTable& t, const QList<qint64>& memberKeys,
                         qint64 folderId);

// The tree as a card's folder editor offers it: each folder once, under its parent, depth first.
struct FolderChoice {
  qint64 id = 0;
  QString name;
  int depth = 0;
};
QList<FolderChoice> folderChoices(const FolderTree& tree, bool alphabetical = false);
// The folder a card shows for a record filed under `storedId` (`storedName` its kept name, if
// any): that folder when the tree has it, else what hooks.missingFolder says; nullopt: none.
std::optional<qint64> cardFolder(const FolderTable& t, const FolderTree& tree, qint64 storedId, const QString& storedName);
// A hooks.missingFolder: the root.
std::optional<qint64> rootForMissingFolder(const FolderTree& tree, qint64 storedId, const QString& storedName);

// The user's collapse flag (USERS.<collapseFlag> of the session's user).
void writeFolderCollapse(const Session& s, const FolderTable& t, bool collapsed);

}  // namespace kv::shapes
