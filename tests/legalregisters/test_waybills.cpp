#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "core/contracts/cardtabs.h"
#include "core/files/objectfiles.h"
#include "core/literals.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/rights.h"
#include "core/shapes/register.h"
#include "core/shapes/rowwriter.h"
#include "core/shell/docking.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/shapes/registerwindow.h"
#include "firebirdtest.h"
#include "legalregisters/ui/legalregistersui.h"
#include "legalregisters/ui/waybillwindows.h"
#include "legalregisters/vehicles.h"
#include "legalregisters/waybills.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;

namespace {

const QStringList kWaybillPickers{u"contract"_s, u"counterparty"_s, u"person"_s, u"vehicle"_s, u"fuel"_s};

// Waybill folders Все > А > А1 > А11, Б, and П1/П2 whose parents loop; contracts 5 "Д-5", 6 "Д-6" in
// "Удалённые" and 7 "Д-7" in a folder denied to user 2; pickers that answer at once.
struct WaybillFixture : kvtest::SessionDb {
  qint64 root = 0, a = 0, a1 = 0, a11 = 0, b = 0, loop1 = 0, loop2 = 0;
  QList<PickContext> asked;
  WaybillFixture() {
    for (const QString& name : kWaybillPickers)
      registerPicker(name, [this, name](Session&, const PickContext& c, QWidget*) -> std::optional<Picked> {
        asked << c;
        if (name == u"contract"_s) return Picked{5, u"Д-5"_s, {}};
        if (name == u"counterparty"_s)
          return Picked{c.contractId ? 8 : 9, c.contractId ? u"Сторона"_s : u"Любой"_s,
                        {{u"fact_adr_str"_s, u"Москва, Тверская, 1"_s}}};
        if (name == u"vehicle"_s) return Picked{3, u"КамАЗ/А123ВС"_s, {}};
        if (name == u"fuel"_s) return Picked{4, u"АИ-95"_s, {{u"KOD"_s, u"95"_s}}};
        return Picked{2, u"Петров"_s, {}};
      });
    db.exec(u"INSERT INTO Papki (\"Код\", name_papka) VALUES (40, 'Закрытая')"_s);
    for (const auto& [id, number, folder, folderId] :
         {std::tuple{5, "Д-5", "Все", 0}, std::tuple{6, "Д-6", "Удалённые", 0}, std::tuple{7, "Д-7", "Закрытая", 40}})
      db.insert(u"Dogovor"_s, {{u"Код"_s, id}, {u"Noner_doc"_s, QString::fromUtf8(number)},
                               {u"Papka"_s, QString::fromUtf8(folder)}, {u"PAPK_ID"_s, folderId}});
    db.exec(u"INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (40, 2)"_s);
    root = value(u"SELECT ID FROM PAPKI_DOC WHERE TYPES = 13"_s).toLongLong();
    a = folder(u"А"_s, 0);
    a1 = folder(u"А1"_s, a);
    a11 = folder(u"А11"_s, a1);
    b = folder(u"Б"_s, 0);
    loop1 = folder(u"П1"_s, 0);
    loop2 = folder(u"П2"_s, loop1);
    db.exec(u"UPDATE PAPKI_DOC SET PARENT = ? WHERE ID = ?"_s, {loop2, loop1});
    db.insert(u"PAPKI_DOC"_s, {{u"NAMEPAPKA"_s, u"Чужая"_s}, {u"PARENT"_s, 0}, {u"TYPES"_s, 2}});
  }
  ~WaybillFixture() {
    for (const QString& name : kWaybillPickers) registerPicker(name, {});
    setPrintLayer({});
  }
  qint64 folder(const QString& name, qint64 parent) {
    return db.insert(u"PAPKI_DOC"_s, {{u"NAMEPAPKA"_s, name}, {u"PARENT"_s, parent}, {u"TYPES"_s, 13}});
  }
  qint64 waybill(const QString& number, qint64 folder, qint64 contract = 0) {
    return db.insert(u"ACT"_s, {{u"NOMER_ACT"_s, number}, {u"PAPKADOC"_s, folder}, {u"DOC_ID"_s, contract},
                                {u"TYPE_ACT"_s, 13}, {u"CHECK_ACT"_s, u"не подписан"_s}});
  }
  QVariant row(qint64 id, const char* column) const {
    return value(u"SELECT %1 FROM ACT WHERE ID = ?"_s.arg(QLatin1String(column)), {id});
  }
};

QStringList waybillNumbers(const ui::ListForm* list) {
  QStringList out;
  for (int r = 0; r < list->rowCount(); ++r) out << list->value(r, u"NOMER_ACT"_s).toString();
  out.sort();
  return out;
}

QAction* waybillAction(QObject* in, const char* name) { return in->findChild<QAction*>(QString::fromLatin1(name)); }

}  // namespace

class WaybillsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { ui::ListForm::setFirstRowsWait(-1); }
  void declarationsAreSound();
  void foldersListAndCountWhatTheyShow();
  void rootIsMadeByAWriteNeverByShowing();
  void addedWithTheContractsNumber();
  void deletedWithTheirTasksAndFiles();
  void deletedBodiesLeaveTheFirebirdStore();
  void bansInTheWindowsAndTheLogic();
  void cardSavesTheRowTheGridsAndTheTasks();
  void cardRefusesBadFiguresWritingNothing();
  void vehicleWrittenByItsCardsFirstSave();
  void sumsUnderTheList();
  void shownWhereTheProgramPlacesIt();
  void windowsFitTheScreen_data() { kvtest::addSkinRows(); }
  void windowsFitTheScreen();
};

void WaybillsTest::declarationsAreSound() {
  WaybillFixture f;
  for (const rec::Record* r : {&legal::waybillRecord(), &legal::driverTaskRecord(), &legal::vehicleRecord(), &legal::fuelRecord()})
    QCOMPARE(rec::checkRecord(*r), QStringList());
  // The list: "Серия" to "Организация", "Папка", the rest, every departure then every return column.
  QStringList fields;
  for (const shapes::ListColumn& c : legal::waybills().list.columns) fields << c.field;
  QCOMPARE(fields.mid(0, 6), (QStringList{"NOMER_SHET", "NOMER_ACT", "DATE_ACT", "NDOC", "CLIENT_ACT", "PAPKA_STR"}));
  QCOMPARE(fields.indexOf(u"PATH_ZL_OPER"_s) + 1, fields.indexOf(u"PATH_DATE_GRAF"_s));
  QCOMPARE(fields.indexOf(u"PATH_DRIG"_s) + 1, fields.indexOf(u"PATH_DATE_GRAF_OUT"_s));
  QCOMPARE(fields.last(), u"ID"_s);
  QCOMPARE(legal::waybillMoneyColumns().size(), 17);
  QCOMPARE(legal::waybillPairs().size(), 15);
}

// The listing and counting cases over one fixture: a folder lists and counts its sub-tree (three
// levels, a parent loop walked once); "Все" every waybill of the kind, also one whose folder was
// deleted; waybills of a deleted or a denied contract neither listed nor counted; a contract's
// list within the contract.
void WaybillsTest::foldersListAndCountWhatTheyShow() {
  WaybillFixture f;
  f.restrict();
  f.session.userId = 2;
  f.waybill(u"1"_s, f.root);
  f.waybill(u"2"_s, f.a);
  f.waybill(u"3"_s, f.a1, 5);
  f.waybill(u"4"_s, f.a11);
  f.waybill(u"5"_s, f.a11, 6);  // its contract is in "Удалённые"
  f.waybill(u"6"_s, f.a1, 7);   // its contract is denied
  f.waybill(u"7"_s, 999);       // its folder was deleted
  f.waybill(u"8"_s, f.loop2);
  f.db.insert(u"ACT"_s, {{u"NOMER_ACT"_s, u"акт"_s}, {u"PAPKADOC"_s, f.a}, {u"TYPE_ACT"_s, 2}});
  struct Case {
    const char* name;
    qint64 folder;
    qint64 contract;
    QStringList listed;
  };
  const QList<Case> cases{
      {"root", f.root, 0, {"1", "2", "3", "4", "7", "8"}},
      {"top folder and below", f.a, 0, {"2", "3", "4"}},
      {"middle folder", f.a1, 0, {"3", "4"}},
      {"deepest folder", f.a11, 0, {"4"}},
      {"a loop of parents", f.loop1, 0, {"8"}},
      {"contract, root", f.root, 5, {"3"}},
      {"contract, its folder", f.a, 5, {"3"}},
      {"contract, other folder", f.b, 5, {}},
      {"deleted contract's own list", f.a11, 6, {"5"}},
  };
  for (const Case& c : cases) {
    legal::WaybillList w(f.session, {c.contract, {}, {}, {}});
    w.list()->reload();
    w.list()->setFolder(c.folder);
    QVERIFY2(waybillNumbers(w.list()) == c.listed, c.name);
    // The folder counts what it lists.
    ui::FolderPane* pane = w.list()->folderPane();
    pane->refresh();
    QSignalSpy counted(pane, &ui::FolderPane::countsRead);
    pane->readCounts();
    QVERIFY(counted.wait(5000));
    QVERIFY2(pane->tree().find(c.folder)->count == c.listed.size(), c.name);
  }
  legal::WaybillList w(f.session, {});
  QVERIFY(!w.list()->folderPane()->tree().find(
      f.value(u"SELECT ID FROM PAPKI_DOC WHERE TYPES = 2"_s).toLongLong()));  // another kind's tree
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM PAPKI_DOC WHERE COUNTS IS NOT NULL"_s), 0);  // counts never written
  // A deleted folder's sub-folders move up; its waybills keep its key and stay under "Все".
  const qint64 inA1 = f.waybill(u"9"_s, f.a1);
  f.asAdmin();
  shapes::deleteFolder(f.session, legal::waybillFolders(), f.a1);
  QCOMPARE(f.value(u"SELECT PARENT FROM PAPKI_DOC WHERE ID = ?"_s, {f.a11}).toLongLong(), f.a);
  QCOMPARE(f.row(inA1, "PAPKADOC").toLongLong(), f.a1);
  // "Все" is not renamed, deleted or dropped onto.
  QVERIFY_THROWS_EXCEPTION(db::DbError, shapes::renameFolder(f.session, legal::waybillFolders(), f.root, u"Иное"_s));
  QVERIFY_THROWS_EXCEPTION(db::DbError, shapes::deleteFolder(f.session, legal::waybillFolders(), f.root));
  w.list()->folderPane()->refresh();
  QVERIFY(!w.list()->folderPane()->dropMembers({inA1}, f.root));
  QCOMPARE(f.dialogs.calls().size(), 0);
}

