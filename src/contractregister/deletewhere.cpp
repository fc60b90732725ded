#include "contractregister/deletewhere.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "counterparties/folderaccess.h"
#include "contractregister/contractlist.h"

namespace kv::contractreg {

QString deleteConditionsRefusal(const db::Database& db, const DeleteConditions& c) {
  const bool fromDeleted = c.mode == DeleteMode::DeleteFromDeleted;
  const bool fromFolder = c.fromFolder && !fromDeleted;
  if (!fromDeleted && !fromFolder && !c.closedOnly && !c.period) return kNoConditionMessage;
  if (c.period && (!c.from.isValid() || !c.to.isValid())) return kNoPeriodMessage;
  if (fromFolder) {
    const QString name = db.scalar(QStringLiteral("SELECT name_papka FROM Papki WHERE \"Код\" = ?"), {c.folderId}).toString();
    if (name.isEmpty() || name == contracts::kAllFolder || name == contracts::kDeletedFolder) return kSystemFolderMessage;
  }
  return {};
}

bool asksForAllDeleted(const DeleteConditions& c) {
  return c.mode == DeleteMode::DeleteFromDeleted && !(c.period && c.from.isValid() && c.to.isValid());
}

DeleteSelection selectForDeletion(const Session& session, const DeleteConditions& c) {
  const db::Database& db = session.database();
  using contracts::ContractScope;
  ContractScope scope;  // every folder but "Удалённые"
  QString sql = QStringLiteral("SELECT Dogovor.\"Код\", Dogovor.Noner_doc, COALESCE(Dogovor.in_user, '') FROM Dogovor WHERE ");
  QVariantList binds;
  if (c.mode == DeleteMode::DeleteFromDeleted) {
    scope = ContractScope::anyFolder();
    sql += QStringLiteral("Dogovor.Papka = ? AND ");
    binds << contracts::kDeletedFolder;
  } else if (c.fromFolder) {
    scope = ContractScope::folders(shapes::readFolderTree(db, contractFolders(), false).subtreeIds(c.folderId));
    const db::SqlPiece outside = contracts::outsideDeletedFolder(QStringLiteral("Dogovor.Papka"));
    sql += outside.sql + QStringLiteral(" AND ");
    binds << outside.binds;
  }
  const contracts::ContractPeriod period =
      c.period ? contracts::ContractPeriod{shell::PeriodChoice::Range, c.from, c.to} : contracts::ContractPeriod{};
  const contracts::SqlCondition visible = contracts::contractVisibility(session, period, session.now().date(), scope);
  sql += visible.sql;
  binds << visible.binds;
  if (c.closedOnly) {
    sql += QStringLiteral(" AND Dogovor.Sost = ?");
    binds << kContractClosed;
  }
  sql += QStringLiteral(" ORDER BY Dogovor.\"Код\"");
  DeleteSelection s;
  QSqlQuery q = db.exec(sql, binds);
  while (q.next()) {
    // The folder's access list copied onto the contract admits by whole ids.
    if (!session.isAdmin() && !counterparties::accessListAdmits(q.value(2).toString(), session.userId)) continue;
    s.ids << q.value(0).toLongLong();
    s.numbers << q.value(1).toString();
  }
  db.check(q);
  return s;
}

QString DeleteSelection::question(const db::Database& db, DeleteMode mode) const {
  QStringList shown = numbers.mid(0, 20);
  QString list = shown.join(QStringLiteral(", "));
  if (numbers.size() > shown.size()) list += QStringLiteral(" и ещё %1").arg(numbers.size() - shown.size());
  if (mode == DeleteMode::ToDeleted)
    return QStringLiteral("Поместить в папку 'Удалённые' договоров: %1 (%2)?").arg(ids.size()).arg(list);
  return QStringLiteral("Договоры: ") + list + QLatin1Char('\n') + deletionSummary(db, ids).question();
}

int runDeletion(const Session& session, DeleteMode mode, const DeleteSelection& s, const CommandProgress& progress) {
  if (mode == DeleteMode::ToDeleted) return moveContractsToDeleted(session, s.ids, progress);
  return deleteContracts(session, s.ids, progress).deleted;
}

}  // namespace kv::contractreg
