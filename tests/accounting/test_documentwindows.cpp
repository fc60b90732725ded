#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "accounting/documents.h"
#include "accounting/ui/accountingui.h"
#include "accounting/ui/documentcard.h"
#include "accounting/ui/documentlist.h"
#include "core/contracts/cardtabs.h"
#include "core/db/names.h"
#include "core/pickers.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/listform.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::accounting;

namespace {

QString w(const char* s) { return QString::fromUtf8(s); }

struct WindowsFixture : kvtest::SessionDb {
  WindowsFixture() {
    db.insert(w("Dogovor"), {{w("Код"), 1}, {w("Noner_doc"), w("Д-1")}, {w("Papka"), w("Все")}, {w("Summa"), w("1000")}});
    ui::ListForm::setFirstRowsWait(-1);
  }
  QVariant docValue(const DocumentKind& k, qint64 id, const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(QLatin1String(column), k.table), {id});
  }
};

void fillGoods(ui::ChildRowsTab* t, const char* name, const char* qty, const char* price, const char* discount, int vat) {
  t->editorAs<QLineEdit>(w("GOOD_NAME"))->setText(w(name));
  t->editorAs<QLineEdit>(w("AMOUNT"))->setText(w(qty));
  t->editorAs<QLineEdit>(w("PRICE_DEF"))->setText(w(price));
  t->editorAs<QLineEdit>(w("PERCENT_SALE"))->setText(w(discount));
  t->editorAs<QSpinBox>(w("PECENT_NDS"))->setValue(vat);
}

}  // namespace

class DocumentWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void cardOpensAddsPaysSavesAndReopens();
  void tickingPaidAddsThePaymentOnce();
  void readOnlyCardUnderTheBan();
  void listAddsOpensAndDeletes();
  void registeredInTheShellAndTheCard();
  void aDateTypedWrongIsRefusedBeforeAnyWrite();
  void everyKindFitsASmallScreen_data();
  void everyKindFitsASmallScreen();
};

