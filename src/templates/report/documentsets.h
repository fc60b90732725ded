#pragma once
// The data sets the accounting documents print from, declared once for every form over them:
// the goods lines of a document (DOC_GOODS of acts, bills, UPD and TORG-12, SHET_GOODS of
// invoice-facturas, SPECIF_GOODS of goods schedules), their totals and VAT by rate, and a party
// of a document with its requisites, main bank and signers. Every statement binds the document
// by :param1; empty values stay NULL so that a print shows an empty cell.
#include <QString>
#include <optional>

#include "templates/report/datasetquery.h"

namespace kv::report {

// The goods-line tables a form may name; nullopt for any other name.
std::optional<QString> goodsLineTable(const QString& table);

// One row a line, in the order they were added: number, code, name, group, unit and its OKEI
// code (OKEI, for the units goods are usually kept in), quantity, prices, sums, discount, VAT rate and sum ("без НДС" where the line has none).
DataSetQuery goodsLinesQuery(const QString& name, const QString& table);
// One row: the count of lines (also in words), the sums of the lines (0 without lines), the VAT
// ("без НДС" when no line has any) and the total and the VAT in words.
DataSetQuery goodsTotalsQuery(const QString& name, const QString& table);
// One row a VAT rate the lines carry ("В том числе НДС 20%:" and its sum), or one row "Без налога
// (НДС)" when none carries VAT.
DataSetQuery vatRatesQuery(const QString& name, const QString& table);
// The contract a document is under, one row: its number (the document's own copy of it, `numberExpr`,
// where the contract is gone), its date and the basis lines "Договор № … от …" and "к договору № …
// от …"; no row when the document names no contract.
DataSetQuery contractBasisQuery(const QString& name, const QString& contractKeyExpr, const QString& numberExpr);
// The counterparty whose key `keyExpr` gives, with the counterparty print columns and what the
// documents compose of them: the requisites line with and without the bank (and without the name), INN/KPP, address,
// phones, the head as signed ("Фамилия И.О."), the chief accountant and the passport.
DataSetQuery partyQuery(const QString& name, const QString& keyExpr);

}  // namespace kv::report
