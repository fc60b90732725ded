#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "core/services.h"
#include "core/ui/shapes/cardpages.h"
#include "core/ui/shapes/listform.h"
#include "core/shell/docking.h"
#include "counterparties/ui/counterparties.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "listfixture.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

// Scripted answers that also look at the database at the moment each question is asked.
class WatchingDialogs : public kv::ui::ScriptedDialogs {
 public:
  std::function<void()> onAsk;
  int askYesNo(const QString& q, const QString& help, const QString& hint, bool offer) override {
    if (onAsk) onAsk();
    return ScriptedDialogs::askYesNo(q, help, hint, offer);
  }
};

struct WindowFixture : kvtest::ListFixture {
  WatchingDialogs watching;
  qint64 a = 0, b = 0, d = 0;            // folders A > B, D
  qint64 romA = 0, romB = 0, other = 0;  // counterparties
  WindowFixture() {
    kv::ui::setDialogs(&watching);
    a = folder("A");
    b = folder("B", a);
    d = folder("D");
    romA = agent("ООО «Ромашка»", {{"PAPKA", a}, {"Tip", "Юридическое лицо"}, {"DEFROL", "Заказчик"},
                                   {"PREFIXDOC", "РМ-"}});
    romB = agent("ЗАО «Ромашка-Юг»", {{"PAPKA", b}});
    other = agent("ИП Лютиков", {{"Tip", "ИП"}});
    db.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, 'E-MAIL', 'info@romashka.ru')", {romA});
    db.exec("INSERT INTO Adress (Contr_cod, Adress, kor_adr) VALUES (?, 'а/я 5; Москва', 1)", {romA});
  }
  ~WindowFixture() { kv::setCounterpartyCardOpener({}); }

  std::unique_ptr<CounterpartyListWindow> window(CounterpartyListWindow::Options o = {}) {
    auto w = std::make_unique<CounterpartyListWindow>(session, o);
    w->resize(1000, 600);
    w->show();
    return w;
  }
  kv::ui::ScriptedDialogs& answers() { return watching; }
};

QList<qint64> keys(const CounterpartyListWindow& w) {
  QList<qint64> out;
  for (int r = 0; r < w.list()->rowCount(); ++r) out << w.list()->value(r, "Код").toLongLong();
  std::sort(out.begin(), out.end());
  return out;
}

void selectRows(CounterpartyListWindow& w, const QList<qint64>& ids, qint64 current) {
  QTableView* g = w.list()->grid();
  g->clearSelection();
  for (qint64 id : ids)
    for (int r = 0; r < w.list()->rowCount(); ++r)
      if (w.list()->value(r, "Код").toLongLong() == id)
        g->selectionModel()->select(g->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  for (int r = 0; r < w.list()->rowCount(); ++r)
    if (w.list()->value(r, "Код").toLongLong() == current)
      g->selectionModel()->setCurrentIndex(g->model()->index(r, 0), QItemSelectionModel::NoUpdate);
}

// The count the folder pane shows beside the folder (counted for this session, never stored).
int shownCount(const CounterpartyListWindow& w, qint64 folder) {
  const QAbstractItemModel* m = w.folderTree()->model();
  const QModelIndex idx = m->match(m->index(0, 0), Qt::UserRole, folder, 1, Qt::MatchRecursive).value(0);
  return idx.siblingAtColumn(1).data().toInt();
}

// Runs `act` on the picker once it is on screen; the picker is the modal dialog then.
void whenPickerShows(std::function<void(QDialog*, CounterpartyListWindow*)> act) {
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dlg);
    // A check that fails inside `act` must not leave the picker waiting for a person.
    QTimer::singleShot(5000, dlg, &QDialog::reject);
    act(dlg, dlg->findChild<CounterpartyListWindow*>());
  });
}

}  // namespace

class CounterpartyListWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void dockedWithFoldersAndCounts();
  void lateColumnsForTheRowsShown();
  void folderOrderAndCollapse();
  void folderSearchAndReset();
  void contractRestrictionStays();
  void pickerChosenCancelledMulti();
  void doubleClickPicksInPicker();
  void deleteTellsWhatRefers();
  void folderDropAsksBeforeWriting();
  void counterpartyDrops();
  void folderDeletionInWindow();
  void addThroughTheCard();
  void opensTheCounterpartyByItsKey();
  void cardsOnPagesOfTheirOwn();
  void bannedUserChangesNothing();
};

