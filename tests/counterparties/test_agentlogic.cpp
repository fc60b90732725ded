/*
 * Checks the rules behind the pages of a counterparty card against a fixture database in which
 * counterparties 7 and 8 have rows of their own. Bank, address, contact, employee and relation
 * rows go through one generic writer, built over a description of the child table and called with
 * the session, the owner's id and the values. Some writes also take the owner's name, which ends
 * up in the journal texts. Counterparty 7 is the one edited and 8 the neighbour whose rows must
 * not change. Duplicate search, parameters and folder lists have functions of their own.
 */
#include <QTest>
#include <functional>

#include "agentfixture.h"
#include "core/records/record.h"
#include "counterparties/agentlogic.h"
#include "counterparties/people.h"
#include "testregistry.h"

using namespace kv::counterparties;
using kv::shapes::RowValues;
using kv::shapes::RowWriter;
using kvtest::AgentFixture;

namespace {

// Only the name and the main mark matter to these tests; the account columns are sent as empty
// texts.
RowValues bank(const char* name, bool main) {
  return {{"name_ba", QString::fromUtf8(name)}, {"RAS_ba", ""}, {"Krat_ba", ""}, {"BIK_ba", ""}, {"osn", main}};
}
// The three marks are independent, so one address can be legal, actual and correspondence at once.
RowValues address(const char* text, const char* index, bool legal, bool actual, bool correspondence) {
  return {{"Adress", QString::fromUtf8(text)}, {"IndexStr", QString::fromUtf8(index)}, {"ur_adr", legal},
          {"fact_adr", actual}, {"kor_adr", correspondence}};
}
RowValues contact(const char* kind, const char* text) {
  return {{"tip_cont", QString::fromUtf8(kind)}, {"name_cont", QString::fromUtf8(text)}};
}
// Mind the column names: the department is stored in dop1 and the post in DOLJN.
RowValues employee(const char* name, const char* department, const char* post, const char* email, const char* phone) {
  return {{"name_ispoln", QString::fromUtf8(name)}, {"dop1", QString::fromUtf8(department)},
          {"DOLJN", QString::fromUtf8(post)},       {"EMAIL", QString::fromUtf8(email)},
          {"PHONE", QString::fromUtf8(phone)}};
}

}  // namespace

// Tests for rules that hold wherever a write comes from: duplicates, one main bank, ownership of
// rows, journal texts and rights. Each test opens a fresh fixture if it needs the database, so
// their order does not matter.
class AgentLogicTest : public QObject {
  Q_OBJECT
 private slots:
  void duplicateRulesByType_data();
  void duplicateRulesByType();
  void requisitesJoinInFixedOrder();
  void oneMainBank();
  void lookedUpLegalAddress_data();
  void lookedUpLegalAddress();
  void writesTouchOnlyTheirCounterpartysRows();
  void deletedEmployeeStaysInDirectory();
  void relationTakesOnlyOwnEmployee();
  void journalTextsOfPages();
  void paramValueRowExistsOnlyWhileNotEmpty();
  void rightsRefusedInLogic_data();
  void rightsRefusedInLogic();
  void foldersFollowTheirParents();
  void childRecordsMatchTheSchema();
};

