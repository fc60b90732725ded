#pragma once
// Which contracts a user may see. Every contract list and report takes its conditions from here,
// so the folder denials, the access list, the department and the period mean the same everywhere.
// Each result is SQL text with `?` placeholders and the values to bind, in order.
#include <QDate>
#include <QString>
#include <QVariantList>

#include "core/shell/shellsettings.h"

namespace kv {
struct Session;
}

namespace kv::contracts {

struct SqlCondition {
  QString sql;
  QVariantList binds;
};

// The register's period filter.
struct ContractPeriod {
  shell::PeriodChoice choice = shell::PeriodChoice::All;
  QDate from, to;  // Range only
};

// The deleted-contracts folder and the root folder of the contract tree.
inline const QString kDeletedFolder = QStringLiteral("Удалённые");
inline const QString kAllFolder = QStringLiteral("Все");

// The condition over Dogovor (columns written as Dogovor.<name>, so it also serves a join):
// current versions only (ORIGIN_ID 0 or empty), outside "Удалённые" (a contract without a folder
// name counts as outside), the period on Data_z, and for everyone but an administrator the folder
// denials of SETPAPK and the access list (Potrebitel), and the department when the session has
// one. Period: CurrentYear is 1 January to 31 December of today's year; Range needs both dates
// valid, otherwise it adds nothing; a contract whose Data_z is empty or not a date is outside any
// period.
SqlCondition contractVisibility(const Session& session, const ContractPeriod& period, const QDate& today);

// The register's select list: the user-parameter columns (program-built text, each item ending in a
// comma), Dogovor.*, the income and expense sums sumdoh and sumras, cursum and the user's own
// check mark CHECK_FIELD.
SqlCondition contractRegisterSelect(const QString& userParamColumns, const Session& session);

// The whole register query: "SELECT <select list> FROM Dogovor WHERE <visibility>".
SqlCondition contractRegisterQuery(const QString& userParamColumns, const Session& session,
                                   const ContractPeriod& period, const QDate& today);

// The contract folder tree: every Papki row with IMAGEINDEX and CNT (both 0); for everyone but an
// administrator only "Все", "Удалённые" and the folders not denied to the user.
SqlCondition contractFolderTreeQuery(const Session& session);

}  // namespace kv::contracts