void WaybillsTest::rootIsMadeByAWriteNeverByShowing() {
  WaybillFixture f;
  f.db.exec(u"DELETE FROM PAPKI_DOC WHERE TYPES = 13"_s);
  for (int i = 0; i < 2; ++i) {
    legal::WaybillList w(f.session, {});
    w.list()->reload();
  }
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM PAPKI_DOC WHERE TYPES = 13"_s), 0);
  f.dialogs.answerInput(true, u"П-1"_s);
  const qint64 id = legal::addWaybill(f.session, 0, 0);
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM PAPKI_DOC WHERE TYPES = 13 AND NAMEPAPKA = 'Все'"_s), 1);
  QCOMPARE(f.row(id, "PAPKADOC").toLongLong(), f.value(u"SELECT ID FROM PAPKI_DOC WHERE TYPES = 13"_s).toLongLong());
}

void WaybillsTest::addedWithTheContractsNumber() {
  WaybillFixture f;
  struct Case {
    const char* name;
    qint64 contract;
    QList<int> offers;   // answers to the contract-number question in turn
    QStringList typed;   // answers of the prompt in turn; "" an empty one, "-" cancelled
    QString number;      // what is stored; empty: nothing is
  };
  const QList<Case> cases{
      {"typed, after quotes only", 0, {}, {u"''"_s, u"П'-7"_s}, u"П-7"_s},
      {"cancelled", 0, {}, {u"-"_s}, {}},
      {"the contract's number taken", 5, {ui::kYes}, {QString()}, u"Д-5"_s},
      {"the contract asked again after an empty one", 5, {ui::kNo, ui::kNo}, {u""_s, u"12"_s}, u"12"_s},
  };
  for (const Case& c : cases) {
    f.dialogs.clear();
    legal::WaybillList w(f.session, {c.contract, u"5"_s, {}, {}});
    QList<qint64> opened;
    w.window()->openCard = [&](qint64 key) { opened << key; };
    w.list()->reload();
    w.list()->setFolder(f.a1);
    for (int i = 0; i < std::max(c.offers.size(), c.typed.size()); ++i) {
      if (i < c.offers.size()) f.dialogs.answer(c.offers[i]);
      if (i < c.typed.size()) {
        if (c.typed[i] == u"-"_s) f.dialogs.answerInput(false);
        else if (c.typed[i].isNull()) f.dialogs.answerInput(true);
        else f.dialogs.answerInput(true, c.typed[i]);
      }
    }
    const int before = f.count(u"SELECT COUNT(*) FROM ACT"_s);
    const qint64 key = w.window()->addRecord();
    if (c.number.isEmpty()) {
      QVERIFY2(key == 0 && opened.isEmpty(), c.name);
      QCOMPARE(f.count(u"SELECT COUNT(*) FROM ACT"_s), before);
      continue;
    }
    QVERIFY2(key > 0 && opened == QList<qint64>{key}, c.name);
    QCOMPARE(f.row(key, "NOMER_ACT").toString(), c.number);
    QCOMPARE(f.row(key, "TYPE_ACT").toInt(), 13);
    QCOMPARE(f.row(key, "CHECK_ACT").toString(), u"не подписан"_s);
    QCOMPARE(f.row(key, "PAPKADOC").toLongLong(), f.a1);
    QCOMPARE(f.row(key, "DOC_ID").toLongLong(), c.contract);
    // The contract's number, never its key.
    QCOMPARE(f.row(key, "DOC_NOMER").toString(), c.contract ? u"Д-5"_s : QString());
    const auto& calls = f.dialogs.calls();
    if (c.contract) {
      QCOMPARE(calls.first().text, u"Вставить в номер документа номер договора \"Д-5\"?"_s);
      if (c.offers.first() == ui::kYes) QCOMPARE(calls.at(1).initial, u"Д-5"_s);
    }
    bool prompted = false, told = false;
    for (const auto& call : calls) {
      prompted |= call.caption == u"Создание"_s && call.text == u"Введите номер путевого листа"_s;
      told |= call.text == u"Для продолжения необходимо указать номер путевого листа."_s;
    }
    QVERIFY(prompted);
    QCOMPARE(told, c.typed.size() > 1);
    QCOMPARE(f.journal().last(), u"Добавление Путевые листы: Добавлен Путевые листы № '%1'"_s.arg(c.number));
  }
}