void CounterpartyListWindowTest::dockedWithFoldersAndCounts() {
  WindowFixture f;
  f.db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (3, 'Лимит', 'FLOAT'), (4, '', 'TEXT')");
  f.db.exec("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 3, '1 000,50'), (?, 3, '2')",
            {f.romA, f.romB});
  registerCounterpartyServices();
  QVERIFY(kv::shell::isDockRegistered(kv::shell::DockSlot::Counterparties));
  QWidget host;
  std::unique_ptr<QWidget> docked(kv::shell::dockFactory(kv::shell::DockSlot::Counterparties)(f.session, &host));
  auto* w = qobject_cast<CounterpartyListWindow*>(docked.get());
  QVERIFY(w);
  QCOMPARE(w->objectName(), QStringLiteral("TLIST_AGENTS"));
  host.resize(1000, 600);
  host.show();
  QCOMPARE(keys(*w), (QList<qint64>{f.romA, f.romB, f.other}));
  QCOMPARE(w->folderLabelText(), QStringLiteral("Выбрана папка: Все"));
  QCOMPARE(w->selectedFolder(), f.rootFolder());
  // The counts are shown: A holds its own and B's.
  QTRY_COMPARE(shownCount(*w, f.a), 2);
  QTRY_COMPARE(shownCount(*w, f.rootFolder()), 3);
  auto* model = qobject_cast<QStandardItemModel*>(w->folderTree()->model());
  const QModelIndex aIdx = model->match(model->index(0, 0), Qt::UserRole, f.a, 1, Qt::MatchRecursive).value(0);
  QTRY_COMPARE(aIdx.siblingAtColumn(1).data().toString(), QStringLiteral("2"));
  // The named parameter has its column; the one without a name has none.
  QStringList captions;
  for (int i = 0; i < w->list()->grid()->model()->columnCount(); ++i)
    captions << w->list()->grid()->model()->headerData(i, Qt::Horizontal).toString();
  QVERIFY(captions.contains("Лимит"));
  QVERIFY(!captions.contains("val_4"));
  QVERIFY(captions.contains("E-MAIL"));
  QTRY_VERIFY(w->findChild<QWidget*>("footerSums")->isVisible());
  QCOMPARE(w->findChild<QLabel*>("footerSums")->text(), QStringLiteral("Итого: Лимит: 1 002,50"));
  // The panel's parameter search: the amount field of a FLOAT parameter.
  w->setSearchVisible(true);
  auto* lookup = w->findChild<QComboBox*>("paramLookup");
  lookup->setCurrentIndex(lookup->findText("Лимит"));
  QCOMPARE(w->findChild<QStackedWidget*>("paramPanels")->currentWidget(),
           w->findChild<QDoubleSpinBox*>("paramAmount")->parentWidget());
  w->findChild<QCheckBox*>("checkParam")->setChecked(true);
  w->findChild<QDoubleSpinBox*>("paramAmount")->setValue(1000);
  w->find();
  QCOMPARE(keys(*w), QList<qint64>{f.romA});
}