// The type chooses the rule: legal entities and sole traders are compared by name and INN, persons
// and the self-employed by passport. Most cases search as id 20, so that a match is some other
// counterparty.
void AgentLogicTest::duplicateRulesByType_data() {
  QTest::addColumn<qint64>("self");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("inn");
  QTest::addColumn<QString>("series");
  QTest::addColumn<QString>("number");
  QTest::addColumn<qint64>("expected");  // 0 = no duplicate
  QTest::addColumn<QString>("message");
  const QString byInn = kDuplicateNameInn, byPass = kDuplicatePassport;
  QTest::newRow("legal: name in another case, blanks around") << qint64(20) << kTypeLegal << " ооо «РОМАШКА» "
                                                              << "7701000001" << "" << "" << qint64(1) << byInn;
  // Name and INN have to match together; the same name with another INN is no duplicate.
  QTest::newRow("legal: other INN") << qint64(20) << kTypeLegal << "ООО «Ромашка»" << "7701000002" << "" << ""
                                    << qint64(0) << "";
  // The searched counterparty must skip its own row, or saving it unchanged would report it as its
  // own duplicate.
  QTest::newRow("legal: its own row") << qint64(1) << kTypeLegal << "ООО «Ромашка»" << "7701000001" << "" << ""
                                      << qint64(0) << "";
  QTest::newRow("sole trader: name with ';'") << qint64(20) << kTypeSoleTrader << "ооо «вектор; юг»"
                                              << "6100000007" << "" << "" << qint64(7) << byInn;
  // An empty INN equals another empty INN, so the name alone decides between two counterparties
  // without one.
  QTest::newRow("legal: empty INN meets an empty one") << qint64(20) << kTypeLegal << "сидоров пётр" << "" << ""
                                                       << "" << qint64(2) << byInn;
  // The name differs and plays no part: series 4506 with number 123456 is enough to find
  // counterparty 2.
  QTest::newRow("person: series and number") << qint64(20) << kTypePerson << "Другое имя" << "" << "4506"
                                             << "123456" << qint64(2) << byPass;
  // An empty series is left out of the comparison, while a series that is given but differs, as in
  // the next case, rules the match out.
  QTest::newRow("person: number alone") << qint64(20) << kTypePerson << "" << "" << "" << "123456" << qint64(2)
                                        << byPass;
  QTest::newRow("person: other series") << qint64(20) << kTypePerson << "" << "" << "4507" << "123456" << qint64(0)
                                        << "";
  // Name and INN are those of counterparty 1, but for a person they are not consulted, and with no
  // passport number there is nothing to compare.
  QTest::newRow("person without passport: not tested") << qint64(20) << kTypePerson << "ООО «Ромашка»"
                                                       << "7701000001" << "" << "" << qint64(0) << "";
  // The self-employed follow the passport rule. The type is recognised by its exact spelling, as
  // the last case shows.
  QTest::newRow("self-employed (Latin C): passport") << qint64(20) << kTypeSelfEmployed << "" << "" << ""
                                                     << "123456" << qint64(2) << byPass;
  // Spelled with the Cyrillic С it is no person type: name and INN decide.
  QTest::newRow("Cyrillic С spelling: name and INN") << qint64(20) << QStringLiteral("Самозанятый")
                                                     << "ООО «Ромашка»" << "7701000001" << "" << "123456"
                                                     << qint64(1) << byInn;
}

// Runs one case of the table above through the search, which returns nothing or the found id with
// the message to show.
void AgentLogicTest::duplicateRulesByType() {
  QFETCH(qint64, self);
  QFETCH(QString, type);
  QFETCH(QString, name);
  QFETCH(QString, inn);
  QFETCH(QString, series);
  QFETCH(QString, number);
  QFETCH(qint64, expected);
  QFETCH(QString, message);
  AgentFixture f;
  const auto hit = findDuplicateCounterparty(f.db, {self, type, name, inn, series, number});
  QCOMPARE(hit ? hit->agentId : 0, expected);
  // The message exists only with a hit, so the cases expecting 0 leave theirs empty and unchecked.
  if (hit) QCOMPARE(hit->message, message);
}

// The joined text is positional: a reader finds a requisite by counting commas, so neither the
// order nor the number of places may change.
void AgentLogicTest::requisitesJoinInFixedOrder() {
  // Missing values still leave their commas; an empty list gives the full row of separators.
  QCOMPARE(joinRequisites({}), QStringLiteral(",,,,,,,,,,,"));
  // The blanks between 2 and 11 keep their places, and the comma after 11 belongs to what the list
  // left out.
  QCOMPARE(joinRequisites({"1", "2", "", "", "", "", "", "", "", "", "11"}), QStringLiteral("1,2,,,,,,,,,11,"));
  // The first and last column pin the order to which the values are matched.
  QCOMPARE(joinedRequisiteColumns().first(), QStringLiteral("INN"));
  QCOMPARE(joinedRequisiteColumns().last(), QStringLiteral("FOMS6"));
}

