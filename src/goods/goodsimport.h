#pragma once
// Goods rows out of a workbook: merged into the catalogue by their code, or added as lines of a
// goods schedule. The sheet is read in-process by the office reader; its first row names the
// columns that the five mapping rows choose from. Widget-free. No user right restricts it.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/util/money.h"
#include "references/directoryimport.h"

namespace kv::db {
class Database;
}

namespace kv::goods {

using references::ImportRow;
using references::ImportTable;

// The mapping rows: the column of the table each takes (-1: not set).
struct ImportMapping {
  int code = -1;      // "*Код": GOODS.CODE, required
  int name = -1;      // "*Наименование": GOODS.GOOD_NAME
  int price = -1;     // "Цена за единицу (0,00)": GOODS.PRICE and the line price
  int quantity = -1;  // "Количество (0,00)": the line quantity
  int measure = -1;   // "Единица измерения": GOODS.MEASURE
};

// One line of the goods schedule, as the card's goods "Добавить" takes it; discount and VAT 0.
struct ImportedLine {
  qint64 goodId = 0;
  QString goodName;
  std::optional<Money> quantity;  // nullopt: no quantity column, the card's quantity stays
  Money price;
};

// Where the goods schedule mode's lines go: the goods schedule's own line logic, called inside
// the import's transaction.
struct SpecificationLines {
  std::function<void(const db::Database&, const ImportedLine&)> add;
  // Once, after the last line: the goods schedule's totals.
  std::function<void(const db::Database&)> finish;
};

// The mode: catalogue (the category the new goods go to, 0: "Все") or goods schedule.
struct ImportTarget {
  qint64 categoryId = 0;
  const SpecificationLines* schedule = nullptr;  // set: goods schedule mode
};

struct GoodsImportResult {
  int added = 0;    // new goods
  int updated = 0;  // goods of the catalogue overwritten (catalogue mode)
  int lines = 0;    // goods schedule lines
  QStringList skipped;  // rows left out, each with its reason
  bool cancelled = false;  // nothing was written
};

// The messages of the import.
inline const QString kGoodsImportNoFile = references::kImportNoFile;
inline const QString kGoodsImportNoCode =
    QStringLiteral("Не выбрано поле для загрузки кода товара! Поле код является обязательным!");
inline const QString kGoodsImportDone = QStringLiteral("Загрузка завершена!");

// The refusal before anything is written: an empty table or no code column (nullopt: none).
std::optional<QString> importRefusal(const ImportTable& table, const ImportMapping& mapping);

// Imports every row of the table in one transaction. A row's code finds the good (the first
// row of a new code adds it, later rows find it); in catalogue mode a found good takes the
// row's name, measure and price, in goods schedule mode it stays as it is; an empty cell never
// overwrites a value. A price or quantity that is no number, or a row without a code, leaves the
// row out and is reported. `progress` is called after each row with the number done; returning
// false rolls back everything (`cancelled`). Throws the refusal of importRefusal, or DbError
// (nothing written).
GoodsImportResult importGoods(const db::Database& db, const ImportTable& table, const ImportMapping& mapping,
                              const ImportTarget& target, const std::function<bool(int done)>& progress = {});

}  // namespace kv::goods
