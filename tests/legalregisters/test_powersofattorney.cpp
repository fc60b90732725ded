#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "core/contracts/cardtabs.h"
#include "core/files/objectfiles.h"
#include "core/literals.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/shapes/register.h"
#include "core/shell/docking.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/folderfield.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/shapes/registerwindow.h"
#include "legalregisters/powersofattorney.h"
#include "legalregisters/ui/legalregistersui.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;

namespace {

const QStringList kPickers{QStringLiteral("contract"), QStringLiteral("counterparty"), QStringLiteral("person"),
                           QStringLiteral("memo")};

// Folders " Все" > А > А1 > А11 and Б; the contract 5 "Д-5"; pickers that answer at once.
struct DoverFixture : kvtest::SessionDb {
  qint64 root = 0, a = 0, a1 = 0, a11 = 0, b = 0;
  QList<PickContext> asked;
  explicit DoverFixture(bool folders = true) {
    for (const QString& name : kPickers)
      registerPicker(name, [this, name](Session&, const PickContext& c, QWidget*) -> std::optional<Picked> {
        asked << c;
        if (name == QLatin1String("contract")) return Picked{5, u"Д-5"_s, {}};
        if (name == QLatin1String("counterparty"))
          return c.contractId ? Picked{8, u"Сторона"_s, {}} : Picked{7, u"Любой"_s, {}};
        return Picked{3, name == QLatin1String("memo") ? c.kind : u"Петров"_s, {}};
      });
    db.insert(QStringLiteral("Dogovor"), {{u"Код"_s, 5}, {QStringLiteral("Noner_doc"), u"Д-5"_s}});
    if (!folders) return;
    root = shapes::ensureRootFolder(db, legal::powerOfAttorneyFolders());
    a = folder(u"А"_s, 0);
    a1 = folder(u"А1"_s, a);
    a11 = folder(u"А11"_s, a1);
    b = folder(u"Б"_s, 0);
  }
  ~DoverFixture() {
    for (const QString& name : kPickers) registerPicker(name, {});
    setPrintLayer({});
  }
  qint64 folder(const QString& name, qint64 parent) {
    return db.insert(QStringLiteral("PAPKI_DOVER"), {{QStringLiteral("NAME_PAPKA"), name}, {QStringLiteral("IS_PARENT"), parent}});
  }
  qint64 power(const QString& number, qint64 folder, qint64 contract = 0) {
    return db.insert(QStringLiteral("DOVER"), {{QStringLiteral("NOMER"), number}, {QStringLiteral("PAPKA"), folder},
                                               {QStringLiteral("DOG_ID"), contract}});
  }
  QVariant row(qint64 key, const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM DOVER WHERE KOD = ?").arg(QLatin1String(column)), {key});
  }
};

QStringList numbers(const ui::ListForm* list) {
  QStringList out;
  for (int r = 0; r < list->rowCount(); ++r) out << list->value(r, QStringLiteral("NOMER")).toString();
  out.sort();
  return out;
}

}  // namespace

class PowersOfAttorneyTest : public QObject {
  Q_OBJECT
 private slots:
  void declarationIsSound();
  void foldersListTheirSubtreeWithinTheContract();
  void rootIsMadeOnceAndTakesDrops();
  void addedFromTheListAndFromTheContractTab();
  void deletedWithItsFiles();
  void cardSavesAndJournalsItsChanges();
  void cardUnderItsBan();
  void shownWhereTheProgramPlacesIt();
};

void PowersOfAttorneyTest::declarationIsSound() {
  DoverFixture f;
  QCOMPARE(rec::checkRecord(legal::powerOfAttorneyRecord()), QStringList());
  QStringList captions;
  for (const shapes::ListColumn& c : legal::powersOfAttorney().list.columns) captions << c.field + '=' + c.caption;
  QCOMPARE(captions, (QStringList{u"NOMER=Номер"_s, u"DATE_START=Дата выдачи"_s, u"DATE_END=Срок действия до"_s,
                                  u"DATE_FACT=Дата фактической выдачи"_s, u"OSNOV=Основание"_s,
                                  u"NDOC=Относится к договору "_s, u"OT_KOGO=От кого"_s, u"VIDAN=Кому выдана"_s,
                                  u"ISPOLN=Исполнитель"_s, u"POLMOCH=Описание полномочий"_s,
                                  u"CHECK_VOZRAT=Отметка о возврате"_s}));
}