// The costly columns (parameters, bank, addresses, e-mail) are left out of the list's statement
// and read for the rows shown; a filter or an order on one of them reads it with the rows, and
// the values are the same either way.
void CounterpartyListWindowTest::lateColumnsForTheRowsShown() {
  WindowFixture f;
  f.db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (3, 'Куратор', 'TEXT')");
  f.db.exec("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 3, 'Петров')", {f.romB});
  CounterpartyListWindow w(f.session, {});
  w.resize(1000, 600);
  w.show();
  kv::ui::ListForm* list = w.list();
  QAbstractItemModel* m = list->grid()->model();
  auto column = [m](const char* field) {
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == QString::fromUtf8(field)) return c;
    return -1;
  };
  auto rowOf = [list](qint64 key) {
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->value(r, "Код").toLongLong() == key) return r;
    return -1;
  };
  const int mail = column("mail_str"), kor = column("kor_adr_str"), curator = column("val_3");
  QVERIFY(mail >= 0 && kor >= 0 && curator >= 0);
  QVERIFY(list->lastSql().contains("NULL AS \"mail_str\""));
  // Shown rows get theirs once painted; value() reads at once.
  QTRY_COMPARE(m->index(rowOf(f.romA), mail).data().toString(), QStringLiteral("info@romashka.ru"));
  QCOMPARE(m->index(rowOf(f.romA), kor).data().toString(), QStringLiteral("а/я 5; Москва"));
  QCOMPARE(list->value(rowOf(f.romB), "val_3").toString(), QStringLiteral("Петров"));
  QVERIFY(list->value(rowOf(f.other), "mail_str").isNull());

  // Filtered, sorted: in the statement, the same values.
  list->setColumnFilter("val_3", "Пет");
  list->reload();
  QVERIFY(!list->lastSql().contains("NULL AS \"val_3\""));
  QCOMPARE(keys(w), QList<qint64>{f.romB});
  QCOMPARE(m->index(0, curator).data().toString(), QStringLiteral("Петров"));
  list->setColumnFilter("val_3", "");
  list->grid()->sortByColumn(mail, Qt::DescendingOrder);
  QTRY_VERIFY(!list->lastSql().contains("NULL AS \"mail_str\""));
  list->readToEnd();
  QCOMPARE(list->value(0, "Код").toLongLong(), f.romA);
  QCOMPARE(m->index(0, mail).data().toString(), QStringLiteral("info@romashka.ru"));

  // Back to no order: read apart again, and every row's values are there after readToEnd()
  // (what an export or a print reads).
  list->grid()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  list->resetLayout();
  list->reload();
  list->readToEnd();
  QVERIFY(list->lastSql().contains("NULL AS \"mail_str\""));
  QCOMPARE(m->index(rowOf(f.romA), mail).data().toString(), QStringLiteral("info@romashka.ru"));
  QCOMPARE(m->index(rowOf(f.romB), curator).data().toString(), QStringLiteral("Петров"));
}

void CounterpartyListWindowTest::folderOrderAndCollapse() {
  WindowFixture f;
  f.folder("Яблоко");
  f.folder("Удалённые");
  f.folder("апельсин");
  f.session.folderCollapse.insert("CLOSE_AGENT_FOLDER", true);
  auto w = f.window();
  auto topNames = [&] {
    QStringList out;
    const QAbstractItemModel* m = w->folderTree()->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
    return out;
  };
  QCOMPARE(topNames(), (QStringList{"Все", "A", "D", "Яблоко", "Удалённые", "апельсин"}));
  w->setAlphabetical(true);
  QCOMPARE(topNames(), (QStringList{"Все", "Удалённые", "апельсин", "Яблоко", "A", "D"}));
  // The pane starts collapsed by the user's flag; the box writes the flag back.
  QVERIFY(w->findChild<QCheckBox*>("checkCollapseFolders")->isChecked());
  QCOMPARE(w->findChild<QSplitter*>("folderSplitter")->sizes().value(0), 0);
  w->findChild<QCheckBox*>("checkCollapseFolders")->setChecked(false);
  QCOMPARE(f.count("SELECT CLOSE_AGENT_FOLDER FROM USERS WHERE \"Код\" = 7"), 0);
  w->setFoldersCollapsedByDefault(true);
  QCOMPARE(f.count("SELECT CLOSE_AGENT_FOLDER FROM USERS WHERE \"Код\" = 7"), 1);
}

void CounterpartyListWindowTest::folderSearchAndReset() {
  WindowFixture f;
  auto w = f.window();
  w->applyFolder(f.a);
  QCOMPARE(keys(*w), (QList<qint64>{f.romA, f.romB}));
  QCOMPARE(w->folderLabelText(), QStringLiteral("Выбрана папка: A"));
  w->applyFolder(f.b);
  QCOMPARE(w->folderLabelText(), QStringLiteral("Выбрана папка: A\\B"));
  QCOMPARE(keys(*w), QList<qint64>{f.romB});
  // "Найти" searches the selected folder's subtree only.
  w->applyFolder(f.a);
  w->findChild<QLineEdit*>("findName")->setText("ромашка-");
  w->find();
  QCOMPARE(keys(*w), QList<qint64>{f.romB});
  w->findChild<QLineEdit*>("findName")->setText("лютик");
  w->find();
  QVERIFY(keys(*w).isEmpty());
  QVERIFY(w->findChild<QWidget*>("emptyText")->isVisible());
  // "Сброс": every counterparty, the folder still selected.
  w->resetSearch();
  QCOMPARE(keys(*w), (QList<qint64>{f.romA, f.romB, f.other}));
  QCOMPARE(w->selectedFolder(), f.a);
  QVERIFY(w->findChild<QLineEdit*>("findName")->text().isEmpty());
  QVERIFY(!w->findChild<QWidget*>("emptyText")->isVisible());
  // The filter row takes the hint's leading "%" as a part-text search.
  w->list()->setColumnFilter("name_agent", "%юг");
  QCOMPARE(keys(*w), QList<qint64>{f.romB});
}

