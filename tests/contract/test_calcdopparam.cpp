/*
 * Checks how a calculated parameter of a contract gets its formula, first in the editor window
 * alone and then through the definitions page that opens it. Tokens chosen from two lists and sign
 * buttons form one sequence, which is shown with readable names and stored in DopParam.FORMULA
 * with parameter keys. Reopening the window must turn the stored text back into the same tokens.
 * The editor is wired to the page by a process-wide registration, which the second test clears,
 * sets and clears again.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "contract/ui/calcdopparam.h"
#include "core/db/database.h"
#include "core/ui/shapes/listform.h"
#include "references/ui/parampage.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

// Five parameters, of which the editor may offer two as operands: the target itself, the text one
// and the calculated one are left out. The order of insertion matters, as the candidate list is
// expected to show Ставка before Количество.
struct CalcDb : kvtest::SessionDb {
  qint64 rate = 0, qty = 0, target = 0, text = 0;
  CalcDb() {
    rate = param("Ставка", "FLOAT");
    qty = param("Количество", "FLOAT");
    target = param("Итог", "FLOAT");
    text = param("Примечание", "TEXT");
    param("Другой итог", "CALC");
  }
  // IS_CALC follows from the type, so the two columns cannot disagree in the prepared rows.
  // Returns the new key, which is also the number used in a formula's val_ tokens.
  qint64 param(const char* name, const char* type) const {
    return db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QString::fromUtf8(name)},
                                                  {QStringLiteral("TypeParam"), QString::fromUtf8(type)},
                                                  {QStringLiteral("IS_CALC"), QLatin1String(type) == QLatin1String("CALC")}});
  }
};

QStringList texts(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// With no match value(0) gives a null item, and the list is left without a current row.
void chooseIn(QListWidget* l, const QString& text) { l->setCurrentItem(l->findItems(text, Qt::MatchExactly).value(0)); }

}  // namespace

class TestCalcDopParam : public QObject {
  Q_OBJECT
 private slots:
  // The formula built from the lists and the sign buttons, saved, reopened with its tokens;
  // "<" on the focused token and an empty save that keeps the window open.
  void buildsAndSavesAFormula() {
    CalcDb f;
    {
      TCalcDopParam dlg(f.session, ParamOwner::Contract, f.target);
      dlg.setParamName(QStringLiteral("Итог"));
      QCOMPARE(dlg.windowTitle(), QStringLiteral("Настройка вычисляемого поля"));
      QCOMPARE(dlg.captionLabel()->text(), QStringLiteral("Создание формулы для параметра \"Итог\""));
      QCOMPARE(texts(dlg.builtinList()), QStringList{QStringLiteral("Сумма договора")});
      QCOMPARE(texts(dlg.candidateList()), (QStringList{QStringLiteral("Ставка"), QStringLiteral("Количество")}));

      // Shown without a modal loop, so control returns at once and isVisible() can tell whether a
      // save closed the window.
      dlg.show();
      dlg.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
      QVERIFY(dlg.isVisible());  // nothing to save yet
      QVERIFY(!dlg.saved());

      chooseIn(dlg.builtinList(), QStringLiteral("Сумма договора"));
      dlg.insertBuiltin();
      dlg.findChild<QPushButton*>(QStringLiteral("btnMultiply"))->click();
      chooseIn(dlg.candidateList(), QStringLiteral("Количество"));
      dlg.findChild<QPushButton*>(QStringLiteral("btnInsert"))->click();
      dlg.findChild<QPushButton*>(QStringLiteral("btnMinus"))->click();
      chooseIn(dlg.candidateList(), QStringLiteral("Ставка"));
      dlg.insertCandidate();
      // Back to the first token: the next sign goes right after it.
      dlg.tokenList()->setCurrentItem(dlg.tokenList()->topLevelItem(0));
      dlg.findChild<QPushButton*>(QStringLiteral("btnOpen"))->click();
      dlg.findChild<QPushButton*>(QStringLiteral("btnShow"))->click();
      QCOMPARE(dlg.userFormulaEdit()->text(), QStringLiteral("Сумма договора(*Количество-Ставка"));
      // A formula that can never be evaluated is kept only when the user says so.
      f.dialogs.answer(ui::kNo);
      dlg.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
      QVERIFY(dlg.isVisible());
      QCOMPARE(f.dialogs.calls().last().text,
               QStringLiteral("Формулу нельзя будет вычислить: ошибка в формуле у «(». Сохранить её так?"));
      dlg.findChild<QPushButton*>(QStringLiteral("btnRemove"))->click();  // the "(" just put in
      dlg.showFormula();
      QCOMPARE(dlg.userFormulaEdit()->text(), QStringLiteral("Сумма договора*Количество-Ставка"));
      // Operands are stored by key, so renaming a parameter leaves the formula valid: with keys 2
      // for Количество and 1 for Ставка this is "summa*val_2-val_1".
      const QString tech = QStringLiteral("summa*val_%1-val_%2").arg(f.qty).arg(f.rate);
      QCOMPARE(dlg.technicalFormulaEdit()->text(), tech);
      dlg.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
      QVERIFY(dlg.saved());
      QVERIFY(!dlg.isVisible());
      QCOMPARE(f.value(QStringLiteral("SELECT FORMULA FROM DopParam WHERE ID = ?"), {f.target}).toString(), tech);
    }
    TCalcDopParam again(f.session, ParamOwner::Contract, f.target);
    QCOMPARE(again.userFormulaEdit()->text(), QStringLiteral("Сумма договора*Количество-Ставка"));
    // Three operands and two signs, parsed back from the stored text.
    QCOMPARE(again.tokenList()->topLevelItemCount(), 5);
    again.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    QVERIFY(!again.saved());
  }

  // The definitions page opens the editor on a numeric parameter only, and names the button by
  // what the parameter has become.
  void openedFromTheDefinitionsPage() {
    CalcDb f;
    // Clears a registration that an earlier test may have left, so that the disabled button can be
    // seen.
    references::setFormulaEditor(ParamOwner::Contract, {});
    {
      references::ParamPage off(f.session, ParamOwner::Contract);
      QVERIFY(!off.calcButton()->isEnabled());  // nobody wired the editor
    }
    registerFormulaEditor();
    references::ParamPage page(f.session, ParamOwner::Contract);
    page.reload();
    QVERIFY(page.calcButton()->isEnabled());
    page.list()->selectKey(f.text);
    page.calcButton()->click();
    QCOMPARE(f.dialogs.calls().last().text, references::kOnlyNumericCalcMessage);

    page.list()->selectKey(f.target);
    QCOMPARE(page.calcButton()->text(), QStringLiteral("Сделать вычисляемым"));
    // Must be scheduled before the click, which does not return until the editor closes; the timer
    // fires inside the editor's own modal loop.
    QTimer::singleShot(0, [] {
      auto* dlg = qobject_cast<TCalcDopParam*>(QApplication::activeModalWidget());
      QVERIFY(dlg);
      dlg->builtinList()->setCurrentRow(0);
      dlg->insertBuiltin();
      dlg->insertOperator(QStringLiteral("/"));
      dlg->candidateList()->setCurrentRow(0);
      dlg->insertCandidate();
      dlg->save();
    });
    page.calcButton()->click();
    // Saving the formula also changes the type from FLOAT to CALC. The page has to keep the same
    // parameter held, because the button text is chosen from its new state.
    QCOMPARE(f.value(QStringLiteral("SELECT TypeParam FROM DopParam WHERE ID = ?"), {f.target}).toString(),
             QStringLiteral("CALC"));
    QCOMPARE(page.heldKey(), f.target);
    QCOMPARE(page.calcButton()->text(), QStringLiteral("Настроить вычисляемый параметр"));
    references::setFormulaEditor(ParamOwner::Contract, {});
  }
};

KV_TEST(TestCalcDopParam)
#include "test_calcdopparam.moc"
