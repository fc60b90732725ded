#include "core/shapes/foldertree.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/treewalk.h"

namespace kv::shapes {

namespace {

QString qName(const QString& name) { return db::quoteName(name); }

db::DbError refusal(const QString& message) { return db::DbError(message); }

QString notFound() { return u"Папка не найдена: возможно, её уже удалил другой пользователь."_s; }

// " AND scope = ?" with its value, for the statements over the tree's own rows.
QString scopeSql(const FolderTable& t, QVariantList& binds) {
  if (t.scopeColumn.isEmpty()) return {};
  binds << t.scopeValue;
  return QStringLiteral(" AND %1 = ?").arg(qName(t.scopeColumn));
}

QVariant parentValue(const FolderTable& t, qint64 parent) {
  return parent == 0 && t.topIsNull ? QVariant() : QVariant(parent);
}

// The longest name the column keeps, from the declared schema; 0 = no limit.
int nameLimit(const FolderTable& t) {
  if (const db::Table* table = db::mainSchema().find(t.table))
    for (const db::Column& c : table->columns)
      if (t.nameColumn.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0) return c.size;
  return 0;
}

bool reservedName(const FolderTable& t, const QString& name) {
  if (t.rules.reservedNames.isEmpty())
    return isSystemFolderName(name) || t.rules.systemNames.contains(name.trimmed(), Qt::CaseInsensitive);
  for (const QString& r : t.rules.reservedNames)
    if (name.compare(r, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString checkedName(const FolderTable& t, const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) throw refusal(u"Задайте название папки."_s);
  if (reservedName(t, name))
    throw refusal(t.texts.reservedNameRefusal.isEmpty() ? u"Название \"%1\" занято системной папкой."_s.arg(name)
                                                  : t.texts.reservedNameRefusal);
  const int limit = nameLimit(t);
  if (limit > 0 && name.size() > limit)
    throw refusal(u"Название папки длиннее %1 символов."_s.arg(limit));
  return name;
}

const FolderNode& existing(const FolderTree& tree, qint64 id) {
  const FolderNode* f = tree.find(id);
  if (!f) throw refusal(notFound());
  return *f;
}

// The row of a new folder.
QVariantMap newFolder(const FolderTable& t, const QString& name, qint64 parent) {
  QVariantMap values = t.newFolderValues;
  values.insert(t.nameColumn, name);
  for (const QString& c : t.nameCopies) values.insert(c, name);
  values.insert(t.parentColumn, parentValue(t, parent));
  if (!t.scopeColumn.isEmpty()) values.insert(t.scopeColumn, t.scopeValue);
  return values;
}

QString systemRefusal(const QString& declared, const QString& common, const FolderNode& f) {
  return declared.isEmpty() ? common.arg(f.name.trimmed()) : declared;
}

// The edit's journal entry (texts), then the register's hook, inside the edit's transaction.
void edited(const Session& s, const FolderTable& t, const FolderTable::Edit& e) {
  using K = FolderTable::Edit;
  const FolderTable::Entry& entry = e.kind == K::Added ? (e.parent != 0 && !t.texts.addedSub.type.isEmpty() ? t.texts.addedSub : t.texts.added)
                                    : e.kind == K::Renamed ? t.texts.renamed
                                                           : t.texts.deleted;
  if (!entry.type.isEmpty())
    AddJournalEntry(s, entry.type, e.kind == K::Renamed ? entry.text.arg(e.oldName, e.newName)
                                                        : entry.text.arg(e.kind == K::Added ? e.newName : e.oldName));
  if (t.hooks.onEdited) t.hooks.onEdited(s, e);
}

// The right to edit the tree, then the folder's own access.
void requireEdit(const Session& s, const FolderTable& t) {
  if (!t.editRight.isEmpty()) requireRight(s, t.editRight);
}
void requireFolderAccess(const Session& s, const FolderTable& t, const FolderNode& f) {
  if (t.hooks.requireAccess) t.hooks.requireAccess(s, f);
}

FolderDeletion plan(const db::Database& db, const FolderTable& t, const FolderTree& tree, qint64 id) {
  const FolderNode& f = existing(tree, id);
  if (tree.isSystem(id))
    throw refusal(systemRefusal(t.texts.systemDeleteRefusal, u"Папка \"%1\" системная и её нельзя удалить!"_s, f));
  FolderDeletion d;
  // A parent inside the folder's own subtree (an old cycle) is no way up: the top level then.
  const FolderNode* parent = tree.find(f.parent);
  if (parent && f.parent != 0 && !tree.subtreeIds(id).contains(parent->id)) d.newParent = parent->id;
  for (qint64 c : tree.childrenOf(id)) d.subfolders += c != id;
  if (d.subfolders > 0 && !t.texts.subfoldersRefusal.isEmpty()) throw refusal(t.texts.subfoldersRefusal);
  using M = FolderTable::DeletedMembers;
  const qint64 root = tree.rootId();
  const FolderNode* rootNode = tree.find(root);
  const QString rootName = rootNode ? rootNode->name.trimmed() : kAllFolderName;
  switch (t.rules.deletedMembers) {
    case M::MoveUp:
      d.membersTo = d.newParent != 0 ? d.newParent : root;
      d.targetName = d.newParent != 0 ? parent->name : rootName;
      break;
    case M::ToRoot:
      d.membersTo = root;
      d.targetName = rootName;
      break;
    case M::ToFolder:
      for (const FolderNode& n : tree.folders())
        if (n.name.trimmed() == t.rules.deletedMembersFolder) {
          d.membersTo = n.id;
          break;
        }
      if (d.membersTo == 0) throw refusal(u"Нет папки \"%1\"."_s.arg(t.rules.deletedMembersFolder));
      d.targetName = t.rules.deletedMembersFolder;
      break;
    case M::Keep:
      d.keepsMembers = true;
      break;
  }
  if (!t.memberTable.isEmpty())
    d.members = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(qName(t.memberTable), qName(t.memberColumn)),
                          {id})
                    .toInt();
  return d;
}

}  // namespace

bool isSystemFolderName(const QString& name) {
  const QString n = name.trimmed();
  return n == kAllFolderName || n == kDeletedFolderName;
}

// ---- the snapshot

FolderTree::FolderTree(QList<FolderNode> folders, bool ownRoot, QStringList systemNames)
    : folders_(std::move(folders)), hasOwnRoot_(ownRoot), systemNames_(std::move(systemNames)) {
  ownRoot_.name = kAllFolderName;
  for (int i = 0; i < folders_.size(); ++i)
    if (folders_[i].id != 0 && !index_.contains(folders_[i].id)) index_.insert(folders_[i].id, i);
  QList<qint64> tops;
  for (int i = 0; i < folders_.size(); ++i) {
    const FolderNode& f = folders_[i];
    if (index_.value(f.id, -1) != i) continue;  // key 0 or a repeated key
    if (f.parent != 0 && f.parent != f.id && index_.contains(f.parent))
      children_[f.parent] << f.id;
    else
      tops << f.id;
  }
  // The shown tree: each folder under the parent it is first reached from. What no top reaches
  // (a loop of parents) stands at the top, from its first folder in table order.
  QSet<qint64> placed;
  auto spread = [&](const QList<qint64>& from) {
    walkTreeLevels(from, [&](const QList<qint64>& level) {
      QList<qint64> next;
      for (qint64 k : level) {
        placed.insert(k);
        for (qint64 c : children_.value(k))
          if (!placed.contains(c)) {
            placed.insert(c);
            shownChildren_[k] << c;
            next << c;
          }
      }
      return next;
    });
  };
  shownTop_ = tops;
  spread(tops);
  for (const FolderNode& f : folders_)
    if (index_.contains(f.id) && !placed.contains(f.id)) {
      shownTop_ << f.id;
      spread({f.id});
    }
  if (hasOwnRoot_) {
    shownChildren_.insert(0, shownTop_);
    shownTop_ = {0};
  }
}

const FolderNode* FolderTree::find(qint64 id) const {
  if (hasOwnRoot_ && id == 0) return &ownRoot_;
  const auto it = index_.constFind(id);
  return it == index_.constEnd() ? nullptr : &folders_[*it];
}

qint64 FolderTree::rootId() const {
  if (hasOwnRoot_) return 0;
  for (const FolderNode& f : folders_)
    if (f.name.trimmed() == kAllFolderName) return f.id;
  return 0;
}

bool FolderTree::isRoot(qint64 id) const {
  return hasOwnRoot_ ? id == 0 : id != 0 && id == rootId();
}

bool FolderTree::isSystem(qint64 id) const {
  const FolderNode* f = find(id);
  return f && (isRoot(id) || isSystemFolderName(f->name) || systemNames_.contains(f->name.trimmed()));
}

QList<qint64> FolderTree::childrenOf(qint64 id) const { return children_.value(id); }

QList<qint64> FolderTree::subtreeIds(qint64 id) const {
  return flattenLevels(walkTreeLevels({id}, [this](const QList<qint64>& level) {
    QList<qint64> next;
    for (qint64 k : level) next << children_.value(k);
    return next;
  }));
}

QString FolderTree::path(qint64 id) const {
  const FolderNode* f = find(id);
  if (!f) return {};
  // Up the parent links, each folder once: a loop ends the path where it closes.
  const QList<qint64> up = flattenLevels(walkTreeLevels({id}, [this](const QList<qint64>& level) {
    QList<qint64> next;
    for (qint64 k : level)
      if (const FolderNode* n = find(k); n && n->parent != 0 && index_.contains(n->parent)) next << n->parent;
    return next;
  }));
  QStringList names;
  for (qint64 k : up) names.prepend(find(k)->name);
  return names.join(QLatin1Char('\\'));
}

QList<qint64> FolderTree::ordered(QList<qint64> ids, bool alphabetical) const {
  if (!alphabetical) return ids;
  QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  auto rank = [this](qint64 id) {
    const QString n = find(id)->name.trimmed();
    return isRoot(id) || n == kAllFolderName ? 0 : n == kDeletedFolderName ? 1 : 2;
  };
  std::stable_sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return collator.compare(find(a)->name, find(b)->name) < 0;
  });
  return ids;
}

