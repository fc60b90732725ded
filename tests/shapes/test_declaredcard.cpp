#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "core/pickers.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/shapes/foldertree.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/folderfield.h"
#include "core/ui/shapes/pickerfield.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;

namespace {

// A card of the powers-of-attorney table as a register declares one: references with further
// sources, a text filled from a picker, the folder, a required number and the journal's own
// wording.
const shapes::FolderTable& cardFolders() {
  static const shapes::FolderTable t = [] {
    shapes::FolderTable t{QStringLiteral("PAPKI_DOVER"), QStringLiteral("KOD"), QStringLiteral("NAME_PAPKA"),
                          QStringLiteral("IS_PARENT")};
    t.members(QStringLiteral("DOVER"), QStringLiteral("KOD"), QStringLiteral("PAPKA"));
    t.rules.rootName = QStringLiteral(" Все");
    t.hooks.missingFolder = shapes::rootForMissingFolder;
    return t;
  }();
  return t;
}

const rec::Record& cardRecord() {
  using F = rec::Field;
  static const rec::Record r = rec::resolve({QStringLiteral("DOVER"), QStringLiteral("KOD"), {
      F(QStringLiteral("NOMER"), QStringLiteral("Номер")).required(QStringLiteral("Укажите номер")),
      F(QStringLiteral("DOG_ID"), QStringLiteral("Договор")).reference(QStringLiteral("testContract"), QStringLiteral("NOMER_DOC")),
      F(QStringLiteral("VIDAN_ID"), QStringLiteral("Кому выдана")).reference(QStringLiteral("testAgent"), QStringLiteral("VIDAN"))
          .from(QStringLiteral("Из договора"), QStringLiteral("DOG_ID")).from(QStringLiteral("Из справочника")),
      F(QStringLiteral("OSNOV"), QStringLiteral("Основание")).picks(QStringLiteral("testMemo"), QStringLiteral("Основания")),
      F(QStringLiteral("CHECK_VOZRAT"), QStringLiteral("Отметка о возврате")),
      F(QStringLiteral("PAPKA"), QStringLiteral("Папка")).folder(cardFolders()).notJournalled(),
  }, QStringLiteral("Доверенность"), QStringLiteral("Изменение доверенности"),
      QStringLiteral("Для доверенности № '%1' изменены следующие параметры : "), QStringLiteral("NOMER"),
      QStringLiteral("%1 с '%2' на '%3';")});
  return r;
}

struct CardFixture : kvtest::SessionDb {
  QList<PickContext> asked;  // what the pickers were told, in order
  qint64 root = 0;
  CardFixture() {
    root = shapes::ensureRootFolder(db, cardFolders());
    registerPicker(QStringLiteral("testContract"), [this](Session&, const PickContext& c, QWidget*) {
      asked << c;
      return std::optional<Picked>(Picked{42, QStringLiteral("Д-42"), {}});
    });
    registerPicker(QStringLiteral("testAgent"), [this](Session&, const PickContext& c, QWidget*) {
      asked << c;
      return std::optional<Picked>(Picked{c.contractId == 0 ? 7 : 8, c.contractId == 0 ? QStringLiteral("Любой") : QStringLiteral("Сторона"), {}});
    });
    registerPicker(QStringLiteral("testMemo"), [this](Session&, const PickContext& c, QWidget*) {
      asked << c;
      return asked.size() == 1 ? std::optional<Picked>() : std::optional<Picked>(Picked{0, QStringLiteral("Устав"), {}});
    });
  }
  ~CardFixture() {
    for (const char* name : {"testContract", "testAgent", "testMemo"}) registerPicker(QString::fromLatin1(name), {});
    setPrintLayer({});
    setTaskListMaker({});
  }
  qint64 power(const QString& number, qint64 folder = 0) {
    return db.insert(QStringLiteral("DOVER"), {{QStringLiteral("NOMER"), number}, {QStringLiteral("PAPKA"), folder}});
  }
};

// The card as a register builds it: the declared commands and a tab of the fields.
struct Card : ui::CardForm {
  explicit Card(Session& s) : ui::CardForm(s, cardRecord()) {
    editBan = QStringLiteral("IS_DOVER");
    printKind = 16;
    addCommandBar(QStringLiteral("bar"), QStringLiteral("help.htm"), Save | SaveClose | Close | Print | Help);
    tabs = new QTabWidget(this);
    tabs->addTab(formPage(QString(), QStringLiteral("TabSheet1")), QStringLiteral("Основные"));
    addTasksTab(tabs, QStringLiteral("tabTasks"), [this] { return TaskOwner{QStringLiteral("Доверенность"), storedValue(QStringLiteral("NOMER")).toString(), key()}; });
    outerLayout()->addWidget(tabs);
  }
  QAction* action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }
  QTabWidget* tabs = nullptr;
};

}  // namespace

class DeclaredCardTest : public QObject {
  Q_OBJECT
 private slots:
  void picksFromTheRegisteredPickers();
  void folderRequiredAndJournal();
  void printWaitsForThePrintLayer();
  void banCoversEveryWritingCommand();
  void tasksTabOnceATaskListIsWired();
};

