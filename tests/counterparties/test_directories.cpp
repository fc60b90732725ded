#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "counterparties/directorystore.h"
#include "counterparties/ui/directorywindows.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

const QString kStatus = QStringLiteral("Статус документа");

struct DirectoriesFixture : kvtest::MainDb {
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;
  DirectoriesFixture() {
    session.db = &db;
    session.userId = 1;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
    session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
    kv::ui::setDialogs(&dialogs);
    db.exec(QStringLiteral(
        "INSERT INTO SPR (\"Код\", SPR_TYPE, SPR_VALUE, CODE, ADRESS_SPR, SPR_VALUE_DOP, IS_DOC) VALUES "
        "(1, 'Статус документа', 'Действующий', NULL, NULL, NULL, NULL), "
        "(2, 'Статус документа', 'Архив', 'А1', NULL, NULL, NULL), "
        "(3, 'Способ подписания', 'ЭЦП', NULL, NULL, NULL, NULL), "
        "(4, 'Объекты', 'Склад', NULL, 'Москва, ул. Ленина; 5', NULL, NULL), "
        "(5, 'Статус документа', NULL, NULL, NULL, NULL, NULL), "
        "(6, 'Тип пропуска', 'Временный', NULL, NULL, 10, NULL), "
        "(7, 'Тип пропуска', 'Постоянный', NULL, NULL, 30, NULL), "
        "(8, 'Статус документа', '', NULL, NULL, NULL, NULL), "
        "(20, 'Мой справочник', NULL, NULL, NULL, NULL, 1), "
        "(21, 'Мой справочник', 'Значение А', NULL, NULL, NULL, NULL), "
        "(22, 'Пустой справочник', NULL, NULL, NULL, NULL, 1), "
        "(23, 'Используемый', NULL, NULL, NULL, NULL, 1)"));
    db.exec(QStringLiteral("INSERT INTO PARAM_AGENT (NAMEPARAM, TYPEPARAM, SELECTSPR) VALUES ('Вид', 'SPR', 'Используемый')"));
  }
  ~DirectoriesFixture() { kv::ui::setDialogs(nullptr); }

  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
  QStringList journal() const {
    QStringList out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ADD, VALUE_ADD FROM Jurnal ORDER BY rowid"));
    while (q.next()) out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return out;
  }
  // Every SPR row as text, to see that a refusal wrote nothing.
  QString dump() const {
    QStringList rows;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT \"Код\", SPR_TYPE, SPR_VALUE, CODE, ADRESS_SPR, SPR_VALUE_DOP, IS_DOC FROM SPR ORDER BY \"Код\""));
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < 7; ++i) cells << (q.value(i).isNull() ? QStringLiteral("∅") : q.value(i).toString());
      rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
  }
  // The refusal's message, empty when the call went through.
  static QString refusal(const std::function<void()>& call) {
    try {
      call();
    } catch (const DirectoryRefusal& e) {
      return e.message();
    }
    return {};
  }
};

// Runs `act` on the modal window that the next exec() shows; closes it whatever happens.
template <class W>
void onModal(std::function<void(W*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* top = QApplication::activeModalWidget();
    if (auto* w = qobject_cast<W*>(top)) act(w);
    if (top && top->isVisible()) top->close();
  });
}

}  // namespace

class DirectoriesTest : public QObject {
  Q_OBJECT
 private slots:
  void addRefusesDuplicates_data();
  void addRefusesDuplicates();
  void replaceRefusesOthersOnly_data();
  void replaceRefusesOthersOnly();
  void replaceAndDeleteEdges();
  void passTypeRenameCarriesPasses();
  void kindChanges_data();
  void kindChanges();
  void ensureKindsAddsMissingOnly();
  void valuesWindowFollowsKind();
  void valuesWindowActsOnShownRow();
  void pickerOptionsDoNotLeak();
  void memoWindowListsEveryRow();
  void kindsWindowLists();
};