void WaybillsTest::deletedWithTheirTasksAndFiles() {
  WaybillFixture f;
  const qint64 one = f.waybill(u"1"_s, f.a), two = f.waybill(u"2"_s, f.a), kept = f.waybill(u"3"_s, f.a);
  for (qint64 id : {one, two, kept}) {
    f.db.insert(u"DRIVER_TASKS"_s, {{u"DOC_ID"_s, id}, {u"ORG_NAME"_s, u"Заказчик"_s}});
    f.db.insert(u"ACT_JOB"_s, {{u"ACT_ID"_s, id}});
    f.db.insert(u"FILES_OTHE"_s, {{u"IS_FILES"_s, u"43"_s}, {u"KOD_OBJ"_s, QString::number(id)},
                                  {u"NAME_FILES"_s, u"скан.pdf"_s}, {u"FILE"_s, QByteArray("x")}});
  }
  legal::WaybillList w(f.session, {});
  w.list()->reload();
  w.list()->grid()->selectRow(0);
  w.list()->grid()->selectionModel()->select(w.list()->grid()->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QList<qint64> selected = w.list()->selectedKeys();
  QCOMPARE(selected.size(), 2);
  f.dialogs.answer(ui::kYes);
  w.list()->runDelete();
  QCOMPARE(f.dialogs.calls().first().text, u"Удалить путевые листы?"_s);
  for (const char* table : {"ACT", "DRIVER_TASKS", "ACT_JOB"})
    QCOMPARE(f.count(u"SELECT COUNT(*) FROM %1"_s.arg(QLatin1String(table))), 1);
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM FILES_OTHE WHERE IS_FILES = '43'"_s), 1);
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM Jurnal"_s), 0);
  QCOMPARE(waybillNumbers(w.list()), QStringList{u"3"_s});
}

void WaybillsTest::deletedBodiesLeaveTheFirebirdStore() {
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
  WaybillFixture f;
  kvtest::ObjectBodyStore store;
  QString error;
  QVERIFY2(store.open(f.dir.filePath(u"BASEFILE.GDB"_s), &error), qPrintable(error));
  f.session.install.fileStoreEnabled = true;
  const qint64 gone = f.waybill(u"1"_s, f.a), kept = f.waybill(u"2"_s, f.a);
  int body = 0;
  for (qint64 doc : {gone, gone, kept}) {
    const qint64 file = f.db.insert(u"FILES_OTHE"_s, {{u"IS_FILES"_s, u"43"_s}, {u"KOD_OBJ"_s, QString::number(doc)},
                                                      {u"NAME_FILES"_s, u"a.txt"_s}});
    QVERIFY(store.addBody(++body, file));
  }
  const QList<qint64> files = shapes::deleteRegisterRecords(f.session, legal::waybills(), {gone});
  QCOMPARE(files.size(), 2);
  QVERIFY2(files::removeObjectFileBodies(f.session, files, &error), qPrintable(error));
  QCOMPARE(store.bodies(), 1);
}

void WaybillsTest::bansInTheWindowsAndTheLogic() {
  WaybillFixture f;
  const qint64 free = f.waybill(u"1"_s, f.a), bound = f.waybill(u"2"_s, f.a, 5);
  // Under IS_DOG_DOC: a contract's list and a waybill bound to a contract are closed, others open.
  f.restrict({u"IS_DOG_DOC"_s});
  {
    legal::WaybillList main(f.session, {});
    main.list()->reload();
    main.list()->updateCommands();
    QVERIFY(main.list()->addAction()->isEnabled());
    legal::WaybillList own(f.session, {5, u"Д-5"_s, {}, {}});
    own.list()->reload();
    own.list()->updateCommands();
    QVERIFY(!own.list()->addAction()->isEnabled());
    QVERIFY(!own.list()->deleteAction()->isEnabled());
  }
  QVERIFY_THROWS_EXCEPTION(RightError, shapes::deleteRegisterRecords(f.session, legal::waybills(), {free, bound}));
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM ACT"_s), 2);  // all or none
  QVERIFY_THROWS_EXCEPTION(RightError, legal::addWaybill(f.session, f.a, 5));
  QVERIFY_THROWS_EXCEPTION(RightError, shapes::RowWriter(legal::driverTaskRows()).add(f.session, bound, {}));
  QVERIFY(shapes::RowWriter(legal::driverTaskRows()).add(f.session, free, {}) > 0);
  {
    legal::WaybillCard card(f.session);
    QVERIFY(card.open(bound));
    QVERIFY(card.readOnly());
    QVERIFY(!waybillAction(&card, "actSave")->isEnabled());
    QVERIFY(!card.save());
    legal::WaybillCard other(f.session);
    QVERIFY(other.open(free));
    QVERIFY(!other.readOnly());
    // Binding it to a contract is refused by the save itself.
    QVERIFY(other.referenceEditor(u"DOC_ID"_s)->pick());
    QVERIFY(!other.save());
    QCOMPARE(f.row(free, "DOC_ID").toLongLong(), 0);
  }
  // Under IS_DOC everything is closed, the vehicles and fuel grades too.
  f.restrict({u"IS_DOC"_s});
  legal::WaybillList main(f.session, {});
  main.list()->reload();
  main.list()->updateCommands();
  QVERIFY(!main.list()->addAction()->isEnabled());
  QVERIFY(!main.list()->folderPane()->mayEdit());
  QVERIFY_THROWS_EXCEPTION(RightError, shapes::deleteRegisterRecords(f.session, legal::vehicles(), {1}));
  ui::RegisterWindow cars(f.session, legal::vehicles());
  cars.list()->updateCommands();
  QVERIFY(!cars.list()->addAction()->isEnabled());
  // Files are read-only under IS_DOC_FILE, where the file service refuses them.
  f.restrict({u"IS_DOC_FILE"_s});
  legal::WaybillCard card(f.session);
  QVERIFY(card.open(free));
  QVERIFY(card.fileList()->readOnly);
}

// One card opened, edited through its editors and grids, saved and opened again.
void WaybillsTest::cardSavesTheRowTheGridsAndTheTasks() {
  WaybillFixture f;
  const qint64 id = f.waybill(u"П-1"_s, f.a);
  f.db.exec(u"UPDATE ACT SET DOC_ID = 5, DOC_NOMER = '5', PATH_NULL_KM = 12.5, PATH_DATE_GRAF_OUT = '2026-03-02' WHERE ID = ?"_s, {id});
  const qint64 task = f.db.insert(u"DRIVER_TASKS"_s, {{u"DOC_ID"_s, id}, {u"ORG_NAME"_s, u"Старый"_s}});
  {
    legal::WaybillCard card(f.session);
    QVERIFY(card.open(id));
    QCOMPARE(card.windowTitle(), u"Путевой лист №: П-1"_s);
    // The contract as numbered now, not the text kept at creation.
    QCOMPARE(card.referenceEditor(u"DOC_ID"_s)->text(), u"Д-5"_s);
    QStringList commands;
    for (QAction* a : card.findChild<QToolBar*>(u"cardToolBar"_s)->actions()) commands << a->objectName();
    QCOMPARE(commands, (QStringList{"actSaveClose", "actSave", "actPrint", "actClose", "actHelp"}));
    QCOMPARE(card.legs()->index(0, 0).data().toString(), u"выезд из гаража"_s);
    QCOMPARE(card.legs()->index(1, 0).data().toString(), u"возвращение в гараж"_s);
    QVERIFY(!(card.legs()->flags(card.legs()->index(0, 0)) & Qt::ItemIsEditable));
    QCOMPARE(card.legs()->index(0, card.legColumn(u"PATH_NULL_KM"_s)).data().toString(), u"12,50"_s);
    QCOMPARE(card.legs()->index(1, card.legColumn(u"PATH_DATE_GRAF"_s)).data().toString(), u"02.03.2026"_s);

    card.lineEditor(u"NOMER_SHET"_s)->setText(u"АБ"_s);
    QVERIFY(card.referenceEditor(u"PATH_AUTO_ID"_s)->pick());
    QVERIFY(card.referenceEditor(u"CLIENT_ACT_ID"_s)->pick(0));  // "Из договора"
    QCOMPARE(f.asked.last().contractId, 5);
    // The grade and code of the focused row from one pick.
    QVERIFY(card.pickFuel(1));
    QCOMPARE(card.legs()->index(1, card.legColumn(u"PATH_GSM_VID"_s)).data().toString(), u"АИ-95"_s);
    QCOMPARE(card.legs()->index(1, card.legColumn(u"PATH_GSM_KOD"_s)).data().toString(), u"95"_s);
    card.legs()->setData(card.legs()->index(0, card.legColumn(u"PATH_SPEED"_s)), u"1 204,6"_s);
    card.legs()->setData(card.legs()->index(0, card.legColumn(u"PATH_TIME_GRAF"_s)), u"8:30"_s);
    card.legs()->setData(card.legs()->index(1, card.legColumn(u"PATH_NULL_KM"_s)), QString());

    // Driver tasks: "Добавить" writes a row at once; a row left is written, an edited one by the save.
    legal::DriverTasksPage* tasks = card.tasks();
    QCOMPARE(tasks->model()->rowCount(), 1);
    tasks->runAdd();
    QCOMPARE(f.count(u"SELECT COUNT(*) FROM DRIVER_TASKS WHERE DOC_ID = ?"_s, {id}), 2);
    const bool picked = tasks->pickCustomer(1);
    QVERIFY(picked);
    QCOMPARE(f.asked.last().contractId, 5);
    QCOMPARE(f.value(u"SELECT ORG_ID || '|' || ORG_NAME || '|' || ADRES_ORG FROM DRIVER_TASKS WHERE ID <> ? AND DOC_ID = ?"_s,
                     {task, id}).toString(),
             u"8|Сторона|Москва, Тверская, 1"_s);
    tasks->grid()->setCurrentIndex(tasks->model()->index(0, 0));
    tasks->model()->item(0, tasks->column(u"DISTANCE_KM"_s))->setText(u"12,345"_s);
    tasks->model()->item(0, tasks->column(u"COUNT_EZ"_s))->setText(u"3"_s);
    QCOMPARE(tasks->pendingRow(), 0);
    QVERIFY(card.save());
    QCOMPARE(f.dialogs.calls().last().text, u"Данные сохранены!"_s);
    QCOMPARE(tasks->pendingRow(), -1);
  }
  QCOMPARE(f.row(id, "NOMER_SHET").toString(), u"АБ"_s);
  QCOMPARE(f.row(id, "DOC_NOMER").toString(), u"Д-5"_s);  // the number shown
  QCOMPARE(f.row(id, "PATH_AUTO").toString() + '|' + f.row(id, "PATH_AUTO_ID").toString(), u"КамАЗ/А123ВС|3"_s);
  QCOMPARE(f.row(id, "CLIENT_ACT").toString(), u"Сторона"_s);
  QCOMPARE(f.row(id, "PATH_SPEED").toDouble(), 1204.6);
  QCOMPARE(f.row(id, "PATH_TIME_GRAF").toString(), u"8:30"_s);
  QVERIFY(f.row(id, "PATH_NULL_KM_OUT").isNull());
  QCOMPARE(f.row(id, "PATH_GSM_VID_OUT").toString() + '|' + f.row(id, "PATH_GSM_KOD_OUT").toString(), u"АИ-95|95"_s);
  QCOMPARE(f.row(id, "PATH_DATE_GRAF_OUT").toString(), u"2026-03-02"_s);
  QCOMPARE(f.value(u"SELECT DISTANCE_KM FROM DRIVER_TASKS WHERE ID = ?"_s, {task}).toDouble(), 12.345);
  QCOMPARE(f.value(u"SELECT COUNT_EZ FROM DRIVER_TASKS WHERE ID = ?"_s, {task}).toInt(), 3);
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM Jurnal"_s), 0);
  legal::WaybillCard again(f.session);
  QVERIFY(again.open(id));
  QCOMPARE(again.lineEditor(u"NOMER_SHET"_s)->text(), u"АБ"_s);
  QCOMPARE(again.legs()->index(0, again.legColumn(u"PATH_SPEED"_s)).data().toString(), u"1 204,60"_s);
  QCOMPARE(again.tasks()->model()->rowCount(), 2);
  QCOMPARE(again.tasks()->model()->index(0, again.tasks()->column(u"DISTANCE_KM"_s)).data().toString(), u"12,345"_s);
}

void WaybillsTest::cardRefusesBadFiguresWritingNothing() {
  WaybillFixture f;
  const qint64 id = f.waybill(u"П-2"_s, f.a);
  const qint64 task = f.db.insert(u"DRIVER_TASKS"_s, {{u"DOC_ID"_s, id}});
  struct Case {
    const char* name;
    bool inTasks;
    const char* column;
    int row;
    QString text;
    QString told;
  };
  const QList<Case> cases{
      {"amount", false, "PATH_OUT_L", 1, u"много"_s, u"«Выдано л (возвращение)»"_s},
      {"date", false, "PATH_DATE_FACT", 0, u"32.01.2026"_s, u"«Дата выезда факт.»"_s},
      {"time", false, "PATH_SPEC", 0, u"25:99"_s, u"«Время работы спецоборудования (выезд)»"_s},
      {"task distance", true, "DISTANCE_KM", 0, u"далеко"_s, u"«Расстояние, км (строка 1)»"_s},
      {"task trips", true, "COUNT_EZ", 0, u"2,5"_s, u"«Кол-во ездок (строка 1)»"_s},
  };
  for (const Case& c : cases) {
    legal::WaybillCard card(f.session);
    QVERIFY(card.open(id));
    card.lineEditor(u"NOMER_SHET"_s)->setText(u"Новая"_s);
    if (c.inTasks) {
      card.tasks()->model()->item(c.row, card.tasks()->column(QString::fromLatin1(c.column)))->setText(c.text);
    } else {
      card.legs()->setData(card.legs()->index(c.row, card.legColumn(QString::fromLatin1(c.column))),
                           c.text);
    }
    QVERIFY2(!card.save(), c.name);
    QVERIFY2(f.dialogs.calls().last().text.contains(c.told), qPrintable(f.dialogs.calls().last().text));
    QVERIFY(f.row(id, "NOMER_SHET").isNull());
  }
  QVERIFY(f.value(u"SELECT DISTANCE_KM FROM DRIVER_TASKS WHERE ID = ?"_s, {task}).isNull());
}

void WaybillsTest::vehicleWrittenByItsCardsFirstSave() {
  WaybillFixture f;
  ui::RegisterWindow w(f.session, legal::vehicles());
  ui::RegisterCard* shown = nullptr;
  bool saveIt = false;
  w.openNewCard = [&](const QVariantMap& values) -> qint64 {
    ui::RegisterCard card(f.session, legal::vehicles(), &w);
    card.newRow = values;
    shown = &card;
    if (!card.loadNew()) return 0;
    QStringList commands;
    for (QAction* a : card.findChild<QToolBar*>(u"cardToolBar"_s)->actions()) commands << a->objectName();
    [&] { QCOMPARE(commands, (QStringList{"actSaveClose", "actSave", "actClose", "actHelp"})); }();
    if (saveIt) {
      card.lineEditor(u"MARKA"_s)->setText(u"ГАЗель"_s);
      card.lineEditor(u"REGNUM"_s)->setText(u"В777ОР"_s);
      card.save();
    }
    card.reject();
    return card.saved() ? card.key() : 0;
  };
  w.list()->reload();
  QCOMPARE(w.addRecord(), 0);  // closed unsaved
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM SPR_AVTO"_s), 0);
  saveIt = true;
  const qint64 id = w.addRecord();
  QVERIFY(id > 0 && shown);
  QCOMPARE(f.count(u"SELECT COUNT(*) FROM SPR_AVTO"_s), 1);
  QCOMPARE(w.list()->currentKey(), id);
  ui::RegisterCard card(f.session, legal::vehicles());
  QVERIFY(card.load(id, false));
  QCOMPARE(card.lineEditor(u"MARKA"_s)->text(), u"ГАЗель"_s);
  card.lineEditor(u"GARAGNUM"_s)->setText(u"17"_s);
  QVERIFY(card.save());
  QCOMPARE(f.value(u"SELECT GARAGNUM FROM SPR_AVTO WHERE ID = ?"_s, {id}).toString(), u"17"_s);
  QCOMPARE(legal::vehicleText(u"ГАЗель"_s, u"В777ОР"_s), u"ГАЗель/В777ОР"_s);
}

void WaybillsTest::sumsUnderTheList() {
  WaybillFixture f;
  for (const auto& [liters, speed] : {std::pair{10.1, 0.3}, std::pair{0.2, 1000.0}}) {
    const qint64 id = f.waybill(u"1"_s, f.a);
    f.db.exec(u"UPDATE ACT SET PATH_L = ?, PATH_SPEED_OUT = ? WHERE ID = ?"_s, {liters, speed, id});
  }
  legal::WaybillList w(f.session, {});
  w.list()->reload();
  QTRY_VERIFY_WITH_TIMEOUT(!w.sumsLine()->text().isEmpty(), 5000);
  QVERIFY2(w.sumsLine()->text().contains(u"Выдать горючего, л: 10,30"_s), qPrintable(w.sumsLine()->text()));
  QVERIFY(w.sumsLine()->text().contains(u"Показания спидометра (возвращение): 1 000,30"_s));
}

void WaybillsTest::shownWhereTheProgramPlacesIt() {
  WaybillFixture f;
  legal::registerLegalRegisters();
  for (const shell::DockSlot slot : {shell::DockSlot::WaybillsMain, shell::DockSlot::WaybillsDocuments}) {
    QWidget host;
    QWidget* w = shell::dockFactory(slot)(f.session, &host);
    QVERIFY(qobject_cast<legal::WaybillList*>(w));
  }
  QVERIFY(contracts::cardTab(u"tabPATH"_s));
  QVERIFY(pickerRegistered(u"vehicle"_s));
  QWidget parent;
  auto* own = qobject_cast<legal::WaybillList*>(contracts::cardTab(u"tabPATH"_s)->create(f.session, {5, u"Д-5"_s, {}, {}}, &parent));
  QVERIFY(own);
  f.waybill(u"в договоре"_s, f.root, 5);
  f.waybill(u"без договора"_s, f.root);
  own->list()->reload();
  QCOMPARE(waybillNumbers(own->list()), QStringList{u"в договоре"_s});
  // "Печать" asks for kind 25 of the current waybill.
  QList<PrintRequest> printed;
  setPrintLayer([&](Session&, const PrintRequest& r, QWidget*) { printed << r; });
  own->list()->updateCommands();
  waybillAction(own->list(), "actPrint")->trigger();
  QCOMPARE(printed.size(), 1);
  QCOMPARE(printed.first().kind, 25);
  QCOMPARE(printed.first().objectId, own->list()->currentKey());
}

void WaybillsTest::windowsFitTheScreen() {
  QFETCH(QString, skin);
  QFETCH(int, fontSize);
  WaybillFixture f;
  f.session.skinName = skin;
  f.session.fontSize = fontSize;
  const QSize room(1024, 768 - 40);
  const qint64 id = f.waybill(u"П-1"_s, f.a);
  legal::WaybillCard card(f.session);
  QVERIFY(card.open(id));
  QVERIFY2(kvtest::tooLargeFor(&card, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&card, room).join(u"; "_s)));
  legal::WaybillList list(f.session, {});
  QVERIFY2(kvtest::tooLargeFor(&list, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&list, room).join(u"; "_s)));
  ui::RegisterCard car(f.session, legal::vehicles());
  QVERIFY(car.loadNew());
  QVERIFY2(kvtest::tooLargeFor(&car, room).isEmpty(), qPrintable(kvtest::tooLargeFor(&car, room).join(u"; "_s)));
  card.resize(1024, 728);
  card.show();
  QVERIFY(QTest::qWaitForWindowExposed(&card));
  QVERIFY2(kvtest::misplaced(&card).isEmpty(), qPrintable(kvtest::misplaced(&card).join(u"; "_s)));
}

KV_TEST(WaybillsTest)
#include "test_waybills.moc"
