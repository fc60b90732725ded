#pragma once
// The materials of estimates, held apart for the contractor's and the customer's side, and the
// unit check that adds a unit the units book lacks. Quantities keep their decimals and the
// spent sum is an amount (kv::Money), stored in the Russian form the page shows.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/db/sqlpiece.h"
#include "core/util/money.h"

namespace kv {
struct Session;
}

namespace kv::references {

enum class MaterialSide { Contractor, Customer };  // WHO true / false

inline const QString kMaterialsRight = QStringLiteral("IS_MATERIAL");

struct MaterialEntry {
  QString type;  // TYPE_mater
  std::optional<double> quantity;       // NUMBER_Mat; nullopt stores null
  QString unit;
  std::optional<double> spentQuantity;  // EXPENDIT_NUM
  std::optional<Money> spentSum;        // EXPENDIT_SUMM
  bool requiredToRepay = false, received = false, broughtInClose = false, returnOfUnspent = false;
  // The estimate chosen: nullopt = none chosen (a replace keeps the stored one), 0 = the empty
  // entry (null).
  std::optional<qint64> estimateId;
};

// The condition, over MATERIALS rows named q, that keeps a side's rows; with `highlightedOnly`
// only the rows the side marks: contractor rows not presented for payment that belong to an
// estimate, customer rows received and not returned.
db::SqlPiece materialsCondition(MaterialSide side, bool highlightedOnly = false);
// The mark of a row, as the grid colours it.
bool isHighlighted(MaterialSide side, bool requiredToRepay, const QVariant& estimateId, bool received,
                   bool returnOfUnspent);

// Add / replace / delete; each one transaction. Throws RightError (IS_MATERIAL), DbError.
qint64 addMaterial(const Session& session, MaterialSide side, const MaterialEntry& entry);
void replaceMaterial(const Session& session, qint64 id, const MaterialEntry& entry);
void deleteMaterial(const Session& session, qint64 id);

// Adds the unit to Measure unless it is empty or there already (exactly as typed); true when added.
bool ensureUnit(const Session& session, const QString& unit);

// The choices of the entry panel: the units book in its order, and the estimates by number.
struct EstimateChoice {
  qint64 id = 0;
  QString number;
};
QStringList unitChoices(const Session& session);
QList<EstimateChoice> estimateChoices(const Session& session);

}  // namespace kv::references
