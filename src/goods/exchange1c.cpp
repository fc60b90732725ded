#include "goods/exchange1c.h"

#include <QHash>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/rights.h"
#include "core/session.h"
#include "goods/preparedstatements.h"
#include "contractregister/contractcommands.h"

namespace kv::goods {

namespace {

QString ex(const char* s) { return QString::fromUtf8(s); }

bool blankValue(const QString& v) {
  for (QChar c : v)
    if (!c.isSpace()) return false;
  return true;
}

// The data_1C row of the same contract that has the record's invoice, act, payment order and
// payment date, those of them that are not blank.
bool loadedAlready(PreparedStatements& db, const QString& key, const ExchangeRecord& r) {
  QString sql = ex("SELECT 1 FROM data_1C WHERE nom_doc = ?");
  QVariantList binds{key};
  for (const ExchangeField f : {NomShet, ActNom, NomPlat, FactDate}) {
    const QString v = r[f];
    if (blankValue(v) || (f == ActNom && v == ex("0"))) continue;
    sql += ex(" AND %1 = ?").arg(QLatin1String(exchangeFields()[f].column));
    binds << v;
  }
  return db.run(sql + ex(" LIMIT 1"), binds).next();
}

// The contracts that are no snapshot copies by their number, the first of a number kept.
QHash<QString, qint64> contractsByNumber(const db::Database& db) {
  QHash<QString, qint64> out;
  QSqlQuery q = db.exec(ex("SELECT \"Код\", Noner_doc FROM Dogovor WHERE (ORIGIN_ID IS NULL OR ORIGIN_ID = 0) "
                           "AND Noner_doc IS NOT NULL ORDER BY \"Код\""));
  while (q.next()) {
    const QString number = q.value(1).toString();
    if (!out.contains(number)) out.insert(number, q.value(0).toLongLong());
  }
  return out;
}

QString insertSql() {
  QStringList columns, marks;
  for (const ExchangeFieldInfo& f : exchangeFields()) {
    columns << QLatin1String(f.column);
    marks << ex("?");
  }
  columns << ex("DOG_ID");
  marks << ex("?");
  return ex("INSERT INTO data_1C (%1) VALUES (%2)").arg(columns.join(ex(", ")), marks.join(ex(", ")));
}

}  // namespace

QString exchangeContractKey(const ExchangeRecord& r) { return blankValue(r[NomDoc]) ? r[NameDoc] : r[NomDoc]; }

ExchangeLoadResult loadExchangeRecords(const Session& session, const QList<ExchangeRecord>& records,
                                       const std::function<bool(int done)>& progress) {
  requireDatabaseCommandRole(session);
  const db::Database& db = session.database();
  ExchangeLoadResult result;
  db::Transaction t(db);
  QHash<QString, qint64> contracts = contractsByNumber(db);
  // A user who may not add contracts is refused before the first row, when a number is new.
  for (const ExchangeRecord& r : records)
    if (!contracts.contains(exchangeContractKey(r))) {
      contractreg::requireNewContractRight(session);
      break;
    }
  const QString insert = insertSql();
  PreparedStatements sql(db);
  // "0" as the additional number where the numbering rule lets it repeat: asked before the first
  // and after the first use only.
  bool zeroFree = contractreg::newContractNumberFree(db, 2, ex("0")), zeroAsked = false;
  for (int i = 0; i < records.size(); ++i) {
    const ExchangeRecord& r = records[i];
    const QString key = exchangeContractKey(r);
    try {
      if (loadedAlready(sql, key, r)) {
        ++result.duplicates;
      } else {
        qint64 contract = contracts.value(key);
        if (contract == 0) {
          contractreg::NewContract c;
          c.number = key;
          c.journalType = kExchangeJournalType;
          c.journalText = ex("Добавлен договор № ") + key;
          contract = contractreg::insertNewContract(session, c);
          if (zeroFree) {
            sql.run(ex("UPDATE Dogovor SET Dop_nomer = ? WHERE \"Код\" = ?"), {ex("0"), contract});
            if (!zeroAsked) zeroFree = contractreg::newContractNumberFree(db, 2, ex("0"));
            zeroAsked = true;
          }
          contracts.insert(key, contract);
          ++result.contracts;
          result.log << c.journalText;
        }
        QVariantList values;
        for (int f = 0; f < kExchangeFieldCount; ++f) values << (f == NomDoc ? key : r[ExchangeField(f)]);
        values << contract;
        sql.run(insert, values);
        ++result.loaded;
        const QString line = ex("В 'Сведения из 1С' договора № ") + key + ex(" добавлен счет № ") + r[NomShet];
        AddContractJournalEntry(session, kExchangeJournalType, line, contract, kJournalContract);
        result.log << line;
      }
    } catch (const db::DbError& e) {
      throw db::DbError(ex("Не удалось загрузить строку %1 файла. Данные не загружены.").arg(r.line), e.cause());
    }
    if (progress && !progress(i + 1)) {
      result = ExchangeLoadResult{};
      result.cancelled = true;
      return result;  // the transaction rolls back
    }
  }
  t.commit();
  return result;
}

}  // namespace kv::goods
