#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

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
#include "userdocs/userdocprint.h"

using namespace kv;
using namespace kv::userdocs;

namespace {

// A kind "Акт" with a text, a date and an amount; the contract 5 with two parties.
struct CardDb : kvtest::SessionDb {
  qint64 kind = 0, text = 0, date = 0, amount = 0, doc = 0;
  CardDb() {
    text = createParam(session, {QStringLiteral("Предмет"), int(ParamType::Text), 0, {}});
    date = createParam(session, {QStringLiteral("Дата акта"), int(ParamType::Date), 0, {}});
    amount = createParam(session, {QStringLiteral("Сумма"), int(ParamType::Number), 0, {}});
    kind = addKind(session, QStringLiteral("Акт"));
    for (qint64 p : {text, date, amount}) addParamToKind(session, kind, p);
    db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), 5}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-5")}});
    for (const char* n : {"Ромашка", "Лютик"})
      db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), 5}, {QStringLiteral("Name_ag"), QString::fromUtf8(n)}});
    doc = addDocument(session, kind, 0);
    db.exec(QStringLiteral("DELETE FROM Jurnal"));
    registerPicker(QStringLiteral("contract"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> {
      return Picked{5, QStringLiteral("Д-5"), {}};
    });
  }
  ~CardDb() { registerPicker(QStringLiteral("contract"), {}); }
};

}  // namespace