void CounterpartyListWindowTest::contractRestrictionStays() {
  WindowFixture f;
  f.db.exec("INSERT INTO Spisok_agent (AGENT_ID, DOG_ID) VALUES (?, 100), (?, 100), (?, 200)",
            {f.romA, f.other, f.romB});
  CounterpartyListWindow::Options o;
  o.contractFilterId = 100;
  auto w = f.window(o);
  QCOMPARE(keys(*w), (QList<qint64>{f.romA, f.other}));
  w->applyFolder(f.a);
  QCOMPARE(keys(*w), QList<qint64>{f.romA});
  w->findChild<QLineEdit*>("findName")->setText("ромашка");
  w->find();
  QCOMPARE(keys(*w), QList<qint64>{f.romA});
  w->resetSearch();
  QCOMPARE(keys(*w), (QList<qint64>{f.romA, f.other}));
}

void CounterpartyListWindowTest::pickerChosenCancelledMulti() {
  WindowFixture f;
  // Closed without "Выбрать", also after a row was made current.
  whenPickerShows([&](QDialog* dlg, CounterpartyListWindow* w) {
    QVERIFY(w->findChild<QPushButton*>("selectAgent")->isVisible());
    w->list()->selectKey(f.romA);
    dlg->reject();
  });
  QVERIFY(!pickCounterparty(f.session, {}).has_value());

  // Chosen: the focused row's values; no e-mail or postal address gives empty ones.
  whenPickerShows([&](QDialog*, CounterpartyListWindow* w) {
    w->list()->selectKey(f.romA);
    w->findChild<QPushButton*>("selectAgent")->click();
  });
  auto p = pickCounterparty(f.session, {});
  QVERIFY(p.has_value());
  QCOMPARE(p->id, f.romA);
  QCOMPARE(p->name, QStringLiteral("ООО «Ромашка»"));
  QCOMPARE(p->type, QStringLiteral("Юридическое лицо"));
  QCOMPARE(p->defaultRole, QStringLiteral("Заказчик"));
  QCOMPARE(p->mail, QStringLiteral("info@romashka.ru"));
  QCOMPARE(p->postalAddress, QStringLiteral("а/я 5; Москва"));
  QCOMPARE(p->prefix, QStringLiteral("РМ-"));
  whenPickerShows([&](QDialog*, CounterpartyListWindow* w) {
    w->list()->selectKey(f.other);
    w->pickCurrent();
  });
  p = pickCounterparty(f.session, {});
  QVERIFY(p.has_value());
  QCOMPARE(p->id, f.other);
  QVERIFY(p->mail.isEmpty() && p->postalAddress.isEmpty());

  // Several rows: the members describe the focused row, `selected` holds every selected row.
  whenPickerShows([&](QDialog*, CounterpartyListWindow* w) {
    selectRows(*w, {f.other, f.romA}, f.romA);
    w->pickCurrent();
  });
  p = pickCounterparty(f.session, {});
  QVERIFY(p.has_value());
  QCOMPARE(p->id, f.romA);
  QCOMPARE(p->selected.size(), 2);
  QSet<qint64> ids{p->selected[0].id, p->selected[1].id};
  QCOMPARE(ids, (QSet<qint64>{f.romA, f.other}));
  for (const SelectedCounterparty& s : p->selected)
    QCOMPARE(s.mail, s.id == f.romA ? QStringLiteral("info@romashka.ru") : QString());

  // An empty list: "Выбрать" does nothing, the picker stays until closed.
  f.db.exec("DELETE FROM Spisok_agent");
  PickCounterpartyOptions o;
  o.contractFilterId = 555;
  whenPickerShows([&](QDialog* dlg, CounterpartyListWindow* w) {
    QCOMPARE(w->list()->rowCount(), 0);
    w->pickCurrent();
    QVERIFY(dlg->isVisible());
    dlg->reject();
  });
  QVERIFY(!pickCounterparty(f.session, o).has_value());
}

