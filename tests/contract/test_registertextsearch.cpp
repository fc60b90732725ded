// The register's search by a part of the contract's number and of a party's name through their
// text indexes: the rows LIKE gives, whichever way the texts were written, and the indexes kept
// in step by the contract's and the parties' own writes within their transactions.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "contract/contractsave.h"
#include "contract/parties.h"
#include "core/contracts/cardtabs.h"
#include "core/shapes/search.h"
#include "contractregister/contractcommands.h"
#include "contractregister/contractfilters.h"
#include "contractregister/contractlist.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/contractsearchpanel.h"
#include "core/ui/shapes/listform.h"
#include <QLineEdit>
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;

namespace {

using kvtest::u;
using Keys = QList<qint64>;

const QString kNumber = QStringLiteral("findNumber");
const QString kParty = QStringLiteral("findParty");

struct SearchDb : kvtest::RegisterDb {
  SearchDb() { asAdmin(); }

  qint64 party(qint64 contractId, const QString& name) {
    return db.insert(u("Spisok_agent"), {{u("DOG_ID"), contractId}, {u("Name_ag"), name}});
  }
  Keys keys(const QString& sql, const QVariantList& binds) const {
    QSqlQuery q = db.exec(sql, binds);
    Keys out;
    while (q.next()) out << q.value(0).toLongLong();
    return out;
  }
  // The contracts the register's search finds, as its panel asks for them.
  Keys searched(const QString& field, const QString& needle, QString* sql = nullptr) const {
    shapes::SearchDeclaration d;
    d.fields = {contractreg::numberSearchField(kNumber, u("Номер договора")),
                contractreg::partySearchField(kParty, u("Контрагент"), u("Counterparty"))};
    shapes::SearchValues values;
    values[field].text = needle;
    const db::SqlPiece c = shapes::searchCondition(d, values, {});
    if (sql) *sql = c.sql;
    return keys(u("SELECT q.\"Код\" FROM (SELECT * FROM Dogovor) AS q WHERE %1 ORDER BY 1").arg(c.sql), c.binds);
  }
  // The same by LIKE alone, the indexes left aside.
  Keys byLike(const QString& field, const QString& needle) const {
    const QString sql =
        field == kNumber
            ? u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc LIKE ? ESCAPE '\\' ORDER BY 1")
            : u("SELECT \"Код\" FROM Dogovor d WHERE EXISTS (SELECT 1 FROM Spisok_agent s WHERE s.DOG_ID = d.\"Код\" "
                "AND s.Name_ag LIKE ? ESCAPE '\\') ORDER BY 1");
    return keys(sql, {shapes::containsPattern(needle)});
  }
  // Every row of both indexes is its row's text folded, and every row has one.
  bool indexesInStep() const {
    for (const auto& [table, index, column] : {std::tuple{"Dogovor", "Dogovor_find", "Noner_doc"},
                                               std::tuple{"Spisok_agent", "Spisok_agent_find", "Name_ag"}}) {
      const int rows = count(u("SELECT count(*) FROM %1").arg(u(table)));
      if (count(u("SELECT count(*) FROM %1").arg(u(index))) != rows) return false;
      if (count(u("SELECT count(*) FROM %1 t JOIN %2 i ON i.rowid = t.\"Код\" WHERE i.%3 IS fold(t.%3)")
                    .arg(u(table), u(index), u(column))) != rows)
        return false;
    }
    return true;
  }
  // Six contracts with their parties, one of them with two parties of one name.
  QList<qint64> fill() {
    const QStringList numbers = {u("Д-100/2026"), u("д-1001"), u("ТР-15/Ё"), u("К_1%"), u("Ёлка-7"), u("Берёза 12")};
    const QList<QStringList> parties = {{u("ООО «Ромашка»"), u("АО «Заказчик»"), u("ИП Ромашкин")},
                                        {u("РОМАШКА-ТРЕЙД")},
                                        {u("Берёза")},
                                        {u("БЕРЕЗКА"), u("100% Качество")},
                                        {u("a_b Групп")},
                                        {u("O'Brien Ltd"), u("Слеш\\Обратный")}};
    QList<qint64> ids;
    for (int i = 0; i < numbers.size(); ++i) {
      ids << contract(numbers[i], a);
      for (const QString& p : parties[i]) party(ids.last(), p);
    }
    return ids;
  }
  // Parameters and a sum of each kind, so the narrowed statements have sums to agree on.
  void sums(const QList<qint64>& ids) {
    db.exec(u("INSERT INTO DopParam (ID, Name, TypeParam) VALUES (1, 'Лимит', 'FLOAT'), (2, 'Примечание', 'TEXT')"));
    for (int i = 0; i < ids.size(); ++i) {
      const qint64 id = ids[i];
      db.exec(u("INSERT INTO DopParamVal (DOG_ID, dopparam_id, dopparam_val) VALUES (?, 1, ?), (?, 2, ?)"),
              {id, u("%1,5").arg(i * 100), id, u("Примечание %1").arg(i)});
      db.exec(u("INSERT INTO ACT (DOC_ID, TYPE_ACT, SUMM_ACT, CHECK_ACT) VALUES (?, 0, ?, 'подписан'), (?, 1, 7, 'нет')"),
              {id, 1000 + i, id});
      db.exec(u("INSERT INTO SHET (DOC_ID, SUMM_SHET, PLAT_YES, SUM_OPLAT) VALUES (?, ?, 'Да', 5)"), {id, 50 * i});
      db.exec(u("INSERT INTO Grafic_Plat (DOG_ID, Summa_graf, plat_Sum) VALUES (?, ?, '10')"), {id, QString::number(i)});
    }
  }
  // The statement's rows that pass `cond`, every column, in key order.
  QList<QVariantList> rows(const db::SqlPiece& statement, const db::SqlPiece& cond) const {
    QSqlQuery q = db.exec(u("SELECT q.* FROM (%1) AS q WHERE %2 ORDER BY q.\"Код\"").arg(statement.sql, cond.sql),
                          statement.binds + cond.binds);
    QList<QVariantList> out;
    while (q.next()) {
      QVariantList row;
      for (int c = 0; c < q.record().count(); ++c) row << q.value(c);
      out << row;
    }
    return out;
  }
};

}  // namespace

