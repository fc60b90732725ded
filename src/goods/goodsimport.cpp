#include "goods/goodsimport.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/refusal.h"
#include "goods/goods.h"
#include "goods/preparedstatements.h"

namespace kv::goods {

namespace {

QString it(const char* s) { return QString::fromUtf8(s); }

QString cellOf(const ImportRow& row, int column) { return column < 0 ? QString() : row.value(column).trimmed(); }

QString columnName(const ImportTable& table, int column) {
  const QString h = table.headers.value(column).trimmed();
  return h.isEmpty() ? it("Колонка %1").arg(column + 1) : h;
}

// A money cell: empty is none; text that is no number is the row's fault.
struct Amount {
  std::optional<Money> value;
  bool bad = false;
};
Amount amountOf(const ImportRow& row, int column) {
  const QString text = cellOf(row, column);
  if (text.isEmpty()) return {};
  const std::optional<Money> m = Money::parse(text);
  return m ? Amount{m, false} : Amount{std::nullopt, true};
}

qint64 allCategory(const db::Database& db) {
  return db.scalar(it("SELECT MIN(ID) FROM GOODS_KATEGORY WHERE PARENT = 0 AND TRIM(NAME_KATEGORY) = ?"), {it("Все")})
      .toLongLong();
}

}  // namespace

std::optional<QString> importRefusal(const ImportTable& table, const ImportMapping& mapping) {
  bool any = false;
  for (const ImportRow& r : table.rows) any = any || !r.isBlank();
  if (!any) return kGoodsImportNoFile;
  if (mapping.code < 0) return kGoodsImportNoCode;
  return std::nullopt;
}

GoodsImportResult importGoods(const db::Database& db, const ImportTable& table, const ImportMapping& m,
                              const ImportTarget& target, const std::function<bool(int done)>& progress) {
  if (const auto refusal = importRefusal(table, m)) throw Refusal(*refusal);
  const bool toSchedule = target.schedule != nullptr;
  GoodsImportResult result;
  db::Transaction t(db);
  PreparedStatements sql(db);
  const qint64 category = target.categoryId > 0 ? target.categoryId : allCategory(db);
  for (int i = 0; i < table.rows.size(); ++i) {
    const ImportRow& row = table.rows[i];
    const int sheetRow = i + 2;  // as the sheet shows it, under the header row
    const auto skip = [&](const QString& why) { result.skipped << it("Строка %1: %2").arg(sheetRow).arg(why); };
    const auto badNumber = [&](int column) {
      skip(it("в столбце \"%1\" не число (\"%2\")").arg(columnName(table, column), cellOf(row, column)));
    };
    if (!row.isBlank()) {
      const QString code = cellOf(row, m.code);
      const Amount price = amountOf(row, m.price);
      const Amount quantity = amountOf(row, m.quantity);
      if (code.isEmpty()) {
        skip(it("не указан код"));
      } else if (price.bad) {
        badNumber(m.price);
      } else if (quantity.bad && toSchedule) {
        badNumber(m.quantity);
      } else {
        const QString name = cellOf(row, m.name), measure = cellOf(row, m.measure);
        QSqlQuery& found = sql.run(it("SELECT ID, GOOD_NAME, PRICE FROM GOODS WHERE CODE = ? ORDER BY ID LIMIT 1"), {code});
        qint64 id = 0;
        QString goodName;
        QVariant goodPrice;
        if (found.next()) {
          id = found.value(0).toLongLong();
          goodName = found.value(1).toString();
          goodPrice = found.value(2);
        }
        found.finish();
        // The columns a cell gives; an empty cell leaves the stored value.
        QVariantMap values;
        if (!name.isEmpty()) values.insert(it("GOOD_NAME"), name);
        if (!measure.isEmpty()) values.insert(it("MEASURE"), measure);
        // As the number the column declares, at kopecks as the card stores it.
        const std::optional<double> storedPrice =
            price.value ? std::optional<double>(Money::fromKopecks(price.value->kopecksRounded()).toDouble()) : std::nullopt;
        if (storedPrice) values.insert(it("PRICE"), *storedPrice);
        if (id == 0) {
          values.insert(it("CODE"), code);
          values.insert(it("KATEGORY"), category);
          QStringList columns, marks;
          QVariantList binds;
          for (auto v = values.cbegin(); v != values.cend(); ++v) {
            columns << db::quoteName(v.key());
            marks << it("?");
            binds << v.value();
          }
          QSqlQuery& added =
              sql.run(it("INSERT INTO GOODS (%1) VALUES (%2)").arg(columns.join(it(", ")), marks.join(it(", "))), binds);
          id = added.lastInsertId().toLongLong();
          ++result.added;
          goodName = name;
          if (storedPrice) goodPrice = *storedPrice;
        } else if (!toSchedule && !values.isEmpty()) {
          QStringList sets;
          QVariantList binds;
          for (auto v = values.cbegin(); v != values.cend(); ++v) {
            sets << db::quoteName(v.key()) + it(" = ?");
            binds << v.value();
          }
          binds << id;
          sql.run(it("UPDATE GOODS SET %1 WHERE ID = ?").arg(sets.join(it(", "))), binds);
          ++result.updated;
        }
        if (toSchedule) {
          ImportedLine line;
          line.goodId = id;
          line.goodName = goodName;
          if (m.quantity >= 0) line.quantity = quantity.value.value_or(Money());
          // The price column when mapped (an empty cell is 0), else the catalogue's price.
          line.price = m.price >= 0 ? price.value.value_or(Money()) : storedMoney(goodPrice);
          target.schedule->add(db, line);
          ++result.lines;
        }
      }
    }
    if (progress && !progress(i + 1)) {
      result.cancelled = true;
      return result;  // the transaction rolls back
    }
  }
  if (toSchedule && target.schedule->finish) target.schedule->finish(db);
  t.commit();
  return result;
}

}  // namespace kv::goods
