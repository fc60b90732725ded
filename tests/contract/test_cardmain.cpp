#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "contract/ui/contractcard.h"
#include "core/db/database.h"
#include "core/ui/shapes/dateedit.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

template <class W>
W* child(QObject* card, const char* name) {
  W* w = card->findChild<W*>(QLatin1String(name));
  if (!w) qFatal("no control %s", name);
  return w;
}

struct CardDb : kvtest::RegisterDb {
  qint64 c = 0;
  CardDb() {
    asAdmin();
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(9, 30));
    c = contract(u("К-5"), a, {{u("STAVKA_CB"), 7.5}, {u("KOF_NEUST"), 0.25}, {u("Data_o"), u("31.12.2026")}});
  }
  QString text(const char* column) const {
    return value(u("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(db::quoteName(u(column))), {c}).toString();
  }
  // The card of the fixture's contract, opened.
  std::unique_ptr<TForm2> card() {
    auto card = std::make_unique<TForm2>(session);
    card->contractId = c;
    if (!card->openContract()) qFatal("the card did not open");
    return card;
  }
};

}  // namespace

class TestCardMain : public QObject {
  Q_OBJECT
 private slots:
  // The editors show the row; a save writes what was typed with the VAT computed from the sum.
  void editAndSave() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    QCOMPARE(child<QLineEdit>(&card, "cxTextEdit1")->text(), u("К-5"));
    QCOMPARE(child<QComboBox>(&card, "cbPapka")->currentText().trimmed(), u("A"));
    QCOMPARE(child<QLineEdit>(&card, "edStavkaCB")->text(), u("7,5"));
    QCOMPARE(child<QLineEdit>(&card, "edKofNeust")->text(), u("0,25"));
    QVERIFY(child<QRadioButton>(&card, "rbOther")->isChecked());

    child<QLineEdit>(&card, "cxCurrencyEdit1")->setText(u("1180"));
    child<QCheckBox>(&card, "chkNDS")->setChecked(true);
    child<QSpinBox>(&card, "spinNDS")->setValue(18);
    QCOMPARE(child<QLineEdit>(&card, "edNdsAll")->text(), u("1000,00"));
    QCOMPARE(child<QLineEdit>(&card, "edNdsSumm")->text(), u("180,00"));
    child<QCheckBox>(&card, "chkRamDog")->setChecked(true);
    child<QPlainTextEdit>(&card, "cxMemo1")->setPlainText(u("Аренда"));
    child<QRadioButton>(&card, "rbIncome")->setChecked(true);
    child<QComboBox>(&card, "cbPapka")->setCurrentIndex(child<QComboBox>(&card, "cbPapka")->findData(f.b));