// The listing cases over one fixture: a folder lists itself and every folder below it;
// " Все" lists all (unfiled, and filed under a deleted folder, too); a contract's list stays
// within the contract in every folder; two powers of attorney may share a number.
void PowersOfAttorneyTest::foldersListTheirSubtreeWithinTheContract() {
  DoverFixture f;
  f.power(QStringLiteral("1"), f.root);
  f.power(QStringLiteral("2"), 0);
  f.power(QStringLiteral("3"), f.a);
  f.power(QStringLiteral("3"), f.a1, 5);
  f.power(QStringLiteral("4"), f.a11);
  f.power(QStringLiteral("5"), f.b, 5);
  f.power(QStringLiteral("6"), 999);  // its folder was deleted
  struct Case {
    const char* name;
    qint64 folder;
    qint64 contract;
    QStringList listed;
  };
  const QList<Case> cases{
      {"root", f.root, 0, {"1", "2", "3", "3", "4", "5", "6"}},
      {"top folder and below", f.a, 0, {"3", "3", "4"}},
      {"middle folder", f.a1, 0, {"3", "4"}},
      {"deepest folder", f.a11, 0, {"4"}},
      {"contract, root", f.root, 5, {"3", "5"}},
      {"contract, folder", f.a, 5, {"3"}},
      {"contract, other folder", f.a11, 5, {}},
  };
  for (const Case& c : cases) {
    ui::RegisterWindow w(f.session, legal::powersOfAttorney(), {c.contract, u"Д-5"_s});
    w.list()->reload();
    w.list()->setFolder(c.folder);
    QVERIFY2(numbers(w.list()) == c.listed, c.name);
  }
}

void PowersOfAttorneyTest::rootIsMadeOnceAndTakesDrops() {
  DoverFixture f(false);
  for (int i = 0; i < 2; ++i) ui::RegisterWindow w(f.session, legal::powersOfAttorney());
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM PAPKI_DOVER")), 1);
  QCOMPARE(f.value(QStringLiteral("SELECT NAME_PAPKA FROM PAPKI_DOVER")).toString(), u" Все"_s);
  const qint64 root = f.value(QStringLiteral("SELECT KOD FROM PAPKI_DOVER")).toLongLong();
  const qint64 other = f.folder(u"Прочие"_s, 0);
  const qint64 one = f.power(QStringLiteral("11"), other), two = f.power(QStringLiteral("12"), other);
  ui::RegisterWindow w(f.session, legal::powersOfAttorney());
  ui::FolderPane* pane = w.list()->folderPane();
  pane->refresh();
  f.dialogs.answer(ui::kYes);
  QVERIFY(pane->dropMembers({one}, root));
  QCOMPARE(f.dialogs.calls().last().text, u"Переместить доверенность \"11\"  в папку \"Все\""_s);
  f.dialogs.answer(ui::kYes);
  QVERIFY(pane->dropMembers({one, two}, other));
  QCOMPARE(f.dialogs.calls().last().text, u"Переместить 2 доверенностей в папку \"Прочие\""_s);
  QCOMPARE(f.row(one, "PAPKA").toLongLong(), other);
  // A deleted folder's powers of attorney keep its key and stay listed under " Все".
  f.dialogs.answer(ui::kYes);
  pane->select(other);
  pane->deleteFolder();
  QCOMPARE(f.dialogs.calls().last().text, u"Удалить папку ?"_s);
  QCOMPARE(f.row(two, "PAPKA").toLongLong(), other);
  QVERIFY(f.journal().contains(u"Удаление папка: Удален папки 'Прочие'"_s));
  w.list()->setFolder(root);
  QCOMPARE(numbers(w.list()), (QStringList{"11", "12"}));
}