void DocumentWindowsTest::cardOpensAddsPaysSavesAndReopens() {
  for (DocKind kind : allDocumentKinds()) {
    WindowsFixture f;
    const DocumentKind& k = documentKind(kind);
    const qint64 id = addDocument(f.session, k, w("N-1"), 1);
    {
      DocumentCard card(f.session, kind);
      QVERIFY(card.open(id));
      QCOMPARE(card.objectName(), k.cardObjectName);
      QCOMPARE(card.tabs()->count(), 4);
      QCOMPARE(card.tabs()->tabText(0), w("Товары и услуги"));
      fillGoods(card.goodsTab(), "Кирпич", "3", "100", "10", 20);
      card.goodsTab()->runAdd();
      QCOMPARE(card.goodsTab()->rowCount(), 1);
      auto* sum = qobject_cast<QDoubleSpinBox*>(card.editor(k.sumColumn));
      QVERIFY(sum);
      QCOMPARE(sum->value(), 324.0);
      card.paymentsTab()->editorAs<QLineEdit>(w("SUMM_OPLAT"))->setText(w("324"));
      card.paymentsTab()->runAdd();
      QVERIFY(card.paidBox()->isChecked());
      card.signedBox()->setChecked(true);
      card.lineEditor(k.numberColumn)->setText(w("N-2"));
      f.dialogs.clear();
      QVERIFY(card.save());
      QCOMPARE(f.dialogs.calls().last().text, w("Данные сохранены!"));
    }
    QCOMPARE(f.docValue(k, id, k.numberColumn.toUtf8()).toString(), w("N-2"));
    QCOMPARE(f.docValue(k, id, "PLAT_YES").toString(), kYes);
    QCOMPARE(f.docValue(k, id, "CHECK_ACT").toString(), kSigned);
    QCOMPARE(f.docValue(k, id, "NDS_SALE").toDouble(), 54.0);
    const QStringList j = f.journal();
    QVERIFY2(j.last().startsWith(k.changeType + w(": ") + k.changeHeader.arg(w("N-2"))), qPrintable(j.last()));
    if (!k.listAll.isEmpty())
      QCOMPARE(f.value(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = 1").arg(k.listAll)).toString(), w(", N-2"));
    DocumentCard again(f.session, kind);
    QVERIFY(again.open(id));
    QCOMPARE(again.goodsTab()->rowCount(), 1);
    QCOMPARE(again.paymentsTab()->rowCount(), 1);
    QVERIFY(again.paidBox()->isChecked());
    QVERIFY(again.signedBox()->isChecked());
    QVERIFY(again.windowTitle().contains(w("N-2")) || kind == DocKind::InvoiceFacture);
  }
}

void DocumentWindowsTest::tickingPaidAddsThePaymentOnce() {
  WindowsFixture f;
  const DocumentKind& k = documentKind(DocKind::Act);
  const qint64 id = addDocument(f.session, k, w("1"), 0);
  f.db.exec(w("UPDATE ACT SET SUMM_ACT = 1000, PLAT_YES = 'Да' WHERE ID = ?"), {id});
  f.db.insert(w("SHET_PAY"), {{QString::fromUtf8(db::kDocIdCyrillic), id}, {w("SUMM_OPLAT"), 300.0}});
  DocumentCard card(f.session, DocKind::Act);
  QVERIFY(card.open(id));
  // Loading the stored flag adds nothing.
  QCOMPARE(f.count(w("SELECT COUNT(*) FROM SHET_PAY")), 1);
  card.paidBox()->setChecked(false);
  QTest::mouseClick(card.paidBox(), Qt::LeftButton);
  QCOMPARE(f.count(w("SELECT COUNT(*) FROM SHET_PAY")), 2);
  QCOMPARE(f.value(w("SELECT MAX(SUMM_OPLAT) FROM SHET_PAY")).toDouble(), 700.0);
  QCOMPARE(card.paymentsTab()->rowCount(), 2);
  card.paidTicked();
  QCOMPARE(f.count(w("SELECT COUNT(*) FROM SHET_PAY")), 2);
}

void DocumentWindowsTest::readOnlyCardUnderTheBan() {
  struct Case {
    QStringList bans;
    qint64 contract;
    bool editable, filesEditable;
  };
  for (const Case& c : {Case{{w("IS_DOC")}, 0, false, true}, Case{{w("IS_DOG_DOC")}, 1, false, true},
                        Case{{w("IS_DOG_DOC")}, 0, true, true}, Case{{w("IS_DOC"), w("IS_DOC_FILE")}, 0, false, false}}) {
    WindowsFixture f;
    const qint64 id = addDocument(f.session, documentKind(DocKind::Upd), w("U"), c.contract);
    f.restrict(c.bans);
    DocumentCard card(f.session, DocKind::Upd);
    QVERIFY(card.open(id));
    QCOMPARE(card.readOnly(), !c.editable);
    QCOMPARE(card.goodsTab()->toolBar()->isVisibleTo(card.goodsTab()), c.editable);
    QCOMPARE(card.paymentsTab()->panel()->isVisibleTo(card.paymentsTab()), c.editable);
    QCOMPARE(card.worksTab()->panel()->isVisibleTo(card.worksTab()), c.editable);
    if (!c.editable) QVERIFY(!card.save());
  }
}

void DocumentWindowsTest::listAddsOpensAndDeletes() {
  WindowsFixture f;
  DocumentList list(f.session, DocKind::Act, {1, w("Д-1"), {}});
  QList<qint64> opened;
  list.openCard = [&](qint64 id) { opened << id; };
  QVERIFY(list.filterPanel()->isVisibleTo(&list));
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(false);
  QCOMPARE(list.addDocumentAsked(), 0);
  QCOMPARE(f.count(w("SELECT COUNT(*) FROM ACT")), 0);
  f.dialogs.answer(ui::kYes);
  f.dialogs.answerInput(true);
  const qint64 id = list.addDocumentAsked();
  QVERIFY(id > 0);
  QCOMPARE(opened, QList<qint64>{id});
  QCOMPARE(list.list()->rowCount(), 1);
  QCOMPARE(list.list()->currentKey(), id);
  QCOMPARE(list.list()->value(0, w("NOMER_ACT")).toString(), w("Д-1"));
  QCOMPARE(list.sumLabel()->text(), w("Сумма по договору: 1 000,00; Сумма по документам: 0,00; Разница: 1 000,00"));
  // A sum changed in the card shows on the list's next reload ("Обновить" or the card closed).
  f.db.exec(w("UPDATE ACT SET SUMM_ACT = 250.5 WHERE ID = ?"), {id});
  list.list()->reload();
  QCOMPARE(list.sumLabel()->text(), w("Сумма по договору: 1 000,00; Сумма по документам: 250,50; Разница: 749,50"));
  list.setFilter({KindFilter::Vid::Income, {}, KindFilter::Plan::All});
  QCOMPARE(list.list()->rowCount(), 0);
  list.setFilter({});
  f.dialogs.clear();
  f.dialogs.answer(ui::kYes);
  list.list()->runDelete();
  QCOMPARE(f.dialogs.calls().first().text, w("Удалить акт Д-1?"));
  QCOMPARE(f.count(w("SELECT COUNT(*) FROM ACT")), 0);
  QCOMPARE(list.list()->rowCount(), 0);
  // The all-contracts list has no filter panel.
  DocumentList all(f.session, DocKind::Bill);
  QVERIFY(!all.filterPanel()->isVisibleTo(&all));
  f.restrict({w("IS_DOG_DOC")});
  DocumentList banned(f.session, DocKind::Bill, {1, w("Д-1"), {}});
  QVERIFY(!banned.list()->mayEdit());
  DocumentList free(f.session, DocKind::Bill);
  QVERIFY(free.list()->mayEdit());
}

void DocumentWindowsTest::registeredInTheShellAndTheCard() {
  WindowsFixture f;
  registerAccountingWindows();
  for (shell::DockSlot s : {shell::DockSlot::Acts, shell::DockSlot::InvoiceFactures, shell::DockSlot::Bills,
                            shell::DockSlot::Upd, shell::DockSlot::Torg12})
    QVERIFY(shell::isDockRegistered(s));
  addDocument(f.session, documentKind(DocKind::Torg12), w("T"), 1);
  for (const char* tab : {"tabACT", "tabSHETF", "tabSHET", "tabUPD", "tabTORG12"}) {
    const contracts::CardTabPlugin* p = contracts::cardTab(w(tab));
    QVERIFY(p);
    QCOMPARE(p->count(f.db, {1, w("Д-1"), {}}), QLatin1String(tab) == QLatin1String("tabTORG12") ? 1 : 0);
    QWidget host;
    QWidget* made = p->create(f.session, {1, w("Д-1"), {}}, &host);
    QVERIFY(qobject_cast<DocumentList*>(made));
  }
  for (DocKind k : allDocumentKinds()) {
    shell::registerDockedList(shell::DockSlot::Acts, {});
    contracts::registerCardTab({documentKind(k).cardTab, {}, {}});
  }
  for (shell::DockSlot s : {shell::DockSlot::InvoiceFactures, shell::DockSlot::Bills, shell::DockSlot::Upd, shell::DockSlot::Torg12})
    shell::registerDockedList(s, {});
}

// A command button leaves the focus in the date editor, so the save and the payment's add see the
// typed text first: a date that is no date is refused with its message, and nothing is written.
void DocumentWindowsTest::aDateTypedWrongIsRefusedBeforeAnyWrite() {
  WindowsFixture f;
  const DocumentKind& k = documentKind(DocKind::Act);
  const qint64 id = addDocument(f.session, k, w("N-1"), 1);
  DocumentCard card(f.session, DocKind::Act);
  QVERIFY(card.open(id));
  card.show();
  QVERIFY(QTest::qWaitForWindowExposed(&card));
  card.lineEditor(w("NAME_ACT"))->setText(w("Акт за декабрь"));
  card.editor(w("DATE_ACT"))->findChild<QLineEdit*>()->setText(w("32.13.2026"));
  f.dialogs.clear();
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY2(f.dialogs.calls().at(0).text.contains(w("ДД.ММ.ГГГГ")), qPrintable(f.dialogs.calls().at(0).text));
  QVERIFY(f.docValue(k, id, "NAME_ACT").toString().isEmpty());
  card.tabs()->setCurrentWidget(card.paymentsTab());
  card.paymentsTab()->editorAs<QLineEdit>(w("SUMM_OPLAT"))->setText(w("100"));
  card.paymentsTab()->editorAs<QDateEdit>(w("DATE_OPLAT"))->findChild<QLineEdit*>()->setText(w("31.02.2026"));
  card.paymentsTab()->runAdd();
  QCOMPARE(card.paymentsTab()->rowCount(), 0);
  QCOMPARE(f.dialogs.calls().size(), 2);
}

void DocumentWindowsTest::everyKindFitsASmallScreen_data() {
  kvtest::addSkinRows();
}

// Each kind's card with its title bar fits a 1024x768 screen, its counterparties with both their
// source buttons, as the program registers their picker.
void DocumentWindowsTest::everyKindFitsASmallScreen() {
  QFETCH(QString, skin);
  QFETCH(int, fontSize);
  registerPicker(w("counterparty"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
  for (DocKind kind : allDocumentKinds()) {
    WindowsFixture f;
    f.session.skinName = skin;
    f.session.fontSize = fontSize;
    const qint64 id = addDocument(f.session, documentKind(kind), w("N-1"), 1);
    DocumentCard card(f.session, kind);
    QVERIFY(card.open(id));
    const QStringList tooLarge = kvtest::tooLargeFor(&card, QSize(1024, 768 - 40));
    QVERIFY2(tooLarge.isEmpty(), qPrintable(documentKind(kind).cardObjectName + QStringLiteral(": ") + tooLarge.join(QStringLiteral("; "))));
  }
  registerPicker(w("counterparty"), {});
}

KV_TEST(DocumentWindowsTest)
#include "test_documentwindows.moc"