class TestUserDocWindows : public QObject {
  Q_OBJECT
 private slots:
  // The card writes the values in their types, the link and the parties with one entry.
  void cardSave() {
    CardDb t;
    TFORM_DOC_USER card(t.session, t.doc);
    QVERIFY(card.opened());
    const QList<Param>& ps = card.params();
    QCOMPARE(ps.size(), 3);
    auto* line = card.findChild<QLineEdit*>(ps[0].control);
    auto* amount = card.findChild<QDoubleSpinBox*>(ps[2].control);
    QVERIFY(line && amount && card.findChild<QDateEdit*>(ps[1].control));
    line->setText(QStringLiteral("Поставка"));
    amount->setValue(1234.5);
    card.chooseContract();
    QCOMPARE(card.contractField()->key(), 5);
    QCOMPARE(card.partyBox(1)->count(), 2);
    card.partyBox(1)->setCurrentIndex(1);
    QVERIFY(card.save());
    QSqlQuery q = t.db.exec(QStringLiteral("SELECT %1, %2, typeof(%3), %3, DOG_ID, DOCNOMER, AGENT1 FROM DOC_USER WHERE KOD = ?")
                                .arg(ps[0].field, ps[1].field, ps[2].field),
                            {t.doc});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Поставка"));
    QVERIFY(q.value(1).isNull());  // the empty date stays null
    QCOMPARE(q.value(2).toString(), QStringLiteral("real"));
    QCOMPARE(q.value(3).toDouble(), 1234.5);
    QCOMPARE(q.value(4).toLongLong(), 5);
    QCOMPARE(q.value(5).toString(), QStringLiteral("Д-5"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("Лютик"));
    const QStringList j = t.journal();
    QCOMPARE(j.size(), 1);
    QVERIFY2(j[0].contains(QStringLiteral("№ '%1'").arg(readDocument(t.db, t.doc)->number)), qPrintable(j[0]));
    QVERIFY(j[0].contains(QStringLiteral("Предмет с '' на 'Поставка';")));
    // Another contract keeps the boxes' texts.
    card.partyBox(2)->setEditText(QStringLiteral("Свой текст"));
    card.chooseContract();
    QCOMPARE(card.partyBox(2)->currentText(), QStringLiteral("Свой текст"));
    QVERIFY(card.save());
    QCOMPARE(t.journal().size(), 2);
    QVERIFY(card.save());
    QCOMPARE(t.journal().size(), 2);  // nothing changed, nothing journalled
  }

  // Which user may change which document (the ban on contract documents counts only for a
  // document bound to a contract).
  void cardRights_data() {
    QTest::addColumn<QStringList>("bans");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("writable");
    QTest::newRow("none") << QStringList{} << true << true;
    QTest::newRow("contract docs, bound") << QStringList{kContractDocsBan} << true << false;
    QTest::newRow("contract docs, free") << QStringList{kContractDocsBan} << false << true;
    QTest::newRow("docs, free") << QStringList{kDocsBan} << false << false;
    QTest::newRow("docs, bound") << QStringList{kDocsBan} << true << false;
  }
  void cardRights() {
    QFETCH(QStringList, bans);
    QFETCH(bool, bound);
    QFETCH(bool, writable);
    CardDb t;
    if (bound) t.db.exec(QStringLiteral("UPDATE DOC_USER SET DOG_ID = 5, DOCNOMER = 'Д-5' WHERE KOD = ?"), {t.doc});
    t.restrict(bans);
    TFORM_DOC_USER card(t.session, t.doc);
    QVERIFY(card.opened());
    QCOMPARE(!card.readOnly(), writable);
    card.findChild<QLineEdit*>(card.params()[0].control)->setText(QStringLiteral("x"));
    QCOMPARE(card.save(), writable);
  }

  // A parameter whose column is gone stops the card with a message naming it.
  void missingColumn() {
    CardDb t;
    t.db.exec(QStringLiteral("UPDATE PARAMETR SET NAME_FIELD = 'field77' WHERE KOD = ?"), {t.date});
    TFORM_DOC_USER card(t.session, t.doc);
    QVERIFY(!card.opened());
    QVERIFY(!t.dialogs.calls().isEmpty());
    QVERIFY(t.dialogs.calls().last().text.contains(QStringLiteral("Дата акта")));
    QVERIFY(!card.save());
  }

  // The register lists a kind's documents with a column per parameter; from a contract it adds
  // bound documents; the print asks for the stored link and parties.
  void registerWindow() {
    CardDb t;
    QList<qint64> opened;
    UserDocumentsWindow::cardOpener() = [&](Session&, qint64 id, QWidget*) { opened << id; };
    QList<PrintRequest> printed;
    registerUserDocuments();
    registerPrintRoute(kPrintKindUserDocument, [&](Session&, const PrintRequest& r, QWidget*) { printed << r; });
    const contracts::CardTabPlugin* tab = contracts::cardTab(QStringLiteral("tabDocUser"));
    QVERIFY(tab && shell::isDockRegistered(shell::DockSlot::UserDocuments));
    std::unique_ptr<QWidget> w(tab->create(t.session, {5, QStringLiteral("Д-5"), {}}, nullptr));
    auto* win = qobject_cast<UserDocumentsWindow*>(w.get());
    QVERIFY(win);
    QCOMPARE(win->kinds()->count(), 1);
    win->loadKind(t.kind);
    QVERIFY(win->list());
    win->list()->readToEnd();
    QCOMPARE(win->list()->rowCount(), 0);  // the free document is not the contract's
    QStringList captions;
    for (const shapes::ListColumn& c : win->list()->definition().columns) captions << c.caption;
    QCOMPARE(captions, (QStringList{QStringLiteral("Номер договора"), QStringLiteral("Номер документа"), QStringLiteral("Контрагент1"),
                                    QStringLiteral("Контрагент2"), QStringLiteral("Предмет"), QStringLiteral("Дата акта"),
                                    QStringLiteral("Сумма")}));
    win->addDocument();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(readDocument(t.db, opened[0])->contractId, 5);
    QCOMPARE(tab->count(t.db, {5, {}, {}}), 1);
    win->list()->readToEnd();
    QCOMPARE(win->list()->rowCount(), 1);
    t.db.exec(QStringLiteral("UPDATE DOC_USER SET AGENT3 = 'Третий' WHERE KOD = ?"), {opened[0]});
    win->list()->reload();
    win->list()->readToEnd();
    win->list()->selectKey(opened[0]);
    win->printDocument();
    QCOMPARE(printed.size(), 1);
    QCOMPARE(printed[0].objectId, opened[0]);
    QCOMPARE(printed[0].secondId, t.kind);
    QCOMPARE(printed[0].context.value(QStringLiteral("contractId")).toLongLong(), 5);
    QCOMPARE(printed[0].context.value(QStringLiteral("agents")).toStringList().value(2), QStringLiteral("Третий"));
    // Under the ban on documents nothing is listed.
    t.restrict({kDocsBan});
    win->loadKind(t.kind);
    QVERIFY(!win->list());
    registerPrintRoute(kPrintKindUserDocument, {});
    UserDocumentsWindow::cardOpener() = nullptr;
  }

  // "Добавить" of the kinds window makes the parameter with its column; "Выбрать" adds it once.
  void kindsWindow() {
    CardDb t;
    TFormDocSH w(t.session, t.kind);
    TFormDocSH::runParamDialog() = [](TFormEditParam& d) {
      d.nameEdit()->setText(QStringLiteral("Город"));
      d.typeChoice(ParamType::Memo)->setChecked(true);
      d.save();
      return d.result() == QDialog::Accepted;
    };
    w.addParam();
    const qint64 city = w.params()->currentItem()->data(Qt::UserRole).toLongLong();
    QCOMPARE(readParam(t.db, city)->type, int(ParamType::Memo));
    QCOMPARE(w.kindParams()->count(), 3);
    w.choose();
    QCOMPARE(w.kindParams()->count(), 4);
    w.choose();
    QCOMPARE(t.dialogs.calls().last().text, kAlreadyInKind);
    QCOMPARE(w.kindParams()->count(), 4);
    TFormDocSH::runParamDialog() = [](TFormEditParam& d) { return d.exec() == QDialog::Accepted; };
    // An edited parameter cannot change its type.
    TFormEditParam e(t.session, city);
    QVERIFY(!e.typeChoice(ParamType::Text)->isEnabled());
    QVERIFY(e.typeChoice(ParamType::Memo)->isChecked());
  }
};

KV_TEST(TestUserDocWindows)
#include "test_userdocwindows.moc"