void PowersOfAttorneyTest::addedFromTheListAndFromTheContractTab() {
  DoverFixture f;
  struct Case {
    const char* name;
    qint64 contract;
    bool random;
    QStringList typed;  // answers of the prompt in turn; "" an empty one
    QString number;     // what is stored; empty: nothing is
  };
  const QList<Case> cases{
      {"random number", 0, true, {}, "?"},
      {"typed, after an empty answer", 0, false, {"", u"Д'-7"_s}, u"Д-7"_s},
      {"cancelled", 0, false, {}, ""},
      {"from the contract tab", 5, false, {"8"}, "8"},
  };
  for (const Case& c : cases) {
    f.dialogs.clear();
    ui::RegisterWindow w(f.session, legal::powersOfAttorney(), {c.contract, u"Д-5"_s});
    QList<qint64> opened;
    w.openCard = [&](qint64 key) { opened << key; };
    w.list()->reload();
    w.list()->setFolder(f.a1);
    f.dialogs.answer(c.random ? ui::kYes : ui::kNo);
    for (const QString& t : c.typed) f.dialogs.answerInput(true, t);
    const int before = f.count(QStringLiteral("SELECT COUNT(*) FROM DOVER"));
    const qint64 key = w.addRecord();
    QCOMPARE(f.dialogs.calls().first().text, u"Ввести случайный номер доверенности?"_s);
    if (c.number.isEmpty()) {
      QVERIFY2(key == 0 && opened.isEmpty(), c.name);
      QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DOVER")), before);
      continue;
    }
    QVERIFY2(key > 0 && opened == QList<qint64>{key}, c.name);
    const QString number = f.row(key, "NOMER").toString();
    if (c.random) {
      bool ok = false;
      QVERIFY(number.toInt(&ok) >= 0 && ok && number.toInt() <= 99999);
    } else {
      QCOMPARE(number, c.number);
      QCOMPARE(f.dialogs.calls().at(1).caption, u"Создание"_s);
      QCOMPARE(f.dialogs.calls().at(1).text, u"Введите номер доверенности "_s);
    }
    if (c.typed.contains(QString()))
      QCOMPARE(f.dialogs.calls().at(2).text, u"Для продолжения необходимо указать номер Доверенности."_s);
    QCOMPARE(f.row(key, "PAPKA").toLongLong(), f.a1);
    QCOMPARE(f.row(key, "DOG_ID").toLongLong(), c.contract);
    QCOMPARE(f.row(key, "NOMER_DOC").toString(), c.contract ? u"Д-5"_s : QString());
    QCOMPARE(f.journal().last(), u"Добавление доверенности: Добавлена доверенность № '%1'"_s.arg(number));
    QCOMPARE(w.list()->currentKey(), key);
  }
  // Under the list's ban nothing is added.
  f.restrict({QStringLiteral("IS_DOG_DOVER")});
  ui::RegisterWindow w(f.session, legal::powersOfAttorney());
  w.list()->reload();
  QVERIFY(w.list()->rowCount() > 0);
  w.list()->updateCommands();
  QVERIFY(!w.list()->addAction()->isEnabled());
  QVERIFY(!w.list()->openAction()->isEnabled());
  QVERIFY(!w.list()->deleteAction()->isEnabled());
  QVERIFY(w.list()->findChild<QAction*>(QStringLiteral("actExcel"))->isEnabled());
  QVERIFY(!w.list()->folderPane()->mayEdit());
  f.dialogs.clear();
  f.dialogs.answer(ui::kYes);
  QCOMPARE(w.addRecord(), 0);
  QCOMPARE(f.dialogs.calls().last().text, kNoRightMessage);
}

