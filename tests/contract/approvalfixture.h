#pragma once
// A contract "С-1" with two users (Петров, key 7, and Сидоров) for the approval tests, the
// session an administrator's at a fixed moment.
#include "contract/approvals.h"
#include "core/contracts/cardtabs.h"
#include "registerfixture.h"

namespace kvtest {

inline const QDate kNow(2026, 3, 20);

struct ApprovalDb : RegisterDb {
  qint64 c = 0;
  kv::contracts::ContractContext ctx;
  qint64 petrov = 7, sidorov = 0;
  ApprovalDb() {
    asAdmin();
    session.fixedNow = QDateTime(kNow, QTime(9, 0));
    petrov = db.insert(u("USERS"), {{u("Код"), 7}, {u("NAME_US"), u("Петров")}, {u("PRAVA"), u("Пользователь")}});
    sidorov = db.insert(u("USERS"), {{u("NAME_US"), u("Сидоров")}, {u("PRAVA"), u("Пользователь")}});
    c = contract(u("С-1"), a);
    ctx = {c, u("С-1")};
  }
  int isSog() const { return value(u("SELECT is_sog FROM Dogovor WHERE \"Код\" = ?"), {c}).toInt(); }
  kv::contract::ApprovalForm form(const char* approver, const char* state, QDate due, qint64 user = 0) const {
    kv::contract::ApprovalForm f;
    f.approver = u(approver);
    f.state = u(state);
    f.due = due;
    f.userId = user;
    return f;
  }
  // A saved approval, as "Добавить" and the card's save make it.
  qint64 approval(const char* approver, const char* state, QDate due, qint64 user = 0, qint64 list = 0) {
    const qint64 key = kv::contract::insertNewApproval(session, ctx, list);
    kv::contract::ApprovalForm f = form(approver, state, due, user);
    f.listId = list;
    kv::contract::saveApproval(session, ctx, key, true, f);
    return key;
  }
  qint64 group(const char* name, const QList<std::tuple<const char*, qint64, int>>& members) {
    const qint64 g = kv::contract::createApproverGroup(session, u(name));
    for (const auto& [who, user, order] : members) kv::contract::addGroupMember(session, g, {u(who), 0, user, order});
    return g;
  }
};

}  // namespace kvtest
