#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/installsettings.h"
#include "core/session.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/dialogs.h"
#include "core/ui/skins.h"
#include "core/rights.h"
#include "testdb.h"
#include "testregistry.h"

using kv::ui::ListColumn;
using ColumnKind = kv::ui::ListColumn::Kind;

namespace {

// A small register of its own: items in folders (5 and 6 are each other's parents) with parts.
struct ShapesFixture {
  QTemporaryDir dir;
  kv::db::Database db;
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;

  ShapesFixture() {
    const QString path = kvtest::makeMainDatabase(dir);
    kvtest::execRaw(path, {
        QStringLiteral("CREATE TABLE TItems (ID INTEGER PRIMARY KEY, NAME TEXT, SUMMA REAL, DATE_ADD TEXT, "
                       "FOLDER_ID INTEGER, ACTIVE INTEGER, SECRET TEXT)"),
        QStringLiteral("CREATE TABLE TFolders (ID INTEGER PRIMARY KEY, PARENT_ID INTEGER, NAME TEXT)"),
        QStringLiteral("CREATE TABLE TParts (ID INTEGER PRIMARY KEY, ITEM_ID INTEGER, NOTE TEXT)"),
        QStringLiteral("CREATE TABLE TUpdated (COL TEXT)"),
        QStringLiteral("CREATE TRIGGER TItemsSumma AFTER UPDATE OF SUMMA ON TItems "
                       "BEGIN INSERT INTO TUpdated VALUES ('SUMMA'); END"),
        QStringLiteral("INSERT INTO TFolders VALUES (1, NULL, 'Корень'), (2, 1, 'Ветка'), (3, 2, 'Лист'), "
                       "(4, NULL, 'Другой'), (5, 6, 'Круг А'), (6, 5, 'Круг Б')"),
        QStringLiteral("INSERT INTO TItems VALUES "
                       "(1, 'Альфа договор', 1234.56, '2026-03-01 10:00:00', 1, 1, 'SENTINEL-PW'), "
                       "(2, 'Бета', 10, '2026-03-31 23:59:00', 2, 0, 'SENTINEL-PW'), "
                       "(3, 'ГАММА', NULL, '2026-04-01 00:00:00', 3, 0, 'SENTINEL-PW'), "
                       "(4, 'дельта 100%', 5, '2026-02-28 23:59:59', 4, 0, 'SENTINEL-PW'), "
                       "(5, 'x_y', 1, '2026-03-10 12:00:00', 5, 0, 'SENTINEL-PW'), "
                       "(6, 'xay', 1, '2026-03-11 12:00:00', 6, 0, 'SENTINEL-PW')"),
        QStringLiteral("INSERT INTO TParts VALUES (1, 1, 'часть 1')"),
        QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (7, 'Иванов', 'Администратор')"),
    });
    db.open(path);
    session.db = &db;
    session.userId = 7;
    session.userName = QStringLiteral("Иванов");
    session.rights = kv::UserRights::administrator();
    session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
    kv::ui::setDialogs(&dialogs);
  }
  ~ShapesFixture() { kv::ui::setDialogs(nullptr); }

