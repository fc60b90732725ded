#pragma once
// The register's one-click reports over the contracts and what hangs on them. One builder makes
// every report's statement: its base query, then the period, the visibility of the contracts
// (current versions only, outside "Удалённые", the user's folder denials and access lists), the
// folder with its sub-folders and the scope, all as bound parameters.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"

namespace kv {
struct Session;
}

namespace kv::contractreg {

enum class RegisterReportKind {
  Payments, OpenContracts, CounterpartiesContracts, CounterpartyContacts, Agreements, Prolonged,
  NotProlonged, WithSubcontracts, Subcontracts, Claims, CourtCases, FixedTerm, Indefinite,
  ClosedContracts, CounterpartyList, Executors, Approvers, ApprovalStatistics, WithFiles, WithoutFiles,
};

struct ReportColumn {
  QString field, caption;
  bool sum = false;    // a money column with a footer sum; hidden with the contract sums
  bool money = false;  // hidden with the contract sums, no footer
};

struct RegisterReport {
  RegisterReportKind kind;
  QString button;         // the tool bar's caption
  QString buttonName;     // its objectName
  QString title;          // the report's title over the grid
  QString periodCaption;  // "Дата платежа с ", empty: no period
  QString dateExpr;       // the column the period filters
  QString contractKey;    // the expression carrying the contract's key, empty: no contract data
  QString viewName;       // the grid's objectName and the layout column
  QString selectSql;      // base statement; yields RowKey, DocKOD and DocNumber
  QString baseWhere;
  QList<ReportColumn> columns;
  QVariantList selectBinds;  // the binds of selectSql's own placeholders
  bool keepLayout = true;    // the grid's layout is kept in the USERS column of viewName
};

// The twenty reports in the tool bar's order.
const QList<RegisterReport>& registerReports();
const RegisterReport& registerReport(RegisterReportKind kind);

// The scope menu: which contracts a report covers.
enum class ReportScope { All, Current, List, AllMarked, MarkedInList };
QString reportScopeCaption(ReportScope scope);

// What the filter panel holds.
struct ReportFilter {
  QDate from, to;         // the period applies only when both are valid; both ends included
  bool folderOn = false;  // "Папка"
  qint64 folderId = 0;
};

// The contracts a scope names, or nullopt for "По всем" (no condition). An empty list is a scope
// with no contracts: the report is empty, never every contract.
//   Current: the contract selected in the register (none: empty);
//   List / MarkedInList: the register's current rows, or those of them the user marked;
//   AllMarked: every current contract the user has marked (CHECK_DOC), in or out of the list.
struct RegisterListState {
  qint64 selectedId = 0;
  QList<qint64> listIds;  // the register's rows in order
};
std::optional<QList<qint64>> listRegisterContractIds(const Session& session, ReportScope scope,
                                                     const RegisterListState& list);

// The report's whole statement for the session.
db::SqlPiece buildRegisterReport(const Session& session, const RegisterReport& report, const ReportFilter& filter,
                                 const std::optional<QList<qint64>>& scopeIds);

// The same with more conditions of the report's own (ANDed before the visibility and the scope).
db::SqlPiece buildRegisterReport(const Session& session, const RegisterReport& report, const ReportFilter& filter,
                                 const std::optional<QList<qint64>>& scopeIds, const QList<db::SqlPiece>& more);

// The payments report of the sub-tab "Платежи": every scheduled payment with its actual payment.
struct PaymentReportFilter {
  QDate from, to;                 // g.Data_graf, both ends included, only with both
  QDate concludedFrom, concludedTo;  // d.Data_z likewise
  QString payer, receiver, object, subject;  // parts of kontr, kontr_poluch, DOC_OBJECT, Predmet
  QString number;                 // d.Noner_doc exactly
  bool folderOn = false;
  qint64 folderId = 0;
  bool kindOn = false;
  QString kind;                   // "Все", "Доходный", "Расходный", "Другой" (an empty kind)
};
const RegisterReport& paymentReport();
db::SqlPiece buildPaymentReport(const Session& session, const PaymentReportFilter& filter,
                                const std::optional<QList<qint64>>& scopeIds);

// The approvals report of the sub-tab "Согласования (отчет)" of "Уведомления": every approval
// step of the contracts the user may see. No scope applies to it.
enum class ApprovalOwner { All, AgreementsOnly, ContractsOnly };
struct ApprovalReportFilter {
  QDate from, to;    // data_soglas, both ends included, only with both
  QString approver;  // a part of name_sog
  bool folderOn = false;
  qint64 folderId = 0;
  // Agreements only: the step names an existing agreement row; contracts only: it names none
  // (also when the agreement it named was deleted).
  ApprovalOwner owner = ApprovalOwner::All;
};
const RegisterReport& approvalReport();
db::SqlPiece buildApprovalReport(const Session& session, const ApprovalReportFilter& filter);

// The report as a list: its statement, its columns (the money ones left out under the
// hidden-sums right), its grid name and layout.
shapes::ListDeclaration registerReportDeclaration(const Session& session, const RegisterReport& report,
                                                  const ReportFilter& filter,
                                                  const std::optional<QList<qint64>>& scopeIds);
// The same over a statement already built (the payments report's).
shapes::ListDeclaration reportDeclaration(const Session& session, const RegisterReport& report, const db::SqlPiece& query);
// The footer: "SUM(field)" per sum column the session may see, in the columns' order.
QList<ReportColumn> reportSumColumns(const Session& session, const RegisterReport& report);

}  // namespace kv::contractreg