// What a looked-up legal address does to the stored ones: nothing, a new index, or a new text.
void AgentLogicTest::lookedUpLegalAddress_data() {
  QTest::addColumn<QString>("found");
  QTest::addColumn<QString>("foundIndex");
  QTest::addColumn<QString>("expected");  // "-" nothing to write, else id|address|index|legal actual corr
  // The stored rows: an actual address first, then the first legal one (marked all three ways).
  QTest::newRow("same text keeps the marks") << " г. Ростов, ул. Мира, 1" << "" << "-";
  // The text and index of the stored row match, so no write is offered. In the case above the
  // looked-up index is empty, which does not count as a change.
  QTest::newRow("same text and index") << "г. Ростов, ул. Мира, 1" << "344000" << "-";
  // A new index alone rewrites the row but keeps its three marks, since the place is still the
  // same.
  QTest::newRow("same text, new index") << "г. Ростов, ул. Мира, 1" << "344001" << "2|г. Ростов, ул. Мира, 1|344001|111";
  // A new text takes the legal mark only: the old place was also the actual and correspondence
  // address, and that need not hold for the new one. The old index 344000 is dropped too.
  QTest::newRow("new text is legal only") << "г. Москва, ул. Тверская, 1" << "" << "2|г. Москва, ул. Тверская, 1||100";
}

// The decision is made on rows in memory and nothing is written; the caller gets either no update
// or one complete row.
void AgentLogicTest::lookedUpLegalAddress() {
  QFETCH(QString, found);
  QFETCH(QString, foundIndex);
  QFETCH(QString, expected);
  // Row 2 has to be picked: row 1 comes earlier but is not legal, and row 3 is legal but comes
  // later.
  const QList<AddressRow> rows = {{1, QStringLiteral("г. Ростов, пер. Тихий, 2"), {}, false, true, false},
                                  {2, QStringLiteral("г. Ростов, ул. Мира, 1"), QStringLiteral("344000"), true, true, true},
                                  {3, QStringLiteral("второй юридический"), {}, true, false, false}};
  const auto u = legalAddressUpdate(rows, found, foundIndex);
  // The result is flattened into one text so that the id, both texts and the marks are compared at
  // once.
  const QString got = !u ? QStringLiteral("-")
                         : QStringLiteral("%1|%2|%3|%4%5%6").arg(u->id).arg(u->address, u->index)
                               .arg(int(u->legal)).arg(int(u->actual)).arg(int(u->correspondence));
  QCOMPARE(got, expected);
  // Without a legal address a new legal-only one comes.
  const auto added = legalAddressUpdate({rows[0]}, found, foundIndex);
  // Id 0 stands for a row still to be inserted. Row 1 stays as it is, although it is an actual
  // address.
  QVERIFY(added && added->id == 0 && added->legal && !added->actual && !added->correspondence);
}

// A counterparty has at most one main bank: writing a bank as main takes the mark from its others.
void AgentLogicTest::oneMainBank() {
  AgentFixture f;
  // Returns the keys of the main banks of 7. Comparing the whole list shows both that the right
  // bank has the mark and that no second one does.
  const auto mains = [&] {
    QList<qint64> out;
    QSqlQuery q = f.db.exec(QStringLiteral("SELECT \"Код\" FROM BANK WHERE Contr_nom = 7 AND osn = 1"));
    while (q.next()) out << q.value(0).toLongLong();
    return out;
  };
  // Read before the two additions, so that old[0] is a bank that came with the fixture.
  const QList<qint64> old = f.keys(QStringLiteral("BANK"), QStringLiteral("Contr_nom"), 7);
  const RowWriter banks(bankRows());
  const qint64 first = banks.add(f.session, 7, bank("Первый", true));
  // The second main bank takes the mark from the first, which was added as main just before.
  const qint64 second = banks.add(f.session, 7, bank("Второй", true));
  QCOMPARE(mains(), QList<qint64>{second});
  // An update moves the mark in the same way as an addition.
  banks.update(f.session, 7, old[0], bank("Старый", true));
  QCOMPARE(mains(), QList<qint64>{old[0]});
  // Rewriting a bank that is not main leaves the main one as it is.
  banks.update(f.session, 7, first, bank("Первый банк", false));
  QCOMPARE(mains(), QList<qint64>{old[0]});
  // The neighbour's main bank is never touched.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 8 AND osn = 1")), 1);
}