  kv::ui::ListDeclaration definition() const {
    kv::ui::ListDeclaration s;
    s.objectName = QStringLiteral("gridItems");
    s.title = QStringLiteral("Позиции");
    s.selectSql = QStringLiteral("SELECT * FROM TItems");
    s.keyColumn = QStringLiteral("ID");
    s.columns = {{QStringLiteral("NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("SUMMA"), QStringLiteral("Сумма"), ColumnKind::Money},
                 {QStringLiteral("DATE_ADD"), QStringLiteral("Дата"), ColumnKind::DateTime},
                 {QStringLiteral("ACTIVE"), QStringLiteral("Активна"), ColumnKind::Bool},
                 {QStringLiteral("SECRET"), QStringLiteral("Пароль"), ColumnKind::Masked}};
    s.orderBy = QStringLiteral("ID");
    s.searchFields = {QStringLiteral("NAME")};
    s.periodField = QStringLiteral("DATE_ADD");
    kv::shapes::FolderTable folders{QStringLiteral("TFolders"), QStringLiteral("ID"), QStringLiteral("NAME"),
                                    QStringLiteral("PARENT_ID")};
    folders.members(QStringLiteral("TItems"), QStringLiteral("ID"), QStringLiteral("FOLDER_ID"));
    folders.rules.storedRoot = false;
    folders.editable = false;
    folders.objectName = QStringLiteral("treeFolders");
    s.folders = folders;
    return s;
  }
  // The list without its folder tree and period, for the cases that need neither.
  kv::ui::ListDeclaration plainDefinition() const {
    kv::ui::ListDeclaration s = definition();
    s.folders.reset();
    s.periodField.clear();
    return s;
  }

  int count(const QString& sql) const { return db.scalar(sql).toInt(); }
};

QList<qint64> keys(const kv::ui::ListForm& l) {
  QList<qint64> out;
  for (int r = 0; r < l.rowCount(); ++r) out << l.value(r, QStringLiteral("ID")).toLongLong();
  return out;
}

}  // namespace

class ShapesTest : public QObject {
  Q_OBJECT
 private slots:
  void listFilters_data();
  void listFilters();
  void folderCountsComeAfterTheRows();
  void filtersMatchStoredForms_data();
  void filtersMatchStoredForms();
  void shownValuesMaskAndReload();
  void layoutKeptPerUser();
  void commandsFollowRights();
  void pickerResult();
  void exportFiles();
  void exportDialogStartsInReportFolder();
};

void ShapesTest::listFilters_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<QString>("filterText");  // on NAME
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<qint64>("folder");
  QTest::addColumn<QList<qint64>>("expected");
  const QDate lo(2000, 1, 1), hi(2100, 1, 1);
  QTest::newRow("all") << "" << "" << lo << hi << qint64(0) << QList<qint64>{1, 2, 3, 4, 5, 6};
  QTest::newRow("search ignores Cyrillic case") << "гамма" << "" << lo << hi << qint64(0) << QList<qint64>{3};
  QTest::newRow("filter % is no wildcard") << "" << "%" << lo << hi << qint64(0) << QList<qint64>{4};
  QTest::newRow("filter _ is no wildcard") << "" << "_" << lo << hi << qint64(0) << QList<qint64>{5};
  QTest::newRow("search and filter") << "а" << "ДОГ" << lo << hi << qint64(0) << QList<qint64>{1};
  QTest::newRow("period keeps whole last day")
      << "" << "" << QDate(2026, 3, 1) << QDate(2026, 3, 31) << qint64(0) << QList<qint64>{1, 2, 5, 6};
  QTest::newRow("folder subtree") << "" << "" << lo << hi << qint64(1) << QList<qint64>{1, 2, 3};
  QTest::newRow("inner folder") << "" << "" << lo << hi << qint64(2) << QList<qint64>{2, 3};
  QTest::newRow("folder cycle") << "" << "" << lo << hi << qint64(5) << QList<qint64>{5, 6};
}

void ShapesTest::listFilters() {
  QFETCH(QString, search);
  QFETCH(QString, filterText);
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(qint64, folder);
  QFETCH(QList<qint64>, expected);
  ShapesFixture f;
  kv::ui::ListForm list(f.session, f.definition());
  list.setPeriod(from, to);
  list.setSearchText(search);
  list.setColumnFilter(QStringLiteral("NAME"), filterText);
  list.setFolder(folder);
  list.reload();
  QCOMPARE(keys(list), expected);
  QVERIFY(filterText.isEmpty() || list.lastBinds().contains(filterText));
  QCOMPARE(f.dialogs.calls().size(), 0);
  // The folder tree lists the cycle's folders once each.
  QCOMPARE(list.folderTree()->model()->match(list.folderTree()->model()->index(0, 0), Qt::UserRole,
                                             qint64(5), -1, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
}

void ShapesTest::folderCountsComeAfterTheRows() {
  ShapesFixture f;
  kv::ui::ListDeclaration def = f.definition();
  def.periodField.clear();
  kv::ui::ListForm list(f.session, def);
  list.resize(800, 400);
  list.show();
  const QAbstractItemModel* m = list.folderTree()->model();
  auto countText = [m](qint64 folder) {
    const QModelIndex idx = m->match(m->index(0, 0), Qt::UserRole, folder, 1, Qt::MatchRecursive).value(0);
    return idx.siblingAtColumn(1).data().toString();
  };
  // The rows and the folders are there before any count.
  QCOMPARE(list.rowCount(), 6);
  QCOMPARE(countText(1), QString());
  // A folder and a row chosen before the counts come stay chosen when they come.
  list.setFolder(2);
  QVERIFY(list.selectKey(3));
  QSignalSpy counted(list.folderPane(), &kv::ui::FolderPane::countsRead);
  QTRY_COMPARE(counted.count(), 1);
  QCOMPARE(countText(1), QStringLiteral("3"));
  QCOMPARE(countText(2), QStringLiteral("2"));
  QCOMPARE(list.currentFolder(), qint64(2));
  QCOMPARE(list.folderTree()->currentIndex().data(Qt::UserRole).toLongLong(), qint64(2));
  QCOMPARE(list.currentKey(), qint64(3));
  // "Обновить" counts again, the old counts shown meanwhile.
  f.db.exec(QStringLiteral("INSERT INTO TItems (ID, NAME, FOLDER_ID) VALUES (7, 'Новая', 3)"));
  list.refresh();
  QCOMPARE(countText(2), QStringLiteral("2"));
  QTRY_COMPARE(countText(2), QStringLiteral("3"));
  QCOMPARE(list.currentFolder(), qint64(2));
  QCOMPARE(list.currentKey(), qint64(3));
}

void ShapesTest::filtersMatchStoredForms_data() {
  QTest::addColumn<QString>("field");  // filtered column, empty = none
  QTest::addColumn<QString>("text");
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<QList<qint64>>("expected");
  const QDate lo(2000, 1, 1), hi(2100, 1, 1);
  const QString summa = QStringLiteral("SUMMA");
  QTest::newRow("money as shown, two decimals") << summa << "10,00" << lo << hi << QList<qint64>{2};
  QTest::newRow("money as shown, thousands space") << summa << "1 234,56" << lo << hi << QList<qint64>{1};
  QTest::newRow("money part") << summa << "34,5" << lo << hi << QList<qint64>{1};
  QTest::newRow("date-only value on the first day")
      << QString() << "" << QDate(2026, 3, 1) << QDate(2026, 3, 31) << QList<qint64>{1, 2, 5, 6};
  QTest::newRow("date-only value on the day after")
      << QString() << "" << QDate(2026, 2, 1) << QDate(2026, 2, 28) << QList<qint64>{4};
}

void ShapesTest::filtersMatchStoredForms() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(QList<qint64>, expected);
  ShapesFixture f;
  // Older rows keep a date without a time.
  f.db.exec(QStringLiteral("UPDATE TItems SET DATE_ADD = '2026-03-01' WHERE ID = 1"));
  auto def = f.definition();
  def.folders.reset();
  kv::ui::ListForm list(f.session, def);
  list.setPeriod(from, to);
  if (!field.isEmpty()) list.setColumnFilter(field, text);
  list.reload();
  QCOMPARE(keys(list), expected);
  QCOMPARE(f.dialogs.calls().size(), 0);
}

void ShapesTest::shownValuesMaskAndReload() {
  ShapesFixture f;
  auto def = f.plainDefinition();
  kv::ui::ListForm list(f.session, def);
  list.resize(800, 400);
  list.show();
  QCOMPARE(list.rowCount(), 6);
  QAbstractItemModel* m = list.grid()->model();
  QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("SUMMA"));
  QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("1 234,56"));
  QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("01.03.2026 10:00"));
  QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("Да"));
  QCOMPARE(m->index(1, 3).data().toString(), QString());
  for (int r = 0; r < m->rowCount(); ++r)
    for (int c = 0; c < m->columnCount(); ++c)
      for (int role : {Qt::DisplayRole, Qt::EditRole})
        QVERIFY(!m->index(r, c).data(role).toString().contains(QStringLiteral("SENTINEL")));
  QCOMPARE(list.value(0, QStringLiteral("SECRET")).toString(), QStringLiteral("******"));

  QSignalSpy changed(&list, &kv::ui::ListForm::currentChanged);
  QVERIFY(list.selectKey(3));
  QCOMPARE(changed.size(), 1);
  list.reload();
  QCOMPARE(list.currentKey(), qint64(3));
  f.db.exec(QStringLiteral("DELETE FROM TItems WHERE ID = 3"));
  list.reload();
  QCOMPARE(list.currentKey(), qint64(1));

  // Typing in the filter row applies after a short pause.
  auto* edit = list.findChild<QLineEdit*>(QStringLiteral("filter_NAME"));
  QVERIFY(edit);
  QTest::keyClicks(edit, QStringLiteral("XA"));
  QTRY_COMPARE(list.rowCount(), 1);
  QCOMPARE(list.currentKey(), qint64(6));
}

