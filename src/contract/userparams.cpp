#include "contract/userparams.h"

#include <QHash>
#include <QSqlQuery>

#include "contract/formula.h"
#include "core/db/database.h"
#include "core/util/dates.h"

namespace kv::contract {

namespace {

const QString kFloat = QStringLiteral("FLOAT");
const QString kDate = QStringLiteral("DATE");
const QString kCalc = QStringLiteral("CALC");

// Up to four decimals with trailing zeros dropped, but never fewer than `minDecimals`.
QString numberText(Money m, bool grouping, int minDecimals) {
  const int64_t v = m.units();
  const int64_t a = v < 0 ? -v : v;
  QString whole = QString::number(a / 10000);
  if (grouping)
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u' ');
  QString frac = QString::number(a % 10000).rightJustified(4, u'0');
  while (frac.size() > minDecimals && frac.endsWith(u'0')) frac.chop(1);
  return (v < 0 ? QStringLiteral("-") : QString()) + whole + (frac.isEmpty() ? QString() : u',' + frac);
}

// The value as it is stored, or throws for a number or date that is not one.
QString storedForm(const UserParamRow& r) {
  if (r.type == kFloat) {
    if (r.value.trimmed().isEmpty()) return {};
    const std::optional<Money> m = paramNumber(r.value);
    if (!m) throw UserParamError(QStringLiteral("В параметре «%1» должно быть число.").arg(r.name));
    return paramNumberText(*m);
  }
  if (r.type == kDate) {
    if (r.value.trimmed().isEmpty()) return {};
    const std::optional<QDate> d = parseDate(r.value.trimmed());
    if (!d) throw UserParamError(QStringLiteral("В параметре «%1» должна быть дата.").arg(r.name));
    return toShownDate(*d);
  }
  return r.value;
}

bool sameValue(const UserParamRow& r, const QString& now) {
  if (now == r.storedValue) return true;
  if (r.type == kFloat && !now.isEmpty()) {
    const std::optional<Money> before = paramNumber(r.storedValue);
    return before && paramNumberText(*before) == now;
  }
  if (r.type == kDate && !now.isEmpty()) {
    const std::optional<QDate> before = parseDate(r.storedValue.trimmed());
    return before && toShownDate(*before) == now;
  }
  return false;
}

// Every row of the pair takes the value; an empty value deletes them.
void writeValue(const db::Database& db, qint64 contractId, qint64 paramId, const QString& value) {
  const QVariantList key{contractId, paramId};
  if (value.isEmpty()) {
    db.exec(QStringLiteral("DELETE FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"), key);
  } else if (db.hasRows(QStringLiteral("SELECT 1 FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"), key)) {
    db.exec(QStringLiteral("UPDATE DopParamVal SET dopparam_val = ? WHERE DOG_ID = ? AND dopparam_id = ?"),
            {value, contractId, paramId});
  } else {
    db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("dopparam_id"), paramId},
                                              {QStringLiteral("DOG_ID"), contractId},
                                              {QStringLiteral("dopparam_val"), value}});
  }
}

// A stored number: empty counts as 0; text that is no number as nothing.
std::optional<double> storedNumber(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  const std::optional<Money> m = paramNumber(text);
  if (!m) return std::nullopt;
  return m->toDouble();
}

}  // namespace

QString paramNumberText(Money m) { return numberText(m, false, 0); }
QString paramNumberShown(Money m) { return numberText(m, true, 2); }
std::optional<Money> paramNumber(const QString& text) { return Money::parse(text); }

QList<UserParamRow> loadUserParams(const db::Database& db, qint64 contractId, bool withDefaults) {
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT p.ID, p.Name, UPPER(TRIM(COALESCE(p.TypeParam, ''))), p.selectSPR, "
                            "COALESCE(p.PERCENT_VALUE, 0), p.DEF_VALUE, "
                            "(SELECT v.dopparam_val FROM DopParamVal v WHERE v.DOG_ID = ? AND v.dopparam_id = p.ID "
                            "ORDER BY v.ID LIMIT 1) FROM DopParam p ORDER BY p.POS, p.ID"),
                        {contractId});
  QList<UserParamRow> out;
  while (q.next()) {
    UserParamRow r;
    r.paramId = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.type = q.value(2).toString();
    if (r.type.isEmpty()) r.type = QStringLiteral("TEXT");
    r.directoryKind = q.value(3).toString();
    r.percent = q.value(4).toBool();
    r.storedValue = q.value(6).toString();
    r.value = r.storedValue;
    if (withDefaults && r.type == kFloat && r.value.isEmpty() && !q.value(5).isNull())
      r.value = paramNumberText(Money::fromDouble(q.value(5).toDouble()));
    out << r;
  }
  db.check(q);
  return out;
}