QList<qint64> FolderTree::shownTop(bool alphabetical) const { return ordered(shownTop_, alphabetical); }

QList<qint64> FolderTree::shownChildren(qint64 id, bool alphabetical) const {
  return ordered(shownChildren_.value(id), alphabetical);
}

void FolderTree::setCounts(const QHash<qint64, int>& direct, int total) {
  auto countOf = [&](qint64 id) {
    if (isRoot(id)) return total;
    int n = 0;
    for (qint64 k : subtreeIds(id)) n += direct.value(k);
    return n;
  };
  for (FolderNode& f : folders_) f.count = countOf(f.id);
  ownRoot_.count = total;
}

// ---- reading

namespace {

FolderTree readTree(const db::Database& db, const FolderTable& t, bool withCounts, const db::SqlPiece& shown,
                    const db::SqlPiece& counted) {
  QVariantList binds;
  QString scope = scopeSql(t, binds);
  if (!shown.isEmpty()) {
    scope += QStringLiteral(" AND (%1)").arg(shown.sql);
    binds << shown.binds;
  }
  const QString access = t.accessColumn.isEmpty() ? QStringLiteral("NULL") : qName(t.accessColumn);
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE 1 = 1%6 ORDER BY %1")
                            .arg(qName(t.keyColumn), qName(t.parentColumn), qName(t.nameColumn), access, qName(t.table), scope),
                        binds);
  QList<FolderNode> out;
  while (q.next()) {
    FolderNode f;
    f.id = q.value(0).toLongLong();
    f.parent = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    f.name = q.value(2).toString();
    f.access = q.value(3).toString();
    out << f;
  }
  FolderTree tree(std::move(out), !t.rules.storedRoot, t.rules.systemNames);
  if (withCounts && !t.memberTable.isEmpty()) {
    const FolderCounts c = countFolderMembers(db, t, counted);
    tree.setCounts(c.direct, c.total);
  }
  return tree;
}

}  // namespace

