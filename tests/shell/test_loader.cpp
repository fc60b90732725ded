#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/session.h"
#include "core/shell/loader.h"
#include "core/shell/sessionsave.h"
#include "core/rights.h"
#include "testdb.h"
#include "testregistry.h"

using kv::contracts::ContractPeriod;
using kv::shell::PeriodChoice;

namespace {

QVariant nullValue() { return QVariant(QMetaType(QMetaType::QString)); }

struct LoaderFixture : kvtest::MainDb {
  int lastKey(const QString& table, const QString& key = QStringLiteral("Код")) const {
    return db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(kv::db::quoteName(key), table)).toInt();
  }
  int addUser(int id, const QString& name, const QString& role = kv::kRoleUser) {
    db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (?, ?, ?)"), {id, name, role});
    return id;
  }
  int folderId(const QString& name) const {
    return db.scalar(QStringLiteral("SELECT \"Код\" FROM Papki WHERE name_papka = ?"), {name}).toInt();
  }
  int addFolder(const QString& name) {
    db.exec(QStringLiteral("INSERT INTO Papki (name_papka, NAME_STR) VALUES (?, ?)"), {name, name});
    return lastKey(QStringLiteral("Papki"));
  }
  void deny(int userId, int folder) {
    db.exec(QStringLiteral("INSERT INTO SETPAPK (IDPAPK, USER_ID) VALUES (?, ?)"), {folder, userId});
  }
  // A contract in a folder (by name; a null name leaves both folder columns empty).
  int addContract(const QString& label, const QVariant& folder, const QVariantMap& extra = {}) {
    QStringList cols = {QStringLiteral("Noner_doc"), QStringLiteral("Papka"), QStringLiteral("PAPK_ID")};
    QVariantList values = {label, folder, folder.isNull() ? QVariant() : QVariant(folderId(folder.toString()))};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      cols << kv::db::quoteName(it.key());
      values << it.value();
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO Dogovor (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')), values);
    return lastKey(QStringLiteral("Dogovor"));
  }
  // An access-list row; only the user's key (USERS."Код") grants access, the name is shown.
  void addResponsible(int contract, const QString& name, const QVariant& userId = {}) {
    db.exec(QStringLiteral("INSERT INTO Potrebitel (Name_potr, DOG_ID, USER_ID) VALUES (?, ?, ?)"),
            {name, contract, userId.isValid() ? userId : QVariant(QMetaType(QMetaType::Int))});
  }
  kv::Session session(int userId, const QString& name, bool admin, const QString& department = {}) {
    kv::Session s;
    s.db = &db;
    s.userId = userId;
    s.userName = name;
    s.role = admin ? kv::kRoleAdmin : kv::kRoleUser;
    s.rights = admin ? kv::UserRights::administrator() : kv::UserRights::restricted({});
    s.departmentFilter = department;
    s.active = true;
    return s;
  }
  // The labels (Noner_doc) of the contracts the register shows, sorted.
  QStringList visible(const kv::Session& s, const ContractPeriod& p = {}, const QDate& today = QDate(2026, 3, 10)) {
    const auto q = kv::contracts::contractRegisterQuery(QString(), s, p, today);
    QSqlQuery rows = db.exec(q.sql, q.binds);
    QStringList labels;
    while (rows.next()) labels << rows.value(QStringLiteral("Noner_doc")).toString();
    labels.sort();
    return labels;
  }
  QVariant userValue(int id, const QString& column) const {
    return db.scalar(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\" = ?").arg(kv::db::quoteName(column)), {id});
  }
};

QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

void writeLoaderFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class LoaderTest : public QObject {
  Q_OBJECT
 private slots:
  void visibility_data();
  void visibility();
  void snapshotsAndDeletedNeverShown();
  void period_data();
  void period();
  void outsideTextBindsAsValues();
  void folderTree();
  void registerColumns();

  void programSettings_data();
  void programSettings();
  void programSettingsSavesOnlyTheirColumns();
  void fontSize_data();
  void fontSize();
  void horizonsAndSave();
  void missingUserRowFails();

  void paidSums();
  void passFolders();
  void passStates_data();
  void passStates();
  void counters();
  void notices();
  void listTemplate_data();
  void listTemplate();
  void defaultListTemplate();
};

