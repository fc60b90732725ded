#include "core/contracts/visibility.h"

#include "core/session.h"
#include "core/util/dates.h"

namespace kv::contracts {

namespace {

void addPeriod(SqlCondition& c, const QDate& from, const QDate& to) {
  // Data_z is kept as the card shows it ("dd.MM.yyyy", older rows also ISO); CDATE gives the ISO
  // form, NULL for empty or bad text, so such rows fall outside the period. A time of day on the
  // last day still counts.
  c.sql += QStringLiteral(" AND CDATE(Dogovor.Data_z) BETWEEN ? AND ?");
  c.binds << toDbDate(from) << toDbDate(to) + QStringLiteral(" 23:59:59");
}

}  // namespace

SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today) {
  SqlCondition c;
  c.sql = QStringLiteral("(Dogovor.ORIGIN_ID = 0 OR Dogovor.ORIGIN_ID IS NULL) AND COALESCE(Dogovor.Papka, '') <> ?");
  c.binds << kDeletedFolder;

  switch (period.choice) {
    case shell::PeriodChoice::CurrentYear:
      addPeriod(c, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
      break;
    case shell::PeriodChoice::Range:
      if (period.from.isValid() && period.to.isValid()) addPeriod(c, period.from, period.to);
      break;
    case shell::PeriodChoice::All:
      break;
  }

  if (!session.isAdmin()) {
    c.sql += QStringLiteral(
        " AND (Dogovor.Papka = ? OR Dogovor.Papka = ? OR NOT EXISTS (SELECT 1 FROM SETPAPK "
        "WHERE SETPAPK.IDPAPK = Dogovor.PAPK_ID AND SETPAPK.USER_ID = ?))"
        " AND (NOT EXISTS (SELECT 1 FROM Potrebitel WHERE Potrebitel.DOG_ID = Dogovor.\"Код\")"
        " OR EXISTS (SELECT 1 FROM Potrebitel WHERE Potrebitel.DOG_ID = Dogovor.\"Код\""
        " AND lower(Potrebitel.Name_potr) = lower(?)))");
    c.binds << kAllFolder << kDeletedFolder << session.userId << session.userName;
  }

  if (!session.departmentFilter.isEmpty()) {
    c.sql += QStringLiteral(
        " AND (Dogovor.TYPE_DOC_KELMAR IS NULL OR Dogovor.TYPE_DOC_KELMAR = '' OR Dogovor.TYPE_DOC_KELMAR = ?)");
    c.binds << session.departmentFilter;
  }
  return c;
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