FolderCounts countFolderMembers(const db::Database& db, const FolderTable& t, const db::SqlPiece& counted) {
  // One grouped pass over the records; the root's own condition is summed in the same pass.
  FolderCounts out;
  if (t.memberTable.isEmpty()) return out;
  const QString condition = !counted.isEmpty() ? counted.sql : t.countCondition;
  const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
  const QString root = t.rules.rootCondition.isEmpty()
                           ? QStringLiteral("COUNT(*)")
                           : QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(t.rules.rootCondition.sql);
  QVariantList countBinds = t.rules.rootCondition.binds;
  countBinds << counted.binds;
  QSqlQuery c = db.exec(QStringLiteral("SELECT q.%1, COUNT(*), %4 FROM (SELECT * FROM %2%3) AS q GROUP BY q.%1")
                            .arg(qName(t.memberColumn), qName(t.memberTable), where, root),
                        countBinds);
  while (c.next()) {
    out.total += c.value(2).toInt();
    if (!c.value(0).isNull()) out.direct[c.value(0).toLongLong()] += c.value(1).toInt();
  }
  return out;
}

db::SqlPiece countedBy(const Session& s, const FolderTable& t) {
  return t.hooks.countedMembers ? t.hooks.countedMembers(s) : db::SqlPiece{};
}