namespace {

// Folders: "Закрытая" is denied to user 13, "Чужая" to users 1 and 3 only; user 13 also has
// denial rows for "Все" and "Удалённые", which never hide those two.
struct RightsFixture : LoaderFixture {
  RightsFixture() {
    addUser(1, QStringLiteral("Админ"), kv::kRoleAdmin);
    addUser(3, QStringLiteral("Сидоров"));
    addUser(13, QStringLiteral("Иванов"));
    const int closed = addFolder(QStringLiteral("Закрытая"));
    const int foreign = addFolder(QStringLiteral("Чужая"));
    addFolder(QStringLiteral("Открытая"));
    deny(13, closed);
    deny(1, foreign);
    deny(3, foreign);
    deny(13, folderId(kv::contracts::kAllFolder));
    deny(13, folderId(kv::contracts::kDeletedFolder));

    addContract(QStringLiteral("all"), kv::contracts::kAllFolder);
    addContract(QStringLiteral("closed"), QStringLiteral("Закрытая"));
    addContract(QStringLiteral("foreign"), QStringLiteral("Чужая"));
    addContract(QStringLiteral("open"), QStringLiteral("Открытая"), {{"ORIGIN_ID", 0}});
    addContract(QStringLiteral("noFolder"), QVariant());
    const int mine = addContract(QStringLiteral("mine"), QStringLiteral("Открытая"));
    addResponsible(mine, QStringLiteral("Петров"));
    addResponsible(mine, QStringLiteral("Иванов"), 13);
    addResponsible(addContract(QStringLiteral("others"), QStringLiteral("Открытая")), QStringLiteral("Петров"));
    addContract(QStringLiteral("law"), QStringLiteral("Открытая"), {{"TYPE_DOC_KELMAR", QStringLiteral("Юридическое бюро")}});
    addContract(QStringLiteral("corp"), QStringLiteral("Открытая"),
                {{"TYPE_DOC_KELMAR", QStringLiteral("Корпоративное управление")}});
    addContract(QStringLiteral("noDept"), QStringLiteral("Открытая"), {{"TYPE_DOC_KELMAR", QString("")}});
  }
};

}  // namespace

void LoaderTest::visibility_data() {
  QTest::addColumn<int>("userId");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("admin");
  QTest::addColumn<QString>("department");
  QTest::addColumn<QStringList>("expected");
  const QStringList everything = {"all", "closed", "corp", "foreign", "law", "mine", "noDept", "noFolder", "open", "others"};
  QTest::newRow("administrator sees every current contract") << 1 << "Админ" << true << QString() << everything;
  QTest::newRow("user 13: own denial and foreign access list hide")
      << 13 << "Иванов" << false << QString()
      << QStringList{"all", "corp", "foreign", "law", "mine", "noDept", "noFolder", "open"};
  QTest::newRow("user 3: denial of folder rows for 3, not 13")
      << 3 << "Сидоров" << false << QString() << QStringList{"all", "closed", "corp", "law", "noDept", "noFolder", "open"};
  QTest::newRow("department keeps its own and unmarked contracts")
      << 13 << "Иванов" << false << "Юридическое бюро"
      << QStringList{"all", "foreign", "law", "mine", "noDept", "noFolder", "open"};
  QTest::newRow("department applies to an administrator too")
      << 1 << "Админ" << true << "Корпоративное управление"
      << QStringList{"all", "closed", "corp", "foreign", "mine", "noDept", "noFolder", "open", "others"};
}

void LoaderTest::visibility() {
  QFETCH(int, userId);
  QFETCH(QString, name);
  QFETCH(bool, admin);
  QFETCH(QString, department);
  QFETCH(QStringList, expected);
  RightsFixture f;
  QCOMPARE(f.visible(f.session(userId, name, admin, department)), sorted(expected));
}

void LoaderTest::snapshotsAndDeletedNeverShown() {
  LoaderFixture f;
  const int current = f.addContract(QStringLiteral("current"), kv::contracts::kAllFolder);
  f.addContract(QStringLiteral("snapshot"), kv::contracts::kAllFolder, {{"ORIGIN_ID", current}});
  f.addContract(QStringLiteral("deleted"), kv::contracts::kDeletedFolder);
  for (bool admin : {true, false})
    QCOMPARE(f.visible(f.session(7, QStringLiteral("Кто-то"), admin)), QStringList{"current"});
}

