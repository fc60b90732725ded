#pragma once
// The other ways of choosing what the register lists besides the folder tree: the search panel,
// the legend's quick filters, "Мои согл.", the filters of the notification sub-tabs, and the
// user's own check marks. Each gives a condition over the register's result fields (q."..."),
// ANDed with the register's own statement, which already keeps to the contracts the user may
// see (core/contracts/visibility.h). Every entered value is a bound parameter.
#include <QDate>
#include <QDateTime>
#include <QString>

#include "core/contracts/registercolours.h"
#include "core/contracts/visibility.h"
#include "core/db/sqlpiece.h"
#include "core/util/money.h"
#include "contractregister/contractlist.h"

namespace kv {
struct Session;
}

namespace kv::contractreg {

// ---- the search panel

struct DateBounds {
  QDate from, to;  // either may be empty: only the other bound applies
};

struct ContractSearch {
  QString number;       // dxEdit3 "Номер договора"
  QString extraNumber;  // dxEdit4 "Доп. номер"
  QString subject;      // dxEdit2 "Предмет договора"
  QString executor;     // cxButtonEdit2 "Исполнитель"
  QString counterparty; // cxButtonEdit1 "Контрагент": any party of the contract
  DateBounds created, concluded, ends;  // Data_s, Data_z, Data_o
  // "Параметр": one contract user parameter.
  bool paramOn = false;
  qint64 paramId = 0;
  QString paramText;                     // TEXT, SPR
  Money paramAmount;                     // FLOAT
  QString comparison = QStringLiteral(">");  // FLOAT: ">", "<", ">=", "<=", "="
  QDate paramFrom, paramTo;              // DATE
  bool isEmpty() const;
};

// Every filled field ANDed, letter case ignored in the texts; for everyone but an administrator
// also the contract's own access list (in_user: empty, or naming the user's key). Throws
// DbError for "Параметр" ticked without a parameter or with an unknown comparison.
db::SqlPiece contractSearchCondition(const Session& session, const ContractSearch& search,
                                     const QList<ContractParam>& params);

// ---- the legend, "Мои согл." and the notification filters

// The legend's filter of a colour: exactly the rows the colour's rule holds for (the same rule
// the row colours read), open contracts only for the approval filters.
db::SqlPiece legendFilterCondition(contracts::RowMark mark, const QDateTime& now);
// The legend's caption of the colour (" - просроченные договоры  ", ...).
QString legendFilterCaption(contracts::RowMark mark);

// "Мои согл.": contracts with an approval of the user's that is not yet "Согласовано", in the
// register's period.
db::SqlPiece myApprovalsCondition(const Session& session, const contracts::ContractPeriod& period, const QDate& today);

enum class NoticeFilter {
  DueNow,  // "Показать договоры с уведомлением на текущую дату": Data_uv on or before now
  All,     // "Показать все договоры"
  Ending,  // "Показать договоры с уведомлением об окончании": Napominan and Data_o within Dney_do_okonchan days
};
db::SqlPiece noticeFilterCondition(NoticeFilter filter, const QDateTime& now);

// ---- check marks (CHECK_DOC), private to each user

bool contractMarked(const db::Database& db, qint64 userId, qint64 contractId);
// "Установить отметку" / "Снять отметку" for the session's user; other users' marks stay.
void setContractMark(const Session& session, qint64 contractId, bool marked);
// The marked contracts among the keys of the session's user, for the footer's count.
int markedContractCount(const Session& session);

}  // namespace kv::contractreg