// The reference's two sources: "Из договора" asks for the contract another editor holds, "Из
// справочника" for all; a text's "..." takes the choice and keeps the text when nothing was chosen.
void DeclaredCardTest::picksFromTheRegisteredPickers() {
  CardFixture f;
  Card card(f.session);
  QVERIFY(card.load(f.power(QStringLiteral("1")), false));
  ui::PickerField* holder = card.referenceEditor(QStringLiteral("VIDAN_ID"));
  QCOMPARE(holder->sourceCount(), 2);
  QCOMPARE(holder->sourceButton(0)->text(), QStringLiteral("Из договора"));
  QCOMPARE(holder->sourceButton(1)->text(), QStringLiteral("Из справочника"));
  QVERIFY(card.referenceEditor(QStringLiteral("DOG_ID"))->pick());
  QVERIFY(holder->pick(0));
  QCOMPARE(holder->value(), (Picked{8, QStringLiteral("Сторона"), {}}));
  QVERIFY(holder->pick(1));
  QCOMPARE(holder->value(), (Picked{7, QStringLiteral("Любой"), {}}));
  QCOMPARE(f.asked.size(), 3);
  QCOMPARE(f.asked[1].contractId, qint64(42));
  QCOMPARE(f.asked[2].contractId, qint64(0));

  f.asked.clear();
  auto* basis = card.lineEditor(QStringLiteral("OSNOV"));
  basis->setText(QStringLiteral("набрано"));
  card.pickButton(QStringLiteral("OSNOV"))->click();  // nothing chosen
  QCOMPARE(basis->text(), QStringLiteral("набрано"));
  card.pickButton(QStringLiteral("OSNOV"))->click();
  QCOMPARE(basis->text(), QStringLiteral("Устав"));
  QCOMPARE(f.asked.first().kind, QStringLiteral("Основания"));
}

// A record without a folder shows and saves the root; an empty number is refused with the
// declared message; the entry is worded as the record declares, a folder change unjournalled.
void DeclaredCardTest::folderRequiredAndJournal() {
  CardFixture f;
  const qint64 key = f.power(QStringLiteral("5"));
  Card card(f.session);
  QVERIFY(card.load(key, false));
  ui::FolderField* folder = card.folderEditor(QStringLiteral("PAPKA"));
  QCOMPARE(folder->folderId(), f.root);
  QCOMPARE(folder->currentText().trimmed(), QStringLiteral("Все"));

  card.lineEditor(QStringLiteral("NOMER"))->clear();
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Укажите номер"));
  QCOMPARE(f.value(QStringLiteral("SELECT NOMER FROM DOVER WHERE KOD = ?"), {key}).toString(), QStringLiteral("5"));

  card.lineEditor(QStringLiteral("NOMER"))->setText(QStringLiteral("6"));
  qobject_cast<QCheckBox*>(card.editor(QStringLiteral("CHECK_VOZRAT")))->setChecked(true);
  QVERIFY(card.save());
  QCOMPARE(f.value(QStringLiteral("SELECT PAPKA FROM DOVER WHERE KOD = ?"), {key}).toLongLong(), f.root);
  QCOMPARE(f.journal(), QStringList{QStringLiteral("Изменение доверенности: Для доверенности № '6' изменены следующие параметры : \n"
                                                   "Номер с '5' на '6';\nОтметка о возврате с 'Нет' на 'Да';")});
  QCOMPARE(card.windowTitle(), QStringLiteral("Доверенность"));
}

void DeclaredCardTest::printWaitsForThePrintLayer() {
  CardFixture f;
  const qint64 key = f.power(QStringLiteral("1"));
  {
    Card card(f.session);
    QVERIFY(card.load(key, false));
    QVERIFY(!card.action("actPrint")->isEnabled());
    QCOMPARE(card.action("actPrint")->toolTip(), kPrintLayerMissing);
  }
  QList<PrintRequest> printed;
  setPrintLayer([&](Session&, const PrintRequest& r, QWidget*) { printed << r; });
  Card card(f.session);
  QVERIFY(card.load(key, false));
  QVERIFY(card.action("actPrint")->isEnabled());
  card.action("actPrint")->trigger();
  QCOMPARE(printed.size(), 1);
  QCOMPARE(printed.first().kind, 16);
  QCOMPARE(printed.first().objectId, key);
}

void DeclaredCardTest::banCoversEveryWritingCommand() {
  CardFixture f;
  f.restrict({QStringLiteral("IS_DOVER")});
  Card card(f.session);
  QAction* own = card.addCommand(QStringLiteral("Пересчитать"), QStringLiteral("actOwn"), [] {}, true);
  QAction* reading = card.addCommand(QStringLiteral("Показать"), QStringLiteral("actShow"), [] {}, false);
  QVERIFY(card.load(f.power(QStringLiteral("1")), false));
  for (const char* name : {"actSave", "actSaveClose"}) QVERIFY2(!card.action(name)->isEnabled(), name);
  QVERIFY(!own->isEnabled());
  QVERIFY(reading->isEnabled());
  QVERIFY(card.action("actClose")->isEnabled());
}

void DeclaredCardTest::tasksTabOnceATaskListIsWired() {
  CardFixture f;
  const qint64 key = f.power(QStringLiteral("3"));
  {
    Card card(f.session);
    QCOMPARE(card.tabs->count(), 1);
  }
  QList<TaskOwner> owners;
  setTaskListMaker([&](Session&, const TaskOwner& o, QWidget* parent) {
    owners << o;
    return new QWidget(parent);
  });
  Card card(f.session);
  QCOMPARE(card.tabs->count(), 2);
  QCOMPARE(card.tabs->tabText(1), QStringLiteral("Задачи"));
  QVERIFY(card.load(key, false));
  QVERIFY(owners.isEmpty());  // made when first shown
  card.tabs->setCurrentIndex(1);
  QCOMPARE(owners.size(), 1);
  QCOMPARE(owners.first().number, QStringLiteral("3"));
  QCOMPARE(owners.first().id, key);
}

KV_TEST(DeclaredCardTest)
#include "test_declaredcard.moc"