void LoaderTest::period_data() {
  QTest::addColumn<int>("choice");
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<QStringList>("expected");
  const QStringList all = {"dec31last", "dec31late", "empty", "iso", "jan1", "jan1next", "none", "thisDec31"};
  QTest::newRow("all: no condition") << int(PeriodChoice::All) << QDate() << QDate() << all;
  QTest::newRow("current year: 1 Jan to 31 Dec, time on the last day counts")
      << int(PeriodChoice::CurrentYear) << QDate() << QDate()
      << QStringList{"dec31late", "iso", "jan1", "thisDec31"};
  QTest::newRow("range over the new year")
      << int(PeriodChoice::Range) << QDate(2025, 12, 31) << QDate(2026, 1, 1) << QStringList{"dec31last", "jan1"};
  QTest::newRow("range without its end: no condition") << int(PeriodChoice::Range) << QDate(2026, 1, 1) << QDate() << all;
  QTest::newRow("range without its start: no condition") << int(PeriodChoice::Range) << QDate() << QDate(2026, 1, 1) << all;
}

void LoaderTest::period() {
  QFETCH(int, choice);
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(QStringList, expected);
  LoaderFixture f;
  const QList<QPair<QString, QVariant>> rows = {{"dec31last", "31.12.2025"},  {"jan1", "01.01.2026"},
                                                {"thisDec31", "31.12.2026"},  {"dec31late", "31.12.2026 23:10"},
                                                {"iso", "2026-06-15"},        {"jan1next", "01.01.2027"},
                                                {"empty", QString("")},       {"none", nullValue()}};
  for (const auto& [label, date] : rows)
    f.addContract(label, kv::contracts::kAllFolder, {{"Data_z", date}});
  ContractPeriod p{PeriodChoice(choice), from, to};
  QCOMPARE(f.visible(f.session(1, QStringLiteral("Админ"), true), p, QDate(2026, 3, 10)), sorted(expected));
}

// A department with quotes and wildcards is a value, never SQL or a pattern; the access list goes
// by the user's key, so rows that only name the user (in any spelling) grant nothing.
void LoaderTest::outsideTextBindsAsValues() {
  LoaderFixture f;
  const QString name = QStringLiteral("O'Brien %\"");
  const QString department = QStringLiteral("Отдел 'Б' %");
  f.addResponsible(f.addContract(QStringLiteral("exact"), kv::contracts::kAllFolder,
                                 {{"TYPE_DOC_KELMAR", department}}),
                   name, 5);
  f.addResponsible(f.addContract(QStringLiteral("otherCase"), kv::contracts::kAllFolder), QStringLiteral("o'brien %\""));
  f.addResponsible(f.addContract(QStringLiteral("patternOnly"), kv::contracts::kAllFolder), QStringLiteral("O'Brien xyz\""));
  f.addContract(QStringLiteral("otherDept"), kv::contracts::kAllFolder, {{"TYPE_DOC_KELMAR", QStringLiteral("Отдел 'Б' 2")}});
  QCOMPARE(f.visible(f.session(5, name, false)), (QStringList{"exact", "otherDept"}));
  QCOMPARE(f.visible(f.session(5, name, false, department)), (QStringList{"exact"}));
}

void LoaderTest::folderTree() {
  RightsFixture f;
  auto names = [&f](const kv::Session& s) {
    const auto q = kv::contracts::contractFolderTreeQuery(s);
    QSqlQuery rows = f.db.exec(q.sql, q.binds);
    QStringList r;
    while (rows.next()) {
      const bool zeros = rows.value(QStringLiteral("IMAGEINDEX")).toInt() == 0 && rows.value(QStringLiteral("CNT")).toInt() == 0;
      r << rows.value(QStringLiteral("name_papka")).toString() + (zeros ? QString() : QStringLiteral("!"));
    }
    r.sort();
    return r;
  };
  QCOMPARE(names(f.session(1, QStringLiteral("Админ"), true)),
           sorted({"Все", "Удалённые", "Закрытая", "Чужая", "Открытая"}));
  QCOMPARE(names(f.session(13, QStringLiteral("Иванов"), false)), sorted({"Все", "Удалённые", "Чужая", "Открытая"}));
  QCOMPARE(names(f.session(3, QStringLiteral("Сидоров"), false)), sorted({"Все", "Удалённые", "Закрытая", "Открытая"}));
}