void ShapesTest::layoutKeptPerUser() {
  ShapesFixture f;
  auto def = f.plainDefinition();
  def.layoutName = QStringLiteral("cxGrid_AGENTS");
  {
    // Fitting the columns to their texts on the first show is not the user's layout.
    kv::ui::ListForm list(f.session, def);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTest::qWait(800);
    QVERIFY(f.db.scalar(QStringLiteral("SELECT cxGrid_AGENTS FROM USERS WHERE \"Код\" = 7")).isNull());
    list.grid()->horizontalHeader()->resizeSection(0, 321);
    QTRY_VERIFY(!f.db.scalar(QStringLiteral("SELECT cxGrid_AGENTS FROM USERS WHERE \"Код\" = 7")).isNull());
  }
  {
    // Also when the first rows come only after the list is on screen.
    kv::ui::ListForm::setFirstRowsWait(0);
    const auto waitAgain = qScopeGuard([] { kv::ui::ListForm::setFirstRowsWait(-1); });
    QSemaphore gate;
    f.session.database().reader().run<int>([&gate](const kv::db::Database&) {
      gate.acquire();
      return 0;
    });
    kv::ui::ListForm late(f.session, def);
    late.show();
    QCOMPARE(late.rowCount(), 0);
    gate.release();
    QTRY_COMPARE(late.rowCount(), 6);
    QCOMPARE(late.grid()->horizontalHeader()->sectionSize(0), 321);
  }
  kv::ui::ListForm again(f.session, def);
  again.show();
  QCOMPARE(again.grid()->horizontalHeader()->sectionSize(0), 321);
  // A click on a header orders the rows in the query; reloads keep that order.
  again.grid()->sortByColumn(0, Qt::DescendingOrder);
  QTRY_COMPARE(again.value(0, QStringLiteral("ID")).toLongLong(), qint64(6));  // Latin after Cyrillic
  QVERIFY(again.lastSql().contains(QStringLiteral("ORDER BY q.\"NAME\" COLLATE RUSSIAN DESC")));
  QCOMPARE(again.currentKey(), qint64(1));  // the current row stays current
  QCOMPARE(again.grid()->horizontalHeader()->sectionSize(0), 321);
  QCOMPARE(f.dialogs.calls().size(), 0);
  // A larger font makes the rows higher, so their text is not cut.
  kv::ui::applyFontSize(&again, again.font().pointSize() + 6);
  QVERIFY(again.grid()->rowHeight(0) > again.grid()->fontMetrics().height());

  // The sort kept in the layout orders the first read: the list reads once when it shows.
  const QVariant before = f.db.scalar(QStringLiteral("SELECT cxGrid_AGENTS FROM USERS WHERE \"Код\" = 7"));
  QTRY_VERIFY(f.db.scalar(QStringLiteral("SELECT cxGrid_AGENTS FROM USERS WHERE \"Код\" = 7")) != before);
  kv::ui::ListForm sorted(f.session, def);
  QStringList reads;
  connect(&sorted, &kv::ui::ListForm::reloaded, this, [&] { reads << sorted.lastSql(); });
  sorted.show();
  QCoreApplication::processEvents();
  QCOMPARE(reads.size(), 1);
  QVERIFY(reads.first().contains(QStringLiteral("ORDER BY q.\"NAME\" COLLATE RUSSIAN DESC")));
  QCOMPARE(sorted.value(0, QStringLiteral("ID")).toLongLong(), qint64(6));
  QCOMPARE(sorted.grid()->horizontalHeader()->sortIndicatorSection(), 0);
  QCOMPARE(sorted.grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void ShapesTest::commandsFollowRights() {
  ShapesFixture f;
  auto def = f.plainDefinition();
  def.editBan = QStringLiteral("IS_DOG_EDIT");
  int deleted = 0;
  auto make = [&](const kv::ui::ListDeclaration& s) {
    auto l = std::make_unique<kv::ui::ListForm>(f.session, s);
    l->onAdd = [] {};
    l->onOpen = [](qint64) {};
    l->onDelete = [&](qint64) {
      ++deleted;
      throw kv::RightError(kv::kNoRightMessage);
    };
    l->reload();
    return l;
  };

  auto admin = make(def);
  QVERIFY(admin->addAction()->isEnabled() && admin->deleteAction()->isEnabled());
  f.dialogs.answer(kv::ui::kYes);
  admin->runDelete();  // the handler's refusal is shown, the list stays
  QCOMPARE(deleted, 1);
  QCOMPARE(f.dialogs.calls().last().text, kv::kNoRightMessage);
  QCOMPARE(admin->rowCount(), 6);

  f.session.rights = kv::UserRights::restricted({QStringLiteral("IS_DOG_EDIT")});
  auto banned = make(def);
  QVERIFY(!banned->addAction()->isEnabled());
  QVERIFY(!banned->deleteAction()->isEnabled());
  QVERIFY(banned->openAction()->isEnabled());
  f.dialogs.clear();
  banned->runDelete();  // refused without asking
  QCOMPARE(deleted, 1);
  QCOMPARE(f.dialogs.calls().size(), 1);
  QCOMPARE(f.dialogs.calls().first().kind, kv::ui::ScriptedDialogs::Kind::Info);

  def.editBan.clear();
  def.adminOnly = true;
  f.session.rights = kv::UserRights::restricted({});
  auto user = make(def);
  QVERIFY(!user->addAction()->isEnabled());
  QVERIFY(!user->openAction()->isEnabled());
  QVERIFY(!user->deleteAction()->isEnabled());
}

void ShapesTest::pickerResult() {
  ShapesFixture f;
  f.db.exec(QStringLiteral("INSERT INTO TItems (ID, NAME, SUMMA) VALUES (0, 'Нулевая', 3)"));
  kv::ui::PickerDeclaration ps;
  ps.list = f.definition();
  ps.list.folders.reset();
  ps.list.periodField.clear();
  ps.list.columns = {{QStringLiteral("NAME"), QStringLiteral("Наименование")}};
  ps.nameField = QStringLiteral("NAME");
  ps.extraFields = {QStringLiteral("SUMMA")};
  ps.objectName = QStringLiteral("TPickItem");

  kv::ui::PickerDialog dlg(f.session, ps);
  dlg.show();
  QVERIFY(!dlg.list()->addAction()->isVisible());
  QVERIFY(dlg.list()->selectKey(0));
  dlg.choose();
  QVERIFY(dlg.result().has_value());
  QCOMPARE(dlg.result()->id, qint64(0));  // a row keyed 0 is a choice, not "nothing"
  QCOMPARE(dlg.result()->name, QStringLiteral("Нулевая"));
  QCOMPARE(dlg.result()->extra.value(QStringLiteral("SUMMA")).toDouble(), 3.0);

  dlg.show();  // shown again: nothing chosen yet
  QVERIFY(!dlg.result().has_value());
  dlg.list()->setCondition(QStringLiteral("0"), {});
  dlg.list()->reload();
  dlg.choose();
  QVERIFY(dlg.isVisible());
  QVERIFY(!dlg.result().has_value());
  dlg.reject();

  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  QVERIFY(!kv::ui::pick(f.session, ps).has_value());
}

void ShapesTest::exportFiles() {
  ShapesFixture f;
  f.db.exec(QStringLiteral("UPDATE TItems SET NAME = '<b>x</b> & y' WHERE ID = 2"));
  auto def = f.plainDefinition();
  kv::ui::ListForm list(f.session, def);
  list.resize(800, 400);
  list.show();
  QHeaderView* h = list.grid()->horizontalHeader();
  h->moveSection(1, 0);  // "Сумма" first
  list.grid()->setColumnHidden(2, true);  // "Дата" left out

  const QString html = f.dir.filePath(QStringLiteral("out.html"));
  kv::ui::exportViewToHtml(list.grid(), html, QStringLiteral("Позиции <1>"));
  QFile hf(html);
  QVERIFY(hf.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(hf.readAll());
  QVERIFY(text.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y")));
  QVERIFY(!text.contains(QStringLiteral("<b>x")));
  QVERIFY(text.contains(QStringLiteral("Позиции &lt;1&gt;")));
  QVERIFY(text.indexOf(QStringLiteral("<th>Сумма</th>")) < text.indexOf(QStringLiteral("<th>Наименование</th>")));
  QVERIFY(!text.contains(QStringLiteral("<th>Дата</th>")));
  QVERIFY(!text.contains(QStringLiteral("SENTINEL")));

  const QString xlsx = f.dir.filePath(QStringLiteral("out.xlsx"));
  kv::ui::exportViewToXlsx(list.grid(), xlsx, QStringLiteral("Позиции"));
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
  QVERIFY(unzip.waitForFinished(10000));
  QCOMPARE(unzip.exitCode(), 0);
  const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
  QVERIFY(strings.contains(QStringLiteral("Альфа договор")));
  QVERIFY(!strings.contains(QStringLiteral("Дата")));
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
  QVERIFY(unzip.waitForFinished(10000));
  QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("<v>1234.56</v>")));

  bool threw = false;
  try {
    kv::ui::exportViewToXlsx(list.grid(), f.dir.filePath(QStringLiteral("no/such/dir/out.xlsx")));
  } catch (const std::runtime_error& e) {
    threw = QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не удалось записать файл"));
  }
  QVERIFY(threw);
}

class CardFormTest : public QObject {
  Q_OBJECT
 private slots:
  void saveWritesChangesWithJournal();
  void failedSaveLeavesNothing_data();
  void failedSaveLeavesNothing();
  void missingRowRefusesSave();
  void discardedNewRowLeavesNothing();
  void lazyTabLoadsOnce();
};

namespace {

struct ItemCard {
  kv::ui::CardForm card;
  QLineEdit* name = new QLineEdit;
  QLineEdit* summa = new QLineEdit;
  QCheckBox* active = new QCheckBox;
  explicit ItemCard(kv::Session& s) : card(s, QStringLiteral("TItems"), QStringLiteral("ID")) {
    name->setParent(&card);
    summa->setParent(&card);
    active->setParent(&card);
    card.bind(QStringLiteral("NAME"), name, QStringLiteral("Наименование"));
    card.bind(QStringLiteral("SUMMA"), summa, QStringLiteral("Сумма"));
    card.bind(QStringLiteral("ACTIVE"), active, QStringLiteral("Активна"));
    card.journalType = QStringLiteral("Изменение позиции");
  }
};

}  // namespace

void CardFormTest::saveWritesChangesWithJournal() {
  ShapesFixture f;
  ItemCard c(f.session);
  QVERIFY(c.card.load(1, false));
  QCOMPARE(c.name->text(), QStringLiteral("Альфа договор"));
  QVERIFY(c.active->isChecked());
  QVERIFY(c.card.changes().isEmpty());
  // Another user changes the sum meanwhile; saving the name must not overwrite it.
  f.db.exec(QStringLiteral("UPDATE TItems SET SUMMA = 99 WHERE ID = 1"));
  f.db.exec(QStringLiteral("DELETE FROM TUpdated"));
  c.name->setText(QStringLiteral("Альфа"));
  c.active->setChecked(false);
  QVERIFY(c.card.save());
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TUpdated")), 0);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT SUMMA FROM TItems WHERE ID = 1")).toDouble(), 99.0);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT NAME FROM TItems WHERE ID = 1")).toString(), QStringLiteral("Альфа"));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT ACTIVE FROM TItems WHERE ID = 1")).toInt(), 0);
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT TYPE_ADD, VALUE_ADD, USER_ADD FROM Jurnal"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("Изменение позиции"));
  QCOMPARE(q.value(1).toString(),
           QStringLiteral("Наименование: 'Альфа договор' -> 'Альфа'\nАктивна: 'Да' -> 'Нет'"));
  QCOMPARE(q.value(2).toString(), QStringLiteral("Иванов"));
  QVERIFY(!q.next());
  QVERIFY(c.card.changes().isEmpty());
  QVERIFY(c.card.save());  // nothing changed: no second entry
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Jurnal")), 1);
}