class RegisterTextSearchTest : public QObject {
  Q_OBJECT
 private slots:
  void sameRowsAsLike_data();
  void sameRowsAsLike();
  void indexesFollowEveryWrite();
  void narrowedRegisterSameRows_data();
  void narrowedRegisterSameRows();
  void filterNarrowedSameRows_data();
  void filterNarrowedSameRows();
};

void RegisterTextSearchTest::sameRowsAsLike_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("needle");
  QTest::addColumn<QList<int>>("found");  // positions of the contracts found
  QTest::newRow("number, either case") << kNumber << u("д-100") << QList<int>{0, 1};
  QTest::newRow("number, whole") << kNumber << u("Д-1001") << QList<int>{1};
  QTest::newRow("number, slash") << kNumber << u("/20") << QList<int>{0};
  QTest::newRow("number, ё") << kNumber << u("ёлк") << QList<int>{4};
  QTest::newRow("number, е is not ё") << kNumber << u("ЕЛК") << QList<int>{};
  QTest::newRow("number, underscore") << kNumber << u("к_1") << QList<int>{3};
  QTest::newRow("number, percent") << kNumber << u("1%") << QList<int>{3};
  QTest::newRow("number, two letters") << kNumber << u("-1") << QList<int>{0, 1, 2};
  QTest::newRow("number, blank inside") << kNumber << u("за 1") << QList<int>{5};
  QTest::newRow("party, once for two of one name") << kParty << u("ромашк") << QList<int>{0, 1};
  QTest::newRow("party, second of the contract") << kParty << u("ЗАКАЗ") << QList<int>{0};
  QTest::newRow("party, е is not ё") << kParty << u("берез") << QList<int>{3};
  QTest::newRow("party, ё") << kParty << u("берёз") << QList<int>{2};
  QTest::newRow("party, guillemet") << kParty << u("«ром") << QList<int>{0};
  QTest::newRow("party, percent") << kParty << u("100%") << QList<int>{3};
  QTest::newRow("party, underscore") << kParty << u("a_b") << QList<int>{4};
  QTest::newRow("party, apostrophe") << kParty << u("o'b") << QList<int>{5};
  QTest::newRow("party, backslash") << kParty << u("ш\\о") << QList<int>{5};
  QTest::newRow("party, two letters") << kParty << u("ка") << QList<int>{0, 1, 3};
  QTest::newRow("party, nothing") << kParty << u("нет такого") << QList<int>{};
}