void DirectoriesTest::addRefusesDuplicates_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("withAddress");
  QTest::addColumn<QString>("message");
  const QString dup = kDuplicateValueMessage;
  QTest::newRow("same value, same kind") << kStatus << "Действующий" << "" << false << dup;
  QTest::newRow("Cyrillic in another case") << kStatus << "дЕЙСТВУЮЩИЙ" << "" << false << dup;
  QTest::newRow("surrounding spaces") << kStatus << " Действующий " << "" << false << dup;
  QTest::newRow("same value in another kind") << "Способ подписания" << "Действующий" << "" << false << "";
  QTest::newRow("another non-empty code") << kStatus << "Архив" << "А2" << false << "";
  QTest::newRow("same code in another case") << kStatus << "АРХИВ" << "а1" << false << dup;
  QTest::newRow("no code meets a coded row") << kStatus << "Архив" << "" << false << dup;
  QTest::newRow("address directory allows equal names") << "Объекты" << "Склад" << "" << true << "";
  QTest::newRow("plain caller of the address kind") << "Объекты" << "Склад" << "" << false << dup;
  QTest::newRow("semicolon kept as text") << kStatus << "Проект; черновик" << "" << false << "";
  QTest::newRow("empty value") << kStatus << "  " << "" << false << "Введите значение.";
}

void DirectoriesTest::addRefusesDuplicates() {
  QFETCH(QString, kind);
  QFETCH(QString, value);
  QFETCH(QString, code);
  QFETCH(bool, withAddress);
  QFETCH(QString, message);
  DirectoriesFixture f;
  const QString before = f.dump();
  qint64 id = 0;
  QCOMPARE(DirectoriesFixture::refusal([&] {
             id = addDirectoryValue(f.session, kind, {value, code, QStringLiteral("адрес"), 0}, {withAddress, false});
           }),
           message);
  if (!message.isEmpty()) {
    QCOMPARE(f.dump(), before);
    QVERIFY(f.journal().isEmpty());
    return;
  }
  const DirectoryValue v = readDirectoryValue(f.db, id);
  QCOMPARE(v.value, value);
  QCOMPARE(v.code, code);
  QCOMPARE(f.journal(), QStringList{QStringLiteral("Добавление значение| В справочник '") + kind +
                                    QStringLiteral("' добавлено значение '") + value + QStringLiteral("'")});
}

void DirectoriesTest::replaceRefusesOthersOnly_data() {
  QTest::addColumn<qint64>("id");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("days");
  QTest::addColumn<QString>("message");
  const QString dup = kDuplicateValueMessage;
  QTest::newRow("unchanged value and code") << qint64(2) << "Архив" << "А1" << 0 << "";
  QTest::newRow("code cleared") << qint64(2) << "Архив" << "" << 0 << "";
  QTest::newRow("own value in another case") << qint64(2) << "АРХИВ" << "А1" << 0 << "";
  QTest::newRow("another row's value") << qint64(2) << "действующий" << "" << 0 << dup;
  QTest::newRow("another row's value, own code") << qint64(2) << "Действующий" << "Б7" << 0 << "";
  QTest::newRow("pass type: day count only") << qint64(6) << "Временный" << "" << 15 << "";
  // Two pass types of one name could not be told apart in the passes.
  QTest::newRow("pass type: another type's name") << qint64(6) << "постоянный" << "" << 10 << dup;
}

