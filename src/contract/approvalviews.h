#pragma once
// How the approval route is shown: the declared records of approvals, approval lists and approver
// group members (their cards' editors and their lists' columns), and the list declarations of
// the approvals tab, its lists panel, the pickers, the approver groups and an approval's files.
// Every statement takes its keys as bound values. The writes are in contract/approvals.h.
#include "core/shapes/listdeclaration.h"

namespace kv::rec {
struct Record;
}

namespace kv::contract {

// Soglas_tab: the approval card's editors and the approvals tab's columns.
const rec::Record& approvalRecord();
// LIST_SOG: the approval list card and the lists panel.
const rec::Record& approvalListRecord();
// SOG_GROUP_LIST: the member editor and the member list of the approver groups.
const rec::Record& groupMemberRecord();
void declareApprovalRecords();

// The contract's approvals in the order they were written; a list's approvals are those with
// kApprovalListCondition set on the list.
shapes::ListDeclaration approvalsListDeclaration(qint64 contractId);
inline const QString kApprovalListCondition = QStringLiteral("LIST_ID = ?");
// The contract's approval lists with the shared list "Все" first; NUMS, NAME_TEXT shown.
shapes::ListDeclaration approvalListsDeclaration(qint64 contractId);
// The contract's supplementary agreements, as the agreement picker shows them.
shapes::ListDeclaration agreementsListDeclaration(qint64 contractId);
// The approver groups, and one group's members in the group's order.
shapes::ListDeclaration approverGroupsDeclaration();
// Every member with its group (IDGROUP); one group's with kGroupMembersCondition set on the list.
shapes::ListDeclaration groupMembersDeclaration();
inline const QString kGroupMembersCondition = QStringLiteral("IDGROUP = ?");
// The files of an approval, by file name last first.
shapes::ListDeclaration approvalFilesDeclaration(qint64 approvalKey);

}  // namespace kv::contract