    QVERIFY(card.saveContractCard());
    QCOMPARE(f.text("Summa"), u("1180,00"));
    QCOMPARE(f.value(u("SELECT NDS_ALL FROM Dogovor")).toDouble(), 1000.0);
    QCOMPARE(f.value(u("SELECT NDS_PRO FROM Dogovor")).toInt(), 18);
    QCOMPARE(f.text("Predmet"), u("Аренда"));
    QCOMPARE(f.text("Dop_d3"), u("Доходный"));
    QCOMPARE(f.text("Papka"), u("B"));
    QCOMPARE(f.value(u("SELECT PAPK_ID FROM Dogovor")).toLongLong(), f.b);
    QCOMPARE(f.value(u("SELECT STAVKA_CB FROM Dogovor")).toDouble(), 7.5);
    const QString entry = f.journal().last();
    QVERIFY(entry.contains(u("Рамочный договор с 'Нет' на 'Да';")));
    QVERIFY(entry.contains(u("Папка с 'A' на 'B';")));
    QCOMPARE(f.dialogs.calls().last().text, u("Закрыть форму редактирования договора? "));
    // A second save without changes writes no second entry.
    const int entries = f.journal().size();
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.journal().size(), entries);
  }

  // Typed VAT amounts stay as typed; the prepayment follows its percent.
  void manualVatAndPrepayment() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    child<QCheckBox>(&card, "chkNDS")->setChecked(true);
    child<QCheckBox>(&card, "chkManualNDS")->setChecked(true);
    child<QLineEdit>(&card, "edNdsSumm")->setText(u("150"));
    child<QLineEdit>(&card, "cxCurrencyEdit1")->setText(u("2000"));
    card.recalcContractVat();
    QCOMPARE(child<QLineEdit>(&card, "edNdsSumm")->text(), u("150"));

    QVERIFY(!child<QLineEdit>(&card, "edSumOplataProc")->isEnabled());
    child<QCheckBox>(&card, "chkOplata")->setChecked(true);
    QVERIFY(child<QLineEdit>(&card, "edSumOplataProc")->isEnabled());
    QTest::keyClicks(child<QLineEdit>(&card, "edSumOplataProc"), u("12,5"));
    QCOMPARE(child<QLineEdit>(&card, "edSumOplata")->text(), u("250,00"));
    card.stepPrepaymentPercent(1);
    QCOMPARE(child<QLineEdit>(&card, "edSumOplataProc")->text(), u("14"));
    QCOMPARE(child<QLineEdit>(&card, "edSumOplata")->text(), u("280,00"));
    // The apostrophe never gets into a number.
    QTest::keyClicks(child<QLineEdit>(&card, "edDopNomer"), u("A'1"));
    QCOMPARE(child<QLineEdit>(&card, "edDopNomer")->text(), u("A1"));
  }

  // A refused save keeps everything typed; ",5" is half a rouble.
  void refusalKeepsInput() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    child<QLineEdit>(&card, "cxTextEdit1")->clear();
    child<QPlainTextEdit>(&card, "cxMemo1")->setPlainText(u("набрано"));
    child<QLineEdit>(&card, "cxCurrencyEdit1")->setText(u(",5"));
    QVERIFY(!card.saveContractCard());
    QCOMPARE(f.dialogs.calls().last().text, kNoNumberMessage);
    QCOMPARE(child<QPlainTextEdit>(&card, "cxMemo1")->toPlainText(), u("набрано"));
    QCOMPARE(child<QLineEdit>(&card, "cxCurrencyEdit1")->text(), u("0,5"));
    QCOMPARE(f.text("Noner_doc"), u("К-5"));
    child<QLineEdit>(&card, "cxTextEdit1")->setText(u("К-5"));
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.text("Summa"), u("0,50"));
  }

  // Closing the contract asks once; the next save of the same card asks nothing more.
  void closingAsksOnce() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    child<QCheckBox>(&card, "chkClosed")->setChecked(true);
    ui::setDateOf(child<QDateEdit>(&card, "edDopD4"), QDate(2026, 3, 10));
    f.dialogs.answer(ui::kYes);  // "Закрыть договор?"
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.text("Sost"), kStateClosed);
    QCOMPARE(f.text("dop_d4"), u("10.03.2026"));
    f.dialogs.clear();
    QVERIFY(card.saveContractCard());
    for (const auto& call : f.dialogs.calls()) QVERIFY(call.text != u("Закрыть договор?"));
    QCOMPARE(f.text("Sost"), kStateClosed);
  }

  // Another user saved meanwhile: asked; Нет writes nothing and keeps the input.
  void askedBeforeOverwriting() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    f.exec("UPDATE Dogovor SET Primech = 'чужое', Dop2 = 'Сидоров'");
    child<QPlainTextEdit>(&card, "cxMemo1")->setPlainText(u("моё"));
    f.dialogs.answer(ui::kNo);
    QVERIFY(!card.saveContractCard());
    QVERIFY(f.dialogs.calls().first().text.startsWith(u("Договор изменён другим пользователем (Сидоров")));
    QCOMPARE(f.text("Predmet"), QString());
    f.dialogs.answer(ui::kYes);
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.text("Predmet"), u("моё"));
    QCOMPARE(f.text("Primech"), u("чужое"));
  }

  // The notification date follows the conclusion date, and the end date while it is empty; a row
  // without one that has a signing date opens with its end date.
  void notificationDate() {
    CardDb f;
    f.exec("UPDATE Dogovor SET DATE_PODIS = '2026-02-01'");
    const auto held = f.card();
    TForm2& card = *held;
    auto* notify = child<QDateEdit>(&card, "edDataUv");
    QCOMPARE(ui::dateOf(notify), QDate(2026, 12, 31));
    ui::setDateOf(child<QDateEdit>(&card, "cxDateEdit1"), QDate(2026, 1, 15));
    QCOMPARE(ui::dateOf(notify), QDate(2026, 1, 15));
    ui::setDateOf(child<QDateEdit>(&card, "cxDateEdit2"), QDate(2027, 1, 1));
    QCOMPARE(ui::dateOf(notify), QDate(2026, 1, 15));  // not empty: kept
    ui::setDateOf(notify, QDate());
    ui::setDateOf(child<QDateEdit>(&card, "cxDateEdit2"), QDate(2027, 2, 1));
    QCOMPARE(ui::dateOf(notify), QDate(2027, 2, 1));
    // Without an end date there is nothing to be reminded of.
    ui::setDateOf(child<QDateEdit>(&card, "cxDateEdit2"), QDate());
    ui::setDateOf(notify, QDate(2027, 3, 1));
    emit notify->editingFinished();
    QCOMPARE(f.dialogs.calls().last().text, u("Выберите дату окончания договора."));
    QVERIFY(!ui::dateOf(notify).isValid());
  }

  // Without the edit right nothing can be saved and closing asks nothing; hidden sums stay hidden.
  void rights() {
    CardDb f;
    f.restrict({u("IS_DOG")});
    f.session.hideContractSums = true;
    const auto held = f.card();
    TForm2& card = *held;
    QVERIFY(!card.findChild<QAction*>(u("actSave"))->isEnabled());
    QVERIFY(child<QLineEdit>(&card, "cxCurrencyEdit1")->isHidden());
    QVERIFY(!card.saveContractCard());
    card.reject();
    QVERIFY(f.dialogs.calls().isEmpty());
    QCOMPARE(card.result(), int(QDialog::Rejected));
  }

  // The parameter rows are stored by the card's save, in its transaction.
  void userParameters() {
    CardDb f;
    const qint64 p = f.db.insert(u("DopParam"), {{u("Name"), u("Объект")}, {u("TypeParam"), u("TEXT")}, {u("POS"), 1}});
    const auto held = f.card();
    TForm2& card = *held;
    auto* editor = card.findChild<QWidget*>(u("param_%1").arg(p));
    QVERIFY(editor);
    QLineEdit* line = qobject_cast<QLineEdit*>(editor) ? qobject_cast<QLineEdit*>(editor) : editor->findChild<QLineEdit*>();
    QVERIFY(line);
    QTest::keyClicks(line, u("Boiler-1"));
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.value(u("SELECT dopparam_val FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"), {f.c, p}).toString(),
             u("Boiler-1"));
    // A date parameter typed wrong refuses the save with the editor's message; nothing is lost unseen.
    const qint64 d = f.db.insert(u("DopParam"), {{u("Name"), u("Сдача")}, {u("TypeParam"), u("DATE")}, {u("POS"), 2}});
    const auto again = f.card();
    again->show();
    auto* date = again->findChild<QWidget*>(u("param_%1").arg(d));
    QVERIFY(date);
    date->findChild<QLineEdit*>()->setText(u("31.02.2026"));
    QVERIFY(!again->saveContractCard());
    QVERIFY2(f.dialogs.calls().last().text.contains(u("31.02.2026")), qPrintable(f.dialogs.calls().last().text));
    QCOMPARE(f.value(u("SELECT COUNT(*) FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"), {f.c, d}).toInt(), 0);
  }

  // A card docked on a main-window tab says it saved and stays.
  void dockedCardStays() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    card.docked = true;
    child<QPlainTextEdit>(&card, "cxMemo1")->setPlainText(u("на вкладке"));
    QVERIFY(card.saveContractCard());
    QCOMPARE(f.dialogs.calls().last().text, u("Данные сохранены!"));
    QCOMPARE(card.result(), 0);
    QCOMPARE(f.text("Predmet"), u("на вкладке"));
  }

  // The close question is asked every time; Нет closes without writing.
  void closeQuestion() {
    CardDb f;
    const auto held = f.card();
    TForm2& card = *held;
    f.dialogs.answer(ui::kYncCancel);
    card.reject();
    QCOMPARE(f.dialogs.calls().last().text, u("Сохранить изменения? "));
    QCOMPARE(card.result(), int(QDialog::Rejected));
    f.dialogs.answer(ui::kYncYes);
    f.dialogs.answer(ui::kNo);  // "Закрыть форму ...": the card closes anyway on this path
    card.reject();
    QVERIFY(card.contractSaved());
    QCOMPARE(card.result(), int(QDialog::Accepted));
  }
};

KV_TEST(TestCardMain)
#include "test_cardmain.moc"