void DirectoriesTest::replaceRefusesOthersOnly() {
  QFETCH(qint64, id);
  QFETCH(QString, value);
  QFETCH(QString, code);
  QFETCH(int, days);
  QFETCH(QString, message);
  DirectoriesFixture f;
  const QString kind = f.db.scalar(QStringLiteral("SELECT SPR_TYPE FROM SPR WHERE \"Код\" = ?"), {id}).toString();
  const QString old = readDirectoryValue(f.db, id).value;
  const QString before = f.dump();
  QCOMPARE(DirectoriesFixture::refusal([&] { replaceDirectoryValue(f.session, id, kind, {value, code, QString(), days}); }),
           message);
  if (!message.isEmpty()) {
    QCOMPARE(f.dump(), before);
    QVERIFY(f.journal().isEmpty());
    return;
  }
  const DirectoryValue v = readDirectoryValue(f.db, id);
  QCOMPARE(v.value, value);
  QCOMPARE(v.code, code);
  QCOMPARE(v.extra, days);
  QCOMPARE(f.journal(), QStringList{QStringLiteral("Изменение значение| В справочнике '") + kind +
                                    QStringLiteral("' изменено значение с '") + old + QStringLiteral("' на '") +
                                    value + QStringLiteral("'")});
}

void DirectoriesTest::replaceAndDeleteEdges() {
  DirectoriesFixture f;
  // An empty list: "Заменить" stores the value as a new row.
  replaceDirectoryValue(f.session, 0, QStringLiteral("Новый вид"), {QStringLiteral("Первое"), {}, {}, 0});
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = 'Новый вид' AND SPR_VALUE = 'Первое'")), 1);

  // A row deleted meanwhile is not stored again.
  f.db.exec(QStringLiteral("DELETE FROM SPR WHERE \"Код\" = 2"));
  const QString before = f.dump();
  QVERIFY(!DirectoriesFixture::refusal([&] { replaceDirectoryValue(f.session, 2, kStatus, {QStringLiteral("Архив"), {}, {}, 0}); })
               .isEmpty());
  QCOMPARE(f.dump(), before);

  // The address window stores equal names and journals its replacement too.
  replaceDirectoryValue(f.session, 4, QStringLiteral("Объекты"),
                        {QStringLiteral("Склад"), {}, QStringLiteral("Тверь"), 0}, {true, false});
  QCOMPARE(readDirectoryValue(f.db, 4).address, QStringLiteral("Тверь"));
  QVERIFY(f.journal().last().startsWith(QStringLiteral("Изменение значение|")));

  // The long-text window writes only the text.
  replaceDirectoryValue(f.session, 6, kPassTypeKind, {QStringLiteral("Временный"), {}, {}, 0}, {false, true});
  QCOMPARE(readDirectoryValue(f.db, 6).extra, 10);

  deleteDirectoryValue(f.session, 1, kStatus);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR WHERE \"Код\" = 1")), 0);
  QCOMPARE(f.journal().last(),
           QStringLiteral("Удаление значение| Из справочника 'Статус документа' удалено значение с 'Действующий'"));
  // A failed delete is reported, not swallowed.
  QVERIFY(!DirectoriesFixture::refusal([&] { deleteDirectoryValue(f.session, 1, kStatus); }).isEmpty());
}

void DirectoriesTest::passTypeRenameCarriesPasses() {
  DirectoriesFixture f;
  f.db.exec(QStringLiteral(
      "INSERT INTO PROPUSK (KOD, TYPE_PROPUSK, TYPE_PROPUSK_DAY, DATE_END, VID) VALUES "
      "(1, 'Временный', 10, '2026-03-18 00:00:00', 'Действующие'), "  // within the new 5 days
      "(2, 'Временный', 10, '2026-03-14 00:00:00', 'Действующие'), "  // ended
      "(3, 'Временный', 10, '2026-03-10 00:00:00', 'Удаленные'), "
      "(4, 'Временный', 10, '2026-04-30 00:00:00', 'Действующие'), "
      "(5, 'Временный', 20, '2026-03-30 00:00:00', 'Действующие'), "  // within its old 20 days, not the new 5
      "(6, 'Постоянный', 30, '2026-03-01 00:00:00', 'Действующие'), "
      "(7, 'Временный', 10, NULL, 'Действующие')"));
  replaceDirectoryValue(f.session, 6, kPassTypeKind, {QStringLiteral("Временный пропуск"), {}, {}, 5});
  const QStringList expected = {
      QStringLiteral("1|Временный пропуск|5|Истекающие"),   QStringLiteral("2|Временный пропуск|5|Просроченные"),
      QStringLiteral("3|Временный пропуск|5|Удаленные"),    QStringLiteral("4|Временный пропуск|5|Действующие"),
      QStringLiteral("5|Временный пропуск|5|Действующие"),   QStringLiteral("6|Постоянный|30|Действующие"),
      QStringLiteral("7|Временный пропуск|5|Действующие")};
  QStringList got;
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT KOD, TYPE_PROPUSK, TYPE_PROPUSK_DAY, VID FROM PROPUSK ORDER BY KOD"));
  while (q.next())
    got << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                             q.value(3).toString());
  QCOMPARE(got, expected);
}