// The owner's id is part of the condition for a write: the key of a row of 8 passed together with
// owner 7 must throw, not change the neighbour's row.
void AgentLogicTest::writesTouchOnlyTheirCounterpartysRows() {
  AgentFixture f;
  const qint64 bank8 = f.keys(QStringLiteral("BANK"), QStringLiteral("Contr_nom"), 8).first();
  const qint64 address8 = f.keys(QStringLiteral("Adress"), QStringLiteral("Contr_cod"), 8).first();
  const qint64 person8 = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 8).first();
  // Five writes with one mismatch each: owner 7, key of 8. They are kept as callables, so that
  // nothing runs until the loop expects the exception.
  const QList<std::function<void()>> writes = {
      [&] { RowWriter(bankRows()).update(f.session, 7, bank8, bank("Чужой", true)); },
      [&] { RowWriter(bankRows()).remove(f.session, 7, bank8); },
      [&] { RowWriter(addressRows()).update(f.session, 7, address8, address("Чужой", "", true, false, false), "Вектор"); },
      [&] { RowWriter(addressRows()).remove(f.session, 7, address8, "Вектор"); },
      [&] { RowWriter(employeeRows()).remove(f.session, 7, person8, "Вектор"); },
  };
  for (const auto& w : writes) QVERIFY_THROWS_EXCEPTION(kv::db::DbError, w());
  // The name and main mark of the neighbour's bank are as before, so the refused update changed no
  // column.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 8 AND name_ba = 'Банк' AND osn = 1")), 1);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 7 AND osn = 1")), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Adress WHERE Contr_cod = 8")), 1);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE AGENT_ID = 8")), 1);
  // A refused write leaves no journal entry, or the journal would tell of changes that never took
  // place.
  QVERIFY(f.journal().isEmpty());
  // A counterparty removed meanwhile gets no orphan rows.
  f.exec("DELETE FROM ContrAgent WHERE \"Код\" = 8");
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError,
                           RowWriter(contactRows()).add(f.session, 8, contact("E-MAIL", "x@y.ru"), "Сосед"));
  // The one contact left is the fixture's own; the refused addition did not join it. So the owner
  // must be looked up before a child row is inserted.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = 8")), 1);
}

// Removing an employee from the card just cuts the link: the person's row stays in the shared
// directory with an empty AGENT_ID.
void AgentLogicTest::deletedEmployeeStaysInDirectory() {
  AgentFixture f;
  const qint64 person = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 7).first();
  RowWriter(employeeRows()).remove(f.session, 7, person, "ООО «Вектор; Юг»");
  QCOMPARE(f.value(QStringLiteral("SELECT name_ispoln FROM ispoln WHERE \"Код\" = ?"), {person}).toString(),
           QStringLiteral("Кузнецова Анна"));
  QVERIFY(f.value(QStringLiteral("SELECT AGENT_ID FROM ispoln WHERE \"Код\" = ?"), {person}).isNull());
  // The counterparty's name in the text is the one handed in, semicolon included, while the
  // person's name is taken from the stored row.
  QCOMPARE(f.journal(), QStringList{QStringLiteral(
                            "Удаление физ. лица: Из сотрудников контрагента 'ООО «Вектор; Юг»' исключен 'Кузнецова Анна'")});
}

