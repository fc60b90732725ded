#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "accounting/ui/kindfilterstrip.h"
#include "construction/ksdocuments.h"
#include "construction/ui/constructionui.h"
#include "construction/ui/kscard.h"
#include "construction/ui/ksimportdialog.h"
#include "construction/ui/ksregister.h"
#include "construction/ui/ksworks.h"
#include "core/contracts/cardtabs.h"
#include "core/literals.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/listform.h"
#include "goods/goods.h"
#include "ksfixture.h"
#include "screenroom.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::construction;
using kstest::KsDb;
using kstest::money;

namespace {

const QStringList kPickers{"counterparty", "person", "directory", "contract"};

struct Pickers {
  Pickers() {
    for (const QString& p : kPickers) registerPicker(p, [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
  }
  ~Pickers() {
    for (const QString& p : kPickers) registerPicker(p, {});
  }
};

void setLine(ui::ChildRowsTab* t, const char* column, const char* text) {
  if (auto* e = t->editorAs<QLineEdit>(QString::fromUtf8(column))) e->setText(QString::fromUtf8(text));
}

// A line as the panel takes it: a name and, where the kind has them, amounts.
void fillLine(ui::ChildRowsTab* t) {
  setLine(t, "NAME_JOB", "Кладка");
  setLine(t, "COUNTS", "2");
  setLine(t, "SUMM_UNIT", "3,5");
  setLine(t, "SUMM_OTCHET", "100");
}

}  // namespace

class KsWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void everyCardOpensAddsSavesClosesAndReopens_data();
  void everyCardOpensAddsSavesClosesAndReopens();
  void aRefusedSaveKeepsTheCard();
  void monthsTypedInTheGridAreWrittenWhenLeft();
  void registerCountsAddsOpensOnAPageAndDeletes();
  void registeredInTheShellAndTheContractCard();
  void worksDirectoryPicksAndWrites();
  void lineImportWindow();
  void windowsFitASmallScreen_data();
  void windowsFitASmallScreen();
};

void KsWindowsTest::everyCardOpensAddsSavesClosesAndReopens_data() {
  QTest::addColumn<int>("type");
  for (KsType t : allKsTypes()) QTest::newRow(qPrintable(ksKind(t).name)) << int(t);
}

void KsWindowsTest::everyCardOpensAddsSavesClosesAndReopens() {
  QFETCH(int, type);
  const KsType t = KsType(type);
  const KsKind& kind = ksKind(t);
  KsDb f;
  Pickers pickers;
  const qint64 id = addKsDocument(f.session, kind, "N-1", 1);
  {
    KsCard card(f.session, t);
    QVERIFY(card.open(id));
    QCOMPARE(card.objectName(), kind.cardName);
    QCOMPARE(card.windowTitle(), kind.name + u" № N-1"_s);
    QCOMPARE(card.printKind, kind.typeAct);
    if (KsLinesTab* lines = card.linesTab()) {
      fillLine(lines);
      lines->runAdd();
      QCOMPARE(lines->rowCount(), 1);
      QVERIFY(!lines->footer()->text().isEmpty());
    } else {
      QCOMPARE(card.listTabs().size(), 6);
      setLine(card.listTabs().first(), "NAME_SOTR", "Петров");
      card.listTabs().first()->runAdd();
      QCOMPARE(card.listTabs().first()->rowCount(), 1);
    }
    // Nothing changed: no entry; the number changed: one entry of the kind, naming it.
    card.editor("DATE_ACT")->setProperty("date", QDate(2026, 5, 1));
    QVERIFY(card.save());
    f.db.exec("DELETE FROM Jurnal");
    QVERIFY(card.save());
    QCOMPARE(f.journal(), QStringList());
    card.lineEditor("NOMER_ACT")->setText("N-2");
    QVERIFY(card.saveShown());
    QCOMPARE(f.dialogs.calls().last().text, u"Данные сохранены!"_s);
    const QStringList j = f.journal();
    QCOMPARE(j.size(), 1);
    QVERIFY2(j[0].startsWith(ksHeaderRecord(t).journalType + ": "), qPrintable(j[0]));
    QVERIFY2(j[0].contains(u"с 'N-1' на 'N-2'"_s), qPrintable(j[0]));
    QVERIFY(!card.hasUnsavedChanges());
    // Changed again and closed: asked; "Нет" closes without writing.
    card.show();
    card.lineEditor("NOMER_ACT")->setText("N-3");
    f.dialogs.answer(ui::kYncNo);
    card.reject();
    QCOMPARE(f.dialogs.calls().last().text, u"Сохранить изменения? "_s);
    QVERIFY(!card.isVisible());
  }
  KsCard again(f.session, t);
  QVERIFY(again.open(id));
  QCOMPARE(again.number(), "N-2");
  if (again.linesTab()) {
    QCOMPARE(again.linesTab()->rowCount(), 1);
    if (kind.lineMoney == LineMoney::CostOfCount)
      QCOMPARE(goods::storedMoney(f.value("SELECT SUMM_JOB FROM ACT_JOB WHERE ACT_ID = ?", {id})), money("7"));
  } else {
    QCOMPARE(again.listTabs().first()->rowCount(), 1);
  }
  // Closed unchanged: nothing asked.
  const int calls = int(f.dialogs.calls().size());
  again.show();
  again.reject();
  QCOMPARE(int(f.dialogs.calls().size()), calls);
}

void KsWindowsTest::aRefusedSaveKeepsTheCard() {
  KsDb f;
  Pickers pickers;
  const qint64 id = addKsDocument(f.session, ksKind(KsType::Ks2), "2-1", 1);
  KsCard card(f.session, KsType::Ks2);
  QVERIFY(card.open(id));
  card.show();
  card.editor("DATE_ACT")->setProperty("date", QDate(2026, 5, 1));
  // Signed without a signing date: "Да" saves, the save is refused, the card stays.
  card.signedBox()->setChecked(true);
  QVERIFY(card.hasUnsavedChanges());
  f.dialogs.answer(ui::kYncYes);
  card.reject();
  QVERIFY(card.isVisible());
  QCOMPARE(f.dialogs.calls().last().text, u"Не указана дата подписания документа!"_s);
  QCOMPARE(f.value("SELECT CHECK_ACT FROM ACT WHERE ID = ?", {id}).toString(), accounting::kUnsigned);
  // A save that went through is journalled once, and a second save adds nothing.
  f.db.exec("DELETE FROM Jurnal");
  auto* date = card.editor("DATE_PODPIS");
  QVERIFY(date);
  date->setProperty("date", QDate(2026, 5, 4));
  QVERIFY(card.save());
  QCOMPARE(f.value("SELECT CHECK_ACT FROM ACT WHERE ID = ?", {id}).toString(), accounting::kSigned);
  QCOMPARE(f.journal().size(), 1);
  QVERIFY(f.journal()[0].contains(u"Подписан с 'Нет' на 'Да';"_s));
  QVERIFY(card.save());
  QCOMPARE(f.journal().size(), 1);
  // Under the ban the card closes unasked.
  f.restrict({"IS_DOC"});
  KsCard banned(f.session, KsType::Ks2);
  QVERIFY(banned.open(id));
  QVERIFY(banned.readOnly());
  banned.show();
  banned.lineEditor("NOMER_ACT")->setText(u"чужой"_s);
  const int calls = int(f.dialogs.calls().size());
  banned.reject();
  QCOMPARE(int(f.dialogs.calls().size()), calls);
}

void KsWindowsTest::monthsTypedInTheGridAreWrittenWhenLeft() {
  KsDb f;
  Pickers pickers;
  const KsKind& kind = ksKind(KsType::Ks6a);
  const qint64 id = addKsDocument(f.session, kind, u"6а-1"_s, 1);
  for (const char* name : {"Первая", "Вторая"})
    f.db.insert("ACT_JOB", {{"ACT_ID", id}, {"NAME_JOB", QString::fromUtf8(name)}, {"SUMM_ALL", 70.0}});
  KsCard card(f.session, KsType::Ks6a);
  QVERIFY(card.open(id));
  card.show();
  KsLinesTab* lines = card.linesTab();
  auto* model = qobject_cast<QStandardItemModel*>(lines->grid()->model());
  const QList<const rec::Field*> columns = ksLineRecord(KsType::Ks6a).listFields();
  auto column = [&](const char* name) {
    for (int c = 0; c < columns.size(); ++c)
      if (columns[c]->column == QString::fromUtf8(name)) return c;
    return -1;
  };
  QVERIFY(model->item(0, column("COUNTS1"))->isEditable());
  QVERIFY(!model->item(0, column("NAME_JOB"))->isEditable());
  lines->grid()->setCurrentIndex(model->index(0, 0));
  model->item(0, column("COUNTS1"))->setText("1");
  model->item(0, column("COUNTS2"))->setText("2");
  QVERIFY(lines->hasTyped());
  // Leaving the row writes it with its totals.
  lines->grid()->setCurrentIndex(model->index(1, 0));
  const qint64 first = lines->keyAt(0);
  QCOMPARE(goods::storedMoney(f.value("SELECT COUNTS_ALL FROM ACT_JOB WHERE ID = ?", {first})), money("3"));
  QCOMPARE(goods::storedMoney(f.value("SELECT SUMM_ALL FROM ACT_JOB WHERE ID = ?", {first})), money("70"));
  // A cell still typed when the card closes is written too, whatever the header's answer.
  const int row = lines->rowOf(lines->keyAt(1));
  model->item(row, column("SUMM3"))->setText("12,5");
  card.reject();
  QVERIFY(!card.isVisible());
  QCOMPARE(goods::storedMoney(f.value("SELECT SUMM_ALL FROM ACT_JOB WHERE ID <> ? AND ACT_ID = ?", {first, id})),
           money("12,5"));
  // A bad text: refused, the card stays open.
  KsCard again(f.session, KsType::Ks6a);
  QVERIFY(again.open(id));
  again.show();
  auto* m2 = qobject_cast<QStandardItemModel*>(again.linesTab()->grid()->model());
  m2->item(0, column("SUMM5"))->setText(u"много"_s);
  again.reject();
  QVERIFY(again.isVisible());
  // Under the ban the months are read-only.
  f.restrict({"IS_DOC"});
  KsCard banned(f.session, KsType::Ks6a);
  QVERIFY(banned.open(id));
  auto* m3 = qobject_cast<QStandardItemModel*>(banned.linesTab()->grid()->model());
  QVERIFY(!m3->item(0, column("COUNTS1"))->isEditable());
}

void KsWindowsTest::registerCountsAddsOpensOnAPageAndDeletes() {
  KsDb f;
  Pickers pickers;
  ui::ListForm::setFirstRowsWait(-1);
  addKsDocument(f.session, ksKind(KsType::Ks2), "2-1", 1);
  const qint64 ks3 = addKsDocument(f.session, ksKind(KsType::Ks3), "3-1", 1);
  KsRegister reg(f.session);
  QVERIFY(reg.filterStrip()->isHidden());
  auto* tree = qobject_cast<QStandardItemModel*>(reg.kindTree()->model());
  QCOMPARE(tree->rowCount(), 9);
  // The counts and sums are read after the first rows, off the window's thread.
  QTRY_COMPARE(tree->item(0, 1)->text(), "1");
  QTRY_VERIFY(reg.sumsLabel()->text().startsWith(u"Сумма всего: 0,00"_s));
  // The KS-6 list has no add from a schedule.
  reg.setKind(KsType::Ks6);
  QVERIFY(!reg.currentList()->findChild<QAction*>("actAddFromSpecification"));
  QTRY_VERIFY(reg.sumsLabel()->isHidden());
  reg.setKind(KsType::Ks3);
  QCOMPARE(reg.captionLabel()->text(), u"КС-3"_s);
  QVERIFY(reg.currentList()->findChild<QAction*>("actAddFromSpecification"));
  // "На новой вкладке": a page after the list's; freed when its card closes.
  QPointer<KsCard> card = reg.openOnPage(ks3);
  QVERIFY(card);
  QCOMPARE(reg.count(), 2);
  QCOMPARE(reg.currentIndex(), 1);
  card->reject();
  QCOMPARE(reg.count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!card);
  // Add: the number asked, the row made, the card shown; cancelled: nothing.
  int shown = 0;
  reg.runCard = [&](KsCard&) { ++shown; };
  f.dialogs.answerInput(true, QStringLiteral("3-'2"));
  const qint64 added = reg.addAsked();
  QVERIFY(added > 0);
  QCOMPARE(shown, 1);
  QCOMPARE(f.value("SELECT NOMER_ACT FROM ACT WHERE ID = ?", {added}).toString(), "3-2");
  QCOMPARE(tree->item(allKsTypes().indexOf(KsType::Ks3), 1)->text(), "2");
  f.dialogs.answerInput(false);
  const int acts = f.count("SELECT COUNT(*) FROM ACT");
  QCOMPARE(reg.addAsked(), qint64(0));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT"), acts);
  // Delete: asked by number.
  QVERIFY(reg.currentList()->selectKey(added));
  f.dialogs.answer(ui::kYes);
  reg.currentList()->runDelete();
  QVERIFY(f.dialogs.calls().last().text.contains(u"Удалить КС 3-2?"_s) ||
          std::any_of(f.dialogs.calls().begin(), f.dialogs.calls().end(),
                      [](const auto& c) { return c.text == u"Удалить КС 3-2?"_s; }));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT WHERE ID = ?", {added}), 0);
  QCOMPARE(tree->item(allKsTypes().indexOf(KsType::Ks3), 1)->text(), "1");
}

void KsWindowsTest::registeredInTheShellAndTheContractCard() {
  KsDb f;
  ui::ListForm::setFirstRowsWait(-1);
  registerConstructionWindows();
  QVERIFY(pickerRegistered("ksWorks"));
  QVERIFY(pickerRegistered("okpd"));
  const contracts::CardTabPlugin* tab = contracts::cardTab("tabKS");
  QVERIFY(tab);
  addKsDocument(f.session, ksKind(KsType::Ks9), "9-1", 1);
  addKsDocument(f.session, ksKind(KsType::Ks9), "9-2", 3);
  const contracts::ContractContext c{1, u"Д-1"_s, {}, {}};
  QCOMPARE(tab->count(f.db, c), 1);
  QWidget host;
  auto* reg = qobject_cast<KsRegister*>(tab->create(f.session, c, &host));
  QVERIFY(reg);
  QVERIFY(!reg->filterStrip()->isHidden());
  reg->setKind(KsType::Ks9);
  QCOMPARE(reg->currentList()->rowCount(), 1);
  QVERIFY(shell::dockFactory(shell::DockSlot::ConstructionForms));
  registerPicker("ksWorks", {});
  registerPicker("okpd", {});
  contracts::registerCardTab({"tabKS", {}, {}});
}

void KsWindowsTest::worksDirectoryPicksAndWrites() {
  KsDb f;
  KsWorksDialog d(f.session, u"Материалы"_s, true);
  QCOMPARE(d.kind(), u"Материалы"_s);
  d.valueEdit()->setText(u"Цемент"_s);
  d.unitEdit()->setText(u"т"_s);
  d.costEdit()->setText(u"дорого"_s);
  d.addEntry();
  QCOMPARE(d.grid()->model()->rowCount(), 0);
  d.costEdit()->setText("5200,5");
  d.addEntry();
  QCOMPARE(d.grid()->model()->rowCount(), 1);
  d.grid()->setCurrentIndex(d.grid()->model()->index(0, 0));
  d.choose();
  QVERIFY(d.chosen());
  QCOMPARE(d.chosen()->text, u"Цемент"_s);
  QCOMPARE(d.chosen()->extra.value("NAME_UNIT").toString(), u"т"_s);
  QCOMPARE(money(d.chosen()->extra.value("SUMM_UNIT").toString()), money("5200,5"));
  // Under the ban the writes are disabled.
  f.restrict({"IS_DOC"});
  KsWorksDialog banned(f.session, u"Работы"_s, false);
  QVERIFY(!banned.findChild<QPushButton*>("btnAdd")->isEnabled());
  QVERIFY(banned.findChild<QPushButton*>("btnChoose")->isHidden());
}

void KsWindowsTest::lineImportWindow() {
  KsDb f;
  const KsKind& ks2 = ksKind(KsType::Ks2);
  const qint64 act = addKsDocument(f.session, ks2, "2-1", 1);
  QTemporaryDir dir;
  const QString path =
      kstest::writeBook(dir, {{u"Работа"_s, u"Кол"_s, u"Цена"_s}, {u"Кладка"_s, "2", "10"}, {u"Окраска"_s, "1,5", "4"}});
  KsImportDialog d(f.session, lineImportTargets(ks2), act, {});
  QVERIFY(!d.load());
  QCOMPARE(f.dialogs.calls().last().text, kImportNothing);
  QVERIFY(d.openWorkbook(path));
  d.mapping("NAME_JOB")->setCurrentIndex(1);
  d.mapping("COUNTS")->setCurrentIndex(2);
  d.mapping("SUMM_UNIT")->setCurrentIndex(3);
  QVERIFY(d.load());
  QCOMPARE(f.dialogs.calls().last().text, u"Данные загружены!"_s);
  QCOMPARE(d.loaded(), 2);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {act}), 2);
  // A bad cell: told by row and column, nothing written.
  d.mapping("COUNTS")->setCurrentIndex(1);
  QVERIFY(!d.load());
  QVERIFY(f.dialogs.calls().last().text.startsWith(u"Строка 2, столбец «Работа»"_s));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ACT_JOB WHERE ACT_ID = ?", {act}), 2);
}