void DirectoriesTest::kindChanges_data() {
  QTest::addColumn<QString>("op");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("newName");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("check");  // SQL that counts 1 after a change that went through
  const QString exists = QStringLiteral("Такой справочник уже существует!");
  QTest::newRow("add: empty name") << "add" << "  " << "" << "Введите название справочника." << "";
  QTest::newRow("add: existing in another case") << "add" << "мой СПРАВОЧНИК" << "" << exists << "";
  QTest::newRow("add") << "add" << "Новый; вид" << ""
                       << "" << "SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = 'Новый; вид' AND IS_DOC = 1";
  QTest::newRow("rename carries its values")
      << "rename" << "Мой справочник" << "Мой справочник 2" << ""
      << "SELECT COUNT(*) = 2 AND SUM(SPR_TYPE = 'Мой справочник') = 0 FROM SPR WHERE SPR_TYPE LIKE 'Мой справочник%'";
  QTest::newRow("rename: case of its own name")
      << "rename" << "Мой справочник" << "мой справочник" << ""
      << "SELECT COUNT(*) = 2 FROM SPR WHERE SPR_TYPE = 'мой справочник'";
  QTest::newRow("rename onto another kind") << "rename" << "Мой справочник" << "статус ДОКУМЕНТА" << exists << "";
  QTest::newRow("rename a built-in kind") << "rename" << kStatus << "Статусы" << "*" << "";
  QTest::newRow("rename a kind named by parameters") << "rename" << "Используемый" << "Другой" << "*" << "";
  QTest::newRow("delete a kind with values") << "delete" << "Мой справочник" << "" << "*" << "";
  QTest::newRow("delete a kind named by parameters") << "delete" << "Используемый" << "" << "*" << "";
  QTest::newRow("delete a built-in kind") << "delete" << kStatus << "" << "*" << "";
  QTest::newRow("delete an empty user kind")
      << "delete" << "Пустой справочник" << "" << "" << "SELECT COUNT(*) = 0 FROM SPR WHERE SPR_TYPE = 'Пустой справочник'";
}

void DirectoriesTest::kindChanges() {
  QFETCH(QString, op);
  QFETCH(QString, kind);
  QFETCH(QString, newName);
  QFETCH(QString, message);
  QFETCH(QString, check);
  DirectoriesFixture f;
  const QString before = f.dump();
  const QString got = DirectoriesFixture::refusal([&] {
    if (op == QLatin1String("add")) addDirectoryKind(f.session, kind);
    else if (op == QLatin1String("rename")) renameDirectoryKind(f.session, kind, newName);
    else deleteDirectoryKind(f.session, kind);
  });
  if (message.isEmpty()) {
    QCOMPARE(got, QString());
    QCOMPARE(f.count(check), 1);
    QCOMPARE(f.journal().size(), 1);
  } else {
    if (message == QLatin1String("*")) QVERIFY(!got.isEmpty());
    else QCOMPARE(got, message);
    QCOMPARE(f.dump(), before);
    QVERIFY(f.journal().isEmpty());
  }
}

void DirectoriesTest::ensureKindsAddsMissingOnly() {
  DirectoriesFixture f;
  const int before = f.count(QStringLiteral("SELECT COUNT(*) FROM SPR"));
  ensureDirectoryKinds(f.session, {kStatus, QStringLiteral("Виды работ"), QString()});
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR")), before + 1);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = 'Виды работ' AND SPR_VALUE IS NULL")), 1);
}