FolderTree readFolderTree(const db::Database& db, const FolderTable& t, bool withCounts) {
  return readTree(db, t, withCounts, {}, {});
}

FolderTree readFolderTree(const Session& s, const FolderTable& t, bool withCounts) {
  return readTree(s.database(), t, withCounts, t.hooks.shownFolders ? t.hooks.shownFolders(s) : db::SqlPiece{},
                  withCounts ? countedBy(s, t) : db::SqlPiece{});
}

qint64 ensureRootFolder(const db::Database& db, const FolderTable& t) {
  if (!t.rules.storedRoot) return 0;
  QVariantList binds;
  const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 1%2").arg(qName(t.table), scopeSql(t, binds));
  if (!db.hasRows(sql, binds)) {
    db::Transaction tr(db);
    if (!db.hasRows(sql, binds)) db.insert(t.table, newFolder(t, t.rules.rootName, 0));
    tr.commit();
  }
  return readFolderTree(db, t, false).rootId();
}

// ---- the rules

QString folderMoveRefusal(const FolderTree& tree, qint64 folderId, qint64 targetId) {
  const FolderNode* f = tree.find(folderId);
  const FolderNode* target = tree.find(targetId);
  if (!f || !target) return notFound();
  if (tree.isSystem(folderId))
    return u"Папка \"%1\" системная и её нельзя переместить!"_s.arg(f->name);
  if (tree.isSystem(targetId))
    return u"В папку \"%1\" нельзя перемещать папки."_s.arg(target->name);
  if (tree.subtreeIds(folderId).contains(targetId))
    return u"Папку нельзя переместить в неё саму или в её вложенную папку."_s;
  return {};
}

QString memberDropRefusal(const FolderTable& t, const FolderTree& tree, qint64 folderId) {
  const FolderNode* f = tree.find(folderId);
  if (!f) return notFound();
  if (t.rules.dropsOnRoot && tree.isRoot(folderId)) return {};
  if (tree.isSystem(folderId)) return t.texts.dropRefusal.arg(f->name.trimmed());
  return {};
}

db::SqlPiece folderCondition(const FolderTable& t, const FolderTree& tree, qint64 folderId, const QString& columnExpr) {
  if (t.hooks.listed) return t.hooks.listed(tree, folderId);
  if (tree.isRoot(folderId) || !tree.find(folderId)) return t.rules.rootCondition;
  return db::keyIn(columnExpr, tree.subtreeIds(folderId));
}

// ---- editing

