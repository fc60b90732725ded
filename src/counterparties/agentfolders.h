#pragma once
// The counterparty folder tree (PAPKI_AGENT): the system folders, the walks over the tree, the
// stored counts, folder editing and the filing of counterparties into folders. The walks remember
// what they have seen, so a PARENT cycle left in an older file never makes them endless; the moves
// refuse to make one.
#include <QHash>
#include <QList>
#include <QString>

#include "counterparties/agentlogic.h"  // kRootFolderName

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

inline const QString kDeletedAgentsFolder = QStringLiteral("Удалённые");

// "Все" and "Удалённые": never renamed, moved or deleted, never a drop target.
bool isSystemFolderName(const QString& name);

struct AgentFolderNode {
  qint64 id = 0;
  qint64 parent = 0;
  QString name;
  int count = 0;  // COUNTS as stored
};

// A snapshot of PAPKI_AGENT in table order.
class AgentFolderTree {
 public:
  static AgentFolderTree load(const db::Database& db);
  explicit AgentFolderTree(QList<AgentFolderNode> folders = {});

  const QList<AgentFolderNode>& folders() const { return folders_; }
  const AgentFolderNode* find(qint64 id) const;
  // The first folder named "Все", 0 when there is none.
  qint64 rootId() const;
  bool isRoot(qint64 id) const { return id != 0 && id == rootId(); }
  bool isSystem(qint64 id) const;
  QList<qint64> childrenOf(qint64 id) const;  // in table order
  // The folder and its descendants, level by level; each folder once.
  QList<qint64> subtreeIds(qint64 id) const;
  // "Верхняя\Средняя\Своя": the names from the top down; a top-level folder's path is its name.
  QString path(qint64 id) const;
  // Counterparties by folder (PAPKA -> number) summed over each folder's subtree; the root
  // "Все" gets `total`.
  QHash<qint64, int> subtreeCounts(const QHash<qint64, int>& direct, int total) const;

 private:
  QList<AgentFolderNode> folders_;
  QHash<qint64, int> index_;  // id -> position
  QHash<qint64, QList<qint64>> children_;
};

// Creates "Все" (PARENT 0, IMAGEINDEX 0) when PAPKI_AGENT has no row; returns the root's ID.
qint64 ensureRootFolder(const db::Database& db);

// Counts the counterparties of every folder's subtree and writes COUNTS where it changed, in one
// transaction. Returns the tree as written.
AgentFolderTree refreshFolderCounts(const db::Database& db);

// Why a folder may not be moved under `targetId`; empty when it may. Refused: a system folder,
// a missing folder or target, a system target, the folder itself or one of its descendants.
QString folderMoveRefusal(const AgentFolderTree& tree, qint64 folderId, qint64 targetId);
// Why counterparties may not be dragged onto the folder; empty when they may ("Все" and
// "Удалённые" take no drop).
QString counterpartyDropRefusal(const AgentFolderTree& tree, qint64 folderId);

// The editing below checks IS_SPR_KONTR (RightError) and re-reads the tree inside its write
// transaction, so a check made on a stale tree never lets a wrong change through. Refusals that
// are not rights are DbError with the Russian message. Names are trimmed; an empty one is refused.

// A new folder under the selected one; with "Все" selected (or none) it stands at the top
// (PARENT 0). Returns its ID.
qint64 addAgentFolder(const Session& session, qint64 selectedId, const QString& name);
void renameAgentFolder(const Session& session, qint64 id, const QString& name);
void moveAgentFolder(const Session& session, qint64 id, qint64 targetId);

// What deleting a folder moves, for the question asked first.
struct FolderDeletion {
  qint64 newParent = 0;   // PARENT the sub-folders get (the deleted folder's parent)
  qint64 membersTo = 0;   // PAPKA its counterparties get: the parent folder, else "Все"
  QString targetName;     // name of that folder ("Все" for the top level)
  int subfolders = 0;
  int members = 0;
};
FolderDeletion planFolderDeletion(const db::Database& db, qint64 id);
// Deletes the folder; its sub-folders and counterparties move one level up, so none is orphaned.
void deleteAgentFolder(const Session& session, qint64 id);

// Files the counterparties into the folder (any folder, "Все" included; it must exist).
void moveCounterpartiesToFolder(const Session& session, const QList<qint64>& counterpartyIds, qint64 folderId);

// USERS.CLOSE_AGENT_FOLDER of the session's user.
void writeCollapseAgentFolders(const Session& session, bool collapsed);

}  // namespace kv::counterparties