QStringList storeUserParams(const db::Database& db, qint64 contractId, const QList<UserParamRow>& rows) {
  // Every value is checked before the first is written.
  QList<std::pair<qint64, QString>> changed;
  QStringList lines;
  for (const UserParamRow& r : rows) {
    if (r.calc()) continue;
    const QString now = storedForm(r);
    if (sameValue(r, now)) continue;
    changed.append({r.paramId, now});
    lines << QStringLiteral("Параметр '%1' с '%2' на '%3';").arg(r.name, r.storedValue, now);
  }
  if (changed.isEmpty()) return {};
  db::Transaction tr(db);
  for (const auto& [paramId, value] : changed) writeValue(db, contractId, paramId, value);
  tr.commit();
  return lines;
}

QStringList recalcUserParams(const db::Database& db, qint64 contractId) {
  const QVariant sum = db.scalar(QStringLiteral("SELECT COALESCE(summa, '') FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!sum.isValid()) return {};

  struct Numeric {
    qint64 id;
    QString name;
    bool percent;
    bool calc;
    QString formula;
  };
  QList<Numeric> params;
  QHash<QString, QString> names{{QStringLiteral("summa"), formulaBuiltinField(ParamOwner::Contract).caption}};
  QSqlQuery p = db.exec(QStringLiteral("SELECT ID, Name, UPPER(TRIM(COALESCE(TypeParam, ''))), COALESCE(PERCENT_VALUE, 0), "
                                       "FORMULA FROM DopParam ORDER BY POS, ID"));
  while (p.next()) {
    const QString type = p.value(2).toString();
    const QString ref = QStringLiteral("val_") + p.value(0).toString();
    names.insert(ref, p.value(1).toString());
    if (type == kFloat || type == kCalc)
      params << Numeric{p.value(0).toLongLong(), p.value(1).toString(), p.value(3).toBool(), type == kCalc,
                        p.value(4).toString()};
  }
  db.check(p);

  QHash<qint64, QString> stored;
  QSqlQuery v = db.exec(QStringLiteral("SELECT dopparam_id, dopparam_val FROM DopParamVal WHERE DOG_ID = ? ORDER BY ID"),
                        {contractId});
  while (v.next())
    if (!stored.contains(v.value(0).toLongLong())) stored.insert(v.value(0).toLongLong(), v.value(1).toString());
  db.check(v);

  // Read once, before any result is written: formulas see the values as this save stored them.
  FormulaValues values{{QStringLiteral("summa"), storedNumber(sum.toString())}};
  for (const Numeric& n : params) {
    std::optional<double> x = storedNumber(stored.value(n.id));
    if (x && n.percent) *x /= 100.0;
    values.insert(QStringLiteral("val_") + QString::number(n.id), x);
  }

  QStringList messages;
  db::Transaction tr(db);
  for (const Numeric& n : params) {
    if (!n.calc) continue;
    // The stored tokens are the formula; its text serves where there are none.
    const QList<FormulaToken> tokens = loadFormulaTokens(db, ParamOwner::Contract, n.id);
    const FormulaResult r = tokens.isEmpty() ? evaluateFormula(n.formula, values) : evaluateTokens(tokens, values);
    QString text;
    if (r.value) {
      text = paramNumberText(Money::fromDouble(*r.value));
    } else {
      messages << formulaFaultText(n.name, r.fault, names.value(r.subject.toLower(), r.subject));
    }
    if (text != stored.value(n.id)) writeValue(db, contractId, n.id, text);
  }
  tr.commit();
  return messages;
}

}  // namespace kv::contract
