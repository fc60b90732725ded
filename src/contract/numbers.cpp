/*
 * Decides whether a contract number is free under the flags of the Setings row, and writes a
 * changed number to Dogovor. The table of kinds gives each check its column, and the flags are
 * read afresh for every check that gets as far as needing them. The random draw goes through the
 * same check as typed numbers, treating the contract as new. Renumbering does not check for
 * repeats itself and works only inside a write transaction that the caller has opened.
 */
#include "contract/numbers.h"

#include <QRandomGenerator>

#include "core/db/database.h"
#include "core/db/sqldialect.h"

namespace kv::contract {

namespace {

// Picks the row with the lowest key, the same one readRepeatFlags reads, so saved flags are the
// ones later checks see.
const QString kSettingsRow = QStringLiteral("SELECT \"Код\" FROM Setings ORDER BY \"Код\" LIMIT 1");

}  // namespace

const QList<NumberKindDef>& numberKinds() {
  static const QList<NumberKindDef> kinds = {
      {kContractNumber, QStringLiteral("Noner_doc"), QStringLiteral("repeatNoner_doc"),
       QStringLiteral("Запретить повторение номера договора ")},
      {kAdditionalNumber, QStringLiteral("Dop_nomer"), QStringLiteral("repeatDop_nomer"),
       QStringLiteral("Запретить повторение дополнительного номера договора ")},
      {kOrdinalNumber, QStringLiteral("N_PP"), QStringLiteral("repeatN_PP"),
       QStringLiteral("Запретить повторение порядкового номера договора ")},
      {kRegistrationNumber, QStringLiteral("Dop_d1"), QStringLiteral("repeatDop_d1"),
       QStringLiteral("Запретить повторение номера гос. регистрации")},
  };
  return kinds;
}

// The pointer leads into the static list above, so it stays valid after the call and must not be
// deleted.
const NumberKindDef* numberKind(int kind) {
  for (const NumberKindDef& k : numberKinds())
    if (k.kind == kind) return &k;
  return nullptr;
}

RepeatFlags readRepeatFlags(const db::Database& db) {
  RepeatFlags f;
  // Column i lands in refused[i] and forKind looks at refused[kind - 1], so the columns must stay
  // in kind order. A NULL flag counts as 0, repeats allowed.
  QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(repeatNoner_doc, 0), COALESCE(repeatDop_nomer, 0), "
                                       "COALESCE(repeatN_PP, 0), COALESCE(repeatDop_d1, 0) FROM Setings "
                                       "ORDER BY \"Код\" LIMIT 1"));
  if (q.next())
    for (int i = 0; i < 4; ++i) f.refused[i] = q.value(i).toInt() != 0;
  // next() returns false for an empty table and for a failed fetch alike; the check tells them
  // apart.
  db.check(q);
  return f;
}

void writeRepeatFlags(const db::Database& db, const RepeatFlags& flags) {
  db::Transaction t(db);
  QVariant key = db.scalar(kSettingsRow);
  // With no settings row yet, the key of the inserted row feeds the UPDATE below, so both cases
  // share one statement.
  if (!key.isValid()) key = db.insert(QStringLiteral("Setings"));
  db.exec(QStringLiteral("UPDATE Setings SET repeatNoner_doc = ?, repeatDop_nomer = ?, repeatN_PP = ?, "
                         "repeatDop_d1 = ? WHERE \"Код\" = ?"),
          {int(flags.refused[0]), int(flags.refused[1]), int(flags.refused[2]), int(flags.refused[3]), key});
  t.commit();
}

bool isContractNumberFree(const db::Database& db, int kind, qint64 contractId, const QString& value) {
  if (value.isEmpty()) return true;
  const NumberKindDef* def = numberKind(kind);
  if (!def || !readRepeatFlags(db).forKind(kind)) return true;
  QVariant bound = value;
  // Parsed so that spelling does not matter: " 12" and "012" are both bound as 12. This point is
  // reached only when repeats of this kind are refused.
  if (kind == kOrdinalNumber) {
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok) throw NumberRefusal(QStringLiteral("Порядковый номер договора должен быть целым числом: ") + value);
    bound = n;
  }
  QString sql = QStringLiteral("SELECT 1 FROM Dogovor WHERE ") + db::quoteName(def->column) + QStringLiteral(" = ?");
  QVariantList binds{bound};
  // For a saved contract its own row must not count, or saving it unchanged would find its number
  // taken. The key is appended last because binds follow the order of the placeholders.
  if (contractId != 0) {
    sql += QStringLiteral(" AND (ORIGIN_ID = 0 OR ORIGIN_ID IS NULL) AND \"Код\" <> ?");
    binds << contractId;
  }
  return !db.hasRows(sql + QStringLiteral(" LIMIT 1"), binds);
}

QString cardNumberTakenMessage(int kind, const QString& value) {
  switch (kind) {
    case kAdditionalNumber:
      return QStringLiteral("Договор с доп. номером ") + value + QStringLiteral(" уже существует. Укажите другой номер.");
    case kOrdinalNumber:
      return QStringLiteral("Договор с порядковым номером ") + value +
             QStringLiteral(" уже существует. Укажите другой номер.");
    case kRegistrationNumber:
      return QStringLiteral("Договор с номером гос. регистрации ") + value +
             QStringLiteral(" уже существует. Укажите другой номер.");
    default:
      return QStringLiteral("Договор с номером ") + value +
             QStringLiteral(" уже существует. Для продолжения укажите другой номер договора.");
  }
}

QString newContractNumberTakenMessage(const QString& value) {
  return QStringLiteral("Договор с номером ") + value + QStringLiteral(" уже существует. Укажите другой номер.");
}

void renumberContract(db::Database& db, qint64 contractId, const QString& oldNumber, const QString& newNumber) {
  if (!db::inTransaction(db))
    throw db::DbError(QStringLiteral("Номер договора меняется только при сохранении договора."),
                      QStringLiteral("renumberContract outside a write transaction"));
  // Tested before the comparison below, so a deleted contract is reported even when its number did
  // not change.
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE \"Код\" = ?"), {contractId}))
    throw db::DbError(QStringLiteral("Договор не найден. Возможно, его удалил другой пользователь."));
  if (oldNumber == newNumber) return;
  // Rows of the other tables keep the number they were written under; they follow by DOG_ID.
  db.exec(QStringLiteral("UPDATE Dogovor SET Noner_doc = ? WHERE \"Код\" = ?"), {newNumber, contractId});
}

QString randomContractNumber(const db::Database& db, const QString& prefix, const std::function<int()>& draw) {
  // Enough draws to find a free number unless nearly all 100000 are taken.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The upper bound is exclusive, giving 0 to 99999, and nothing is padded: prefix "A-" and draw
    // 7 make "A-7".
    const QString number = prefix + QString::number(draw ? draw() : QRandomGenerator::global()->bounded(100000));
    if (isContractNumberFree(db, kContractNumber, 0, number)) return number;
  }
  // With 99000 of the 100000 numbers taken, all 1000 draws fail about once in 23000 calls.
  throw NumberRefusal(QStringLiteral("Не удалось подобрать свободный случайный номер. Укажите номер вручную."));
}

}  // namespace kv::contract
