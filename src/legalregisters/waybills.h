#pragma once
// The waybills: rows of ACT of TYPE_ACT 13 filed in PAPKI_DOC's folders of that kind, their
// departure and return figures declared once as pairs of columns (the card's two banded grids,
// its save and the list's columns all read the one table), their driver tasks (DRIVER_TASKS),
// and the common register's declaration the list is made from.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/literals.h"
#include "core/records/record.h"

namespace kv {
struct Session;
class UserRights;
namespace db {
class Database;
}
namespace shapes {
struct ChildRecord;
struct FolderTable;
struct RegisterDeclaration;
}  // namespace shapes
}  // namespace kv

namespace kv::legal {

inline constexpr int kWaybillType = 13;
inline constexpr int kWaybillPrintKind = 25;
inline const QString kWaybillFileKind = u"43"_s;
inline const QString kWaybillKindName = u"Путевые листы"_s;

// One figure the waybill keeps at departure (its column) and at the return to the garage (the
// column with "_OUT").
struct WaybillPair {
  enum class Grid { Work, Fuel };  // "Работа водителя и автомобиля", "Движение горючего"
  const char* column;
  Grid grid;
  const char* band;     // the band over the caption; empty: the caption alone
  const char* caption;  // the grid's column
  const char* departureCaption;  // the list's columns
  const char* returnCaption;
  rec::Editor editor;   // Date, Time, Money or Line
  QString departureColumn() const { return QString::fromUtf8(column); }
  QString returnColumn() const { return QString::fromUtf8(column) + u"_OUT"_s; }
};
const QList<WaybillPair>& waybillPairs();
// The rows of the two grids: departure first.
inline const QString kDepartureRow = u"выезд из гаража"_s;
inline const QString kReturnRow = u"возвращение в гараж"_s;

const rec::Record& waybillRecord();
const shapes::FolderTable& waybillFolders();
// The register of the main window's lists.
const shapes::RegisterDeclaration& waybills();
// The register as one list shows it: the main window's (contractId 0) leaves out the waybills of
// contracts in "Удалённые" or out of the user's sight and counts its folders the same way; a
// contract's lists and counts every waybill of the contract.
shapes::RegisterDeclaration waybillRegister(const Session& s, qint64 contractId);
// The money columns summed under the list, in the list's order.
QStringList waybillMoneyColumns();

// IS_DOC, and IS_DOG_DOC for a waybill bound to a contract.
bool mayEditWaybill(const UserRights& rights, qint64 contractId);
qint64 waybillContract(const db::Database& db, qint64 id);
// Throws RightError unless the user may change the waybill (DbError when it is gone).
void requireWaybillRight(const Session& s, qint64 id);

// "Добавить": the contract's number offered, then the number until one is typed; the waybill
// filed under `folder` (the root when none, made when the tree has none yet) and, from a
// contract's list, under the contract. The new key, 0 when cancelled.
qint64 addWaybill(const Session& s, qint64 folder, qint64 contractId);
// The waybill, its lines, driver tasks and files ("43") in one transaction, for every key; the
// file keys whose bodies go after it.
QList<qint64> deleteWaybills(const Session& s, const QList<qint64>& ids);

const rec::Record& driverTaskRecord();
// The driver tasks of a waybill: owned by ACT.ID, under the waybill's rights.
const shapes::ChildRecord& driverTaskRows();

}  // namespace kv::legal