void RegisterTextSearchTest::sameRowsAsLike() {
  QFETCH(QString, field);
  QFETCH(QString, needle);
  QFETCH(QList<int>, found);
  SearchDb f;
  const QList<qint64> ids = f.fill();
  Keys expected;
  for (int i : found) expected << ids[i];
  QString sql;
  const Keys keys = f.searched(field, needle, &sql);
  QCOMPARE(keys, f.byLike(field, needle));
  QCOMPARE(keys, expected);
  // Three letters or more are looked up in the index.
  QCOMPARE(sql.contains(u("MATCH")), needle.size() >= 3);
}

void RegisterTextSearchTest::indexesFollowEveryWrite() {
  SearchDb f;
  const QList<qint64> ids = f.fill();

  // "Добавить", then the card's save under a new number.
  contractreg::NewContract n;
  n.number = u("Лютик-5");
  const qint64 added = contractreg::createContract(f.session, n);
  QCOMPARE(f.searched(kNumber, u("лютик")), Keys{added});
  {
    const QVariantMap loaded = *contract::loadContractRow(f.db, added);
    contract::ContractSave s;
    s.contractId = added;
    s.openedNumber = loaded.value(u("Noner_doc")).toString();
    s.loaded = s.baseline = loaded;
    s.form = contract::formFromRow(loaded);
    s.form.values[u("Noner_doc")] = u("Клевер-6");
    QVERIFY(contract::saveContract(f.session, s).written);
  }
  QCOMPARE(f.searched(kNumber, u("лютик")), Keys{});
  QCOMPARE(f.searched(kNumber, u("клевер")), Keys{added});

  // The parties tab: added, replaced, removed.
  const qint64 agent = f.db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО «Подсолнух»")}});
  const contracts::ContractContext ctx{added, u("Клевер-6")};
  contract::PartyEntry e;
  e.name = u("ООО «Подсолнух»");
  e.agentId = agent;
  const qint64 row = contract::addParty(f.session, ctx, e);
  QCOMPARE(f.searched(kParty, u("подсолн")), Keys{added});
  const qint64 other = f.db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО «Василёк»")}});
  e.name = u("ООО «Василёк»");
  e.agentId = other;
  QVERIFY(contract::replaceParty(f.session, ctx, row, e));
  QCOMPARE(f.searched(kParty, u("подсолн")), Keys{});
  QCOMPARE(f.searched(kParty, u("василё")), Keys{added});

  // "Копир." takes the number it is given and the parties with it.
  const qint64 copy = contractreg::copyContract(f.session, ids[0], u("Копия-77"), {});
  QCOMPARE(f.searched(kNumber, u("копия-7")), Keys{copy});
  QCOMPARE(f.searched(kParty, u("заказчик")), (Keys{ids[0], copy}));

  // A write rolled back leaves the indexes as they were: they are in the same transaction.
  {
    db::Transaction t(f.db);
    f.db.exec(u("UPDATE Dogovor SET Noner_doc = 'Одуванчик' WHERE \"Код\" = ?"), {copy});
    f.db.exec(u("UPDATE Spisok_agent SET Name_ag = 'Одуванчик' WHERE DOG_ID = ?"), {copy});
    QCOMPARE(f.searched(kNumber, u("одуван")), Keys{copy});
  }
  QCOMPARE(f.searched(kNumber, u("одуван")), Keys{});
  QCOMPARE(f.searched(kParty, u("одуван")), Keys{});
  QCOMPARE(f.searched(kNumber, u("копия-7")), Keys{copy});

  // The party removed, then the contracts deleted with everything that belongs to them.
  QVERIFY(contract::removeParty(f.session, ctx, row));
  QCOMPARE(f.searched(kParty, u("василё")), Keys{});
  QCOMPARE(contractreg::moveContractsToDeleted(f.session, {copy, ids[1]}), 2);
  QCOMPARE(contractreg::deleteContracts(f.session, {copy, ids[1]}).deleted, 2);
  QCOMPARE(f.searched(kNumber, u("копия-7")), Keys{});
  QCOMPARE(f.searched(kParty, u("ромашк")), Keys{ids[0]});
  QVERIFY(f.indexesInStep());
}

