/*
 * Fills combo boxes with lists read by the contracts functions and leaves nothing selected. Those
 * lists are complete before fillCombo clears anything, which is why a failing query cannot leave a
 * combo half filled.
 */
#include "core/ui/combofill.h"

#include <QComboBox>
#include <QLineEdit>

namespace kv::ui {

namespace {
void clear(QComboBox* combo) {
  combo->clear();
  // Only an editable combo has a line edit; text typed there must not survive the refill.
  if (combo->lineEdit()) combo->lineEdit()->clear();
  combo->setCurrentIndex(-1);
}
}  // namespace

void fillCombo(QComboBox* combo, const QList<contracts::ComboItem>& items) {
  clear(combo);
  for (const contracts::ComboItem& it : items) combo->addItem(it.description, it.value);
  // Adding the first item to an empty combo selects it, so the selection is removed again after
  // filling.
  combo->setCurrentIndex(-1);
}

void fillCombo(QComboBox* combo, const QStringList& texts) {
  clear(combo);
  combo->addItems(texts);
  combo->setCurrentIndex(-1);
}

void FillStagesCombo(const db::Database& db, qint64 contractId, QComboBox* combo) {
  fillCombo(combo, contracts::StageComboItems(db, contractId));
}

void FillComboFromColumn(QSqlQuery& query, QComboBox* combo, const QString& column) {
  fillCombo(combo, contracts::ColumnComboTexts(query, column));
}

void FillActsCombo(QSqlQuery& query, QComboBox* combo) { fillCombo(combo, contracts::ActComboItems(query)); }

void FillClaimsCombo(QComboBox* combo, const db::Database& db, qint64 contractId) {
  fillCombo(combo, contracts::ClaimComboItems(db, contractId));
}

void FillInvoicesCombo(QSqlQuery& query, QComboBox* combo) {
  fillCombo(combo, contracts::InvoiceComboItems(query));
}

}  // namespace kv::ui
