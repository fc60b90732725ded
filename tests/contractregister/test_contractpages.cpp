#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>

#include "commandtests.h"
#include "core/ui/shapes/actionbar.h"
#include "core/contracts/cardtabs.h"
#include "core/services.h"
#include "core/ui/files/filedrop.h"
#include "core/dialogs.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "contractregister/ui/contractcommandsui.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using kvtest::u;

namespace {

// The register inside a main window, with a stand-in card that remembers its key and lets the
// test close it; `refuse` makes the maker say no as the card does for a hidden contract.
struct PagesDb : kvtest::RegisterDb {
  QSet<qint64> refuse;
  QList<qint64> made;
  QStringList startTabs;  // the tab each card was asked to show first
  QHash<qint64, std::function<void()>> closers;
  std::unique_ptr<shell::TForm1> main;
  std::unique_ptr<ContractRegisterWindow> reg;
  qint64 one = 0, two = 0;

  PagesDb() {
    one = contract(u("П-1"), a);
    two = contract(u("П-2"), a);
    setContractPageCardMaker([this](Session&, qint64 id, const QString&, QWidget* parent, std::function<void()> closed, const QString& startTab) -> QWidget* {
      if (refuse.contains(id)) return nullptr;
      made << id;
      startTabs << startTab;
      auto* card = new QWidget(parent);
      card->setProperty("contractId", id);
      card->setMinimumSize(3000, 2000);  // wider than any screen, as the real card can be
      closers.insert(id, std::move(closed));
      return card;
    });
    main = std::make_unique<shell::TForm1>(dir.path(), InstallSettings{});
    reg = std::make_unique<ContractRegisterWindow>(session, main->dockHost(shell::DockSlot::ContractRegister));
    reg->list()->setFolder(a);
    reg->list()->reload();
  }
  ~PagesDb() {
    reg.reset();
    main.reset();
    setContractPageCardMaker({});
  }
  QTabWidget* pages() const { return main->cardPages(); }
  void openOnPage(qint64 id) {
    QVERIFY(reg->list()->selectKey(id));
    reg->openOnPageAction()->trigger();
  }
};

// Press on a tab, move past the drag distance, release over tab `onto` (-1: past the last tab),
// as the mouse does. The target is found after the press, which may scroll the strip.
void drag(QTabBar* bar, int from, int onto) {
  const QPoint start = bar->tabRect(from).center();
  auto send = [bar](QEvent::Type t, QPoint p, Qt::MouseButtons held) {
    QMouseEvent e(t, p, bar->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
  const QRect last = bar->tabRect(bar->count() - 1);
  const QPoint at = onto < 0 ? QPoint(last.right() + 40, last.center().y()) : bar->tabRect(onto).center();
  send(QEvent::MouseMove, at, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at, Qt::NoButton);
}

QWidget* cardOn(QWidget* page) {
  auto* area = qobject_cast<QScrollArea*>(page);
  return area ? area->widget() : nullptr;
}

QStringList captions(QTabWidget* t) {
  QStringList out;
  for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
  return out;
}

}  // namespace

class TestContractPages : public QObject {
  Q_OBJECT
 private slots:
  // A page per contract captioned with its number, holding the card of that key; the same
  // contract again goes to its page instead of a second card.
  void opensOnePagePerContract() {
    PagesDb f;
    QAction* act = f.reg->openOnPageAction();
    QVERIFY(act);
    QCOMPARE(act->text(), u("На новой вкладке"));
    QVERIFY(f.reg->list()->toolBar()->actions().contains(act));
    QVERIFY(act->isEnabled());
    f.reg->list()->setFolder(f.b);  // no rows: nothing to open
    f.reg->list()->reload();
    QVERIFY(!act->isEnabled());
    f.reg->list()->setFolder(f.a);
    f.reg->list()->reload();
    QVERIFY(act->isEnabled());
    QCOMPARE(f.pages()->tabText(0), u("Все договоры"));

    f.openOnPage(f.one);
    QCOMPARE(f.pages()->count(), 2);
    QCOMPARE(f.pages()->tabText(1), u("П-1"));
    QCOMPARE(f.pages()->currentIndex(), 1);
    QCOMPARE(cardOn(f.pages()->widget(1))->property("contractId").toLongLong(), f.one);
    // The card scrolls in its page instead of stretching the main window.
    QVERIFY(f.pages()->minimumSizeHint().width() < 3000);
    QCOMPARE(f.reg->pageOf(f.one), f.pages()->widget(1));

    // The context menu's item does the same, on the row focused then.
    f.pages()->setCurrentIndex(0);
    QVERIFY(f.reg->list()->selectKey(f.two));
    std::unique_ptr<QMenu> menu(f.reg->commands()->contextMenu());
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == u("Открыть на новой вкладке")) item = a;
    QVERIFY(item);
    item->trigger();
    QCOMPARE(captions(f.pages()), (QStringList{u("Все договоры"), u("П-1"), u("П-2")}));

    f.pages()->setCurrentIndex(0);
    f.openOnPage(f.one);
    QCOMPARE(f.pages()->count(), 3);
    QCOMPARE(f.pages()->currentIndex(), 1);
    QCOMPARE(f.made, (QList<qint64>{f.one, f.two}));
  }

  // "Открыть согласования на новой вкладке" makes the page card on the approvals tab; the plain
  // command on the first tab.
  void approvalsOnPage() {
    PagesDb f;
    QVERIFY(f.reg->list()->selectKey(f.one));
    f.reg->openApprovalsOnPage();
    f.openOnPage(f.two);
    QCOMPARE(f.made, (QList<qint64>{f.one, f.two}));
    QCOMPARE(f.startTabs, (QStringList{contracts::kApprovalsCardTab, QString()}));
    QCOMPARE(f.pages()->count(), 3);
  }

  // The card's close frees its own page, later than the card's call, whichever page is current;
  // the list is read again, and the contract can be opened on a page anew.
  void closingFreesTheCardsPage() {
    PagesDb f;
    f.openOnPage(f.one);
    f.openOnPage(f.two);
    QPointer<QWidget> first = f.reg->pageOf(f.one);
    f.db.exec(u("UPDATE Dogovor SET Noner_doc = 'П-1а' WHERE \"Код\" = ?"), {f.one});
    f.closers.value(f.one)();
    QVERIFY(first);  // still there while its handler runs
    QVERIFY(!f.reg->pageOf(f.one));
    QTRY_VERIFY_WITH_TIMEOUT(!first, 3000);
    QCOMPARE(captions(f.pages()), (QStringList{u("Все договоры"), u("П-2")}));
    QCOMPARE(f.pages()->currentIndex(), 1);
    QVERIFY(f.reg->list()->selectKey(f.one));
    QCOMPARE(f.reg->list()->currentValue(u("Noner_doc")).toString(), u("П-1а"));
    f.openOnPage(f.one);
    QCOMPARE(f.made.count(f.one), 2);
    QCOMPARE(f.pages()->count(), 3);
  }

  // A contract the card refuses (not there, or hidden from the user) gets no page.
  void refusedCardGetsNoPage() {
    PagesDb f;
    f.refuse.insert(f.two);
    f.openOnPage(f.two);
    QCOMPARE(f.pages()->count(), 1);
    QVERIFY(!f.reg->pageOf(f.two));
    QCOMPARE(f.pages()->currentIndex(), 0);
  }

  // Drags along the tab strip: the list's page never moves and nothing goes before it.
  void dropsOnTheRegisterTab();

  void draggingKeepsTheListFirst_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto");  // a tab index; -1 past the last tab
    QTest::addColumn<QStringList>("order");
    const QString all = u("Все договоры");
    QTest::newRow("the list's page") << 0 << 2 << QStringList{all, u("П-1"), u("П-2"), u("П-3")};
    QTest::newRow("onto the list's tab") << 3 << 0 << QStringList{all, u("П-3"), u("П-1"), u("П-2")};
    QTest::newRow("onto a later tab") << 1 << 3 << QStringList{all, u("П-2"), u("П-3"), u("П-1")};
    QTest::newRow("onto an earlier tab") << 3 << 1 << QStringList{all, u("П-3"), u("П-1"), u("П-2")};
    QTest::newRow("past every tab") << 1 << -1 << QStringList{all, u("П-2"), u("П-3"), u("П-1")};
  }
  void draggingKeepsTheListFirst() {
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(QStringList, order);
    PagesDb f;
    const qint64 three = f.contract(u("П-3"), f.a);
    f.reg->list()->reload();
    for (qint64 id : {f.one, f.two, three}) f.openOnPage(id);
    QWidget* list = f.pages()->widget(0);
    drag(f.pages()->tabBar(), from, onto);
    QCOMPARE(captions(f.pages()), order);
    QCOMPARE(f.pages()->widget(0), list);  // the stack follows the strip
  }
};


