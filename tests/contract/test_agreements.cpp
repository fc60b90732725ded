#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "contract/agreements.h"
#include "contract/ui/agreementwindows.h"
#include "contract/ui/contractcard.h"
#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/shell/loader.h"
#include "core/taskoffer.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/util/amountinwords.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

QString au(const char* s) { return QString::fromUtf8(s); }

// Contracts 5 "Д-5" (sum 1000) and 6 "Д-6"; pickers answer nothing, task offers are recorded.
struct AgreementsDb : kvtest::SessionDb {
  QTemporaryDir dir;
  QList<TaskOffer> offers;
  AgreementsDb() {
    for (const char* name : {"counterparty", "memo", "directory", "contract"})
      registerPicker(QString::fromLatin1(name), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    setTaskOfferer([this](Session&, const TaskOffer& o, QWidget*) { offers << o; });
    db.insert(au("Dogovor"), {{au("Код"), 5}, {au("Noner_doc"), au("Д-5")}, {au("Summa"), au("1000,00")}});
    db.insert(au("Dogovor"), {{au("Код"), 6}, {au("Noner_doc"), au("Д-6")}});
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
  }
  ~AgreementsDb() {
    for (const char* name : {"counterparty", "memo", "directory", "contract"}) registerPicker(QString::fromLatin1(name), {});
    setTaskOfferer({});
  }
  qint64 agreement(qint64 contract, const QString& number, const QVariantMap& more = {}) {
    QVariantMap row{{au("DOG_ID"), contract}, {au("Name_Post"), number}};
    row.insert(more);
    return db.insert(au("Postavshik"), row);
  }
  QVariant column(qint64 key, const char* c) const {
    return value(au("SELECT %1 FROM Postavshik WHERE \"Код\" = ?").arg(QLatin1String(c)), {key});
  }
  QVariant contract(qint64 key, const char* c) const {
    return value(au("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(QLatin1String(c)), {key});
  }
  QString file(const char* name) {
    QFile f(dir.filePath(u(name)));
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    return f.fileName();
  }
};

void setText(TEDIT_DOP_SOG& card, const char* column, const QString& text) {
  QWidget* e = card.editor(QString::fromLatin1(column));
  if (auto* l = qobject_cast<QLineEdit*>(e)) l->setText(text);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(e)) m->setPlainText(text);
  else if (auto* d = qobject_cast<QDateEdit*>(e)) ui::setDateOf(d, QDate::fromString(text, au("dd.MM.yyyy")));
  else QFAIL(column);
}

}  // namespace

class TestAgreements : public QObject {
  Q_OBJECT
 private slots:
  void declarationIsSound() {
    AgreementsDb f;
    QCOMPARE(rec::checkRecord(agreementRecord()), QStringList());
  }

  // The resulting sum of each choice; an empty agreement sum changes nothing whatever the choice.
  void resultingSum_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replace") << int(SumChange::Replace) << au("300") << au("300,00");
    QTest::newRow("increase") << int(SumChange::Increase) << au("300") << au("1300,00");
    QTest::newRow("decrease") << int(SumChange::Decrease) << au("300") << au("700,00");
    QTest::newRow("none") << int(SumChange::None) << au("300") << au("1000,00");
    QTest::newRow("empty sum replaces nothing") << int(SumChange::Replace) << QString() << au("1000,00");
  }
  void resultingSum() {
    QFETCH(int, change);
    QFETCH(QString, sum);
    QFETCH(QString, expected);
    const std::optional<Money> s = sum.isEmpty() ? std::nullopt : Money::parse(sum);
    QCOMPARE(resultingContractSum(*Money::parse(au("1000")), s, SumChange(change)).toText(), expected);
  }

