#pragma once
// The construction tests' database: three contracts (one in "Удалённые", one in a folder the
// ordinary user is denied), goods schedules with lines, and workbooks written for the imports.
#include <QTemporaryDir>
#include <tuple>

#include "../files/officefixtures.h"
#include "core/util/money.h"
#include "sessionfixture.h"

namespace kstest {

inline QString k(const char* s) { return QString::fromUtf8(s); }
inline kv::Money money(const QString& text) { return kv::Money::parse(text).value_or(kv::Money::fromUnits(-1)); }

struct KsDb : kvtest::SessionDb {
  KsDb() {
    contract(1, "Д-1", "Все", "1000");
    contract(2, "Д-2", "Удалённые", "500");
    contract(3, "Д-3", "Стройка", "300");
    db.exec(k("UPDATE Dogovor SET PAPK_ID = 40 WHERE \"Код\" = 3"));
    db.insert(k("SETPAPK"), {{k("IDPAPK"), 40}, {k("USER_ID"), 1}});
  }
  void contract(qint64 id, const char* number, const char* folder, const char* sum) {
    db.insert(k("Dogovor"), {{k("Код"), id}, {k("Noner_doc"), k(number)}, {k("Papka"), k(folder)}, {k("Summa"), k(sum)}});
  }
  // A goods schedule of the contract with lines (name, quantity, price; sum = quantity x price).
  qint64 specification(qint64 contract, const QList<std::tuple<QString, double, double>>& lines) {
    const qint64 id = db.insert(k("DOC_SPECIF"), {{k("DOG_ID"), contract}, {k("DOC_NUM"), k("С")}});
    for (const auto& [name, amount, price] : lines)
      db.insert(k("SPECIF_GOODS"), {{k("DOC_ID"), id}, {k("GOOD_NAME"), name}, {k("AMOUNT"), amount},
                                    {k("PRICE_SALE_NDS"), price}, {k("SUMM_SALE_NDS"), amount * price}});
    return id;
  }
};

// An .xlsx of one sheet of text cells; its path, empty when it could not be written.
inline QString writeBook(const QTemporaryDir& dir, const QList<QStringList>& rows, const QString& file = k("строки.xlsx"),
                         const QString& sheet = k("Лист1")) {
  const QString path = dir.filePath(file);
  return kvtest::writeTextXlsx(path, sheet, rows) ? path : QString();
}

}  // namespace kstest