void CardFormTest::failedSaveLeavesNothing_data() {
  QTest::addColumn<bool>("journalFails");
  QTest::newRow("extra rows fail") << false;
  QTest::newRow("journal entry fails") << true;
}

void CardFormTest::failedSaveLeavesNothing() {
  QFETCH(bool, journalFails);
  ShapesFixture f;
  ItemCard c(f.session);
  QVERIFY(c.card.load(2, false));
  c.card.writeExtra = [journalFails](const kv::db::Database& db) {
    db.exec(QStringLiteral("INSERT INTO TParts (ITEM_ID, NOTE) VALUES (2, 'x')"));
    if (!journalFails) throw kv::db::DbError(QStringLiteral("Не удалось записать части."));
  };
  if (journalFails)
    f.db.exec(QStringLiteral("CREATE TEMP TRIGGER JurnalFails BEFORE INSERT ON Jurnal "
                             "BEGIN SELECT RAISE(ABORT, 'journal refused'); END"));
  c.name->setText(QStringLiteral("Бета новая"));
  QVERIFY(!c.card.save());
  QCOMPARE(f.dialogs.calls().size(), 1);
  if (!journalFails) QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Не удалось записать части."));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT NAME FROM TItems WHERE ID = 2")).toString(), QStringLiteral("Бета"));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TParts WHERE ITEM_ID = 2")), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Jurnal")), 0);
  QCOMPARE(c.name->text(), QStringLiteral("Бета новая"));
  QVERIFY(!c.card.saved());
  QCOMPARE(c.card.changes().size(), 1);  // still unsaved, so a retry writes it
}

