#include <QTest>

#include "contract/formula.h"
#include "contract/userparams.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

Q_DECLARE_METATYPE(kv::contract::FormulaFault)

namespace {

struct ParamDb : kvtest::SessionDb {
  qint64 contract = 0;
  ParamDb() { contract = db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("Д-1")},
                                                              {QStringLiteral("summa"), QStringLiteral("1 000,00")}}); }
  qint64 param(const QString& name, const QString& type, int pos, const QVariantMap& more = {}) const {
    QVariantMap v{{QStringLiteral("Name"), name}, {QStringLiteral("TypeParam"), type}, {QStringLiteral("POS"), pos}};
    for (auto it = more.begin(); it != more.end(); ++it) v.insert(it.key(), it.value());
    return db.insert(QStringLiteral("DopParam"), v);
  }
  qint64 calc(const QString& name, const QString& formula, int pos = 50) const {
    return param(name, QStringLiteral("CALC"), pos, {{QStringLiteral("IS_CALC"), 1}, {QStringLiteral("FORMULA"), formula}});
  }
  void setValue(qint64 paramId, const QString& value, qint64 dog = 0) const {
    db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("dopparam_id"), paramId},
                                              {QStringLiteral("DOG_ID"), dog ? dog : contract},
                                              {QStringLiteral("dopparam_val"), value}});
  }
  // The stored text, or "<none>".
  QString stored(qint64 paramId, qint64 dog = 0) const {
    const QVariant v = value(QStringLiteral("SELECT dopparam_val FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"),
                             {dog ? dog : contract, paramId});
    return v.isValid() ? v.toString() : QStringLiteral("<none>");
  }
  int rowsOf(qint64 paramId) const {
    return count(QStringLiteral("SELECT COUNT(*) FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"), {contract, paramId});
  }
};

UserParamRow rowOf(const QList<UserParamRow>& rows, qint64 id) {
  for (const UserParamRow& r : rows)
    if (r.paramId == id) return r;
  return {};
}

}  // namespace