void DirectoriesTest::valuesWindowFollowsKind() {
  DirectoriesFixture f;
  auto shown = [](DirectoryValuesDialog& d, int column) { return !d.list()->grid()->isColumnHidden(column); };
  {
    DirectoryValuesDialog d(f.session, kStatus, false);
    d.show();
    // The kind markers (NULL and empty values) are not values.
    QCOMPARE(d.list()->rowCount(), 2);
    QVERIFY(!shown(d, 2) && !shown(d, 3));
    QVERIFY(d.editGroup()->isVisible() && !d.memoGroup()->isVisible());
    QCOMPARE(d.kindEdit()->text(), kStatus);
  }
  {
    DirectoryValuesDialog d(f.session, kPassTypeKind, false);
    d.show();
    QVERIFY(shown(d, 2) && !shown(d, 3));
    QVERIFY(d.daysEdit()->isVisible());
  }
  {
    DirectoryValuesDialog d(f.session, QStringLiteral("Объекты"), true);
    d.show();
    QVERIFY(!shown(d, 2) && shown(d, 3));
    QVERIFY(d.addressEdit()->isVisible());
    QCOMPARE(d.addressEdit()->toPlainText(), QStringLiteral("Москва, ул. Ленина; 5"));
  }
  {
    DirectoryValuesDialog d(f.session, QStringLiteral("Предмет претензии"), false);
    d.show();
    QVERIFY(!d.editGroup()->isVisible() && d.memoGroup()->isVisible());
    d.memoEdit()->setPlainText(QStringLiteral("Первая строка\nвторая; строка"));
    d.addValue();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR WHERE SPR_TYPE = 'Предмет претензии' "
                                    "AND SPR_VALUE = ?"),
                     {QStringLiteral("Первая строка\nвторая; строка")}),
             1);
    QVERIFY(d.memoEdit()->toPlainText().isEmpty());
  }
}

void DirectoriesTest::valuesWindowActsOnShownRow() {
  DirectoriesFixture f;
  DirectoryValuesDialog d(f.session, kStatus, false);
  d.show();
  QVERIFY(d.list()->selectKey(1));
  QCOMPARE(d.valueEdit()->text(), QStringLiteral("Действующий"));
  // Moving with the keyboard brings the next row into the editors, and the commands follow it.
  QTest::keyClick(d.list()->grid(), Qt::Key_Down);
  QCOMPARE(d.heldId(), qint64(2));
  QCOMPARE(d.codeEdit()->text(), QStringLiteral("А1"));
  d.valueEdit()->setText(QStringLiteral("Архивный"));
  d.replaceValue();
  QCOMPARE(readDirectoryValue(f.db, 2).value, QStringLiteral("Архивный"));
  QCOMPARE(readDirectoryValue(f.db, 1).value, QStringLiteral("Действующий"));
  QVERIFY(d.valueEdit()->text().isEmpty());

  // A refused duplicate keeps what the user typed.
  QVERIFY(d.list()->selectKey(2));
  d.valueEdit()->setText(QStringLiteral("ДЕЙСТВУЮЩИЙ"));
  d.replaceValue();
  QCOMPARE(f.dialogs.calls().last().text, kDuplicateValueMessage);
  QCOMPARE(d.valueEdit()->text(), QStringLiteral("ДЕЙСТВУЮЩИЙ"));

  f.dialogs.answer(kv::ui::kYes);
  d.deleteValue();
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SPR WHERE \"Код\" = 2")), 0);
  QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Удалить значение из списка?"));

  QVERIFY(d.list()->selectKey(1));
  d.choose();
  const auto v = d.chosen();
  QVERIFY(v.has_value());
  QCOMPARE(v->id, qint64(1));
  QCOMPARE(v->value, QStringLiteral("Действующий"));
}