// A relation may name a contact person only among the employees of the same counterparty.
void AgentLogicTest::relationTakesOnlyOwnEmployee() {
  AgentFixture f;
  const qint64 own = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 7).first();
  const qint64 foreign = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 8).first();
  const RowWriter relations(relationRows());
  // The values start with an employee of 8 although the relation is for 7, so the first addition
  // must be refused.
  RowValues r = {{"REL_NUM", 3}, {"REL_DATE", QDate(2026, 2, 9)}, {"REL_TYPE", "Звонок"}, {"REL_METOD", ""},
                 {"CONTACT_ID", foreign}, {"REL_DOG_LINK", 0}, {"COMMENT", ""}};
  QVERIFY_THROWS_EXCEPTION(AgentError, relations.add(f.session, 7, r));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM AGENT_RELATION")), 0);
  r["CONTACT_ID"] = 0;  // no contact person at all is allowed
  // Zero stands for no person and passes the ownership check; the row made here serves the updates
  // below.
  const qint64 id = relations.add(f.session, 7, r);
  r["CONTACT_ID"] = foreign;
  // The check is repeated on update, as otherwise a foreign person could be set after a valid
  // addition.
  QVERIFY_THROWS_EXCEPTION(AgentError, relations.update(f.session, 7, id, r));
  r["CONTACT_ID"] = own;
  relations.update(f.session, 7, id, r);
  const QList<kv::shapes::ChildRow> rows = relations.read(f.db, 7);
  QCOMPARE(rows.size(), 1);
  // This name was never written to the relation; reading looks it up by CONTACT_ID.
  QCOMPARE(rows[0].text("CONTACT_NAME"), QStringLiteral("Кузнецова Анна"));
  QCOMPARE(rows[0].values.value("REL_DATE").toDate(), QDate(2026, 2, 9));
  QCOMPARE(rows[0].values.value("REL_DOG_LINK").toLongLong(), qint64(0));
}

// Pins the journal wording. The old values in the texts are not handed in, so an update has to
// read the stored row before it overwrites it.
void AgentLogicTest::journalTextsOfPages() {
  AgentFixture f;
  const QString name = QStringLiteral("Вектор");
  // The variables address and contact hide the helper functions of the same names, which is why
  // those are called with a leading :: below.
  const qint64 address = f.keys(QStringLiteral("Adress"), QStringLiteral("Contr_cod"), 7).first();
  const qint64 contact = f.keys(QStringLiteral("Contact"), QStringLiteral("Contr_nom1"), 7).first();
  const qint64 person = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 7).first();
  // An address rewritten with its own text is still journalled.
  RowWriter(addressRows()).update(f.session, 7, address, ::address("г. Ростов; ул. Мира, 1", "344000", true, true, false),
                                  name);
  // Kind and text both change, and each change gets its own entry: this one call gives the second
  // and third lines expected below.
  RowWriter(contactRows()).update(f.session, 7, contact, ::contact("Телефон", "+7 863 000"), name);
  // The department and the post are sent as well, but the single entry expected is about the name.
  RowWriter(employeeRows()).update(f.session, 7, person, employee("Кузнецова А. В.", "Отдел", "Юрист", "", ""), name);
  QCOMPARE(f.journal(),
           (QStringList{
               "Изменение адреса: Изменен адрес с 'г. Ростов; ул. Мира, 1' на 'г. Ростов; ул. Мира, 1' для контрагента 'Вектор'",
               "Изменение контакта: Изменен контакт для 'Вектор'. Вид контакта с 'E-MAIL' на 'Телефон'",
               "Изменение контакта: Изменен контакт для 'Вектор'. Контакт с 'a@b.ru' на '+7 863 000'",
               "Изменение физ. лица: В справочнике 'Исполнители и согласователи' изменено ФИО с 'Кузнецова Анна' на "
               "'Кузнецова А. В.'"}));
  QCOMPARE(readAddresses(f.db, 7).first().actual, true);
}

// Parameter values are written one by one: a filled one is stored, an empty one removes its row,
// and one that is not mentioned stays.
void AgentLogicTest::paramValueRowExistsOnlyWhileNotEmpty() {
  AgentFixture f;
  f.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM, POS) VALUES (1, 'Код филиала', 'TEXT', 2), "
         "(2, 'Дата договора', 'DATE', 1)");
  writeCounterpartyParams(f.session, 7, {{1, "Ф-12"}, {2, "09.02.2026"}});
  writeCounterpartyParams(f.session, 8, {{1, "чужое"}});
  // Replaces the value of parameter 1 and leaves out parameter 2, whose row must survive.
  writeCounterpartyParams(f.session, 7, {{1, "Ф-13"}});
  QList<AgentParam> p = readCounterpartyParams(f.db, 7);
  QCOMPARE(p.size(), 2);
  // Parameter 2 has POS 1 and so comes before parameter 1 with POS 2; the order of ids plays no
  // part.
  QCOMPARE(p[0].name, QStringLiteral("Дата договора"));  // POS order
  QCOMPARE(p[1].value, QStringLiteral("Ф-13"));
  writeCounterpartyParams(f.session, 7, {{1, ""}});
  // Counterparty 7 had two values; the empty text removed one row and did not store a blank.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_AGENT_VAL WHERE IDAGENT = 7")), 1);
  // The neighbour has a value for the same parameter, so the removal must go by counterparty as
  // well as by parameter.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_AGENT_VAL WHERE IDAGENT = 8")), 1);
}

