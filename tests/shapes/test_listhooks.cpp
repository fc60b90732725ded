/*
 * Tests one declared list over a three-row table, first as a bare query and then as a window. The
 * query test fills a ListQueryState step by step and runs what buildListQuery makes of it; the
 * others build a ListForm, set its hooks and trigger its actions from code. ListHooksFixture gives
 * them the database, the session, the scripted dialogs and a declaration, which some tests alter
 * before the form is built from it. Hooks record their calls in local counters and lists, so a
 * test can tell what ran and what was held back.
 */
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include "core/ui/shapes/actionbar.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/shapes/listquery.h"
#include "core/ui/shapes/listform.h"
#include "sessionfixture.h"
#include "testregistry.h"

using Kind = kv::shapes::ListColumn::Kind;

namespace {

struct ListHooksFixture : kvtest::SessionDb {
  ListHooksFixture() {
    db.exec("CREATE TABLE TRows (ID INTEGER PRIMARY KEY, NAME TEXT, SUMMA REAL, DATE_ADD TEXT, GRP INTEGER, "
            "PASS TEXT)");
    // The rows are picked for the edges: 1 and 3 begin with the same name in different case, 2
    // falls in the last minute of March, 3 on the day after and without an amount.
    db.exec("INSERT INTO TRows VALUES (1, 'Альфа', 1234.5, '2026-03-01', 1, 'SECRET'), "
            "(2, 'Бета', 10, '2026-03-31 23:59:00', 2, 'SECRET'), (3, 'альфа-2', NULL, '2026-04-01', 2, 'SECRET')");
  }
  kv::shapes::ListDeclaration decl() const {
    kv::shapes::ListDeclaration s;
    s.objectName = QStringLiteral("gridRows");
    s.selectSql = QStringLiteral("SELECT * FROM TRows;");
    s.keyColumn = QStringLiteral("ID");
    s.columns = {{QStringLiteral("NAME"), QStringLiteral("Имя")},
                 {QStringLiteral("SUMMA"), QStringLiteral("Сумма"), Kind::Money},
                 {QStringLiteral("PASS"), QStringLiteral("Пароль"), Kind::Masked}};
    s.periodField = QStringLiteral("DATE_ADD");
    s.orderBy = QStringLiteral("ID DESC");
    return s;
  }
  // Keys in the order the query returns them, so comparing lists checks the sort as well as the
  // selection.
  QList<qint64> keys(const kv::db::SqlPiece& query) const {
    QSqlQuery q = db.exec(query.sql, query.binds);
    QList<qint64> out;
    while (q.next()) out << q.value(QStringLiteral("ID")).toLongLong();
    return out;
  }
};

}  // namespace

class ListHooksTest : public QObject {
  Q_OBJECT
 private slots:
  void queryWithoutWidgets();
  void refreshHookRunsInsteadOfTheReload();
  void beforeDeleteStopsBeforeTheQuestion();
  void windowCommandsAndPanels();
  void declaredCommandsPrintAndBan();
};

void ListHooksTest::queryWithoutWidgets() {
  ListHooksFixture f;
  const kv::shapes::ListDeclaration s = f.decl();
  kv::shapes::ListQueryState st;
  QCOMPARE(f.keys(kv::shapes::buildListQuery(s, st)), (QList<qint64>{3, 2, 1}));
  // Matches "Альфа" and "альфа-2": case is ignored for Cyrillic too, and text after the typed part
  // is allowed without a closing %.
  st.filters.insert(QStringLiteral("NAME"), QStringLiteral("%АЛЬФА"));
  QCOMPARE(f.keys(kv::shapes::buildListQuery(s, st)), (QList<qint64>{3, 1}));
  st.from = QDate(2026, 3, 1);
  st.to = QDate(2026, 3, 31);
  // The name filter still holds, and the period now drops row 3, dated 1 April.
  QCOMPARE(f.keys(kv::shapes::buildListQuery(s, st)), QList<qint64>{1});
  st.filters.clear();
  // The group space and the decimal comma have to be undone to find the stored 1234.5.
  st.filters.insert(QStringLiteral("SUMMA"), QStringLiteral("1 234,50"));  // the amount as shown
  QCOMPARE(f.keys(kv::shapes::buildListQuery(s, st)), QList<qint64>{1});
  st.filters.clear();
  // This condition and the folder below each bring their own placeholders and values. The values
  // must be joined in the order in which the pieces stand in the SQL, or they would go to the
  // wrong marks.
  st.condition = {QStringLiteral("q.GRP = ?"), {2}};
  st.folder = {QStringLiteral("q.ID IN (?, ?)"), {1, 2}};
  st.sortColumn = 0;
  const kv::db::SqlPiece q = kv::shapes::buildListQuery(s, st);
  // GRP = 2 gives rows 2 and 3, and the folder keeps 2. The March period is still set, so its last
  // day must count in full for the row at 23:59 to stay.
  QCOMPARE(f.keys(q), QList<qint64>{2});
  // The chosen column replaces the declared ID DESC; the key after it gives rows with equal names
  // a fixed order.
  QVERIFY(q.sql.contains(QStringLiteral("ORDER BY q.\"NAME\" COLLATE RUSSIAN, q.\"ID\"")));
  // A masked column is never read.
  QSqlQuery rows = f.db.exec(q.sql, q.binds);
  QVERIFY(rows.next());
  QCOMPARE(rows.value(QStringLiteral("PASS")).toString(), QStringLiteral("******"));
}

