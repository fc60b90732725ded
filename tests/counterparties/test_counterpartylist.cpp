#include <QSqlQuery>
#include <QTest>

#include "core/files/objectfiles.h"
#include "core/records/record.h"
#include "core/users/userrecord.h"
#include "core/shapes/listquery.h"
#include "counterparties/counterpartylist.h"
#include "counterparties/records.h"
#include "counterparties/ui/counterparties.h"
#include "listfixture.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

// Names of the list's rows that meet the condition, in key order.
QStringList listed(const kvtest::ListFixture& f, const SqlPiece& cond) {
  QString sql = QStringLiteral("SELECT q.name_agent FROM (%1) AS q").arg(counterpartyListSql(agentParamDefinitions(f.db)));
  if (!cond.isEmpty()) sql += QStringLiteral(" WHERE ") + cond.sql;
  QSqlQuery q = f.db.exec(sql + QStringLiteral(" ORDER BY q.\"Код\""), cond.binds);
  QStringList out;
  while (q.next()) out << q.value(0).toString();
  return out;
}

// Cyrillic names with the characters a search must take literally.
void addSearchFixture(kvtest::ListFixture& f) {
  const qint64 r = f.agent("ООО «Ромашка»", {{"NAME_SHORT", "Ромашка"}, {"Tip", "Юридическое лицо"},
                                            {"INN", "7701234567"}, {"FIO_DIR", "Петров Иван"},
                                            {"DEFROL", "Заказчик"}});
  const qint64 ip = f.agent("Индивидуальный предприниматель Сидоров", {{"NAME_SHORT", "ИП Сидоров"}, {"Tip", "ИП"}});
  f.agent("Ёлкин Пётр", {{"Tip", "Индивидуальный предприниматель"}});
  f.agent("Скидка 100%", {{"Tip", "Физическое лицо"}});
  f.agent("Скидка 1000");
  f.agent("a_b");
  f.agent("axb");
  const qint64 sever = f.agent("Север; филиал", {{"passNumber", "123456"}, {"passSeries", "45 01"}});
  f.agent("ООО «РОМАШКА-СТРОЙ»");
  f.agent("Путь C:\\Папка");
  f.db.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, 'E-MAIL', 'info@romashka.ru'), "
            "(?, 'Телефон', '+7 (495) 1;2')",
            {r, sever});
  f.db.exec("INSERT INTO ispoln (name_ispoln, AGENT_ID) VALUES ('Кузнецова Анна', ?)", {ip});
}

}  // namespace

class CounterpartySearchTest : public QObject {
  Q_OBJECT
 private slots:
  void fields_data();
  void fields();
  void params_data();
  void params();
  void unknownComparisonRefused();
};

void CounterpartySearchTest::fields_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QStringList>("expected");
  const QString romashka = "ООО «Ромашка»", stroy = "ООО «РОМАШКА-СТРОЙ»", sidorov = "Индивидуальный предприниматель Сидоров";
  QTest::newRow("lower case finds capitals") << "name" << "ромашка" << QStringList{romashka, stroy};
  QTest::newRow("upper case finds lower") << "name" << "РОМАШКА-строй" << QStringList{stroy};
  QTest::newRow("short name") << "name" << "ип сидоров" << QStringList{sidorov};
  QTest::newRow("ё folds") << "name" << "ЁЛКИН" << QStringList{"Ёлкин Пётр"};
  QTest::newRow("ИП is the card's type") << "type" << "ИП" << QStringList{sidorov};
  QTest::newRow("the list's long type") << "type" << "Индивидуальный предприниматель" << QStringList{"Ёлкин Пётр"};
  QTest::newRow("% is plain") << "name" << "100%" << QStringList{"Скидка 100%"};
  QTest::newRow("% alone") << "name" << "%" << QStringList{"Скидка 100%"};
  QTest::newRow("_ is plain") << "name" << "a_b" << QStringList{"a_b"};
  QTest::newRow("backslash is plain") << "name" << "c:\\п" << QStringList{"Путь C:\\Папка"};
  QTest::newRow("semicolon") << "name" << "север;" << QStringList{"Север; филиал"};
  QTest::newRow("quotes and SQL") << "name" << "'; DROP TABLE ContrAgent; --" << QStringList{};
  QTest::newRow("taxpayer number") << "inn" << "7701" << QStringList{romashka};
  QTest::newRow("director") << "director" << "петров" << QStringList{romashka};
  QTest::newRow("role") << "role" << "заказ" << QStringList{romashka};
  QTest::newRow("passport number") << "number" << "3456" << QStringList{"Север; филиал"};
  QTest::newRow("passport series") << "series" << "45 01" << QStringList{"Север; филиал"};
  QTest::newRow("contact, Latin case") << "contact" << "ROMASHKA.RU" << QStringList{romashka};
  QTest::newRow("contact with ;") << "contact" << "1;2" << QStringList{"Север; филиал"};
  QTest::newRow("contact person") << "person" << "кузнецова" << QStringList{sidorov};
}