namespace {
// Each write of the card's logic with the ban that guards it.
struct GuardedWrite {
  const char* ban;
  std::function<void(const kv::Session&)> run;
};
// The list is built once and handed out by reference. The data function passes just an index into
// it, so both tests must see the same order. A new write of the card should get an entry here to
// be covered by the refusal tests.
const QList<GuardedWrite>& guardedWrites() {
  static const QList<GuardedWrite> w = {
      {"IS_SPR_KONTR_BANK", [](const kv::Session& s) { RowWriter(bankRows()).add(s, 7, bank("Банк", true)); }},
      {"IS_SPR_KONTR_ADRESS",
       [](const kv::Session& s) { RowWriter(addressRows()).add(s, 7, address("Адрес", "", true, false, false), "В"); }},
      {"IS_SPR_KONTR_ADRESS", [](const kv::Session& s) { writeLegalAddress(s, 7, "ООО", "Адрес", ""); }},
      {"IS_SPR_KONTR_CON", [](const kv::Session& s) { RowWriter(contactRows()).add(s, 7, contact("E-MAIL", "x@y.ru"), "В"); }},
      {"IS_SPR_KONTR_FIZ", [](const kv::Session& s) { RowWriter(employeeRows()).add(s, 7, employee("Новый", "", "", "", "")); }},
      {"IS_SPR_KONTR_REL", [](const kv::Session& s) { RowWriter(relationRows()).add(s, 7, {{"REL_DOG_LINK", 0}}); }},
      {"IS_SPR_KONTR_PARAM", [](const kv::Session& s) { writeCounterpartyParams(s, 7, {{1, "x"}}); }},
      {"IS_SPR_KONTR", [](const kv::Session& s) { writeCounterpartyExtras(s, 7, {{}, 0, {}, "a", "b", "", ""}); }},
  };
  return w;
}
}  // namespace

// Pairs each write with its own ban and with the ban on the whole card. Eight writes give 15
// cases: eight with their own ban and seven with the general one, since the last write has the
// general ban as its own.
void AgentLogicTest::rightsRefusedInLogic_data() {
  QTest::addColumn<int>("write");
  QTest::addColumn<QString>("ban");
  for (int i = 0; i < guardedWrites().size(); ++i) {
    const QString own = QLatin1String(guardedWrites()[i].ban);
    // The index keeps the case names apart, because two writes share the address ban.
    QTest::addRow("%d: %s", i, guardedWrites()[i].ban) << i << own;
    // A read-only card refuses every page as well.
    if (own != QLatin1String("IS_SPR_KONTR")) QTest::addRow("%d: IS_SPR_KONTR", i) << i << QStringLiteral("IS_SPR_KONTR");
  }
}

