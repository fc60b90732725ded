#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/services.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "userdocs/ui/userdocwindows.h"
#include "userdocs/ui/userspecwindows.h"
#include "userdocs/userspecprint.h"

using namespace kv;
using namespace kv::userdocs;

namespace {

// A type with a counterparty and an amount in the header, a text and a number in the lines.
struct SpecWin : kvtest::SessionDb {
  QString type, agent, sum, name, qty;
  qint64 sheet = 0;
  SpecWin() {
    type = addSpecType(session, QStringLiteral("Поставка"));
    agent = addSpecParam(session, type, true, {QStringLiteral("Поставщик"), QStringLiteral("KONTR"), {}, false}, {});
    sum = addSpecParam(session, type, true, {QStringLiteral("Сумма"), QStringLiteral("FLOAT"), {}, true}, agent);
    name = addSpecParam(session, type, false, {QStringLiteral("Товар"), QStringLiteral("TEXT"), {}, false}, {});
    qty = addSpecParam(session, type, false, {QStringLiteral("Кол"), QStringLiteral("INT"), {}, true}, name);
    db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), 5}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-5")}});
    sheet = addSpecification(session, type, QStringLiteral("С-1"), 0);
    db.exec(QStringLiteral("DELETE FROM Jurnal"));
  }
};

}  // namespace

