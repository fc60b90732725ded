#include "counterparties/agentfolders.h"

#include <QSet>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/session.h"
#include "core/rights.h"
#include "core/util/treewalk.h"

namespace kv::counterparties {

namespace {

const QString kEditRight = QStringLiteral("IS_SPR_KONTR");
constexpr int kMaxNameLength = 255;

db::DbError refusal(const QString& message) { return db::DbError(message); }

QString notFound() { return QStringLiteral("Папка не найдена: возможно, её уже удалил другой пользователь."); }

QString checkedName(const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) throw refusal(QStringLiteral("Задайте название папки."));
  if (isSystemFolderName(name))
    throw refusal(QStringLiteral("Название \"%1\" занято системной папкой.").arg(name));
  if (name.size() > kMaxNameLength)
    throw refusal(QStringLiteral("Название папки длиннее %1 символов.").arg(kMaxNameLength));
  return name;
}

const AgentFolderNode& existing(const AgentFolderTree& tree, qint64 id) {
  const AgentFolderNode* f = tree.find(id);
  if (!f) throw refusal(notFound());
  return *f;
}

}  // namespace

bool isSystemFolderName(const QString& name) {
  const QString n = name.trimmed();
  return n == kRootFolderName || n == kDeletedAgentsFolder;
}

AgentFolderTree::AgentFolderTree(QList<AgentFolderNode> folders) : folders_(std::move(folders)) {
  for (int i = 0; i < folders_.size(); ++i)
    if (!index_.contains(folders_[i].id)) index_.insert(folders_[i].id, i);
  for (const AgentFolderNode& f : folders_)
    if (f.parent != 0 && f.parent != f.id && index_.contains(f.parent)) children_[f.parent] << f.id;
}

AgentFolderTree AgentFolderTree::load(const db::Database& db) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, PARENT, NAMEPAPKA, COUNTS FROM PAPKI_AGENT ORDER BY ID"));
  QList<AgentFolderNode> out;
  while (q.next()) {
    AgentFolderNode f;
    f.id = q.value(0).toLongLong();
    f.parent = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    f.name = q.value(2).toString();
    f.count = q.value(3).toInt();
    out << f;
  }
  return AgentFolderTree(std::move(out));
}

const AgentFolderNode* AgentFolderTree::find(qint64 id) const {
  const auto it = index_.constFind(id);
  return it == index_.constEnd() ? nullptr : &folders_[*it];
}

qint64 AgentFolderTree::rootId() const {
  for (const AgentFolderNode& f : folders_)
    if (f.name.trimmed() == kRootFolderName) return f.id;
  return 0;
}

bool AgentFolderTree::isSystem(qint64 id) const {
  const AgentFolderNode* f = find(id);
  return f && isSystemFolderName(f->name);
}

QList<qint64> AgentFolderTree::childrenOf(qint64 id) const { return children_.value(id); }

QList<qint64> AgentFolderTree::subtreeIds(qint64 id) const {
  return flattenLevels(walkTreeLevels({id}, [this](const QList<qint64>& level) {
    QList<qint64> next;
    for (qint64 k : level) next << children_.value(k);
    return next;
  }));
}

QString AgentFolderTree::path(qint64 id) const {
  const AgentFolderNode* f = find(id);
  if (!f) return {};
  QString p = f->name;
  QSet<qint64> seen{id};
  qint64 up = f->parent;
  while (up != 0 && !seen.contains(up)) {
    const AgentFolderNode* parent = find(up);
    if (!parent) break;
    seen.insert(up);
    p = parent->name + QLatin1Char('\\') + p;
    up = parent->parent;
  }
  return p;
}

QHash<qint64, int> AgentFolderTree::subtreeCounts(const QHash<qint64, int>& direct, int total) const {
  QHash<qint64, int> out;
  const qint64 root = rootId();
  for (const AgentFolderNode& f : folders_) {
    if (f.id == root) {
      out.insert(f.id, total);
      continue;
    }
    int n = 0;
    for (qint64 k : subtreeIds(f.id)) n += direct.value(k);
    out.insert(f.id, n);
  }
  return out;
}

qint64 ensureRootFolder(const db::Database& db) {
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM PAPKI_AGENT"))) {
    db::Transaction t(db);
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM PAPKI_AGENT")))
      db.exec(QStringLiteral("INSERT INTO PAPKI_AGENT (NAMEPAPKA, PARENT, IMAGEINDEX) VALUES (?, 0, 0)"),
              {kRootFolderName});
    t.commit();
  }
  return AgentFolderTree::load(db).rootId();
}

AgentFolderTree refreshFolderCounts(const db::Database& db) {
  AgentFolderTree tree = AgentFolderTree::load(db);
  QHash<qint64, int> direct;
  int total = 0;
  QSqlQuery q = db.exec(QStringLiteral("SELECT PAPKA, COUNT(*) FROM ContrAgent GROUP BY PAPKA"));
  while (q.next()) {
    const int n = q.value(1).toInt();
    total += n;
    if (!q.value(0).isNull()) direct[q.value(0).toLongLong()] += n;
  }
  const QHash<qint64, int> counts = tree.subtreeCounts(direct, total);
  QList<AgentFolderNode> written = tree.folders();
  bool changed = false;
  for (const AgentFolderNode& f : written) changed = changed || f.count != counts.value(f.id);
  if (!changed) return tree;
  // Only a changed count takes the write lock: showing a list never waits on other users for nothing.
  db::Transaction t(db);
  for (AgentFolderNode& f : written) {
    const int n = counts.value(f.id);
    if (f.count == n) continue;
    db.exec(QStringLiteral("UPDATE PAPKI_AGENT SET COUNTS = ? WHERE ID = ?"), {n, f.id});
    f.count = n;
  }
  t.commit();
  return AgentFolderTree(std::move(written));
}