void CounterpartySearchTest::fields() {
  QFETCH(QString, field);
  QFETCH(QString, value);
  QFETCH(QStringList, expected);
  kvtest::ListFixture f;
  addSearchFixture(f);
  CounterpartySearch s;
  QHash<QString, QString*> at{{"name", &s.name},       {"type", &s.type},        {"inn", &s.inn},
                              {"director", &s.director}, {"role", &s.role},       {"number", &s.passportNumber},
                              {"series", &s.passportSeries}, {"contact", &s.contact}, {"person", &s.contactPerson}};
  *at.value(field) = value;
  QCOMPARE(listed(f, searchCondition(s)), expected);
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 10);
}

void CounterpartySearchTest::params_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("comparison");
  QTest::addColumn<double>("amount");
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<QStringList>("expected");
  const QDate none;
  QTest::newRow("dates, both ends in") << "DATE" << "" << "" << 0.0 << QDate(2026, 3, 15) << QDate(2026, 3, 31)
                                       << QStringList{"Альфа", "Гамма"};
  QTest::newRow("dates, between them") << "DATE" << "" << "" << 0.0 << QDate(2026, 3, 16) << QDate(2026, 3, 30)
                                       << QStringList{};
  QTest::newRow("amount >") << "FLOAT" << "" << ">" << 100.0 << none << none << QStringList{"Альфа"};
  QTest::newRow("amount >= exact") << "FLOAT" << "" << ">=" << 1234.56 << none << none << QStringList{"Альфа"};
  QTest::newRow("no value is 0") << "FLOAT" << "" << "=" << 0.0 << none << none << QStringList{"Бета"};
  QTest::newRow("amount <") << "FLOAT" << "" << "<" << 11.0 << none << none << QStringList{"Бета", "Гамма"};
  QTest::newRow("text with ;") << "TEXT" << "; клиент" << "" << 0.0 << none << none << QStringList{"Альфа"};
  QTest::newRow("text with %") << "TEXT" << "50%" << "" << 0.0 << none << none << QStringList{"Бета"};
  QTest::newRow("text, _ is plain") << "TEXT" << "5_%" << "" << 0.0 << none << none << QStringList{};
  QTest::newRow("directory value") << "SPR" << "СТРОИТ" << "" << 0.0 << none << none << QStringList{"Альфа"};
}

void CounterpartySearchTest::params() {
  QFETCH(QString, type);
  QFETCH(QString, text);
  QFETCH(QString, comparison);
  QFETCH(double, amount);
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(QStringList, expected);
  kvtest::ListFixture f;
  f.db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM, SELECTSPR) VALUES (1, 'Дата договора', 'DATE', ''), "
            "(2, 'Лимит', 'FLOAT', ''), (3, 'Примечание', 'TEXT', ''), (4, 'Отрасль', 'SPR', 'Отрасли')");
  const qint64 a = f.agent("Альфа"), b = f.agent("Бета"), g = f.agent("Гамма");
  f.db.exec("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES "
            "(?, 1, '15.03.2026'), (?, 2, '1 234,56'), (?, 3, 'важный; клиент'), (?, 4, 'Строительство'), "
            "(?, 1, 'не дата'), (?, 3, 'обычный 50%'), "
            "(?, 1, '2026-03-31'), (?, 2, '10')",
            {a, a, a, a, b, b, g, g});
  CounterpartySearch s;
  s.byParam = true;
  for (const AgentParam& p : agentParamDefinitions(f.db))
    if (p.type == type) s.param = p;
  s.paramText = text;
  s.comparison = comparison.isEmpty() ? ">" : comparison;
  s.amount = kv::Money::fromDouble(amount);
  s.from = from;
  s.to = to;
  QCOMPARE(listed(f, searchCondition(s)), expected);
}