void RegisterTextSearchTest::narrowedRegisterSameRows_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("party");
  QTest::addColumn<bool>("narrowed");
  QTest::addColumn<int>("found");
  QTest::newRow("number") << u("д-100") << QString() << true << 2;
  QTest::newRow("party") << QString() << u("ромашк") << true << 2;
  QTest::newRow("both") << u("д-100") << u("заказ") << true << 1;
  QTest::newRow("too short for the index") << u("-1") << QString() << false << 3;
}

// The register's statement narrowed to the contracts the indexes give holds, for the search's
// rows, every column and sum the whole statement gives them.
void RegisterTextSearchTest::narrowedRegisterSameRows() {
  QFETCH(QString, number);
  QFETCH(QString, party);
  QFETCH(bool, narrowed);
  QFETCH(int, found);
  SearchDb f;
  const QList<qint64> ids = f.fill();
  f.sums(ids);
  const QList<contractreg::ContractParam> params = contractreg::contractParams(f.db);
  contractreg::ContractSearch search;
  search.number = number;
  search.counterparty = party;
  const db::SqlPiece cond = contractreg::contractSearchCondition(f.session, search, params);
  const db::SqlPiece keys = contractreg::searchedContractKeys(number, party);
  QCOMPARE(!keys.isEmpty(), narrowed);
  auto rows = [&](const db::SqlPiece& statement) { return f.rows(statement, cond); };
  for (const bool fast : {false, true}) {
    const QList<QVariantList> whole = rows(contractreg::registerListSql(f.session, params, fast));
    QCOMPARE(whole.size(), found);
    QCOMPARE(rows(contractreg::registerListSql(f.session, params, fast, keys)), whole);
  }
  const db::SqlPiece plain = contractreg::registerListSql(f.session, params, false);
  const Keys expected = f.keys(u("SELECT q.\"Код\" FROM (%1) AS q WHERE %2 ORDER BY 1").arg(plain.sql, cond.sql),
                               plain.binds + cond.binds);

  // "Найти" in the register, then "Сброс": the whole statement again.
  contractreg::ContractRegisterWindow w(f.session);
  w.list()->reload();
  w.searchPanel()->numberEdit()->setText(number);
  w.searchPanel()->findChild<QLineEdit*>(u("cxButtonEdit1"))->setText(party);
  w.runSearch();
  QTRY_VERIFY(!w.list()->reading());
  // Narrowed by the indexes or, too short for them, by the filter page by page.
  QVERIFY(w.list()->lastSql().contains(u("keys(k)")));
  Keys listed;
  for (int r = 0; r < w.list()->rowCount(); ++r) listed << w.list()->value(r, u("Код")).toLongLong();
  std::sort(listed.begin(), listed.end());
  QCOMPARE(listed, expected);
  w.resetSearch();
  QTRY_VERIFY(!w.list()->reading());
  QVERIFY(!w.list()->lastSql().contains(u("keys(k)")));
  QCOMPARE(w.list()->rowCount(), ids.size());
}