qint64 addFolder(const Session& s, const FolderTable& t, qint64 selectedId, const QString& typed) {
  requireEdit(s, t);
  const QString name = checkedName(t, typed);
  const db::Database& db = s.database();
  db::Transaction tr(db);
  if (t.rules.storedRoot) ensureRootFolder(db, t);
  const FolderTree tree = readFolderTree(db, t, false);
  qint64 parent = 0;
  // Under a system folder ("Все", "Удалённые") a new folder stands at the top.
  if (selectedId != 0 && !tree.isSystem(selectedId)) parent = existing(tree, selectedId).id;
  const qint64 id = db.insert(t.table, newFolder(t, name, parent));
  edited(s, t, {FolderTable::Edit::Added, id, parent, {}, name, {}});
  tr.commit();
  return id;
}

qint64 addSubfolder(const Session& s, const FolderTable& t, qint64 parentId, const QString& typed) {
  requireEdit(s, t);
  if (const QString why = subfolderRefusal(t, readFolderTree(s.database(), t, false), parentId); !why.isEmpty())
    throw refusal(why);
  return addFolder(s, t, parentId, typed);
}

QString subfolderRefusal(const FolderTable& t, const FolderTree& tree, qint64 parentId) {
  const FolderNode* f = tree.find(parentId);
  if (!f) return t.texts.noFolderChosen;
  if (tree.isSystem(parentId))
    return systemRefusal(t.texts.systemAddRefusal, u"В папке \"%1\" нельзя создавать вложенные папки!"_s, *f);
  return {};
}

void renameFolder(const Session& s, const FolderTable& t, qint64 id, const QString& typed) {
  requireEdit(s, t);
  const QString name = checkedName(t, typed);
  const db::Database& db = s.database();
  db::Transaction tr(db);
  const FolderTree tree = readFolderTree(db, t, false);
  const FolderNode& f = existing(tree, id);
  if (tree.isSystem(id))
    throw refusal(systemRefusal(t.texts.systemRenameRefusal, u"Папка \"%1\" системная и её нельзя изменить!"_s, f));
  requireFolderAccess(s, t, f);
  QStringList sets{qName(t.nameColumn) + QStringLiteral(" = ?")};
  QVariantList binds{name};
  for (const QString& c : t.nameCopies) {
    sets << qName(c) + QStringLiteral(" = ?");
    binds << name;
  }
  binds << id;
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(qName(t.table), sets.join(QStringLiteral(", ")), qName(t.keyColumn)),
          binds);
  // The records of this folder (not of its sub-folders) keep its name beside its key.
  if (!t.memberFolderNameColumn.isEmpty())
    db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                .arg(qName(t.memberTable), qName(t.memberFolderNameColumn), qName(t.memberColumn)),
            {name, id});
  edited(s, t, {FolderTable::Edit::Renamed, id, f.parent, f.name, name, {}});
  tr.commit();
}

void moveFolder(const Session& s, const FolderTable& t, qint64 id, qint64 targetId) {
  requireEdit(s, t);
  const db::Database& db = s.database();
  db::Transaction tr(db);
  const FolderTree tree = readFolderTree(db, t, false);
  const QString why = folderMoveRefusal(tree, id, targetId);
  if (!why.isEmpty()) throw refusal(why);
  requireFolderAccess(s, t, *tree.find(id));
  db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(qName(t.table), qName(t.parentColumn), qName(t.keyColumn)),
          {parentValue(t, targetId), id});
  tr.commit();
}

FolderDeletion planFolderDeletion(const db::Database& db, const FolderTable& t, qint64 id) {
  return plan(db, t, readFolderTree(db, t, false), id);
}