QString folderMoveRefusal(const AgentFolderTree& tree, qint64 folderId, qint64 targetId) {
  const AgentFolderNode* f = tree.find(folderId);
  const AgentFolderNode* target = tree.find(targetId);
  if (!f || !target) return notFound();
  if (isSystemFolderName(f->name))
    return QStringLiteral("Папка \"%1\" системная и её нельзя переместить!").arg(f->name);
  if (isSystemFolderName(target->name))
    return QStringLiteral("В папку \"%1\" нельзя перемещать папки.").arg(target->name);
  if (tree.subtreeIds(folderId).contains(targetId))
    return QStringLiteral("Папку нельзя переместить в неё саму или в её вложенную папку.");
  return {};
}

QString counterpartyDropRefusal(const AgentFolderTree& tree, qint64 folderId) {
  const AgentFolderNode* f = tree.find(folderId);
  if (!f) return notFound();
  if (isSystemFolderName(f->name))
    return QStringLiteral("В папку \"%1\" нельзя перетаскивать контрагентов.").arg(f->name);
  return {};
}

qint64 addAgentFolder(const Session& session, qint64 selectedId, const QString& typed) {
  requireRight(session, kEditRight);
  const QString name = checkedName(typed);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const AgentFolderTree tree = AgentFolderTree::load(db);
  qint64 parent = 0;
  if (selectedId != 0 && !tree.isRoot(selectedId)) parent = existing(tree, selectedId).id;
  const qint64 id = db.insertSql(QStringLiteral("INSERT INTO PAPKI_AGENT (NAMEPAPKA, PARENT, IMAGEINDEX, COUNTS) VALUES (?, ?, 0, 0)"),
          {name, parent});
  t.commit();
  return id;
}

void renameAgentFolder(const Session& session, qint64 id, const QString& typed) {
  requireRight(session, kEditRight);
  const QString name = checkedName(typed);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const AgentFolderTree tree = AgentFolderTree::load(db);
  const AgentFolderNode& f = existing(tree, id);
  if (isSystemFolderName(f.name))
    throw refusal(QStringLiteral("Папка \"%1\" системная и её нельзя изменить!").arg(f.name));
  db.exec(QStringLiteral("UPDATE PAPKI_AGENT SET NAMEPAPKA = ? WHERE ID = ?"), {name, id});
  t.commit();
}

void moveAgentFolder(const Session& session, qint64 id, qint64 targetId) {
  requireRight(session, kEditRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString why = folderMoveRefusal(AgentFolderTree::load(db), id, targetId);
  if (!why.isEmpty()) throw refusal(why);
  db.exec(QStringLiteral("UPDATE PAPKI_AGENT SET PARENT = ? WHERE ID = ?"), {targetId, id});
  t.commit();
}

namespace {

FolderDeletion plan(const db::Database& db, const AgentFolderTree& tree, qint64 id) {
  const AgentFolderNode& f = existing(tree, id);
  if (isSystemFolderName(f.name))
    throw refusal(QStringLiteral("Папка \"%1\" системная и её нельзя удалить!").arg(f.name));
  FolderDeletion d;
  // A parent inside the folder's own subtree (an old cycle) is no way up: the top level then.
  const AgentFolderNode* parent = tree.find(f.parent);
  if (parent && !tree.subtreeIds(id).contains(parent->id)) d.newParent = parent->id;
  d.membersTo = d.newParent != 0 ? d.newParent : tree.rootId();
  d.targetName = d.newParent != 0 ? parent->name : kRootFolderName;
  for (qint64 c : tree.childrenOf(id)) d.subfolders += c != id;
  d.members = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ContrAgent WHERE PAPKA = ?"), {id}).toInt();
  return d;
}

}  // namespace

FolderDeletion planFolderDeletion(const db::Database& db, qint64 id) {
  return plan(db, AgentFolderTree::load(db), id);
}

void deleteAgentFolder(const Session& session, qint64 id) {
  requireRight(session, kEditRight);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const FolderDeletion d = plan(db, AgentFolderTree::load(db), id);
  db.exec(QStringLiteral("UPDATE PAPKI_AGENT SET PARENT = ? WHERE PARENT = ? AND ID <> ?"), {d.newParent, id, id});
  db.exec(QStringLiteral("UPDATE ContrAgent SET PAPKA = ? WHERE PAPKA = ?"),
          {d.membersTo != 0 ? QVariant(d.membersTo) : QVariant(), id});
  db.exec(QStringLiteral("DELETE FROM PAPKI_AGENT WHERE ID = ?"), {id});
  t.commit();
}

void moveCounterpartiesToFolder(const Session& session, const QList<qint64>& ids, qint64 folderId) {
  requireRight(session, kEditRight);
  if (ids.isEmpty()) return;
  const db::Database& db = session.database();
  db::Transaction t(db);
  existing(AgentFolderTree::load(db), folderId);
  for (qint64 id : ids) db.exec(QStringLiteral("UPDATE ContrAgent SET PAPKA = ? WHERE \"Код\" = ?"), {folderId, id});
  t.commit();
}

void writeCollapseAgentFolders(const Session& session, bool collapsed) {
  session.database().exec(QStringLiteral("UPDATE USERS SET CLOSE_AGENT_FOLDER = ? WHERE \"Код\" = ?"),
                          {collapsed ? 1 : 0, session.userId});
}

}  // namespace kv::counterparties