void RegisterTextSearchTest::filterNarrowedSameRows_data() {
  QTest::addColumn<QString>("subject");
  QTest::addColumn<QString>("executor");
  QTest::addColumn<bool>("byLimit");
  QTest::addColumn<QString>("extraNumber");
  QTest::addColumn<int>("found");
  QTest::newRow("subject") << u("поставк") << QString() << false << QString() << 2;
  QTest::newRow("executor") << QString() << u("иванов") << false << QString() << 3;
  QTest::newRow("parameter") << QString() << QString() << true << QString() << 3;
  QTest::newRow("executor and parameter") << QString() << u("иванов") << true << QString() << 1;
  QTest::newRow("none match") << QString() << QString() << false << u("нет такого") << 0;
}

// A filter without index keys narrows the statement to the contracts it keeps, page by page:
// the same rows with every column and sum as the whole statement gives them, within any page.
void RegisterTextSearchTest::filterNarrowedSameRows() {
  QFETCH(QString, subject);
  QFETCH(QString, executor);
  QFETCH(bool, byLimit);
  QFETCH(QString, extraNumber);
  QFETCH(int, found);
  SearchDb f;
  const QList<qint64> ids = f.fill();
  f.sums(ids);
  f.db.exec(u("UPDATE Dogovor SET Predmet = 'Поставка щебня' WHERE \"Код\" IN (?, ?)"), {ids[1], ids[4]});
  f.db.exec(u("UPDATE Dogovor SET Ispoln = 'Иванов И. И.' WHERE \"Код\" IN (?, ?, ?)"), {ids[0], ids[2], ids[5]});
  const QList<contractreg::ContractParam> params = contractreg::contractParams(f.db);
  contractreg::ContractSearch search;
  search.subject = subject;
  search.executor = executor;
  search.extraNumber = extraNumber;
  if (byLimit) {
    search.paramOn = true;
    search.paramId = 1;
    search.paramAmount = Money::fromUnits(250 * 10000);  // the last three
  }
  const db::SqlPiece cond = contractreg::contractSearchCondition(f.session, search, params);
  const db::SqlPiece keys = contractreg::registerFilterKeys(f.session, params, cond);
  for (const bool fast : {false, true}) {
    const QList<QVariantList> whole = f.rows(contractreg::registerListSql(f.session, params, fast), cond);
    QCOMPARE(whole.size(), found);
    db::SqlPiece narrowed = contractreg::registerListSql(f.session, params, fast, keys);
    QCOMPARE(f.rows(narrowed, cond), whole);
    // One page: the contracts above the second up to the fifth.
    narrowed.binds[0] = ids[1];
    narrowed.binds[1] = ids[4];
    db::SqlPiece page = contractreg::registerListSql(f.session, params, fast);
    page.binds[0] = ids[1];
    page.binds[1] = ids[4];
    QCOMPARE(f.rows(narrowed, cond), f.rows(page, cond));
  }

  // "Найти" in the register with such a filter: narrowed, read in pages, the same contracts.
  const db::SqlPiece plain = contractreg::registerListSql(f.session, params, false);
  const Keys expected = f.keys(u("SELECT q.\"Код\" FROM (%1) AS q WHERE %2 ORDER BY 1").arg(plain.sql, cond.sql),
                               plain.binds + cond.binds);
  contractreg::ContractRegisterWindow w(f.session);
  w.list()->reload();
  w.searchPanel()->findChild<QLineEdit*>(u("dxEdit2"))->setText(subject);
  w.runSearch();
  QTRY_VERIFY(!w.list()->reading());
  if (!subject.isEmpty()) {
    QVERIFY(w.list()->lastSql().contains(u("keys(k)")));
    Keys listed;
    for (int r = 0; r < w.list()->rowCount(); ++r) listed << w.list()->value(r, u("Код")).toLongLong();
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
  }
}

KV_TEST(RegisterTextSearchTest)
#include "test_registertextsearch.moc"