void LoaderTest::registerColumns() {
  LoaderFixture f;
  const int income = f.addContract(QStringLiteral("income"), kv::contracts::kAllFolder,
                                   {{"Dop_d3", QStringLiteral("Доходный")}, {"Summa", QStringLiteral("1 234,56")}});
  f.addContract(QStringLiteral("expense"), kv::contracts::kAllFolder,
                {{"Dop_d3", QStringLiteral("Расходный")}, {"Summa", QStringLiteral("10.5")}});
  f.db.exec(QStringLiteral("INSERT INTO CHECK_DOC (ID_USER, ID_DOC, CHECK_FIELD) VALUES (13, ?, 1), (1, ?, 0)"),
            {income, income});
  const kv::Session s = f.session(13, QStringLiteral("Иванов"), false);
  const auto q = kv::contracts::contractRegisterQuery(QStringLiteral("7 AS val_7,"), s, {}, QDate(2026, 3, 10));
  QSqlQuery rows = f.db.exec(q.sql + QStringLiteral(" ORDER BY Dogovor.Noner_doc"), q.binds);
  QVERIFY(rows.next());  // expense
  QCOMPARE(rows.value(QStringLiteral("val_7")).toInt(), 7);
  QVERIFY(rows.value(QStringLiteral("sumdoh")).isNull());
  QCOMPARE(rows.value(QStringLiteral("sumras")).toDouble(), 10.5);
  QCOMPARE(rows.value(QStringLiteral("cursum")).toDouble(), 10.5);
  QVERIFY(rows.value(QStringLiteral("CHECK_FIELD")).isNull());
  QVERIFY(rows.next());  // income: the user's own mark, not user 1's
  QCOMPARE(rows.value(QStringLiteral("sumdoh")).toDouble(), 1234.56);
  QVERIFY(rows.value(QStringLiteral("sumras")).isNull());
  QCOMPARE(rows.value(QStringLiteral("CHECK_FIELD")).toInt(), 1);
  QVERIFY(!rows.next());
}

void LoaderTest::programSettings_data() {
  QTest::addColumn<QVariant>("stavka");
  QTest::addColumn<QVariant>("kof");
  QTest::addColumn<double>("shownStavka");
  QTest::addColumn<double>("shownKof");
  QTest::newRow("zero becomes 1 and 300") << QVariant(0) << QVariant(0) << 1.0 << 300.0;
  QTest::newRow("empty becomes 1 and 300") << nullValue() << nullValue() << 1.0 << 300.0;
  QTest::newRow("7.5 stays exact") << QVariant(7.5) << QVariant(150) << 7.5 << 150.0;
  QTest::newRow("text with a comma") << QVariant(QStringLiteral("7,25")) << QVariant(QStringLiteral("1/300")) << 7.25 << 300.0;
}

void LoaderTest::programSettings() {
  QFETCH(QVariant, stavka);
  QFETCH(QVariant, kof);
  QFETCH(double, shownStavka);
  QFETCH(double, shownKof);
  LoaderFixture f;
  f.db.exec(QStringLiteral("UPDATE Setings SET STAVKA_CB = ?, KOF_NEUST = ?, NDS_DEFAULT = 20"), {stavka, kof});
  kv::shell::ProgramSettings s = kv::shell::readProgramSettings(f.db);
  QCOMPARE(s.stavkaCb, shownStavka);
  QCOMPARE(s.kofNeust, shownKof);
  QCOMPARE(s.ndsDefault, 20);
  // What is shown is what the save writes back: nothing is cut to a whole number.
  kv::shell::saveProgramSettings(f.session(1, QStringLiteral("Админ"), false), s);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT STAVKA_CB FROM Setings")).toDouble(), shownStavka);
  QCOMPARE(kv::shell::readProgramSettings(f.db).stavkaCb, shownStavka);
}