void CounterpartySearchTest::unknownComparisonRefused() {
  CounterpartySearch s;
  s.byParam = true;
  s.param = {2, "Лимит", "FLOAT", {}, {}};
  s.comparison = "> 0 OR 1 =";
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, searchCondition(s));
}

class CounterpartyListQueryTest : public QObject {
  Q_OBJECT
 private slots:
  void joinedColumnsOneRowEach();
  void restrictionsCombine();
  void columnsFromTheDeclaration();
};

void CounterpartyListQueryTest::joinedColumnsOneRowEach() {
  kvtest::ListFixture f;
  f.db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (5, 'Дата', 'DATE'), (6, 'Сумма', 'FLOAT')");
  const qint64 folder = f.folder("Поставщики");
  const qint64 full = f.agent("ООО «Ромашка»", {{"PAPKA", folder}});
  const qint64 bare = f.agent("ИП Пустой");
  f.db.exec("INSERT INTO BANK (Contr_nom, name_ba, osn) VALUES (?, 'Первый', 1), (?, 'Второй', 1), (?, 'Не основной', 0)",
            {full, full, bare});
  f.db.exec("INSERT INTO Adress (Contr_cod, Adress, IndexStr, ur_adr, fact_adr, kor_adr) VALUES "
            "(?, 'Москва, Тверская 1', '125009', 1, 0, 0), (?, 'Москва, Тверская 2', '125010', 1, 0, 0), "
            "(?, 'Почтовый ящик 5', '101000', 0, 0, 1)",
            {full, full, full});
  f.db.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, 'E-MAIL', 'a@r.ru'), (?, 'E-MAIL', 'b@r.ru')",
            {full, full});
  f.db.exec("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 5, '01.02.2026'), (?, 5, 'нет')",
            {full, bare});
  QSqlQuery q = f.db.exec(counterpartyListSql(agentParamDefinitions(f.db)) + " ORDER BY c.\"Код\"");
  QVERIFY(q.next());
  QCOMPARE(q.value("name_ba").toString(), QStringLiteral("Первый"));
  QCOMPARE(q.value("ur_adr_str").toString(), QStringLiteral("Москва, Тверская 1"));
  QCOMPARE(q.value("kor_adr_str").toString(), QStringLiteral("Почтовый ящик 5"));
  QCOMPARE(q.value("kor_IndexStr_str").toString(), QStringLiteral("101000"));
  QCOMPARE(q.value("mail_str").toString(), QStringLiteral("a@r.ru"));
  QCOMPARE(q.value("PAPKASTR").toString(), QStringLiteral("Поставщики"));
  QCOMPARE(q.value("val_5").toString(), QStringLiteral("2026-02-01"));
  QCOMPARE(q.value("val_6").toDouble(), 0.0);
  QCOMPARE(q.value("Код").toLongLong(), full);
  QVERIFY(q.next());
  for (const char* empty : {"name_ba", "ur_adr_str", "fact_adr_str", "kor_adr_str", "mail_str", "PAPKASTR", "val_5"})
    QVERIFY2(q.value(empty).isNull(), empty);
  QVERIFY(!q.next());
}