  // EDIT_SUMM_USE and NOMER_SUB as stored: any other value is "Без изменения", which fits the
  // column; every sub-contract number is followed by a comma, a last piece without one is not read.
  void storedForms() {
    QCOMPARE(sumChangeOf(au("Увеличить")), SumChange::Increase);
    QCOMPARE(sumChangeOf(au("что-то")), SumChange::None);
    QCOMPARE(sumChangeOf(storedSumChange(SumChange::None)), SumChange::None);
    QVERIFY(storedSumChange(SumChange::None).size() <= 10);
    QCOMPARE(subContractNumbers(au("12/1,12/2,")), (QStringList{au("12/1"), au("12/2")}));
    QCOMPARE(subContractNumbers(au("12/1,12/2")), QStringList{au("12/1")});
    QCOMPARE(subContractNumbers(QString()), QStringList());
    QCOMPARE(subContractText({au("12/1"), au("12/2"), au("12/3")}), au("12/1,12/2,12/3,"));
  }

  // A new agreement saved: the sums from the current contract sum, one journal entry per filled
  // field, the sub-contracts with a comma each, no prolongation; an empty sum is kept empty and
  // leaves the contract sum as it is.
  void newAgreementSaves() {
    AgreementsDb f;
    f.db.insert(au("Dogovor"), {{au("Код"), 7}, {au("Noner_doc"), au("12/1")}, {au("DOG_ID"), 5}});
    f.db.insert(au("Dogovor"), {{au("Код"), 8}, {au("Noner_doc"), au("12/2")}, {au("DOG_ID"), 5}});
    AgreementsTab tab(f.session, {5, au("Д-5")});
    tab.askSumChange = [] { return 2; };
    qint64 key = 0;
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      key = card.key();
      QCOMPARE(card.currentSumEditor()->text(), au("1000,00"));
      setText(card, "Name_Post", au("ДС-1"));
      setText(card, "DOP_END", au("31.12.2026"));
      card.agreementSumEditor()->setText(au("300"));
      card.choiceButton(SumChange::Decrease)->setChecked(true);
      QCOMPARE(card.subContractChoice()->count(), 2);
      card.subContractChoice()->setCurrentText(au("12/2"));
      card.addSubContract();
      card.subContractChoice()->setCurrentText(au("12/9"));
      card.addSubContract();
      card.saveAndClose();
    };
    QVERIFY(tab.addAgreement() > 0);
    QCOMPARE(f.column(key, "OLD_SUMM").toDouble(), 1000.0);
    QCOMPARE(f.column(key, "RAZ_SUMM").toDouble(), 700.0);
    QCOMPARE(f.column(key, "edit_summ").toDouble(), 300.0);
    QCOMPARE(f.column(key, "EDIT_SUMM_USE").toString(), au("Уменьшить"));
    QCOMPARE(f.column(key, "NOMER_SUB").toString(), au("12/2,"));
    QCOMPARE(f.column(key, "is_prolong").toString(), au("Нет"));
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kSumWaits));
    QVERIFY(f.dialogs.calls().last().text.contains(au("Указан не существующий субподряд!")));
    QCOMPARE(f.journal(),
             (QStringList{au("Изменение доп. соглашения: Изменен номер доп. соглашени с ' ' на 'ДС-1' . Для договора № : 5."),
                          au("Изменение доп. соглашения: Изменена дата окончания доп. соглашени № 'ДС-1' с '' на "
                            "'31.12.2026' . Для договора № : 5.")}));
    QCOMPARE(f.offers.size(), 1);
    QCOMPARE(f.offers.first().ownerKind, kAgreementTaskKind);
    QCOMPARE(f.offers.first().date, QDate(2026, 12, 31));

    // Emptied sum: no change, not zero.
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      card.agreementSumEditor()->clear();
      QVERIFY(card.save());
    };
    tab.edit(key);
    QVERIFY(f.column(key, "edit_summ").isNull());
    QCOMPARE(f.column(key, "RAZ_SUMM").toDouble(), 1000.0);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kNothingWaits));
  }

  // Another agreement's number of the same contract is refused: nothing written, no entry, and
  // "Сохранить и закрыть" keeps the card open with the new agreement; under another contract the
  // number is free.
  void duplicateNumberKeepsTheCard_data() {
    QTest::addColumn<qint64>("contract");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same contract") << qint64(5) << true;
    QTest::newRow("another contract") << qint64(6) << false;
  }
  void duplicateNumberKeepsTheCard() {
    QFETCH(qint64, contract);
    QFETCH(bool, taken);
    AgreementsDb f;
    f.agreement(contract, au("ДС-1"));
    AgreementsTab tab(f.session, {5, au("Д-5")});
    bool stayed = false;
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      setText(card, "Name_Post", au("ДС-1"));
      card.saveAndClose();
      stayed = card.result() != QDialog::Accepted;
      if (stayed) card.reject();
    };
    f.dialogs.answer(ui::kNo);  // the close question of the refused card
    tab.addAgreement();
    QCOMPARE(stayed, taken);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Postavshik")), taken ? 1 : 2);
    if (taken) {
      QVERIFY(f.journal().isEmpty());
      bool refused = false;
      for (const auto& c : f.dialogs.calls()) refused = refused || c.text.contains(kAgreementDuplicateMessage);
      QVERIFY(refused);
    }
  }

  // A new agreement closed unsaved leaves nothing: no row, no files, no costs.
  void newAgreementClosedUnsavedLeavesNothing() {
    AgreementsDb f;
    AgreementsTab tab(f.session, {5, au("Д-5")});
    bool asked = false;
    tab.askSumChange = [&] { asked = true; return 2; };
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      f.dialogs.answer(ui::kYes);
      QCOMPARE(card.dropFiles({f.file("скан.pdf")}), 1);
      card.costList()->parentWidget()->findChild<QLineEdit*>(au("VID_TRAT"))->setText(au("Проезд"));
      card.addCost();
      QCOMPARE(f.count(au("SELECT COUNT(*) FROM TRAT")), 1);
      f.dialogs.answer(ui::kNo);  // the close question
      card.reject();
    };
    QCOMPARE(tab.addAgreement(), 0);
    QVERIFY(!asked);
    for (const char* t : {"Postavshik", "Files", "TRAT"}) QCOMPARE(f.count(au("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 0);
  }

  // "Добавить к текущему" puts the new agreement under the current one in the tree.
  void childAgreementInTheTree() {
    AgreementsDb f;
    const qint64 parent = f.agreement(5, au("ДС-1"));
    AgreementsTab tab(f.session, {5, au("Д-5")});
    tab.list()->readToEnd();
    // Without a current agreement the command has nothing to add under.
    QAction* addChild = tab.list()->findChild<QAction*>(au("actAddChild"));
    tab.list()->grid()->setCurrentIndex({});
    QVERIFY(!addChild->isEnabled());
    tab.list()->selectKey(parent);
    QVERIFY(addChild->isEnabled());
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      setText(card, "Name_Post", au("ДС-1.1"));
      card.saveAndClose();
    };
    const qint64 child = tab.addAgreement(true);
    QVERIFY(child > 0);
    QCOMPARE(f.column(child, "IS_PARENT").toLongLong(), parent);
    tab.list()->reload();
    tab.list()->readToEnd();
    QCOMPARE(tab.tree()->topLevelItemCount(), 1);
    QCOMPARE(tab.tree()->topLevelItem(0)->childCount(), 1);
    QCOMPARE(tab.tree()->topLevelItem(0)->child(0)->text(0), au("ДС-1.1"));
  }

  // The choice window comes once for a change of the sum: an applied change is not offered again
  // on later edits unless its sum or choice changed; "Без изменения" clears a waiting mark.
  void sumChangeIsOfferedOnce() {
    AgreementsDb f;
    const qint64 key = f.agreement(5, au("ДС-1"), {{au("edit_summ"), 100}, {au("EDIT_SUMM_USE"), au("Увеличить")},
                                                  {au("OLD_SUMM"), 1000}, {au("RAZ_SUMM"), 1100}});
    AgreementsTab tab(f.session, {5, au("Д-5")});
    int asked = 0, answer = 1;
    tab.askSumChange = [&] { ++asked; return answer; };
    std::function<void(TEDIT_DOP_SOG&)> change = [](TEDIT_DOP_SOG&) {};
    tab.showCard = [&](TEDIT_DOP_SOG& card) {
      change(card);
      QVERIFY(card.save());
    };
    tab.edit(key);
    QCOMPARE(asked, 1);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kSumApplied));
    tab.edit(key);
    tab.edit(key);
    QCOMPARE(asked, 1);
    answer = 2;
    change = [](TEDIT_DOP_SOG& card) { card.agreementSumEditor()->setText(au("150")); };
    tab.edit(key);
    QCOMPARE(asked, 2);
    QCOMPARE(f.column(key, "RAZ_SUMM").toDouble(), 1150.0);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kSumWaits));
    change = [](TEDIT_DOP_SOG&) {};
    tab.edit(key);  // waiting already: not asked again
    QCOMPARE(asked, 2);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kSumWaits));
    change = [](TEDIT_DOP_SOG& card) { card.choiceButton(SumChange::None)->setChecked(true); };
    tab.edit(key);
    QCOMPARE(asked, 2);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kNothingWaits));
  }

  // Deleting an agreement takes its files, costs, approvals (with their files and tasks) and
  // tasks in one go with a journal entry; another agreement's rows stay; the ban refuses it.
  void deleteCascades() {
    AgreementsDb f;
    const qint64 key = f.agreement(5, au("ДС-1"));
    const qint64 other = f.agreement(5, au("ДС-2"));
    for (qint64 a : {key, other}) {
      f.db.insert(au("Files"), {{au("DOG_ID"), 5}, {au("is_dop_sog"), QString::number(a)}, {au("file"), au("a.pdf")}});
      f.db.insert(au("TRAT"), {{au("DOG_ID"), 5}, {au("IDDOPSOG"), a}, {au("VID_TRAT"), au("Проезд")}});
      f.db.insert(au("TASKS"), {{au("USE_TASK"), kAgreementTaskKind}, {au("ID_DOC_TASK"), a}});
      const qint64 sog = f.db.insert(au("Soglas_tab"), {{au("DOG_ID"), 5}, {au("DOP_SOG_ID"), a}, {au("name_sog"), au("Петров")}});
      f.db.insert(au("Files"), {{au("DOG_ID"), 5}, {au("is_sog"), QString::number(sog)}, {au("file"), au("s.pdf")}});
      f.db.insert(au("TASKS"), {{au("USE_TASK"), au("Согласование")}, {au("ID_DOC_TASK"), sog}});
    }
    f.restrict({kAgreementBan});
    QVERIFY_THROWS_EXCEPTION(RightError, deleteAgreement(f.session, 5, key));
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Postavshik")), 2);
    f.asAdmin();
    deleteAgreement(f.session, 5, key);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Postavshik")), 1);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Files")), 2);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Files WHERE is_dop_sog = ?"), {QString::number(other)}), 1);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM TRAT WHERE IDDOPSOG = ?"), {other}), 1);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM TRAT")), 1);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Soglas_tab")), 1);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM TASKS")), 2);
    QCOMPARE(f.journal(), QStringList{au("Удаление доп. соглашения: Удалено доп. соглашение ' ДС-1'. Для договора № : 5.")});
  }

  // Under the ban the card opens read-only: no save, no drops, no cost or sub-contract editing.
  void bannedUserReadsOnly() {
    AgreementsDb f;
    const qint64 key = f.agreement(5, au("ДС-1"));
    f.restrict({kAgreementBan});
    TEDIT_DOP_SOG card(f.session, {5, au("Д-5")}, [] { return au("1000"); });
    QVERIFY(card.open(key, false));
    QVERIFY(card.readOnly());
    QVERIFY(!card.findChild<QAction*>(au("actSave"))->isEnabled());
    QCOMPARE(card.dropFiles({f.file("скан.pdf")}), 0);
    card.addCost();
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM Files")), 0);
    QCOMPARE(f.count(au("SELECT COUNT(*) FROM TRAT")), 0);
  }

  // Applying: the sum, the VAT split to kopecks (none without VAT), the words, the remainder and
  // a journal entry on the contract; the agreement leaves the waiting list.
  void applySetsTheSum_data() {
    QTest::addColumn<double>("sum");
    QTest::addColumn<bool>("vat");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("tax");
    QTest::newRow("with VAT") << 1200.0 << true << 20 << au("1000,00") << au("200,00");
    QTest::newRow("rounded to kopecks") << 1000.0 << true << 18 << au("847,46") << au("152,54");
    QTest::newRow("without VAT") << 1200.0 << false << 20 << au("1200,00") << au("0,00");
    QTest::newRow("zero with VAT") << 0.0 << true << 20 << au("0,00") << au("0,00");
  }
  void applySetsTheSum() {
    QFETCH(double, sum);
    QFETCH(bool, vat);
    QFETCH(int, rate);
    QFETCH(QString, net);
    QFETCH(QString, tax);
    AgreementsDb f;
    f.db.exec(au("UPDATE Dogovor SET CHECK_NDS = ?, NDS_PRO = ?, NDS_SUMM = 5, NDS_ALL = 995 WHERE \"Код\" = 5"), {vat ? 1 : 0, rate});
    const qint64 key = f.agreement(5, au("ДС-1"), {{au("RAZ_SUMM"), sum}, {au("AUTO_CALC_SUM_DOG"), 1}});
    QCOMPARE(pendingAgreementKeys(f.session, f.session.now().date()), QList<qint64>{key});
    QVERIFY(applyAgreement(f.session, key));
    QCOMPARE(f.contract(5, "Summa").toString(), Money::fromDouble(sum).toText());
    QCOMPARE(Money::fromDouble(f.contract(5, "NDS_ALL").toDouble()).toText(), net);
    QCOMPARE(Money::fromDouble(f.contract(5, "NDS_SUMM").toDouble()).toText(), tax);
    QCOMPARE(f.contract(5, "summa_STR").toString(), AmountInWords(Money::fromDouble(sum)));
    QCOMPARE(f.contract(5, "NDS_SUMM_STR").toString(), AmountInWords(*Money::parse(tax)));
    QCOMPARE(f.contract(5, "ostatok").toDouble(), sum);
    QCOMPARE(f.column(key, "AUTO_CALC_SUM_DOG").toInt(), int(kSumApplied));
    QVERIFY(pendingAgreementKeys(f.session, f.session.now().date()).isEmpty());
    QCOMPARE(f.journal().size(), 1);
    QVERIFY(f.journal().first().startsWith(au("Изменение суммы договора: Изменена сумма договора с '1000,00'")));
  }

  // What waits: a start date today or empty, not tomorrow; in start-date order whatever the keys,
  // so the later agreement decides the sum; an agreement whose contract is gone leaves the list
  // and the main window's notice; the rights are checked.
  void applyAllInDateOrder() {
    AgreementsDb f;
    const qint64 later = f.agreement(5, au("ДС-2"), {{au("RAZ_SUMM"), 2000}, {au("AUTO_CALC_SUM_DOG"), 1}, {au("DOP_START"), au("2026-03-10")}});
    const qint64 earlier = f.agreement(5, au("ДС-1"), {{au("RAZ_SUMM"), 1500}, {au("AUTO_CALC_SUM_DOG"), 1}, {au("DOP_START"), au("2026-03-01")}});
    const qint64 undated = f.agreement(6, au("ДС-3"), {{au("RAZ_SUMM"), 300}, {au("AUTO_CALC_SUM_DOG"), 1}});
    const qint64 tomorrow = f.agreement(6, au("ДС-4"), {{au("RAZ_SUMM"), 400}, {au("AUTO_CALC_SUM_DOG"), 1}, {au("DOP_START"), au("2026-03-11")}});
    const qint64 orphan = f.agreement(99, au("ДС-5"), {{au("RAZ_SUMM"), 500}, {au("AUTO_CALC_SUM_DOG"), 1}});
    const QDate today = f.session.now().date();
    QCOMPARE(pendingAgreementKeys(f.session, today), (QList<qint64>{undated, earlier, later}));
    f.restrict({QStringLiteral("IS_DOG")});
    QVERIFY_THROWS_EXCEPTION(RightError, applyPendingAgreements(f.session, today));
    QCOMPARE(f.contract(5, "Summa").toString(), au("1000,00"));
    f.asAdmin();
    QCOMPARE(applyPendingAgreements(f.session, today), 3);
    QCOMPARE(f.contract(5, "Summa").toString(), au("2000,00"));
    QCOMPARE(f.contract(6, "Summa").toString(), au("300,00"));
    QCOMPARE(f.column(tomorrow, "AUTO_CALC_SUM_DOG").toInt(), 1);
    QCOMPARE(f.column(orphan, "AUTO_CALC_SUM_DOG").toInt(), 0);
    QVERIFY(!shell::hasPendingSupplementaryAgreements(f.db, today));
    QVERIFY(shell::hasPendingSupplementaryAgreements(f.db, today.addDays(1)));
    QCOMPARE(f.journal().size(), 3);
    // Applied once: a second run has nothing to do.
    QCOMPARE(applyPendingAgreements(f.session, today), 0);
  }

  // The window lists what waits with the contract's number and applies the current one.
  void checkWindowApplies() {
    AgreementsDb f;
    const qint64 key = f.agreement(5, au("ДС-1"), {{au("RAZ_SUMM"), 1500}, {au("AUTO_CALC_SUM_DOG"), 1}});
    TdopSoglashCheck w(f.session);
    w.list()->readToEnd();
    QCOMPARE(w.list()->rowCount(), 1);
    QCOMPARE(w.list()->value(0, au("DOG_NUMBER")).toString(), au("Д-5"));
    w.list()->selectKey(key);
    for (const char* name : {"actApplyCurrent", "actApplyAll", "actOpenContract"})
      QVERIFY2(w.list()->findChild<QAction*>(au(name))->isEnabled(), name);
    f.dialogs.answer(ui::kYes);
    w.applyCurrent();
    w.list()->readToEnd();
    QCOMPARE(w.list()->rowCount(), 0);
    QCOMPARE(f.contract(5, "Summa").toString(), au("1500,00"));
    // The emptied list leaves its commands nothing to act on.
    for (const char* name : {"actApplyCurrent", "actApplyAll", "actOpenContract"})
      QVERIFY2(!w.list()->findChild<QAction*>(au(name))->isEnabled(), name);
  }

  // On the contract card, deleting an agreement marks the card changed.
  void deleteMarksTheCard() {
    AgreementsDb f;
    const qint64 key = f.agreement(5, au("ДС-1"));
    registerAgreements();
    {
      TForm2 card(f.session);
      card.contractId = 5;
      card.startTab = au("TabSheet8");
      QVERIFY(card.openContract());
      auto* tab = card.tabPage(au("TabSheet8"))->findChild<AgreementsTab*>();
      QVERIFY(tab && !card.cardModified());
      QVERIFY(tab->list()->selectKey(key));
      tab->list()->onDelete(key);
      QVERIFY(card.cardModified());
    }
    contracts::registerCardTab({au("TabSheet8"), {}, {}});
  }
};

KV_TEST(TestAgreements)
#include "test_agreements.moc"