void ListHooksTest::refreshHookRunsInsteadOfTheReload() {
  ListHooksFixture f;
  kv::ui::ListForm list(f.session, f.decl());
  // The first load comes before the spy exists, so it is not counted.
  list.reload();
  QSignalSpy reloads(&list, &kv::ui::ListForm::reloaded);
  list.refreshAction()->trigger();
  QCOMPARE(reloads.size(), 1);  // no hook: one reload
  int hooked = 0;
  list.onRefresh = [&] { ++hooked; };
  reloads.clear();
  list.refreshAction()->trigger();
  QCOMPARE(hooked, 1);
  QCOMPARE(reloads.size(), 0);
}

void ListHooksTest::beforeDeleteStopsBeforeTheQuestion() {
  ListHooksFixture f;
  kv::shapes::ListDeclaration s = f.decl();
  // With no period field, dates can't keep row 2 out of the list.
  s.periodField.clear();
  kv::ui::ListForm list(f.session, s);
  QList<qint64> deleted, checked;
  list.onDelete = [&](qint64 key) { deleted << key; };
  bool allow = false;
  // Takes allow by reference, so the same hook refuses in the first run and agrees in the second.
  list.beforeDelete = [&](qint64 key) {
    checked << key;
    if (!allow) throw kv::RightError(QStringLiteral("Нельзя удалить последнюю запись."));
    return true;
  };
  list.reload();
  QVERIFY(list.selectKey(2));
  // The exception must not leave runDelete: it ends there as a message with its text, and onDelete
  // is not reached.
  list.runDelete();
  QCOMPARE(checked, QList<qint64>{2});
  QCOMPARE(f.dialogs.calls().size(), 1);  // the refusal alone, no question
  QCOMPARE(f.dialogs.calls().first().text, QStringLiteral("Нельзя удалить последнюю запись."));
  QVERIFY(deleted.isEmpty());
  allow = true;
  // Drops the recorded refusal, so that the last call looked at below belongs to the second run.
  f.dialogs.clear();
  f.dialogs.answer(kv::ui::kYes);
  list.runDelete();
  QCOMPARE(f.dialogs.calls().last().kind, kv::ui::ScriptedDialogs::Kind::YesNo);
  QCOMPARE(deleted, QList<qint64>{2});
}

void ListHooksTest::windowCommandsAndPanels() {
  ListHooksFixture f;
  kv::shapes::ListDeclaration s = f.decl();
  s.printFirst = true;
  s.showHtml = false;
  kv::ui::ListForm list(f.session, s);
  int first = 0, last = 0;
  list.addCommand(QStringLiteral("Первая"), QStringLiteral("actFirst"), [&] { ++first; });
  list.addCommand(QStringLiteral("Вторая"), QStringLiteral("actSecond"), [] {});
  list.addCommand(QStringLiteral("Закрыть"), QStringLiteral("actClose"), [&] { ++last; }, kv::ui::ListForm::Place::End);
  // Made without a parent. The window() check at the end shows that addPanel placed it inside the
  // form, which then deletes it along with its other children.
  auto* note = new QLabel(QStringLiteral("Итого"));
  list.addPanel(note);
  list.resize(600, 300);
  list.show();
  QStringList shown;
  for (QAction* a : list.toolBar()->actions())
    if (a->isVisible()) shown << a->objectName();
  // Added commands keep the order of their adding, before the built-in ones, except the one placed
  // at the End. No onAdd, onOpen or onDelete is set here, and those commands are not shown.
  QCOMPARE(shown, (QStringList{"actFirst", "actSecond", "actRefresh", "actPrint", "actExcel", "actClose"}));
  // Too narrow for one line, the commands wrap: every shown one keeps its button in sight.
  list.resize(220, 300);
  // The new layout arrives through events; without this the buttons could still have their places
  // from the 600-wide window.
  QCoreApplication::processEvents();
  for (QAction* a : list.toolBar()->actions()) {
    if (!a->isVisible()) continue;
    QWidget* b = list.toolBar()->widgetForAction(a);
    QVERIFY(b && b->isVisible());
    QVERIFY2(list.toolBar()->rect().contains(b->geometry()), qPrintable(a->objectName()));
  }
  list.findChild<QAction*>(QStringLiteral("actFirst"))->trigger();
  // The last action is actClose, so this also checks that Place::End put it there.
  list.toolBar()->actions().last()->trigger();
  QCOMPARE(first, 1);
  QCOMPARE(last, 1);
  QVERIFY(note->isVisible());
  QCOMPARE(note->window(), &list);
}

