#pragma once
// The data steps of the load after login that are not windows: tidying of paid sums, the pass
// folders and states, the number counters, the two notices of the register tab and the user's
// default contract-list template. The settings rows are in sessionsave.h, the contract conditions
// in contracts/visibility.h.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/passstate.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::shell {

// Empty paid sums of the payment schedule become "0". False when the statement failed (the load
// goes on regardless).
bool resetEmptyPaidSums(const db::Database& db);
// Whether there is such a sum to reset. False when the statement failed.
bool hasEmptyPaidSums(const db::Database& db);

// "Всего договоров": the current contracts (snapshot copies left out).
int countContracts(const db::Database& db);

// The pass register's folders, spelled with "е".
inline const QString kPassFolderAll = QStringLiteral("Все");

// When PAPKI_PROPUSK has no row: adds the four folders "Все", "Просроченные", "Истекающие",
// "Удаленные" (IS_PARENT 0) in one transaction. Returns how many were added (4 or 0). Throws DbError.
int ensurePassFolders(const db::Database& db);

// Pass states at `now` by the one rule (core/passstate.h), raising only: "Удаленные" keeps its
// state, and so does any pass outside both spans (an "Истекающие" pass whose end moved away stays
// "Истекающие"). Returns the rows changed. Throws DbError.
int refreshPassStates(const db::Database& db, const QDateTime& now);

// REG1..REG3 of the REG row; 0 for an empty value or no row. Throws DbError.
struct NumberCounters {
  int outgoingLetters = 0;  // REG1
  int incomingLetters = 0;  // REG2
  int tasks = 0;            // REG3
};
NumberCounters readNumberCounters(const db::Database& db);

// The department for which neither notice below is computed at load.
inline const QString kPropertyDepartment = QStringLiteral("Управление имущественным комплексом");
bool departmentComputesNotices(const QString& departmentFilter);

inline const QString kOverdueApprovalsNotice = QStringLiteral(
    "Внимание: в списке есть договоры с просроченными согласованиями (для просмотра нажмите здесь)");
inline const QString kPendingAgreementsNotice = QStringLiteral(
    "Внимание: есть доп. соглашения вступающие в силу и изменяющие сумму договора (для просмотра нажмите "
    "здесь)");

// An approval not in the state "Согласовано" whose due date is empty or before `now`. Throws DbError.
bool hasOverdueApprovals(const db::Database& db, const QDateTime& now);
// A supplementary agreement with AUTO_CALC_SUM_DOG 1 whose DOP_START is empty or not after
// `today`. One indexed EXISTS: the main window asks it every second. Throws DbError.
bool hasPendingSupplementaryAgreements(const db::Database& db, const QDate& today);

// The user's default contract-list template: lines name ";" position ";" width ";" visible ("1").
// The window hides every register column, then applies the lines from the last to the first
// (position + 1 as the column's index).
struct ListTemplateColumn {
  QString name;
  int position = 0;
  int width = 0;
  bool visible = false;
};

inline const QString kListTemplateChosenMessage = QStringLiteral("Шаблон выбран по умолчанию!");
inline const QString kNoListTemplateChosenMessage = QStringLiteral("Не выбран шаблон из списка!");
inline const QString kListTemplateErrorMessage = QStringLiteral("Не удалось выбрать шаблон списка договоров!");

// The lines of a template file (CP1251 or UTF-8; blank lines skipped), in file order. A missing or
// unreadable file, or a line without four fields or with a position or width that is not a whole
// number of at least 0: nullopt, and `error` gets kListTemplateErrorMessage.
std::optional<QList<ListTemplateColumn>> readListTemplate(const QString& path, QString* error = nullptr);

// USERS.DOP2 of the user's row when it names an existing file; empty otherwise (no path, no row,
// no file, or an older session mark left in the column). Throws DbError.
QString defaultListTemplatePath(const db::Database& db, int userId);

// "Выбрать по умолчанию": stores the template's absolute path in the session user's USERS.DOP2.
// Throws DbError whose message() is what to show: kNoListTemplateChosenMessage for an empty path,
// kListTemplateErrorMessage when the file is missing or not a template or the user's row is not
// there (nothing is written then). On success the caller says kListTemplateChosenMessage.
void setDefaultListTemplate(const Session& session, const QString& path);

}  // namespace kv::shell