void CounterpartyListQueryTest::restrictionsCombine() {
  kvtest::ListFixture f;
  const qint64 a = f.folder("A"), b = f.folder("B", a);
  const qint64 x = f.agent("Ромашка в A", {{"PAPKA", a}});
  const qint64 y = f.agent("Ромашка в B", {{"PAPKA", b}});
  f.agent("Лютик в B", {{"PAPKA", b}});
  f.agent("Ромашка без папки");
  f.db.exec("INSERT INTO Spisok_agent (AGENT_ID, DOG_ID) VALUES (?, 100), (?, 100), (?, 101)", {x, y, x});
  CounterpartySearch s;
  s.name = "ромашка";
  QCOMPARE(listed(f, allOf({folderCondition({a, b}), searchCondition(s)})),
           (QStringList{"Ромашка в A", "Ромашка в B"}));
  QCOMPARE(listed(f, allOf({contractCondition(100), folderCondition({b}), searchCondition(s)})),
           QStringList{"Ромашка в B"});
  QCOMPARE(listed(f, allOf({contractCondition(101), {}, {}})), QStringList{"Ромашка в A"});
  QVERIFY(allOf({contractCondition(0), {}}).isEmpty());
}

void CounterpartyListQueryTest::columnsFromTheDeclaration() {
  kvtest::ListFixture f;
  f.db.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (3, 'Лимит', 'FLOAT'), (4, '', 'TEXT'), "
            "(5, 'Срок', 'DATE')");
  f.agent("ООО «Ромашка»");
  const kv::shapes::ListDeclaration decl = counterpartyListDeclaration(agentParamDefinitions(f.db), true);
  auto column = [&](const QString& field) {
    for (const kv::shapes::ListColumn& c : decl.columns)
      if (c.field == field) return c;
    return kv::shapes::ListColumn{};
  };
  using Kind = kv::shapes::ListColumn::Kind;
  QCOMPARE(decl.columns.size(), 45 + 2);  // the fixed columns, the parameters with a caption
  QCOMPARE(decl.columns.first().caption, QStringLiteral("Наименование"));
  QCOMPARE(decl.columns.at(44).field, QStringLiteral("mail_str"));
  // One declaration for the list and the card, where their captions differ each keeps its own.
  const kv::rec::Field* foms = counterpartyRecord().field("FOMS6");
  QCOMPARE(foms->caption, QStringLiteral("ФОМС"));
  QCOMPARE(column("FOMS6").caption, QStringLiteral("ФОМС6"));
  QCOMPARE(column("FIO_DIR").caption, QStringLiteral("ФИО директора"));
  QCOMPARE(column("MYORG").kind, Kind::Bool);
  QCOMPARE(column("passDate").kind, Kind::Date);
  QCOMPARE(column("PAPKASTR").kind, Kind::Text);
  QCOMPARE(column("val_3").kind, Kind::Money);
  QCOMPARE(column("val_3").width, 80);
  QCOMPARE(column("val_5").kind, Kind::Date);
  QVERIFY(column("val_4").field.isEmpty());
  kv::counterparties::registerCounterpartyPickers();  // the pickers the declarations name
  for (const kv::rec::Record* r : {&counterpartyRecord(), &personRecord()})
    QVERIFY2(kv::rec::checkRecord(*r).isEmpty(), qPrintable(kv::rec::checkRecord(*r).join('\n')));
  // Every declaration of the program, the card records included.
  kv::users::usersRecord();
  declareCounterpartyRecords();
  for (const kv::rec::Record* r : kv::rec::allRecords())
    QVERIFY2(kv::rec::checkRecord(*r).isEmpty(), qPrintable(kv::rec::checkRecord(*r).join('\n')));
  // Every declared column is a field of the list's query.
  const kv::db::SqlPiece q = kv::shapes::buildListQuery(decl, {});
  QSqlQuery rows = f.db.exec(q.sql, q.binds);
  QVERIFY(rows.next());
  QCOMPARE(rows.value("name_agent").toString(), QStringLiteral("ООО «Ромашка»"));
}

class CounterpartyDeletionTest : public QObject {
  Q_OBJECT
 private slots:
  void contractsStopTheDeletion();
  void deletionTellsAndTakesEverything();
  void deletionNeedsTheRight();
};