void LoaderTest::programSettingsSavesOnlyTheirColumns() {
  LoaderFixture f;
  f.db.exec(QStringLiteral("INSERT INTO Setings (\"Код\", STAVKA_CB) VALUES (5, 99)"));  // a later row stays as it is
  f.db.exec(QStringLiteral("UPDATE Setings SET LOAD_TEXT_DATE_DOC = 1, SERVER_MAIL_DB = 'srv', PATH_MAIL_DB = '/m.fdb' "
                           "WHERE \"Код\" = 1"));
  const kv::Session s = f.session(3, QStringLiteral("Сидоров"), false);
  kv::shell::ProgramSettings p;
  p.ndsDefault = 18;
  p.stavkaCb = 16.25;
  p.kofNeust = 150;
  p.optimDogList = true;
  p.loadTextDoc = false;  // not this save's column
  kv::shell::saveProgramSettings(s, p);
  kv::shell::ProgramSettings r = kv::shell::readProgramSettings(f.db);
  QCOMPARE(r.ndsDefault, 18);
  QCOMPARE(r.stavkaCb, 16.25);
  QCOMPARE(r.kofNeust, 150.0);
  QVERIFY(r.optimDogList);
  QVERIFY(r.loadTextDoc);
  QCOMPARE(r.serverMailDb, QStringLiteral("srv"));
  QCOMPARE(r.pathMailDb, QStringLiteral("/m.fdb"));

  kv::shell::saveFileTextSettings(s, false, true);
  r = kv::shell::readProgramSettings(f.db);
  QVERIFY(!r.loadTextDoc);
  QVERIFY(r.loadTextPdf);
  QCOMPARE(r.stavkaCb, 16.25);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT STAVKA_CB FROM Setings WHERE \"Код\" = 5")).toDouble(), 99.0);

  // Without any row the defaults are read and the save makes the row.
  f.db.exec(QStringLiteral("DELETE FROM Setings"));
  QCOMPARE(kv::shell::readProgramSettings(f.db).kofNeust, 300.0);
  kv::shell::saveProgramSettings(s, p);
  QCOMPARE(kv::shell::readProgramSettings(f.db).stavkaCb, 16.25);
}

void LoaderTest::fontSize_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("item");
  QTest::newRow("0") << QVariant(0) << 10 << 10;
  QTest::newRow("empty") << nullValue() << 10 << 10;
  QTest::newRow("12") << QVariant(12) << 12 << 12;
  QTest::newRow("14 keeps its size, shows item 10") << QVariant(14) << 14 << 10;
}

void LoaderTest::fontSize() {
  QFETCH(QVariant, stored);
  QFETCH(int, size);
  QFETCH(int, item);
  LoaderFixture f;
  f.addUser(13, QStringLiteral("Иванов"));
  f.db.exec(QStringLiteral("UPDATE USERS SET FONT_SIZE = ? WHERE \"Код\" = 13"), {stored});
  const kv::shell::UserShellSettings s = kv::shell::readUserShellSettings(f.db, 13);
  QCOMPARE(s.fontSize, size);
  QCOMPARE(kv::shell::fontComboItem(s.fontSize), item);
  // The session save writes the size in force: 14 is not turned into 10.
  kv::shell::saveUserShellSettings(f.session(13, QStringLiteral("Иванов"), false), s);
  QCOMPARE(f.userValue(13, QStringLiteral("FONT_SIZE")).toInt(), size);
}

void LoaderTest::horizonsAndSave() {
  LoaderFixture f;
  f.addUser(13, QStringLiteral("Иванов"));
  f.db.exec(QStringLiteral("UPDATE USERS SET nap1 = '5', nap2 = '', nap3 = 'abc', nap4 = '0', nap5 = '370', "
                           "nap6 = ' 369 ', nap7 = NULL, nap8 = 7, nap9 = NULL, nap10 = 0, nap11 = 400, nap12 = 1, "
                           "is_nap_false = 1, IS_CREATE_TAST = 0, DOP2 = '/t/list.txt', Dop5 = 'x' WHERE \"Код\" = 13"));
  kv::shell::UserShellSettings s = kv::shell::readUserShellSettings(f.db, 13);
  QCOMPARE(s.contractHorizons, (QList<int>{5, 10, 10, 10, 10, 369, 10}));
  QCOMPARE(s.tenderHorizons, (QList<int>{7, 3, 3, 3, 1}));
  QVERIFY(s.remindersOff);
  QVERIFY(!s.offerTask);

  // A fresh row reads all defaults.
  f.addUser(14, QStringLiteral("Новый"));
  const kv::shell::UserShellSettings fresh = kv::shell::readUserShellSettings(f.db, 14);
  QCOMPARE(fresh.contractHorizons, QList<int>(7, 10));
  QCOMPARE(fresh.tenderHorizons, QList<int>(5, 3));

  s.contractHorizons = {1, 2, 3, 4, 5, 6, 7};
  s.tenderHorizons = {8, 9, 10, 11, 12};
  s.remindersOff = false;
  s.offerTask = true;
  s.fontSize = 12;
  kv::shell::saveUserShellSettings(f.session(13, QStringLiteral("Иванов"), false), s);
  const kv::shell::UserShellSettings back = kv::shell::readUserShellSettings(f.db, 13);
  QCOMPARE(back.contractHorizons, s.contractHorizons);
  QCOMPARE(back.tenderHorizons, s.tenderHorizons);
  QVERIFY(!back.remindersOff);
  QVERIFY(back.offerTask);
  QCOMPARE(f.userValue(13, QStringLiteral("nap7")).toString(), QStringLiteral("7"));
  QVERIFY(f.userValue(13, QStringLiteral("Dop5")).isNull());
  // DOP2 keeps the default list template; the other user's row is untouched.
  QCOMPARE(f.userValue(13, QStringLiteral("DOP2")).toString(), QStringLiteral("/t/list.txt"));
  QVERIFY(f.userValue(14, QStringLiteral("FONT_SIZE")).isNull());

  s.tenderHorizons.removeLast();
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::shell::saveUserShellSettings(f.session(13, QStringLiteral("Иванов"), false), s));
  QCOMPARE(f.userValue(13, QStringLiteral("FONT_SIZE")).toInt(), 12);
}