void CounterpartyListWindowTest::doubleClickPicksInPicker() {
  WindowFixture f;
  int cardsOpened = 0;
  kv::setCounterpartyCardOpener([&](kv::Session&, qint64, bool, QWidget*) {
    ++cardsOpened;
    return false;
  });
  // The grid's own double-click signal, as the view sends it for a double click on a row.
  whenPickerShows([&](QDialog*, CounterpartyListWindow* w) {
    w->list()->selectKey(f.romB);
    emit w->list()->grid()->doubleClicked(w->list()->grid()->currentIndex());
  });
  const auto p = pickCounterparty(f.session, {});
  QVERIFY(p.has_value());
  QCOMPARE(p->id, f.romB);
  QCOMPARE(cardsOpened, 0);
  // Outside a picker the double click opens the card.
  auto w = f.window();
  w->list()->selectKey(f.romB);
  emit w->list()->grid()->doubleClicked(w->list()->grid()->currentIndex());
  QCOMPARE(cardsOpened, 1);
  // Enter is "Просмотр", in a picker too.
  whenPickerShows([&](QDialog* dlg, CounterpartyListWindow* pw) {
    pw->list()->selectKey(f.romA);
    QTest::keyClick(pw->list()->grid(), Qt::Key_Return);
    dlg->reject();
  });
  QVERIFY(!pickCounterparty(f.session, {}).has_value());
  QCOMPARE(cardsOpened, 2);
}

void CounterpartyListWindowTest::deleteTellsWhatRefers() {
  WindowFixture f;
  f.db.exec("INSERT INTO FILES_OTHE (IS_FILES, KOD_OBJ, NAME_FILES) VALUES ('9', ?, 'устав.pdf')",
            {QStringLiteral("___%1").arg(f.romA)});
  f.db.exec("INSERT INTO Spisok_agent (AGENT_ID, DOG_ID) VALUES (?, 100)", {f.other});
  auto w = f.window();
  selectRows(*w, {f.romA}, f.romA);
  f.answers().answer(kv::ui::kNo);
  w->deleteSelected();
  QCOMPARE(f.answers().calls().last().kind, kv::ui::ScriptedDialogs::Kind::YesNo);
  QVERIFY(f.answers().calls().last().text.contains("«ООО «Ромашка»» — файлы: 1"));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 3);
  f.answers().answer(kv::ui::kYes);
  w->deleteSelected();
  QCOMPARE(keys(*w), (QList<qint64>{f.romB, f.other}));
  QCOMPARE(f.count("SELECT COUNT(*) FROM FILES_OTHE"), 0);
  QTRY_COMPARE(shownCount(*w, f.a), 1);
  // A party of a contract: told why, never asked, nothing deleted.
  f.answers().clear();
  selectRows(*w, {f.other, f.romB}, f.other);
  w->deleteSelected();
  QCOMPARE(f.answers().calls().size(), 1);
  QCOMPARE(f.answers().calls().first().kind, kv::ui::ScriptedDialogs::Kind::Info);
  QVERIFY(f.answers().calls().first().text.contains("ИП Лютиков"));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 2);
}

void CounterpartyListWindowTest::folderDropAsksBeforeWriting() {
  WindowFixture f;
  auto w = f.window();
  qint64 parentWhenAsked = -1;
  f.watching.onAsk = [&] { parentWhenAsked = f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.a}).toLongLong(); };
  f.answers().answer(kv::ui::kNo);
  QVERIFY(!w->dropFolder(f.a, f.d));
  QCOMPARE(f.answers().calls().last().text, QStringLiteral("Переместить папку \"A\" в папку \"D\"?"));
  QCOMPARE(parentWhenAsked, 0);
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.a}).toLongLong(), 0);
  f.answers().answer(kv::ui::kYes);
  QVERIFY(w->dropFolder(f.a, f.d));
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.a}).toLongLong(), f.d);
  QTRY_COMPARE(shownCount(*w, f.d), 2);
  // Into its own child: refused with a message, no question, nothing written.
  f.answers().clear();
  QVERIFY(!w->dropFolder(f.d, f.b));
  QCOMPARE(f.answers().calls().size(), 1);
  QCOMPARE(f.answers().calls().first().kind, kv::ui::ScriptedDialogs::Kind::Info);
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.d}).toLongLong(), 0);
  QVERIFY(!w->dropFolder(f.rootFolder(), f.d));
  QCOMPARE(f.answers().unanswered(), 0);
}