void CounterpartyDeletionTest::contractsStopTheDeletion() {
  kvtest::ListFixture f;
  const qint64 party = f.agent("ООО «Сторона»"), free = f.agent("ООО «Свободное»");
  f.db.exec("INSERT INTO Spisok_agent (AGENT_ID, DOG_ID) VALUES (?, 100)", {party});
  f.db.exec("INSERT INTO BANK (Contr_nom, name_ba) VALUES (?, 'Банк')", {party});
  const CounterpartyDeletionCheck check = checkCounterpartyDeletion(f.db, {free, party});
  QVERIFY(check.blocked());
  QVERIFY(check.refusal().contains("«ООО «Сторона»» — договоры: 1"));
  QVERIFY(!check.refusal().contains("Свободное"));
  // Nothing of either is deleted, the journal untouched.
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, deleteCounterparties(f.session, {free, party}));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 2);
  QCOMPARE(f.count("SELECT COUNT(*) FROM BANK"), 1);
  QCOMPARE(f.count("SELECT COUNT(*) FROM Jurnal"), 0);
}

void CounterpartyDeletionTest::deletionTellsAndTakesEverything() {
  kvtest::ListFixture f;
  const qint64 a = f.agent("ООО «Ромашка»"), keep = f.agent("ООО «Лютик»");
  for (qint64 id : {a, keep}) {
    f.db.exec("INSERT INTO BANK (Contr_nom, name_ba) VALUES (?, 'Банк')", {id});
    f.db.exec("INSERT INTO Adress (Contr_cod, Adress) VALUES (?, 'Адрес; с точкой с запятой')", {id});
    f.db.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (?, 'E-MAIL', 'x@y.ru')", {id});
    f.db.exec("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 1, 'v')", {id});
    f.db.exec("INSERT INTO FILES_OTHE (IS_FILES, KOD_OBJ, NAME_FILES) VALUES ('9', ?, 'скан.pdf')",
              {QStringLiteral("___%1").arg(id)});
  }
  const CounterpartyDeletionCheck check = checkCounterpartyDeletion(f.db, {a});
  QVERIFY(!check.blocked());
  QVERIFY(check.question().startsWith("Удалить контрагентов из списка?"));
  QVERIFY(check.question().contains("«ООО «Ромашка»» — файлы: 1"));
  QCOMPARE(deleteCounterparties(f.session, {a}), 1);
  for (const char* sql : {"SELECT COUNT(*) FROM ContrAgent WHERE \"Код\" = ?", "SELECT COUNT(*) FROM BANK WHERE Contr_nom = ?",
                          "SELECT COUNT(*) FROM Adress WHERE Contr_cod = ?", "SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = ?",
                          "SELECT COUNT(*) FROM PARAM_AGENT_VAL WHERE IDAGENT = ?"}) {
    QCOMPARE(f.count(sql, {a}), 0);
    QCOMPARE(f.count(sql, {keep}), 1);
  }
  QCOMPARE(f.count("SELECT COUNT(*) FROM FILES_OTHE"), 1);
  QCOMPARE(f.value("SELECT VALUE_ADD FROM Jurnal WHERE TYPE_ADD = 'Удаление контрагента'").toString(),
           QStringLiteral("Из справочника удален контрагент 'ООО «Ромашка»'"));
  QCOMPARE(f.value("SELECT USER_ADD FROM Jurnal").toString(), QStringLiteral("Иванов"));
}

void CounterpartyDeletionTest::deletionNeedsTheRight() {
  kvtest::ListFixture f;
  const qint64 a = f.agent("ООО «Ромашка»");
  f.banEditing();
  QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteCounterparties(f.session, {a}));
  QVERIFY_THROWS_EXCEPTION(kv::RightError, createCounterparty(f.session, 0));
  QCOMPARE(f.count("SELECT COUNT(*) FROM ContrAgent"), 1);
}

KV_TEST(CounterpartySearchTest)
KV_TEST(CounterpartyListQueryTest)
KV_TEST(CounterpartyDeletionTest)
#include "test_counterpartylist.moc"
