#pragma once
// The construction tests' database: three contracts (one in "Удалённые", one in a folder the
// ordinary user is denied), goods schedules with lines, and workbooks written for the imports.
#include <QTemporaryDir>
#include <tuple>

#include "../files/officefixtures.h"
#include "core/literals.h"
#include "core/util/money.h"
#include "sessionfixture.h"

namespace kstest {

inline kv::Money money(const QString& text) { return kv::Money::parse(text).value_or(kv::Money::fromUnits(-1)); }

struct KsDb : kvtest::SessionDb {
  KsDb() {
    contract(1, "Д-1", "Все", "1000");
    contract(2, "Д-2", "Удалённые", "500");
    contract(3, "Д-3", "Стройка", "300");
    db.exec(u"UPDATE Dogovor SET PAPK_ID = 40 WHERE \"Код\" = 3"_s);
    db.insert("SETPAPK", {{"IDPAPK", 40}, {"USER_ID", 1}});
  }
  void contract(qint64 id, const char* number, const char* folder, const char* sum) {
    db.insert("Dogovor", {{u"Код"_s, id},
                          {"Noner_doc", QString::fromUtf8(number)},
                          {"Papka", QString::fromUtf8(folder)},
                          {"Summa", QString::fromUtf8(sum)}});
  }
  // A goods schedule of the contract with lines (name, quantity, price; sum = quantity x price).
  qint64 specification(qint64 contract, const QList<std::tuple<QString, double, double>>& lines) {
    const qint64 id = db.insert("DOC_SPECIF", {{"DOG_ID", contract}, {"DOC_NUM", u"С"_s}});
    for (const auto& [name, amount, price] : lines)
      db.insert("SPECIF_GOODS", {{"DOC_ID", id},
                                 {"GOOD_NAME", name},
                                 {"AMOUNT", amount},
                                 {"PRICE_SALE_NDS", price},
                                 {"SUMM_SALE_NDS", amount * price}});
    return id;
  }
};

// An .xlsx of one sheet of text cells; its path, empty when it could not be written.
inline QString writeBook(const QTemporaryDir& dir, const QList<QStringList>& rows, const QString& file = u"строки.xlsx"_s,
                         const QString& sheet = u"Лист1"_s) {
  const QString path = dir.filePath(file);
  return kvtest::writeTextXlsx(path, sheet, rows) ? path : QString();
}

}  // namespace kstest