// The tool bar as a register declares it: order, captions, the print kind, the hint, the ban.
void ListHooksTest::declaredCommandsPrintAndBan() {
  using kv::shapes::ListCommand;
  ListHooksFixture f;
  kv::shapes::ListDeclaration s = f.decl();
  s.periodField.clear();
  s.helpTopic = QStringLiteral("rows.htm");
  // An empty caption keeps the command's usual one, while Open is renamed to "Просмотр".
  s.commands = {{ListCommand::Add, {}}, {ListCommand::Open, QStringLiteral("Просмотр")}, {ListCommand::Delete, {}},
                {ListCommand::Print, {}}, {ListCommand::Excel, {}}, {ListCommand::Refresh, {}},
                {ListCommand::Search, {}},  // the list has no search panel: left out
                {ListCommand::Help, {}}};
  s.printKind = 16;
  s.filterHint = kv::shapes::kFilterRowHint;
  s.editBan = QStringLiteral("IS_ROWS");
  struct Case {
    const char* name;
    bool banned, printLayer;
  };
  for (const Case& c : {Case{"allowed, no print layer", false, false}, Case{"allowed, print layer", false, true},
                        Case{"banned", true, true}}) {
    QList<kv::PrintRequest> printed;
    // The layer is global and its function writes to this pass's printed list.
    if (c.printLayer) kv::setPrintLayer([&](kv::Session&, const kv::PrintRequest& r, QWidget*) { printed << r; });
    f.restrict(c.banned ? QStringList{QStringLiteral("IS_ROWS")} : QStringList{});
    kv::ui::ListForm list(f.session, s);
    // Empty handlers are enough: once set, they bring the add, open and delete commands into the
    // tool bar.
    list.onAdd = [] {};
    list.onOpen = [](qint64) {};
    list.onDelete = [](qint64) {};
    int wrote = 0, read = 0;
    // The final true marks a command that writes, which the ban must stop. actShow below goes
    // without it and has to work in every case.
    QAction* mark = list.addCommand(QStringLiteral("Отметить"), QStringLiteral("actMark"), [&] { ++wrote; },
                                    kv::ui::ListForm::Place::Start, true);
    list.addCommand(QStringLiteral("Показать"), QStringLiteral("actShow"), [&] { ++read; });
    list.reload();
    QVERIFY(list.selectKey(2));
    list.updateCommands();
    QStringList shown;
    for (QAction* a : list.toolBar()->actions())
      if (a->isVisible()) shown << a->text();
    QCOMPARE(shown, (QStringList{"Отметить", "Показать", "Добавить", "Просмотр", "Удалить", "Печать", "Excel",
                                 "Обновить", "Справка"}));
    // The commands put in the declared order have one button each: the ones they had before are
    // gone at once, not after the event loop (a modal window shown first would show them too).
    for (QAction* a : list.toolBar()->actions()) {
      int buttons = 0;
      // A button only waiting for deleteLater would still be a child here and make the count 2, as
      // no events run in between.
      for (QToolButton* b : list.toolBar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) buttons += b->defaultAction() == a;
      QCOMPARE(buttons, 1);
    }
    QAction* print = list.findChild<QAction*>(QStringLiteral("actPrint"));
    QCOMPARE(print->isEnabled(), c.printLayer);
    // Compares two booleans, so one line covers both ways: the text must be there without a layer
    // and gone with one.
    QCOMPARE(print->toolTip() == kv::kPrintLayerMissing, !c.printLayer);
    print->trigger();
    QCOMPARE(printed.size(), c.printLayer ? 1 : 0);
    if (c.printLayer) {
      QCOMPARE(printed.first().kind, 16);
      // The request carries the key of the selected row.
      QCOMPARE(printed.first().objectId, 2);
    }
    QCOMPARE(list.addAction()->isEnabled(), !c.banned);
    QCOMPARE(list.deleteAction()->isEnabled(), !c.banned);
    QCOMPARE(mark->isEnabled(), !c.banned);
    mark->setEnabled(true);  // as a window enabling it by a row would
    mark->trigger();
    list.findChild<QAction*>(QStringLiteral("actShow"))->trigger();
    // The ban must hold in the handler as well as in the button: the action was enabled by hand,
    // yet wrote stays 0.
    QCOMPARE(wrote, c.banned ? 0 : 1);
    QCOMPARE(read, 1);
    QCOMPARE(list.findChild<QLabel*>(QStringLiteral("filterHint"))->text(), kv::shapes::kFilterRowHint);
    // Must come before the pass ends, since the layer refers to printed, which dies with it. It
    // also lets the next case start without a layer.
    kv::setPrintLayer({});
  }
}

KV_TEST(ListHooksTest)
#include "test_listhooks.moc"