void CounterpartyListWindowTest::counterpartyDrops() {
  WindowFixture f;
  auto w = f.window();
  // Onto "Все": nothing asked, nothing moved.
  QVERIFY(!w->dropCounterparties({f.romA}, f.rootFolder()));
  QVERIFY(f.answers().calls().isEmpty());
  f.answers().answer(kv::ui::kYes);
  QVERIFY(w->dropCounterparties({f.romA}, f.d));
  QCOMPARE(f.answers().calls().last().text, QStringLiteral("Переместить контрагента \"ООО «Ромашка»\" в папку \"D\""));
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {f.romA}).toLongLong(), f.d);
  f.answers().answer(kv::ui::kNo);
  QVERIFY(!w->dropCounterparties({f.romA, f.other}, f.b));
  QCOMPARE(f.answers().calls().last().text, QStringLiteral("Переместить 2 контрагента(ов) в папку \"B\""));
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {f.romA}).toLongLong(), f.d);
  // "Переместить в папку...": no question; "Все" may be chosen.
  selectRows(*w, {f.romA, f.other}, f.romA);
  QVERIFY(w->moveSelectedTo(f.rootFolder()));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent WHERE PAPKA = ?", {f.rootFolder()}), 2);
}

void CounterpartyListWindowTest::folderDeletionInWindow() {
  WindowFixture f;
  auto w = f.window();
  w->applyFolder(f.a);
  f.answers().answer(kv::ui::kYes);
  w->deleteFolder();
  QCOMPARE(f.answers().calls().last().text,
           QStringLiteral("Удалить папку?\nВложенные папки (1) и контрагенты (1) будут перенесены в папку \"Все\"."));
  QCOMPARE(w->selectedFolder(), f.rootFolder());
  QCOMPARE(w->folderLabelText(), QStringLiteral("Выбрана папка: Все"));
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.b}).toLongLong(), 0);
  QCOMPARE(keys(*w).size(), 3);
  // The system folder: told, never asked.
  f.answers().clear();
  w->deleteFolder();
  QCOMPARE(f.answers().calls().size(), 1);
  QCOMPARE(f.answers().calls().first().text, QStringLiteral("Папка \"Все\" системная и её нельзя удалить!"));
}

void CounterpartyListWindowTest::addThroughTheCard() {
  WindowFixture f;
  auto w = f.window();
  w->applyFolder(f.b);
  bool wasNew = false;
  kv::setCounterpartyCardOpener([&](kv::Session& s, qint64 id, bool isNew, QWidget*) {
    wasNew = isNew;
    s.database().exec("UPDATE ContrAgent SET name_agent = 'ООО «Новое»' WHERE \"Код\" = ?", {id});
    return true;
  });
  const qint64 id = w->addCounterparty();
  QVERIFY(id > 0);
  QVERIFY(wasNew);
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {id}).toLongLong(), f.b);
  QCOMPARE(w->list()->currentKey(), id);
  QTRY_COMPARE(shownCount(*w, f.b), 2);
  // A card that keeps nothing (or none wired) leaves no blank row behind.
  kv::setCounterpartyCardOpener({});
  QCOMPARE(w->addCounterparty(), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 4);
}

void CounterpartyListWindowTest::opensTheCounterpartyByItsKey() {
  WindowFixture f;
  auto w = f.window();
  QTRY_COMPARE(w->list()->rowCount(), 3);
  // A counterparty another window has just written ("Загрузить по ИНН"), with the list going on
  // before its rows come: the card opens on it, not on the row the grid happens to stand on.
  const qint64 fresh = f.agent("ООО «Свежее»");
  qint64 opened = 0;
  kv::setCounterpartyCardOpener([&](kv::Session&, qint64 id, bool isNew, QWidget*) {
    opened = isNew ? -1 : id;
    return false;
  });
  kv::ui::ListForm::setFirstRowsWait(0);
  w->openCounterparty(fresh);
  kv::ui::ListForm::setFirstRowsWait(-1);
  QCOMPARE(opened, fresh);
  QTRY_COMPARE(w->list()->currentKey(), fresh);
}