void deleteFolder(const Session& s, const FolderTable& t, qint64 id) {
  requireEdit(s, t);
  const db::Database& db = s.database();
  db::Transaction tr(db);
  const FolderTree tree = readFolderTree(db, t, false);
  const FolderDeletion d = plan(db, t, tree, id);
  const FolderNode& f = *tree.find(id);
  requireFolderAccess(s, t, f);
  FolderTable::Edit e{FolderTable::Edit::Deleted, id, f.parent, f.name, {}, {}};
  if (!t.memberTable.isEmpty() && t.hooks.onEdited) {
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(qName(t.memberKey), qName(t.memberTable), qName(t.memberColumn)),
                          {id});
    while (q.next()) e.members << q.value(0).toLongLong();
    db.check(q);
  }
  // Sub-folders and records move first; the folder goes last, in the same transaction.
  db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ? AND %3 <> ?").arg(qName(t.table), qName(t.parentColumn), qName(t.keyColumn)),
          {parentValue(t, d.newParent), id, id});
  if (!t.memberTable.isEmpty() && !d.keepsMembers) {
    QStringList sets{qName(t.memberColumn) + QStringLiteral(" = ?")};
    QVariantList binds{d.membersTo != 0 ? QVariant(d.membersTo) : QVariant()};
    if (!t.memberFolderNameColumn.isEmpty()) {
      sets << qName(t.memberFolderNameColumn) + QStringLiteral(" = ?");
      binds << (d.membersTo != 0 ? QVariant(tree.find(d.membersTo)->name) : QVariant());
    }
    for (auto it = t.rules.deletedMemberValues.cbegin(); it != t.rules.deletedMemberValues.cend(); ++it) {
      sets << qName(it.key()) + QStringLiteral(" = ?");
      binds << it.value();
    }
    binds << id;
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(qName(t.memberTable), sets.join(QStringLiteral(", ")), qName(t.memberColumn)),
            binds);
  }
  edited(s, t, e);
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qName(t.table), qName(t.keyColumn)), {id});
  tr.commit();
}

void moveMembersToFolder(const Session& s, const FolderTable& t, const QList<qint64>& keys, qint64 folderId) {
  requireEdit(s, t);
  if (keys.isEmpty()) return;
  const db::Database& db = s.database();
  db::Transaction tr(db);
  const FolderTree tree = readFolderTree(db, t, false);
  const FolderNode& target = existing(tree, folderId);
  const QVariant folder = tree.isRoot(folderId) && folderId == 0 ? QVariant() : QVariant(folderId);
  if (t.hooks.onMembersMoved) t.hooks.onMembersMoved(s, keys, folderId, target.name);
  if (t.memberFolderNameColumn.isEmpty()) {
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(qName(t.memberTable), qName(t.memberColumn), qName(t.memberKey));
    for (qint64 k : keys) db.exec(sql, {folder, k});
  } else {
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?")
                            .arg(qName(t.memberTable), qName(t.memberColumn), qName(t.memberFolderNameColumn), qName(t.memberKey));
    for (qint64 k : keys) db.exec(sql, {folder, target.name, k});
  }
  tr.commit();
}

QList<FolderChoice> folderChoices(const FolderTree& tree, bool alphabetical) {
  QList<FolderChoice> out;
  const std::function<void(qint64, int)> add = [&](qint64 id, int depth) {
    const FolderNode* n = tree.find(id);
    if (!n) return;
    out.append({id, n->name, depth});
    for (qint64 c : tree.shownChildren(id, alphabetical)) add(c, depth + 1);
  };
  for (qint64 top : tree.shownTop(alphabetical)) add(top, 0);
  return out;
}

std::optional<qint64> cardFolder(const FolderTable& t, const FolderTree& tree, qint64 storedId, const QString& storedName) {
  if (storedId != 0 && tree.find(storedId)) return storedId;
  if (t.hooks.missingFolder) return t.hooks.missingFolder(tree, storedId, storedName);
  if (!storedName.isEmpty())
    for (const FolderNode& n : tree.folders())
      if (n.name == storedName) return n.id;
  return std::nullopt;
}

std::optional<qint64> rootForMissingFolder(const FolderTree& tree, qint64, const QString&) {
  if (tree.find(tree.rootId())) return tree.rootId();
  return std::nullopt;
}

void writeFolderCollapse(const Session& s, const FolderTable& t, bool collapsed) {
  if (t.collapseFlag.isEmpty() || !isUserSwitchColumn(t.collapseFlag)) return;
  s.database().exec(u"UPDATE USERS SET %1 = ? WHERE \"Код\" = ?"_s.arg(qName(t.collapseFlag)),
                    {collapsed ? 1 : 0, s.userId});
}

}  // namespace kv::shapes