class TestUserParams : public QObject {
  Q_OBJECT
 private slots:
  // The evaluator over names bound to numbers; nothing of the text reaches SQL.
  void evaluator_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");  // the number as stored, or empty for no value
    QTest::addColumn<FormulaFault>("fault");
    QTest::addColumn<QString>("subject");
    using F = FormulaFault;
    QTest::newRow("sum times rate") << "summa*val_1" << "150" << F::None << "";
    QTest::newRow("precedence") << "2+3*4" << "14" << F::None << "";
    QTest::newRow("brackets") << "(2+3)*4" << "20" << F::None << "";
    QTest::newRow("left to right") << "100/4/5-1-1" << "3" << F::None << "";
    QTest::newRow("unary minus") << "-val_2*2" << "-7" << F::None << "";
    QTest::newRow("minus a negative value") << "summa-val_3" << "1010" << F::None << "";
    QTest::newRow("comma decimals") << "0,5*4+,5" << "2,5" << F::None << "";
    QTest::newRow("point decimals") << "1.25*4" << "5" << F::None << "";
    QTest::newRow("blanks and case") << " SUMMA / 8 " << "125" << F::None << "";
    QTest::newRow("val_1 kept apart from val_12") << "val_12-val_1" << "9,85" << F::None << "";
    QTest::newRow("divisor starting with 0") << "summa/val_5" << "2000" << F::None << "";
    QTest::newRow("divisor 0,5 written out") << "summa/0,5" << "2000" << F::None << "";
    QTest::newRow("thirds") << "10/3" << "3,3333" << F::None << "";
    QTest::newRow("division by zero") << "summa/val_0" << "" << F::DivisionByZero << "";
    QTest::newRow("division by a zero bracket") << "summa/(val_1-0,15)" << "" << F::DivisionByZero << "";
    QTest::newRow("unknown reference") << "summa*val_99" << "" << F::UnknownReference << "val_99";
    QTest::newRow("prefix is no reference") << "summa*val_" << "" << F::UnknownReference << "val_";
    QTest::newRow("text value") << "summa+val_7" << "" << F::BadValue << "val_7";
    QTest::newRow("empty") << "  " << "" << F::Empty << "";
    QTest::newRow("unclosed bracket") << "(summa+1" << "" << F::Syntax << "";
    QTest::newRow("stray bracket") << "summa)" << "" << F::Syntax << ")";
    QTest::newRow("two operators") << "summa*/2" << "" << F::Syntax << "/";
    QTest::newRow("trailing operator") << "summa+" << "" << F::Syntax << "";
    QTest::newRow("SQL text") << "summa;DROP TABLE Dogovor" << "" << F::Syntax << ";";
    QTest::newRow("comment sign") << "1--2" << "3" << F::None << "";
    QTest::newRow("too large") << "summa*summa*summa*summa*summa" << "" << F::TooLarge << "";
  }
  void evaluator() {
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    QFETCH(FormulaFault, fault);
    QFETCH(QString, subject);
    const FormulaValues values{{QStringLiteral("summa"), 1000.0}, {QStringLiteral("val_1"), 0.15},
                               {QStringLiteral("val_12"), 10.0}, {QStringLiteral("val_2"), 3.5},
                               {QStringLiteral("val_3"), -10.0}, {QStringLiteral("val_5"), 0.5},
                               {QStringLiteral("val_0"), 0.0},   {QStringLiteral("val_7"), std::nullopt}};
    const FormulaResult r = evaluateFormula(formula, values);
    QCOMPARE(r.fault, fault);
    QCOMPARE(r.value ? paramNumberText(Money::fromDouble(*r.value)) : QString(), expected);
    if (fault != FormulaFault::None) QCOMPARE(r.subject, subject);
  }

  void numberTexts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("comma first") << ",5" << "0,5" << "0,50";
    QTest::newRow("grouped") << "1 234,56" << "1234,56" << "1 234,56";
    QTest::newRow("point") << "7.5" << "7,5" << "7,50";
    QTest::newRow("four decimals") << "0,125" << "0,125" << "0,125";
    QTest::newRow("whole") << "100" << "100" << "100,00";
    QTest::newRow("negative") << "-1234567,8" << "-1234567,8" << "-1 234 567,80";
  }
  void numberTexts() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const std::optional<Money> m = paramNumber(typed);
    QVERIFY(m);
    QCOMPARE(paramNumberText(*m), stored);
    QCOMPARE(paramNumberShown(*m), shown);
  }

  // Rows in POS order with the contract's values; a new contract's rows are empty but for the
  // numeric defaults.
  void loading() {
    ParamDb f;
    const qint64 date = f.param(QStringLiteral("Дата акта"), QStringLiteral("DATE"), 2);
    const qint64 rate = f.param(QStringLiteral("Ставка"), QStringLiteral("float "), 1,
                                {{QStringLiteral("DEF_VALUE"), 7.5}, {QStringLiteral("PERCENT_VALUE"), 1}});
    const qint64 kind = f.param(QStringLiteral("Объект"), QStringLiteral("SPR"), 3,
                                {{QStringLiteral("selectSPR"), QStringLiteral("Тип объекта")}});
    const qint64 other = f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("Д-2")}});
    f.setValue(date, QStringLiteral("01.02.2026"));
    f.setValue(kind, QStringLiteral("Склад"), other);

    const QList<UserParamRow> rows = loadUserParams(f.db, f.contract);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].paramId, rate);
    QCOMPARE(rows[0].type, QStringLiteral("FLOAT"));
    QVERIFY(rows[0].percent);
    QCOMPARE(rows[0].value, QStringLiteral("7,5"));  // the default, not stored
    QCOMPARE(rows[0].storedValue, QString());
    QCOMPARE(rows[1].value, QStringLiteral("01.02.2026"));
    QCOMPARE(rows[2].directoryKind, QStringLiteral("Тип объекта"));
    QCOMPARE(rows[2].value, QString());  // the other contract's value is not this one's

    const QList<UserParamRow> fresh = loadUserParams(f.db, 0);
    QCOMPARE(rowOf(fresh, rate).value, QStringLiteral("7,5"));
    QCOMPARE(rowOf(fresh, date).value, QString());
    QCOMPARE(rowOf(loadUserParams(f.db, f.contract, false), rate).value, QString());
  }

  // Only what the card changed is written: new values inserted, emptied ones deleted, numbers
  // and dates in their stored form; a calculated row never; another user's value left alone.
  void storing() {
    ParamDb f;
    const qint64 text = f.param(QStringLiteral("Примечание"), QStringLiteral("TEXT"), 1);
    const qint64 num = f.param(QStringLiteral("Коэффициент"), QStringLiteral("FLOAT"), 2);
    const qint64 date = f.param(QStringLiteral("Дата"), QStringLiteral("DATE"), 3);
    const qint64 calc = f.calc(QStringLiteral("Итог"), QStringLiteral("summa"));
    const qint64 untouched = f.param(QStringLiteral("Чужое"), QStringLiteral("TEXT"), 4);
    f.setValue(text, QStringLiteral("старое"));
    f.setValue(num, QStringLiteral("2,5"));
    f.setValue(untouched, QStringLiteral("как было"));

    QList<UserParamRow> rows = loadUserParams(f.db, f.contract);
    f.exec("UPDATE DopParamVal SET dopparam_val = 'другой пользователь' WHERE dopparam_val = 'как было'");
    for (UserParamRow& r : rows) {
      if (r.paramId == text) r.value.clear();
      if (r.paramId == num) r.value = QStringLiteral(",5");
      if (r.paramId == date) r.value = QStringLiteral("2026-03-04");
      if (r.paramId == calc) r.value = QStringLiteral("999");
    }
    {
      db::Transaction tr(f.db);
      storeUserParams(f.db, f.contract, rows);
      tr.commit();
    }
    QCOMPARE(f.stored(text), QStringLiteral("<none>"));
    QCOMPARE(f.stored(num), QStringLiteral("0,5"));
    QCOMPARE(f.stored(date), QStringLiteral("04.03.2026"));
    QCOMPARE(f.stored(calc), QStringLiteral("<none>"));
    QCOMPARE(f.stored(untouched), QStringLiteral("другой пользователь"));
    QCOMPARE(f.rowsOf(num), 1);

    // The same number written otherwise is no change.
    f.exec("UPDATE DopParamVal SET dopparam_val = '0.5' WHERE dopparam_val = '0,5'");
    UserParamRow same = rowOf(loadUserParams(f.db, f.contract), num);
    QCOMPARE(same.storedValue, QStringLiteral("0.5"));
    same.value = QStringLiteral("0,50");
    storeUserParams(f.db, f.contract, {same});
    QCOMPARE(f.stored(num), QStringLiteral("0.5"));
  }

  // A number that is not one abandons the whole store with its message, nothing written.
  void storingRefusesBadNumbers() {
    ParamDb f;
    const qint64 text = f.param(QStringLiteral("Примечание"), QStringLiteral("TEXT"), 1);
    const qint64 num = f.param(QStringLiteral("Коэффициент"), QStringLiteral("FLOAT"), 2);
    QList<UserParamRow> rows = loadUserParams(f.db, f.contract);
    rows[0].value = QStringLiteral("новое");
    rows[1].value = QStringLiteral("12abc");
    try {
      storeUserParams(f.db, f.contract, rows);
      QFAIL("stored a bad number");
    } catch (const UserParamError& e) {
      QCOMPARE(e.message(), QStringLiteral("В параметре «Коэффициент» должно быть число."));
    }
    QCOMPARE(f.stored(text), QStringLiteral("<none>"));
    QCOMPARE(f.stored(num), QStringLiteral("<none>"));
  }

  // The calculation reads the stored values once: percentages as hundredths, a missing value as
  // 0; a formula without a value loses its stored result and says why, the others go on.
  void recalculation() {
    ParamDb f;
    const qint64 rate = f.param(QStringLiteral("НДС"), QStringLiteral("FLOAT"), 1, {{QStringLiteral("PERCENT_VALUE"), 1}});
    const qint64 qty = f.param(QStringLiteral("Количество"), QStringLiteral("FLOAT"), 2);
    const qint64 empty = f.param(QStringLiteral("Скидка"), QStringLiteral("FLOAT"), 3);
    const qint64 note = f.param(QStringLiteral("Примечание"), QStringLiteral("TEXT"), 4);
    f.setValue(rate, QStringLiteral("15"));
    f.setValue(qty, QStringLiteral("0"));
    f.setValue(note, QStringLiteral("5"));
    const auto ref = [](qint64 id) { return QStringLiteral("val_") + QString::number(id); };
    const qint64 vat = f.calc(QStringLiteral("Сумма НДС"), QStringLiteral("summa*") + ref(rate), 10);
    const qint64 net = f.calc(QStringLiteral("Без скидки"), QStringLiteral("summa-") + ref(empty), 11);
    const qint64 unit = f.calc(QStringLiteral("Цена"), QStringLiteral("summa/") + ref(qty), 12);
    const qint64 byText = f.calc(QStringLiteral("По тексту"), QStringLiteral("summa*") + ref(note), 13);
    const qint64 gone = f.calc(QStringLiteral("Удалённый"), QStringLiteral("summa*val_9999"), 14);
    // Tokens side by side stay apart ("summa" and a parameter never make one name); the stored
    // token list, not the text, is what is evaluated.
    const qint64 byTokens = f.calc(QStringLiteral("По элементам"), QStringLiteral("summa-") + ref(rate), 15);
    const QList<std::pair<qint64, QString>> parts{{kTokenBuiltin, QStringLiteral("summa")},
                                                  {kTokenOperator, QStringLiteral("/")},
                                                  {kTokenOperator, QStringLiteral("(")},
                                                  {rate, QString()},
                                                  {kTokenOperator, QStringLiteral(")")}};
    for (int i = 0; i < parts.size(); ++i)
      f.db.insert(QStringLiteral("DopParamCalc"),
                  {{QStringLiteral("DOPPARAMID"), byTokens}, {QStringLiteral("DOPPARAMVAL"), parts[i].first},
                   {QStringLiteral("OPERATOR_NAME"), parts[i].first == kTokenOperator ? parts[i].second : QString()},
                   {QStringLiteral("FIELD_NAME"), parts[i].first == kTokenBuiltin ? parts[i].second : QString()},
                   {QStringLiteral("POS"), i + 1}, {QStringLiteral("TYPES"), QStringLiteral("DopParam")}});
    f.setValue(unit, QStringLiteral("500"));  // a stale result
    f.setValue(vat, QStringLiteral("1"));

    QStringList messages;
    {
      db::Transaction tr(f.db);
      messages = recalcUserParams(f.db, f.contract);
      tr.commit();
    }
    QCOMPARE(f.stored(vat), QStringLiteral("150"));
    QCOMPARE(f.rowsOf(vat), 1);
    QCOMPARE(f.stored(net), QStringLiteral("1000"));
    QCOMPARE(f.stored(unit), QStringLiteral("<none>"));
    QCOMPARE(f.stored(byText), QStringLiteral("<none>"));
    QCOMPARE(f.stored(gone), QStringLiteral("<none>"));
    QCOMPARE(f.stored(byTokens), QStringLiteral("6666,6667"));
    QCOMPARE(messages, (QStringList{
                           QStringLiteral("Параметр «Цена» не вычислен: деление на ноль."),
                           QStringLiteral("Параметр «По тексту» не вычислен: в формуле указан параметр «Примечание», "
                                          "которого нет среди числовых параметров."),
                           QStringLiteral("Параметр «Удалённый» не вычислен: в формуле указан параметр «val_9999», "
                                          "которого нет среди числовых параметров."),
                       }));

    // A sum that is no number: every formula over it says so.
    f.exec("UPDATE Dogovor SET summa = 'много'");
    messages = recalcUserParams(f.db, f.contract);
    QCOMPARE(messages.value(0), QStringLiteral("Параметр «Сумма НДС» не вычислен: значение «Сумма договора» не является числом."));
    QCOMPARE(f.stored(vat), QStringLiteral("<none>"));
    // No such contract: nothing at all.
    QCOMPARE(recalcUserParams(f.db, 424242), QStringList());
  }

  // The editor's working list: insertion after the focused token, removal closing the gap, and
  // the two texts derived from it.
  void tokenList() {
    QList<FormulaToken> t;
    removeFormulaToken(t, 1);  // nothing on an empty list
    QCOMPARE(insertFormulaToken(t, 5, {kTokenBuiltin, QStringLiteral("Сумма договора"), 0,
                                       QStringLiteral("Сумма договора"), QStringLiteral("summa")}),
             1);
    QCOMPARE(insertFormulaToken(t, 1, {12, QString(), 0, QStringLiteral("Ставка"), QString()}), 2);
    QCOMPARE(insertFormulaToken(t, 1, {kTokenOperator, QStringLiteral("*"), 0, QStringLiteral("*"), QString()}), 2);
    QCOMPARE(insertFormulaToken(t, 3, {kTokenOperator, QStringLiteral("/"), 0, QStringLiteral("/"), QString()}), 4);
    QCOMPARE(insertFormulaToken(t, 4, {1, QString(), 0, QStringLiteral("Кол-во"), QString()}), 5);
    QCOMPARE(userFormulaText(t), QStringLiteral("Сумма договора*Ставка/Кол-во"));
    QCOMPARE(technicalFormulaText(t), QStringLiteral("summa*val_12/val_1"));
    for (int i = 0; i < t.size(); ++i) QCOMPARE(t[i].pos, i + 1);
    QCOMPARE(formulaSyntaxFault(t), std::nullopt);
    removeFormulaToken(t, 2);
    QCOMPARE(technicalFormulaText(t), QStringLiteral("summaval_12/val_1"));
    for (int i = 0; i < t.size(); ++i) QCOMPARE(t[i].pos, i + 1);
    QCOMPARE(formulaSyntaxFault(t), QStringLiteral("ошибка в формуле у «val_12»"));
    QCOMPARE(evaluateFormula(technicalFormulaText(t), {{QStringLiteral("val_12"), 1.0}}).fault,
             FormulaFault::UnknownReference);  // as text the two names run together
    removeFormulaToken(t, 2);
    removeFormulaToken(t, 3);
    QCOMPARE(technicalFormulaText(t), QStringLiteral("summa/"));
    QCOMPARE(formulaSyntaxFault(t), QStringLiteral("формула не закончена (не хватает значения или скобки)"));
  }

  // Saving stores the tokens of this parameter and this definitions table only, makes the
  // definition calculated, and reloads with the current names.
  void formulaStore() {
    ParamDb f;
    const qint64 rate = f.param(QStringLiteral("Ставка"), QStringLiteral("FLOAT"), 1);
    const qint64 target = f.param(QStringLiteral("Итог"), QStringLiteral("FLOAT"), 2,
                                  {{QStringLiteral("PERCENT_VALUE"), 1}, {QStringLiteral("DEF_VALUE"), 3.0}});
    const qint64 text = f.param(QStringLiteral("Текст"), QStringLiteral("TEXT"), 3);
    f.calc(QStringLiteral("Другой"), QStringLiteral("summa"));
    // A tender parameter's tokens under the same ID stay its own.
    f.db.insert(QStringLiteral("DopParamCalc"), {{QStringLiteral("DOPPARAMID"), target},
                                                 {QStringLiteral("DOPPARAMVAL"), 0},
                                                 {QStringLiteral("OPERATOR_NAME"), QStringLiteral("+")},
                                                 {QStringLiteral("POS"), 1},
                                                 {QStringLiteral("TYPES"), QStringLiteral("PARAM_TENDER")}});
    QList<FormulaCandidate> cands = formulaCandidates(f.db, ParamOwner::Contract, target);
    QCOMPARE(cands.size(), 1);
    QCOMPARE(cands[0].id, rate);

    QList<FormulaToken> t;
    QCOMPARE(saveFormula(f.session, ParamOwner::Contract, target, t), QString());  // empty: nothing
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DopParamCalc WHERE TYPES = 'DopParam'")), 0);
    const BuiltinField sum = formulaBuiltinField(ParamOwner::Contract);
    insertFormulaToken(t, 0, {kTokenBuiltin, sum.caption, 0, sum.caption, sum.column});
    insertFormulaToken(t, 1, {kTokenOperator, QStringLiteral("*"), 0, QStringLiteral("*"), QString()});
    insertFormulaToken(t, 2, {rate, QString(), 0, QStringLiteral("Ставка"), QString()});
    const QString formula = QStringLiteral("summa*val_") + QString::number(rate);
    QCOMPARE(saveFormula(f.session, ParamOwner::Contract, target, t), formula);
    QCOMPARE(saveFormula(f.session, ParamOwner::Contract, target, t), formula);  // replaces, never adds
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DopParamCalc WHERE TYPES = 'DopParam'")), 3);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DopParamCalc WHERE TYPES = 'PARAM_TENDER'")), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT TypeParam || '|' || IS_CALC || '|' || PERCENT_VALUE || '|' || "
                                    "COALESCE(DEF_VALUE, 'null') || '|' || FORMULA FROM DopParam WHERE ID = ?"),
                     {target})
                 .toString(),
             QStringLiteral("CALC|1|0|null|") + formula);

    f.exec("UPDATE DopParam SET Name = 'Ставка НДС' WHERE Name = 'Ставка'");
    QList<FormulaToken> back = loadFormulaTokens(f.db, ParamOwner::Contract, target);
    QCOMPARE(userFormulaText(back), QStringLiteral("Сумма договора*Ставка НДС"));
    QCOMPARE(technicalFormulaText(back), formula);
    f.exec("DELETE FROM DopParam WHERE Name = 'Ставка НДС'");
    back = loadFormulaTokens(f.db, ParamOwner::Contract, target);
    QCOMPARE(back.size(), 3);
    QCOMPARE(back[2].displayName, QString());  // the deleted parameter has no name left
    QCOMPARE(technicalFormulaText(back), formula);

    // Only numeric definitions, only with the right.
    try {
      saveFormula(f.session, ParamOwner::Contract, text, t);
      QFAIL("a text parameter became calculated");
    } catch (const Refusal& e) {
      QCOMPARE(e.message(), references::kOnlyNumericCalcMessage);
    }
    f.restrict({references::kParamsRight});
    QVERIFY_THROWS_EXCEPTION(RightError, saveFormula(f.session, ParamOwner::Contract, target, t));
  }
};

KV_TEST(TestUserParams)
#include "test_userparams.moc"