void CounterpartyListWindowTest::cardsOnPagesOfTheirOwn() {
  WindowFixture f;
  auto w = f.window();
  kv::ui::CardPages* pages = w->pages();
  QCOMPARE(pages->count(), 1);
  QCOMPARE(pages->tabText(0), QStringLiteral("Все контрагенты"));
  QTRY_COMPARE(w->list()->rowCount(), 3);
  QVERIFY(!w->currentCard());
  f.db.exec("UPDATE ContrAgent SET NAME_SHORT = 'Ромашка' WHERE \"Код\" = ?", {f.romA});
  w->list()->reload();
  QVERIFY(w->list()->selectKey(f.romA));
  QDialog* card = w->openOnNewTab();
  QVERIFY(card);
  QCOMPARE(pages->count(), 2);
  QCOMPARE(pages->tabText(1), QStringLiteral("Ромашка"));  // the short name, when there is one
  QCOMPARE(w->currentCard(), card);
  // The counterparty already on a page: that page again.
  pages->setCurrentIndex(0);
  QCOMPARE(w->openOnNewTab(), card);
  QCOMPARE(pages->count(), 2);
  QCOMPARE(pages->currentIndex(), 1);
  QVERIFY(w->list()->selectKey(f.romB));
  pages->setCurrentIndex(0);
  QDialog* second = w->openOnNewTab();
  QVERIFY(second && second != card);
  QCOMPARE(pages->tabText(2), QStringLiteral("ЗАО «Ромашка-Юг»"));

  // Files dropped while a card's page shows go to its counterparty, after the question.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("устав.txt"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("устав");
  file.close();
  const QString files = QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE IS_FILES = '9' AND KOD_OBJ = ?");
  f.answers().answer(kv::ui::kNo);
  w->dropFiles({path});
  QCOMPARE(f.answers().calls().last().text, QStringLiteral("Добавить файлы к контрагенту?"));
  QCOMPARE(f.count(files, {QStringLiteral("___%1").arg(f.romB)}), 0);
  f.answers().answer(kv::ui::kYes);
  w->dropFiles({path});
  QCOMPARE(f.count(files, {QStringLiteral("___%1").arg(f.romB)}), 1);
  QCOMPARE(f.count(files, {QStringLiteral("___%1").arg(f.romA)}), 0);

  // A card that closes takes its page with it; the list stays.
  second->reject();
  QCOMPARE(pages->count(), 2);
  card->reject();
  QCOMPARE(pages->count(), 1);
  QVERIFY(!w->currentCard());
}

void CounterpartyListWindowTest::bannedUserChangesNothing() {
  WindowFixture f;
  f.banEditing();
  auto w = f.window();
  QVERIFY(!w->findChild<QAction*>("actAddAgent")->isEnabled());
  QVERIFY(!w->findChild<QAction*>("actLoadByInn")->isEnabled());
  QVERIFY(!w->findChild<QAction*>("actDeleteAgent")->isEnabled());
  QVERIFY(!w->findChild<QAction*>("actFolderAdd")->isEnabled());
  // The commands called past the disabled buttons (a drop, a menu) are refused by the logic.
  QCOMPARE(w->addCounterparty(), 0);
  QCOMPARE(w->loadByInn(), 0);
  QVERIFY(!w->dropCounterparties({f.romA}, f.d));
  QVERIFY(!w->dropFolder(f.b, f.d));
  selectRows(*w, {f.romA}, f.romA);
  QVERIFY(!w->moveSelectedTo(f.d));
  w->deleteSelected();
  for (const auto& call : f.answers().calls()) {
    QCOMPARE(call.kind, kv::ui::ScriptedDialogs::Kind::Info);
    QCOMPARE(call.text, kv::kNoRightMessage);
  }
  QCOMPARE(f.answers().calls().size(), 6);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 3);
  QCOMPARE(f.value("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?", {f.romA}).toLongLong(), f.a);
  QCOMPARE(f.value("SELECT PARENT FROM PAPKI_AGENT WHERE ID = ?", {f.b}).toLongLong(), f.a);
}

KV_TEST(CounterpartyListWindowTest)
#include "test_counterpartylistwindow.moc"
