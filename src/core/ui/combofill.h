#pragma once
// Filling the cards' drop-down editors: the items and the edit text are cleared first; an item
// with a value keeps it as the item's data (Qt::UserRole).
#include <QList>
#include <QStringList>

#include "core/contracts/comboitems.h"

class QComboBox;
class QSqlQuery;

namespace kv::ui {

void fillCombo(QComboBox* combo, const QList<contracts::ComboItem>& items);
void fillCombo(QComboBox* combo, const QStringList& texts);

// Each throws DbError when its query fails; the combo is then left as it was.
void FillStagesCombo(const db::Database& db, qint64 contractId, QComboBox* combo);
void FillComboFromColumn(QSqlQuery& query, QComboBox* combo, const QString& column);
void FillActsCombo(QSqlQuery& query, QComboBox* combo);
void FillClaimsCombo(QComboBox* combo, const db::Database& db, qint64 contractId);
void FillInvoicesCombo(QSqlQuery& query, QComboBox* combo);

}  // namespace kv::ui