void CardFormTest::missingRowRefusesSave() {
  const QString gone = QStringLiteral("Запись не найдена. Возможно, её удалил другой пользователь.");
  ShapesFixture f;
  ItemCard c(f.session);
  QVERIFY(!c.card.load(999, false));
  QCOMPARE(f.dialogs.calls().last().text, gone);
  c.name->setText(QStringLiteral("новая"));
  QVERIFY(!c.card.save());
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TItems WHERE ID = 999")), 0);

  // Deleted by someone else between load and save.
  QVERIFY(c.card.load(4, false));
  f.db.exec(QStringLiteral("DELETE FROM TItems WHERE ID = 4"));
  c.name->setText(QStringLiteral("другая"));
  f.dialogs.clear();
  QVERIFY(!c.card.save());
  QCOMPARE(f.dialogs.calls().last().text, gone);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Jurnal")), 0);
}

void CardFormTest::discardedNewRowLeavesNothing() {
  ShapesFixture f;
  const qint64 key = f.db.insert(QStringLiteral("TItems"),
                                                      {{QStringLiteral("NAME"), QStringLiteral("черновик")}});
  QVERIFY(key > 6);
  f.db.exec(QStringLiteral("INSERT INTO TParts (ITEM_ID, NOTE) VALUES (?, 'новая часть')"), {key});
  {
    ItemCard c(f.session);
    c.card.setChildTables({{QStringLiteral("TParts"), QStringLiteral("ITEM_ID")}});
    QVERIFY(c.card.load(key, true));
    c.card.reject();
  }
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TItems WHERE ID = %1").arg(key)), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TParts WHERE ITEM_ID = %1").arg(key)), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TParts WHERE ITEM_ID = 1")), 1);

  // A new record that was saved stays when the card closes.
  const qint64 kept = f.db.insert(QStringLiteral("TItems"));
  {
    ItemCard c(f.session);
    QVERIFY(c.card.load(kept, true));
    c.name->setText(QStringLiteral("готово"));
    c.card.saveAndClose();
    QCOMPARE(c.card.result(), int(QDialog::Accepted));
  }
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT NAME FROM TItems WHERE ID = %1").arg(kept)).toString(),
           QStringLiteral("готово"));

  // Saved, loaded again by the window, then closed: still kept.
  const qint64 reloaded = f.db.insert(QStringLiteral("TItems"));
  {
    ItemCard c(f.session);
    QVERIFY(c.card.load(reloaded, true));
    c.name->setText(QStringLiteral("сохранено"));
    QVERIFY(c.card.save());
    QVERIFY(!c.card.isNew());
    QVERIFY(c.card.load(reloaded, c.card.isNew()));
    c.card.reject();
  }
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TItems WHERE ID = %1").arg(reloaded)), 1);
}