void PowersOfAttorneyTest::deletedWithItsFiles() {
  DoverFixture f;
  const qint64 key = f.power(QStringLiteral("21"), f.a), kept = f.power(QStringLiteral("22"), f.a);
  for (qint64 owner : {key, kept})
    f.db.insert(QStringLiteral("FILES_OTHE"), {{QStringLiteral("IS_FILES"), QStringLiteral("7")},
                                               {QStringLiteral("KOD_OBJ"), QString::number(owner)},
                                               {QStringLiteral("NAME_FILES"), u"скан.pdf"_s},
                                               {QStringLiteral("FILE"), QByteArray("x")}});
  ui::RegisterWindow w(f.session, legal::powersOfAttorney());
  w.list()->reload();
  QVERIFY(w.list()->selectKey(key));
  f.dialogs.answer(ui::kYes);
  w.list()->runDelete();
  QCOMPARE(f.dialogs.calls().first().text, u"Удалить доверенность ?"_s);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DOVER WHERE KOD = ?"), {key}), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE IS_FILES = '7'")), 1);
  QCOMPARE(f.journal().last(), u"Удаление доверенности: Удалена доверенность № '21'"_s);
  QCOMPARE(numbers(w.list()), QStringList{"22"});
}

// The card: its fields and commands; unfiled it shows (and saves) " Все"; the journal
// holds the header and a line per change, in the fields' order; "От кого" alone writes none.
void PowersOfAttorneyTest::cardSavesAndJournalsItsChanges() {
  DoverFixture f;
  const qint64 key = f.power(QStringLiteral("31"), 0);
  ui::RegisterCard card(f.session, legal::powersOfAttorney());
  QVERIFY(card.load(key, false));
  QStringList tabs, commands;
  for (int i = 0; i < card.tabs()->count(); ++i) tabs << card.tabs()->tabText(i);
  QCOMPARE(tabs, (QStringList{u"Основные"_s, u"Файлы"_s}));
  for (QAction* a : card.findChild<QToolBar*>(QStringLiteral("cardToolBar"))->actions()) commands << a->objectName();
  QCOMPARE(commands, (QStringList{"actSave", "actSaveClose", "actClose", "actPrint", "actHelp"}));
  QVERIFY(!card.findChild<QAction*>(QStringLiteral("actPrint"))->isEnabled());  // no print layer yet
  QCOMPARE(card.folderEditor(QStringLiteral("PAPKA"))->folderName(), u" Все"_s);
  QCOMPARE(card.referenceEditor(QStringLiteral("OT_KOGO_ID"))->sourceCount(), 2);

  // "От кого" alone: saved, no entry.
  QVERIFY(card.referenceEditor(QStringLiteral("OT_KOGO_ID"))->pick(1));
  const int entries = f.journal().size();
  QVERIFY(card.save());
  QCOMPARE(f.row(key, "OT_KOGO").toString(), u"Любой"_s);
  QCOMPARE(f.row(key, "PAPKA").toLongLong(), f.root);
  QCOMPARE(f.journal().size(), entries);

  card.lineEditor(QStringLiteral("NOMER"))->setText(u"31-А"_s);
  QVERIFY(card.referenceEditor(QStringLiteral("DOG_ID"))->pick());
  QVERIFY(card.referenceEditor(QStringLiteral("VIDAN_ID"))->pick(0));  // "Из договора"
  QCOMPARE(f.asked.last().contractId, 5);
  qobject_cast<QCheckBox*>(card.editor(QStringLiteral("CHECK_VOZRAT")))->setChecked(true);
  QVERIFY(card.save());
  QCOMPARE(f.row(key, "VIDAN_ID").toLongLong(), 8);
  QCOMPARE(f.row(key, "NOMER_DOC").toString(), u"Д-5"_s);
  QCOMPARE(f.journal().last(), u"Изменение доверенности: Для доверенности № '31-А' изменены следующие "
                                              "параметры : \nНомер с '31' на '31-А';\nНомер договора с '' на 'Д-5';\n"
                                              "Кому выдана с '' на 'Сторона';\nОтметка о возврате с 'Нет' на 'Да';"_s);
  // An empty number is refused.
  card.lineEditor(QStringLiteral("NOMER"))->clear();
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().last().text, u"Для продолжения укажите номер доверенности"_s);
  QCOMPARE(f.row(key, "NOMER").toString(), u"31-А"_s);

  // "Печать" of kind 16 once a print layer is there.
  QList<PrintRequest> printed;
  setPrintLayer([&](Session&, const PrintRequest& r, QWidget*) { printed << r; });
  ui::RegisterCard printing(f.session, legal::powersOfAttorney());
  QVERIFY(printing.load(key, false));
  printing.findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
  QCOMPARE(printed.size(), 1);
  QCOMPARE(printed.first().kind, 16);
  QCOMPARE(printed.first().objectId, key);
}