// The first row of USERS must never stand in for a user whose row is gone.
void LoaderTest::missingUserRowFails() {
  LoaderFixture f;
  f.addUser(1, QStringLiteral("Админ"), kv::kRoleAdmin);
  f.db.exec(QStringLiteral("UPDATE USERS SET FONT_SIZE = 12, nap1 = '30' WHERE \"Код\" = 1"));
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::shell::readUserShellSettings(f.db, 13));
  kv::shell::UserShellSettings s;
  s.fontSize = 14;
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError,
                           kv::shell::saveUserShellSettings(f.session(13, QStringLiteral("Иванов"), false), s));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 1);
  QCOMPARE(f.userValue(1, QStringLiteral("FONT_SIZE")).toInt(), 12);
  QCOMPARE(f.userValue(1, QStringLiteral("nap1")).toString(), QStringLiteral("30"));
}

void LoaderTest::paidSums() {
  LoaderFixture f;
  f.db.exec(QStringLiteral("INSERT INTO Grafic_Plat (plat_Sum) VALUES (NULL), (''), ('5,10')"));
  QVERIFY(kv::shell::hasEmptyPaidSums(f.db));
  QVERIFY(kv::shell::resetEmptyPaidSums(f.db));
  QVERIFY(!kv::shell::hasEmptyPaidSums(f.db));
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT plat_Sum FROM Grafic_Plat ORDER BY \"Код\""));
  QStringList sums;
  while (q.next()) sums << q.value(0).toString();
  QCOMPARE(sums, (QStringList{"0", "0", "5,10"}));
  // A failure is reported, not thrown: the load goes on.
  f.db.exec(QStringLiteral("DROP TABLE Grafic_Plat"));
  QVERIFY(!kv::shell::resetEmptyPaidSums(f.db));
}

void LoaderTest::passFolders() {
  LoaderFixture f;
  auto folders = [&f] {
    QSqlQuery q = f.db.exec(QStringLiteral("SELECT NAME_PAPKA, IS_PARENT FROM PAPKI_PROPUSK ORDER BY KOD"));
    QStringList r;
    while (q.next()) r << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
    return r;
  };
  QCOMPARE(kv::shell::ensurePassFolders(f.db), 4);
  const QStringList four = {"Все/0", "Просроченные/0", "Истекающие/0", "Удаленные/0"};
  QCOMPARE(folders(), four);
  QCOMPARE(kv::shell::ensurePassFolders(f.db), 0);
  QCOMPARE(folders(), four);
}

void LoaderTest::passStates_data() {
  QTest::addColumn<QVariant>("dateEnd");
  QTest::addColumn<QVariant>("warnDays");
  QTest::addColumn<QVariant>("vid");
  QTest::addColumn<QString>("expected");
  // now = 10.03.2026 12:00
  const QVariant none = nullValue();
  const QString exp = kv::kPassExpiring, over = kv::kPassOverdue, del = kv::kPassDeleted;
  QTest::newRow("ends in five days, warned ten before") << QVariant("2026-03-15") << QVariant(10) << QVariant("") << exp;
  QTest::newRow("shown date form, no state") << QVariant("15.03.2026") << QVariant(10) << none << exp;
  QTest::newRow("warning began this midnight") << QVariant("2026-03-19") << QVariant(10) << QVariant("") << exp;
  QTest::newRow("warning begins tomorrow") << QVariant("2026-03-20") << QVariant(10) << QVariant("") << QString("");
  QTest::newRow("ended yesterday") << QVariant("2026-03-09") << QVariant(10) << QVariant(exp) << over;
  QTest::newRow("ends today: holds through the day")
      << QVariant("2026-03-10 18:00:00") << QVariant(10) << QVariant("") << exp;
  QTest::newRow("deleted keeps its state (ended)") << QVariant("2026-03-09") << QVariant(10) << QVariant(del) << del;
  QTest::newRow("deleted keeps its state (expiring)") << QVariant("2026-03-15") << QVariant(10) << QVariant(del) << del;
  QTest::newRow("end moved away keeps expiring") << QVariant("2026-06-01") << QVariant(10) << QVariant(exp) << exp;
  QTest::newRow("no warning days") << QVariant("2026-03-11") << none << QVariant("") << QString("");
  QTest::newRow("no end date") << none << QVariant(10) << QVariant("") << QString("");
  QTest::newRow("bad end date") << QVariant("скоро") << QVariant(10) << QVariant("") << QString("");
}