void CardFormTest::lazyTabLoadsOnce() {
  ShapesFixture f;
  kv::ui::CardForm card(f.session, QStringLiteral("TItems"), QStringLiteral("ID"));
  auto* tabs = new QTabWidget(&card);
  auto* first = new QWidget;
  auto* second = new QWidget;
  tabs->addTab(first, QStringLiteral("Главная"));
  tabs->addTab(second, QStringLiteral("Части"));
  int firstLoads = 0, secondLoads = 0;
  card.addLazyTab(tabs, first, [&] { ++firstLoads; });
  card.addLazyTab(tabs, second, [&] { ++secondLoads; });
  QCOMPARE(firstLoads, 0);  // nothing before the record is loaded
  QVERIFY(card.load(1, false));
  QCOMPARE(firstLoads, 1);
  QCOMPARE(secondLoads, 0);
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(1);
  QCOMPARE(firstLoads, 1);
  QCOMPARE(secondLoads, 1);
}

void ShapesTest::exportDialogStartsInReportFolder() {
  ShapesFixture f;
  const QString before = kv::workingFolder();
  const QString work = QDir(f.dir.path()).filePath(QStringLiteral("Рабочая"));
  QVERIFY(QDir().mkpath(work));
  kv::setWorkingFolder(work);
  kv::ui::ListForm list(f.session, f.plainDefinition());
  list.reload();
  QString shownIn;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      shownIn = d->directory().absolutePath();
      d->reject();
    }
  });
  poll.start(20);
  const QString written = kv::ui::ExportGridToExcel(list.grid(), &list);
  poll.stop();
  kv::setWorkingFolder(before);
  QVERIFY(written.isEmpty());  // cancelled
  QCOMPARE(shownIn, QDir(work).filePath(QStringLiteral("Report")));
  QVERIFY(QFileInfo(shownIn).isDir());
}

KV_TEST(ShapesTest)
KV_TEST(CardFormTest)
#include "test_shapes.moc"