void KsWindowsTest::windowsFitASmallScreen_data() {
  kvtest::addSkinRows();
}

void KsWindowsTest::windowsFitASmallScreen() {
  QFETCH(QString, skin);
  QFETCH(int, fontSize);
  KsDb f;
  Pickers pickers;
  registerPicker("ksWorks", [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
  f.session.skinName = skin;
  f.session.fontSize = fontSize;
  ui::ListForm::setFirstRowsWait(-1);
  const QSize room(1024, 768 - 40);
  for (KsType t : allKsTypes()) {
    const qint64 id = addKsDocument(f.session, ksKind(t), "N-1", 1);
    KsCard card(f.session, t);
    QVERIFY(card.open(id));
    const QStringList tooLarge = kvtest::tooLargeFor(&card, room);
    QVERIFY2(tooLarge.isEmpty(), qPrintable(ksKind(t).cardName + ": " + tooLarge.join("; ")));
  }
  KsRegister reg(f.session, {1, u"Д-1"_s, {}, {}});
  QVERIFY2(kvtest::tooLargeFor(&reg, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&reg, room).join("; ")));
  KsWorksDialog works(f.session, {}, true);
  QVERIFY2(kvtest::tooLargeFor(&works, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&works, room).join("; ")));
  KsImportDialog import(f.session, lineImportTargets(), 1, {});
  QVERIFY2(kvtest::tooLargeFor(&import, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&import, room).join("; ")));
  registerPicker("ksWorks", {});
}

KV_TEST(KsWindowsTest)
#include "test_kswindows.moc"