void LoaderTest::passStates() {
  QFETCH(QVariant, dateEnd);
  QFETCH(QVariant, warnDays);
  QFETCH(QVariant, vid);
  QFETCH(QString, expected);
  LoaderFixture f;
  f.db.exec(QStringLiteral("INSERT INTO PROPUSK (DATE_END, TYPE_PROPUSK_DAY, VID) VALUES (?, ?, ?)"),
            {dateEnd, warnDays, vid});
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  kv::shell::refreshPassStates(f.db, now);
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT VID FROM PROPUSK")).toString(), expected);
  QCOMPARE(kv::shell::refreshPassStates(f.db, now), 0);  // a second run changes nothing
}

void LoaderTest::counters() {
  LoaderFixture f;
  f.db.exec(QStringLiteral("UPDATE REG SET REG1 = 41, REG2 = NULL, REG3 = ''"));
  const kv::shell::NumberCounters c = kv::shell::readNumberCounters(f.db);
  QCOMPARE(c.outgoingLetters, 41);
  QCOMPARE(c.incomingLetters, 0);
  QCOMPARE(c.tasks, 0);
}

void LoaderTest::notices() {
  LoaderFixture f;
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  const QDate today = now.date();
  using kv::shell::hasOverdueApprovals;
  using kv::shell::hasPendingSupplementaryAgreements;

  // Approvals: only an unapproved one that is due before now or has no due date counts.
  auto approval = [&f](const QVariant& due, const QString& state) {
    f.db.exec(QStringLiteral("DELETE FROM Soglas_tab"));
    f.db.exec(QStringLiteral("INSERT INTO Soglas_tab (data_soglas, sost_soglas) VALUES (?, ?)"), {due, state});
  };
  QVERIFY(!hasOverdueApprovals(f.db, now));
  const QString waiting = QStringLiteral("На согласовании");
  const struct {
    QVariant due;
    QString state;
    bool overdue;
  } approvals[] = {{nullValue(), waiting, true},          {QString(""), waiting, true},
                   {"2026-03-10 11:59:00", waiting, true}, {"2026-03-10 12:01:00", waiting, false},
                   {"2026-03-11", waiting, false},         {"2026-03-01", QStringLiteral("Согласовано"), false}};
  for (const auto& a : approvals) {
    approval(a.due, a.state);
    QVERIFY2(hasOverdueApprovals(f.db, now) == a.overdue, qPrintable(a.due.toString()));
  }

  // Supplementary agreements: automatic sum and a start that is empty or not after today, of a
  // contract that is there.
  f.db.exec(QStringLiteral("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (41, 'С-41')"));
  auto agreement = [&f](int autoSum, const QVariant& start, qint64 contract = 41) {
    f.db.exec(QStringLiteral("DELETE FROM Postavshik"));
    f.db.exec(QStringLiteral("INSERT INTO Postavshik (AUTO_CALC_SUM_DOG, DOP_START, DOG_ID) VALUES (?, ?, ?)"),
              {autoSum, start, contract});
  };
  const struct {
    int autoSum;
    QVariant start;
    bool pending;
  } agreements[] = {{1, nullValue(), true},           {1, QString(""), true},       {1, "2026-03-10 15:00:00", true},
                    {1, "09.03.2026", true},          {1, "2026-03-11", false},     {0, nullValue(), false}};
  for (const auto& a : agreements) {
    agreement(a.autoSum, a.start);
    QVERIFY2(hasPendingSupplementaryAgreements(f.db, today) == a.pending, qPrintable(a.start.toString()));
  }
  agreement(1, nullValue(), 42);  // its contract is gone
  QVERIFY(!hasPendingSupplementaryAgreements(f.db, today));

  QVERIFY(!kv::shell::departmentComputesNotices(kv::shell::kPropertyDepartment));
  QVERIFY(kv::shell::departmentComputesNotices(QString()));
  QVERIFY(kv::shell::departmentComputesNotices(QStringLiteral("Юридическое бюро")));
}