// Files dropped on the register's tab: on the list's page, after the question, a new contract
// made by "Добавить" gets them (one that cannot be read is named, the contract stays); on a
// card's page they join that card's contract; under the files ban nothing is asked.
void TestContractPages::dropsOnTheRegisterTab() {
  // The register offers "Добавить" only with a number dialog wired.
  setContractNumberAsker([](Session&, QWidget*) { return std::optional<ContractNumberAnswer>({u("Н-1"), {}}); });
  PagesDb f;
  QList<qint64> opened;
  setContractCardOpener([&](Session&, qint64 id, const QString&, QWidget*, const QString&) { opened << id; });
  auto write = [&](const QString& name) {
    QFile file(f.dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write("x");
    return file.fileName();
  };
  const QStringList paths{write(u("счёт.pdf")), f.dir.filePath(u("нет.pdf"))};
  auto filesOf = [&](qint64 id) { return f.count(u("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), {id}); };

  f.dialogs.answer(ui::kNo);
  f.reg->dropFiles(paths);
  QCOMPARE(f.dialogs.calls().last().text, files::kDropNewContractQuestion);
  QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'Н-1'")), 0);
  f.dialogs.answer(ui::kYes);
  f.reg->dropFiles(paths);
  const qint64 made = f.value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'Н-1'")).toLongLong();
  QVERIFY(made > 0);
  QCOMPARE(filesOf(made), 1);
  QVERIFY(f.dialogs.calls().last().text.contains(u("нет.pdf")));
  QCOMPARE(opened, QList<qint64>{made});

  f.openOnPage(f.one);
  QCOMPARE(f.pages()->currentIndex(), 1);
  QCOMPARE(f.reg->contractOnPage(f.pages()->currentWidget()), f.one);
  f.dialogs.answer(ui::kYes);
  f.reg->dropFiles({paths[0]});
  QCOMPARE(f.dialogs.calls().last().text, files::kDropContractQuestion);
  QCOMPARE(filesOf(f.one), 1);

  f.restrict({u("IS_DOG_FILE")});
  const int asked = f.dialogs.calls().size();
  f.reg->dropFiles({paths[0]});
  f.pages()->setCurrentIndex(0);
  f.reg->dropFiles({paths[0]});
  QCOMPARE(f.dialogs.calls().size(), asked);
  QCOMPARE(filesOf(f.one), 1);
  setContractCardOpener({});
  setContractNumberAsker({});
}

KV_TEST(TestContractPages)
#include "test_contractpages.moc"