// Each write is tried twice on one database: under its ban it must throw and change nothing, under
// an unrelated ban it must go through.
void AgentLogicTest::rightsRefusedInLogic() {
  QFETCH(int, write);
  QFETCH(QString, ban);
  AgentFixture f;
  // The parameter write refers to parameter 1, which has to be defined first.
  f.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM) VALUES (1, 'П', 'TEXT')");
  // Puts the state of the written tables into one text. Counts alone would miss a legal address
  // rewritten in place, so the address texts are added. IFNULL is needed because one null would
  // turn the whole concatenation into null and hide every difference.
  const auto snapshot = [&] {
    return f.value(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM BANK) || '/' || (SELECT COUNT(*) FROM Adress) || '/' || "
        "(SELECT group_concat(Adress) FROM Adress) || '/' || (SELECT COUNT(*) FROM Contact) || '/' || "
        "(SELECT COUNT(*) FROM ispoln) || '/' || (SELECT COUNT(*) FROM AGENT_RELATION) || '/' || "
        "(SELECT COUNT(*) FROM PARAM_AGENT_VAL) || '/' || (SELECT COUNT(*) FROM Jurnal) || '/' || "
        "(SELECT IFNULL(dop1, '-') FROM ContrAgent WHERE \"Код\" = 7)")).toString();
  };
  const QString before = snapshot();
  f.restrict({ban});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, guardedWrites()[write].run(f.session));
  QCOMPARE(snapshot(), before);
  // Another ban does not stop it.
  f.restrict({QStringLiteral("IS_SPR_KONTR_DOG")});
  // The second run proves that the write works with these arguments, so the refusal above came
  // from the ban and not from bad data.
  guardedWrites()[write].run(f.session);
  QVERIFY(snapshot() != before);
}

// The folder list comes out flat, each parent directly before its children, with a depth to indent
// by.
void AgentLogicTest::foldersFollowTheirParents() {
  AgentFixture f;
  const qint64 root = f.value(QStringLiteral("SELECT ID FROM PAPKI_AGENT WHERE NAMEPAPKA = 'Все'")).toLongLong();
  f.db.exec(QStringLiteral("INSERT INTO PAPKI_AGENT (ID, NAMEPAPKA, PARENT) VALUES (50, 'Поставщики', ?), "
                           "(51, 'Юг', 50), (52, 'Алматы', ?), (60, 'Круг А', 61), (61, 'Круг Б', 60)"),
            {root, root});
  // One dash per level makes the order and the depth visible in a single text.
  QStringList shown;
  for (const AgentFolder& x : readCounterpartyFolders(f.db)) shown << QString(x.depth, u'-') + x.name;
  // Siblings are sorted by name, so Алматы with id 52 precedes Поставщики with id 50. Folders 60
  // and 61 are each other's parents and cannot be reached from the top; they are still listed once
  // each, the loop being cut at Круг А.
  QCOMPARE(shown, (QStringList{"Все", "-Алматы", "-Поставщики", "--Юг", "Круг А", "-Круг Б"}));
}

// Compares the declared child tables with the real schema, so that a misspelt or dropped column
// shows up here and not on a page of the card.
void AgentLogicTest::childRecordsMatchTheSchema() {
  AgentFixture f;
  for (const kv::shapes::ChildRecord* c : {&bankRows(), &addressRows(), &contactRows(), &employeeRows(), &relationRows(),
                                           &personContactRows()}) {
    // The check returns a list of problems; an empty list means a match, and the joined text is
    // what a failure prints.
    QVERIFY2(kv::rec::checkRecord(*c->record).isEmpty(), qPrintable(kv::rec::checkRecord(*c->record).join('\n')));
    RowWriter(*c).read(f.db, 7);  // every declared column is one the rows are read with
  }
  // The relation's looked-up columns come from its own statement.
  f.exec("INSERT INTO Dogovor (\"Код\", Noner_doc) VALUES (5, 'Д-5')");
  const qint64 person = f.keys(QStringLiteral("ispoln"), QStringLiteral("AGENT_ID"), 7).first();
  // A partial row is enough: the columns left out of the values are not needed for the look-up.
  RowWriter(relationRows()).add(f.session, 7, {{"CONTACT_ID", person}, {"REL_DOG_LINK", 5}});
  // The contract number is reached through REL_DOG_LINK 5 and the two person columns through
  // CONTACT_ID; none of the three was written to the relation.
  const kv::shapes::ChildRow r = RowWriter(relationRows()).read(f.db, 7).first();
  QCOMPARE(r.text("NOMER_DOG") + '|' + r.text("CONTACT_NAME") + '|' + r.text("CONTACT_DOLJN"),
           QStringLiteral("Д-5|Кузнецова Анна|Отдел"));
}

KV_TEST(AgentLogicTest)
#include "test_agentlogic.moc"