void DirectoriesTest::pickerOptionsDoNotLeak() {
  DirectoriesFixture f;
  const QString objects = QStringLiteral("Объекты");
  bool addressShown = false;
  onModal<DirectoryValuesDialog>([&](DirectoryValuesDialog* d) {
    addressShown = d->addressEdit()->isVisible();
    d->list()->selectKey(4);
    d->choose();
  });
  auto first = pickDirectoryValue(f.session, objects, true);
  QVERIFY(addressShown);
  QVERIFY(first.has_value());
  QCOMPARE(first->address, QStringLiteral("Москва, ул. Ленина; 5"));

  // The next caller did not ask for the address: it is not shown, but still handed back.
  onModal<DirectoryValuesDialog>([&](DirectoryValuesDialog* d) {
    addressShown = d->addressEdit()->isVisible();
    d->list()->selectKey(4);
    d->choose();
  });
  auto second = pickDirectoryValue(f.session, objects, false);
  QVERIFY(!addressShown);
  QCOMPARE(second->address, QStringLiteral("Москва, ул. Ленина; 5"));

  // Closed without a choice: nothing, whatever the previous caller chose.
  onModal<DirectoryValuesDialog>([](DirectoryValuesDialog* d) { d->list()->selectKey(4); });
  QVERIFY(!pickDirectoryValue(f.session, objects, false).has_value());
}

void DirectoriesTest::memoWindowListsEveryRow() {
  DirectoriesFixture f;
  MemoValuesDialog d(f.session, kStatus);
  d.show();
  QCOMPARE(d.list()->rowCount(), 4);  // the markers as empty lines
  QVERIFY(d.list()->selectKey(2));
  QCOMPARE(d.memoEdit()->toPlainText(), QStringLiteral("Архив"));
  d.replaceText();  // unchanged: its own row is no duplicate
  QCOMPARE(f.dialogs.calls().size(), 0);
  QCOMPARE(readDirectoryValue(f.db, 2).code, QStringLiteral("А1"));  // the text window leaves the code
  d.memoEdit()->setPlainText(QStringLiteral("архив"));
  d.addText();
  QCOMPARE(f.dialogs.calls().last().text, kDuplicateValueMessage);
  QVERIFY(d.list()->selectKey(5));
  d.choose();
  QCOMPARE(d.chosen(), std::optional<QString>(QString()));  // an empty line is a choice
}

void DirectoriesTest::kindsWindowLists() {
  DirectoriesFixture f;
  auto kinds = [](DirectoryKindsDialog& d) {
    QStringList out;
    for (int r = 0; r < d.list()->rowCount(); ++r) out << d.list()->value(r, QStringLiteral("SPR_TYPE")).toString();
    return out;
  };
  {
    DirectoryKindsDialog d(f.session, {true});
    d.show();
    QCOMPARE(kinds(d), (QStringList{QStringLiteral("Используемый"), QStringLiteral("Мой справочник"),
                                    QStringLiteral("Пустой справочник")}));
  }
  DirectoryKindsDialog d(f.session, {false});
  d.show();
  QVERIFY(kinds(d).contains(kStatus));
  QVERIFY(kinds(d).contains(kPassTypeKind));
  QVERIFY(d.list()->selectKey(20));
  QCOMPARE(d.nameEdit()->text(), QStringLiteral("Мой справочник"));
  d.nameEdit()->setText(QStringLiteral("Мой справочник (новое имя)"));
  d.renameKind();
  QVERIFY(d.nameEdit()->text().isEmpty());
  QVERIFY(kinds(d).contains(QStringLiteral("Мой справочник (новое имя)")));
  QVERIFY(!kinds(d).contains(kStatus));  // the list shows the user kinds now
  QVERIFY(d.list()->selectKey(20));
  d.choose();
  QCOMPARE(d.chosen(), std::optional<QString>(QStringLiteral("Мой справочник (новое имя)")));
}

KV_TEST(DirectoriesTest)
#include "test_directories.moc"
