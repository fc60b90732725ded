#include "core/contracts/visibility.h"

#include "core/db/database.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::contracts {

namespace {

void addPeriod(SqlCondition& c, const QString& dateExpr, const QDate& from, const QDate& to) {
  // Data_z is kept as the card shows it ("dd.MM.yyyy", older rows also ISO); CDATE gives the ISO
  // form, NULL for empty or bad text, so such rows fall outside the period. A time of day on the
  // last day still counts.
  c.sql = QStringLiteral("CDATE(%1) BETWEEN ? AND ?").arg(dateExpr);
  c.binds << toDbDate(from) << toDbDate(to) + QStringLiteral(" 23:59:59");
}

void andWith(SqlCondition& c, const SqlCondition& more) {
  if (more.isEmpty()) return;
  c.sql += (c.sql.isEmpty() ? QString() : QStringLiteral(" AND ")) + more.sql;
  c.binds << more.binds;
}

}  // namespace

SqlCondition contractPeriodCondition(const ContractPeriod& period, const QDate& today, const QString& dateExpr) {
  SqlCondition c;
  switch (period.choice) {
    case shell::PeriodChoice::CurrentYear:
      addPeriod(c, dateExpr, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
      break;
    case shell::PeriodChoice::Range:
      if (period.from.isValid() && period.to.isValid()) addPeriod(c, dateExpr, period.from, period.to);
      break;
    case shell::PeriodChoice::All:
      break;
  }
  return c;
}

SqlCondition outsideDeletedFolder(const QString& folderNameExpr) {
  // A contract without a folder name counts as outside.
  return {QStringLiteral("COALESCE(%1, '') <> ?").arg(folderNameExpr), {kDeletedFolder}};
}

SqlCondition contractAccess(const Session& session) {
  SqlCondition c;
  if (!session.isAdmin()) {
    c.sql = QStringLiteral(
        "(Dogovor.Papka = ? OR Dogovor.Papka = ? OR NOT EXISTS (SELECT 1 FROM SETPAPK "
        "WHERE SETPAPK.IDPAPK = Dogovor.PAPK_ID AND SETPAPK.USER_ID = ?))"
        " AND (NOT EXISTS (SELECT 1 FROM Potrebitel WHERE Potrebitel.DOG_ID = Dogovor.\"Код\")"
        " OR EXISTS (SELECT 1 FROM Potrebitel WHERE Potrebitel.DOG_ID = Dogovor.\"Код\""
        " AND Potrebitel.USER_ID = ?))");
    // By the user's key: a renamed user keeps access, a new namesake gets none.
    c.binds << kAllFolder << kDeletedFolder << session.userId << session.userId;
  }
  if (!session.departmentFilter.isEmpty())
    andWith(c, {QStringLiteral("(Dogovor.TYPE_DOC_KELMAR IS NULL OR Dogovor.TYPE_DOC_KELMAR = '' OR "
                               "Dogovor.TYPE_DOC_KELMAR = ?)"),
                {session.departmentFilter}});
  return c;
}

SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today) {
  return contractVisibility(session, period, today, {});
}

SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today,
                                const ContractScope& scope) {
  SqlCondition c{QStringLiteral("(Dogovor.ORIGIN_ID = 0 OR Dogovor.ORIGIN_ID IS NULL)"), {}};
  switch (scope.kind) {
    case ContractScope::Kind::AllFolder:
      andWith(c, outsideDeletedFolder(QStringLiteral("Dogovor.Papka")));
      break;
    case ContractScope::Kind::Folders:
      // No folder chosen is no contract, never every contract.
      andWith(c, scope.folderIds.isEmpty() ? SqlCondition{QStringLiteral("0 = 1"), {}}
                                           : db::keyIn(QStringLiteral("Dogovor.PAPK_ID"), scope.folderIds));
      break;
    case ContractScope::Kind::AnyFolder:
      break;
  }
  andWith(c, contractPeriodCondition(period, today, QStringLiteral("Dogovor.Data_z")));
  andWith(c, contractAccess(session));
  return c;
}

bool mayViewContract(const Session& session, qint64 contractId) {
  const SqlCondition access = contractAccess(session);
  QString sql = QStringLiteral("SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = ?");
  QVariantList binds{contractId};
  if (!access.isEmpty()) {
    sql += QStringLiteral(" AND ") + access.sql;
    binds << access.binds;
  }
  return session.database().hasRows(sql, binds);
}

SqlCondition contractRegisterSelect(const QString& userParamColumns, const Session& session) {
  // The income and expense sums are the contract's own sum when its kind says so.
  SqlCondition c;
  c.sql = userParamColumns +
          QStringLiteral(
              " Dogovor.*,"
              " CASE WHEN Dogovor.Dop_d3 = 'Доходный' THEN CCUR(Dogovor.Summa) END AS sumdoh,"
              " CASE WHEN Dogovor.Dop_d3 = 'Расходный' THEN CCUR(Dogovor.Summa) END AS sumras,"
              " CCUR(Dogovor.Summa) AS cursum,"
              " (SELECT CHECK_DOC.CHECK_FIELD FROM CHECK_DOC WHERE CHECK_DOC.ID_DOC = Dogovor.\"Код\""
              " AND CHECK_DOC.ID_USER = ?) AS CHECK_FIELD");
  c.binds << session.userId;
  return c;
}

SqlCondition contractRegisterQuery(const QString& userParamColumns, const Session& session,
                                   const ContractPeriod& period, const QDate& today) {
  SqlCondition select = contractRegisterSelect(userParamColumns, session);
  const SqlCondition where = contractVisibility(session, period, today);
  select.sql = QStringLiteral("SELECT ") + select.sql + QStringLiteral(" FROM Dogovor WHERE ") + where.sql;
  select.binds += where.binds;
  return select;
}

SqlCondition contractFolderTreeQuery(const Session& session) {
  SqlCondition c;
  c.sql = QStringLiteral("SELECT *, 0 AS IMAGEINDEX, 0 AS CNT FROM Papki");
  if (!session.isAdmin()) {
    c.sql += QStringLiteral(
        " WHERE (name_papka = ? OR name_papka = ? OR NOT EXISTS (SELECT 1 FROM SETPAPK "
        "WHERE SETPAPK.IDPAPK = Papki.\"Код\" AND SETPAPK.USER_ID = ?))");
    c.binds << kAllFolder << kDeletedFolder << session.userId;
  }
  return c;
}

}  // namespace kv::contracts