void LoaderTest::listTemplate_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("lastName");
  QTest::addColumn<int>("count");
  QStringEncoder cp1251("windows-1251");
  const QByteArray cyrillic = cp1251.encode(QStringLiteral("Сумма;3;90;1\r\n"));
  QTest::newRow("good, CR LF and a blank line")
      << QByteArray("ColumsMainTab1;0;80;1\r\n\r\nNoner_doc;2;120;0\r\n") << true << "Noner_doc" << 2;
  QTest::newRow("code page 1251") << QByteArray("Noner_doc;0;80;1\n") + cyrillic << true << "Сумма" << 2;
  QTest::newRow("utf-8") << QStringLiteral("Сумма;3;90;1").toUtf8() << true << "Сумма" << 1;
  QTest::newRow("three fields") << QByteArray("Noner_doc;0;80;1\r\nSumma;1;80\r\n") << false << "" << 0;
  QTest::newRow("position not a number") << QByteArray("Noner_doc;x;80;1\r\n") << false << "" << 0;
  QTest::newRow("negative width") << QByteArray("Noner_doc;0;-5;1\r\n") << false << "" << 0;
}

void LoaderTest::listTemplate() {
  QFETCH(QByteArray, content);
  QFETCH(bool, ok);
  QFETCH(QString, lastName);
  QFETCH(int, count);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("шаблон.txt"));
  writeLoaderFile(path, content);
  QString error;
  const auto columns = kv::shell::readListTemplate(path, &error);
  QCOMPARE(columns.has_value(), ok);
  if (!ok) {
    QCOMPARE(error, kv::shell::kListTemplateErrorMessage);
    return;
  }
  QCOMPARE(columns->size(), count);
  QCOMPARE(columns->last().name, lastName);
  QVERIFY(columns->first().visible);
  if (count == 2 && lastName == QLatin1String("Noner_doc")) {
    QCOMPARE(columns->last().position, 2);
    QCOMPARE(columns->last().width, 120);
    QVERIFY(!columns->last().visible);
  }
}

void LoaderTest::defaultListTemplate() {
  LoaderFixture f;
  f.addUser(13, QStringLiteral("Иванов"));
  const QString good = f.dir.filePath(QStringLiteral("list.txt"));
  const QString garbled = f.dir.filePath(QStringLiteral("bad.txt"));
  writeLoaderFile(good, "Noner_doc;0;80;1\r\n");
  writeLoaderFile(garbled, "Noner_doc;0\r\n");
  const kv::Session s = f.session(13, QStringLiteral("Иванов"), false);
  auto failMessage = [&s](const QString& path) {
    try {
      kv::shell::setDefaultListTemplate(s, path);
    } catch (const kv::db::DbError& e) {
      return e.message();
    }
    return QString();
  };

  QVERIFY(kv::shell::defaultListTemplatePath(f.db, 13).isEmpty());
  QCOMPARE(failMessage(QString()), kv::shell::kNoListTemplateChosenMessage);
  QCOMPARE(failMessage(f.dir.filePath(QStringLiteral("gone.txt"))), kv::shell::kListTemplateErrorMessage);
  QCOMPARE(failMessage(garbled), kv::shell::kListTemplateErrorMessage);
  QVERIFY(f.userValue(13, QStringLiteral("DOP2")).isNull());

  QCOMPARE(failMessage(good), QString());
  QCOMPARE(kv::shell::defaultListTemplatePath(f.db, 13), good);

  // A path whose file was removed, or an older session mark left in the column, is no template.
  for (const QString& stored : {f.dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("16.12.2026 10:00:00")}) {
    f.db.exec(QStringLiteral("UPDATE USERS SET DOP2 = ? WHERE \"Код\" = 13"), {stored});
    QVERIFY(kv::shell::defaultListTemplatePath(f.db, 13).isEmpty());
  }

  // No row of the session's user: nothing is written anywhere.
  const kv::Session ghost = f.session(99, QStringLiteral("Никто"), false);
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, kv::shell::setDefaultListTemplate(ghost, good));
  QCOMPARE(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE DOP2 = ?"), {good}).toInt(), 0);
}

KV_TEST(LoaderTest)
#include "test_loader.moc"