void PowersOfAttorneyTest::cardUnderItsBan() {
  DoverFixture f;
  const qint64 key = f.power(QStringLiteral("41"), f.a);
  f.restrict({QStringLiteral("IS_DOVER")});
  ui::RegisterCard card(f.session, legal::powersOfAttorney());
  QVERIFY(card.load(key, false));
  QVERIFY(!card.findChild<QAction*>(QStringLiteral("actSave"))->isEnabled());
  QVERIFY(!card.findChild<QAction*>(QStringLiteral("actSaveClose"))->isEnabled());
  QVERIFY(card.fileList()->readOnly);
  card.lineEditor(QStringLiteral("NOMER"))->setText(QStringLiteral("42"));
  QVERIFY(!card.save());
  QCOMPARE(f.row(key, "NOMER").toString(), QStringLiteral("41"));
  QTemporaryDir dir;
  const QString path = dir.filePath(u"скан.txt"_s);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  f.dialogs.clear();
  QCOMPARE(card.fileList()->attachDroppedFiles({path}), 0);
  // Files of kind 7 take the same ban in the logic.
  QVERIFY_THROWS_EXCEPTION(RightError, files::requireFileRight(f.session, files::FileTable::Object, QStringLiteral("7")));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE")), 0);
}

void PowersOfAttorneyTest::shownWhereTheProgramPlacesIt() {
  DoverFixture f;
  f.power(QStringLiteral("51"), f.a, 5);
  f.power(QStringLiteral("52"), f.a);
  legal::registerLegalRegisters();
  QWidget host;
  const contracts::CardTabPlugin* tab = contracts::cardTab(QStringLiteral("TabSheet38"));
  QVERIFY(tab);
  auto* inContract = qobject_cast<ui::RegisterWindow*>(tab->create(f.session, {5, u"Д-5"_s}, &host));
  QVERIFY(inContract);
  inContract->list()->reload();
  QCOMPARE(numbers(inContract->list()), QStringList{"51"});
  auto* docked = qobject_cast<ui::RegisterWindow*>(shell::dockFactory(shell::DockSlot::PowersOfAttorney)(f.session, &host));
  QVERIFY(docked);
  docked->list()->reload();
  QCOMPARE(numbers(docked->list()), (QStringList{"51", "52"}));
  QStringList shown;
  for (QAction* a : docked->list()->toolBar()->actions())
    if (a->isVisible()) shown << a->text();
  QCOMPARE(shown, (QStringList{u"Добавить"_s, u"Просмотр"_s, u"Удалить"_s, u"Печать"_s, "Excel", u"Выгрузки"_s, u"Обновить"_s, u"Справка"_s}));
  QVERIFY(docked->findChild<QLabel*>(QStringLiteral("filterHint")));
  contracts::registerCardTab({QStringLiteral("TabSheet38"), {}, {}});
  shell::registerDockedList(shell::DockSlot::PowersOfAttorney, {});
}

KV_TEST(PowersOfAttorneyTest)
#include "test_powersofattorney.moc"