class TestUserSpecWindows : public QObject {
  Q_OBJECT
 private slots:
  // The card: header values by type, lines added and typed, one save of everything; a pick
  // without a choice changes nothing; an empty number keeps the card open.
  void card() {
    SpecWin t;
    QList<qint64> contracts;
    const TEDIT_SPECIF_USER::ReferencePicker programs = TEDIT_SPECIF_USER::referencePicker();
    TEDIT_SPECIF_USER::referencePicker() = [&](Session&, const SpecParam& p, qint64 contract, QWidget*) -> std::optional<Picked> {
      contracts << contract;
      if (p.kind == QLatin1String("KONTR") && contracts.size() == 1) return Picked{9, QStringLiteral("Ромашка"), {}};
      return std::nullopt;
    };
    TEDIT_SPECIF_USER card(t.session, t.sheet);
    QVERIFY(card.opened());
    QCOMPARE(card.windowTitle(), QStringLiteral("Спецификация № С-1"));
    card.pickHeader(card.headerParams()[0]);
    auto* agent = qobject_cast<ui::PickerField*>(card.headerEditor(t.agent));
    QCOMPARE(agent->key(), 9);
    card.pickHeader(card.headerParams()[0]);  // nothing chosen this time
    QCOMPARE(agent->text(), QStringLiteral("Ромашка"));
    qobject_cast<QLineEdit*>(card.headerEditor(t.sum))->setText(QStringLiteral("1 234,50"));
    card.addLine();
    card.addLine();
    card.linesGrid()->item(0, 0)->setText(QStringLiteral("Насос"));
    card.linesGrid()->item(0, 1)->setText(QStringLiteral("3"));
    card.numberEdit()->clear();
    card.saveAndCloseSpecification();
    QCOMPARE(card.result(), int(QDialog::Rejected));  // refused: still open, edits kept
    QCOMPARE(t.dialogs.calls().last().text, kNoSpecNumber);
    QCOMPARE(card.linesGrid()->rowCount(), 2);
    card.numberEdit()->setText(QStringLiteral("С-1/2"));
    // A date typed wrong refuses the save instead of keeping the date shown before it.
    card.show();
    card.dateEdit()->findChild<QLineEdit*>()->setText(QStringLiteral("31.02.2026"));
    QVERIFY(!card.saveSpecification());
    QVERIFY(t.dialogs.calls().last().text.contains(QStringLiteral("31.02.2026")));
    ui::setDateOf(card.dateEdit(), QDate(2026, 3, 2));
    QVERIFY(card.saveSpecification());
    const SpecData d = *readSpecification(t.db, t.sheet);
    QCOMPARE(d.number, QStringLiteral("С-1/2"));
    QCOMPARE(d.header.value(t.agent).ref, 9);
    QCOMPARE(d.header.value(t.sum).value.toDouble(), 1234.5);
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines[0].value(t.name).value.toString(), QStringLiteral("Насос"));
    QCOMPARE(d.lines[0].value(t.qty).value.toInt(), 3);
    QCOMPARE(t.journal().size(), 1);
    // A number that does not read refuses the save and keeps what is stored.
    card.linesGrid()->item(1, 1)->setText(QStringLiteral("три"));
    QVERIFY(!card.saveSpecification());
    QCOMPARE(readSpecification(t.db, t.sheet)->lines.size(), 2);
    TEDIT_SPECIF_USER::referencePicker() = programs;
  }

  // A goods parameter, in the header or a line, is picked from the goods catalogue and stored by the item's key.
  void goodsFromTheCatalogue() {
    SpecWin t;
    const QString good = addSpecParam(t.session, t.type, true, {QStringLiteral("Изделие"), QStringLiteral("GOOD"), {}, false}, t.sum);
    const QString lineGood = addSpecParam(t.session, t.type, false, {QStringLiteral("Позиция"), QStringLiteral("GOOD"), {}, false}, t.qty);
    registerPicker(QStringLiteral("goods"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> {
      return Picked{42, QStringLiteral("Насос ЦН-1"), {}};
    });
    TEDIT_SPECIF_USER card(t.session, t.sheet);
    QVERIFY(card.opened());
    auto* field = qobject_cast<ui::PickerField*>(card.headerEditor(good));
    QVERIFY(field);
    QVERIFY(!field->isReadOnly());
    field->pick();
    card.addLine();
    card.pickCell(0, 2);
    QVERIFY(card.saveSpecification());
    registerPicker(QStringLiteral("goods"), {});
    const SpecData d = *readSpecification(t.db, t.sheet);
    QCOMPARE(d.header.value(good).ref, 42);
    QCOMPARE(d.lines[0].value(lineGood).ref, 42);
  }

  // Read-only under the ban on documents; the ban on contract documents only when bound.
  void cardRights() {
    SpecWin t;
    t.restrict({kContractDocsBan});
    {
      TEDIT_SPECIF_USER card(t.session, t.sheet);
      QVERIFY(!card.readOnly());
    }
    t.db.exec(QStringLiteral("UPDATE SPECIF_USER SET DOG_ID = 5 WHERE ID = ?"), {t.sheet});
    TEDIT_SPECIF_USER card(t.session, t.sheet);
    QVERIFY(card.readOnly());
    QVERIFY(!card.saveSpecification());
  }

  // The list from the contract card: its goods schedules, new ones bound to it; the type editor's
  // parameter dialog; the exchange commands on the bar.
  void listAndEditor() {
    SpecWin t;
    const contracts::CardTabPlugin* tab = nullptr;
    registerUserDocuments();
    tab = contracts::cardTab(QStringLiteral("tabSPECFUSER"));
    QVERIFY(tab && shell::isDockRegistered(shell::DockSlot::UserSpecifications));
    QList<qint64> opened;
    TLIST_SPECIF_USER::cardOpener() = [&](Session&, qint64 id, QWidget*) { opened << id; };
    std::unique_ptr<QWidget> w(tab->create(t.session, {5, QStringLiteral("Д-5"), {}}, nullptr));
    auto* list = qobject_cast<TLIST_SPECIF_USER*>(w.get());
    QVERIFY(list && list->list());
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 0);
    QStringList captions;
    for (const shapes::ListColumn& c : list->list()->definition().columns) captions << c.caption;
    QCOMPARE(captions, (QStringList{QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Номер договора"),
                                    QStringLiteral("поставщик"), QStringLiteral("сумма")}));
    t.dialogs.answerInput(true, QStringLiteral("С-9"));
    list->addSpecification();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(readSpecification(t.db, opened[0])->contractId, 5);
    QCOMPARE(tab->count(t.db, {5, {}, {}}), 1);
    QVERIFY(list->findChild<QAction*>(QStringLiteral("actImport")));
    TLIST_SPECIF_USER::cardOpener() = nullptr;
    // The print-form name boxes start from a name: the type's for a new form, the form's own
    // for a copy or a rename; accepting it untouched keeps that name.
    list->LoadSpecificationsOfType(t.type);
    const int forms = list->prints()->topLevelItemCount();
    t.dialogs.answerInput(true);
    list->createPrint();
    QCOMPARE(t.dialogs.calls().last().initial, specTypeName(t.db, t.type));
    QCOMPARE(list->prints()->topLevelItemCount(), forms + 1);
    QCOMPARE(list->prints()->currentItem()->text(0), specTypeName(t.db, t.type));
    t.dialogs.answerInput(true, QStringLiteral("Краткая"));
    list->renamePrint();
    t.dialogs.answerInput(false);
    list->copyPrint();
    QCOMPARE(t.dialogs.calls().last().initial, QStringLiteral("Краткая"));

    TEDIT_SPECIF_USER_TYPE editor(t.session, t.type);
    TEDIT_SPECIF_USER_TYPE::runParamDialog() = [](TADD_USER_PARAM& d) {
      d.nameEdit()->setText(QStringLiteral("Цена, руб."));
      d.kindChoice(QStringLiteral("FLOAT"))->setChecked(true);
      d.sumFloat()->setChecked(true);
      d.choose();
    };
    editor.list(false)->setCurrentItem(editor.list(false)->topLevelItem(0));
    editor.addParam(false);
    QCOMPARE(editor.list(false)->topLevelItemCount(), 3);
    QCOMPARE(editor.list(false)->topLevelItem(1)->text(0), QStringLiteral("цена руб"));
    QCOMPARE(editor.list(false)->topLevelItem(1)->text(3), QStringLiteral("2"));
    editor.addParam(false);  // the same name again: refused, nothing added
    QVERIFY(t.dialogs.calls().last().text.contains(QStringLiteral("уже добавлен")));
    QCOMPARE(editor.list(false)->topLevelItemCount(), 3);
    TEDIT_SPECIF_USER_TYPE::runParamDialog() = [](TADD_USER_PARAM& d) { d.exec(); };
    const QString current = editor.list(false)->currentItem()->text(0);
    t.dialogs.answerInput(false);
    editor.renameParam(false);
    QCOMPARE(t.dialogs.calls().last().initial, current);
    editor.nameEdit()->setText(QStringLiteral("Поставка товара"));
    editor.reject();  // closing saves
    QCOMPARE(specTypeName(t.db, t.type), QStringLiteral("Поставка товара"));
    // The built-in directory kinds are offered without a row of theirs.
    QVERIFY(TADD_USER_PARAM::offeredKinds(t.db).contains(QStringLiteral("Характер спора")));
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM SPR")), 0);
  }

  // The print's data sets: the header with its reference fields, the lines, the document and
  // the contract, with the parameters' captions.
  void printSets() {
    SpecWin t;
    const qint64 agent = t.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), QStringLiteral("Ромашка")},
                                                                   {QStringLiteral("INN"), QStringLiteral("7700")}});
    SpecData d = *readSpecification(t.db, t.sheet);
    d.contractId = 5;
    d.header.insert(t.agent, {QStringLiteral("Ромашка"), agent});
    d.lines << SpecValues{{t.name, {QStringLiteral("Насос"), 0}}, {t.qty, {2, 0}}};
    saveSpecification(t.session, t.sheet, d);
    const report::DataSets sets = userSpecDataSets(t.db, t.sheet);
    QCOMPARE(int(sets.size()), 4);
    const report::DataSet& h = sets[0];
    QCOMPARE(h.name, QStringLiteral("Основные"));
    const int inn = int(h.columns.indexOf(QStringLiteral("VAL_%1_ID_INN").arg(t.agent)));
    QVERIFY(inn >= 0);
    QCOMPARE(h.value(0, inn).toString(), QStringLiteral("7700"));
    QVERIFY(h.aliases.contains(qMakePair(QStringLiteral("VAL_%1_ID_INN").arg(t.agent), QStringLiteral("поставщикИНН"))));
    QCOMPARE(int(sets[1].rows.size()), 1);
    QCOMPARE(sets[1].value(0, int(sets[1].columns.indexOf(QStringLiteral("VAL_") + t.name))).toString(), QStringLiteral("Насос"));
    QCOMPARE(sets[2].value(0, int(sets[2].columns.indexOf(QStringLiteral("NDOC")))).toString(), QStringLiteral("Д-5"));
    QCOMPARE(sets[3].name, QStringLiteral("Договор"));
    QCOMPARE(int(sets[3].rows.size()), 1);
  }
};

KV_TEST(TestUserSpecWindows)
#include "test_userspecwindows.moc"
