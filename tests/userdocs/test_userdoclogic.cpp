/*
 * Checks user-defined document kinds, their parameters, the documents themselves and the data sets
 * handed to reports. A parameter is a PARAMETR row plus a column of DOC_USER, PARAM_DOC ties
 * parameters to kinds, and each document is a DOC_USER row. The tests call the logic through a
 * session and then read tables and columns back with direct SQL, so a change that is only half
 * done shows up. Each test builds its own DocsDb, which is why exact column numbers and row counts
 * can be expected.
 */
#include <QSqlQuery>
#include <QTest>

#include "core/db/database.h"
#include "core/db/runtimecolumns.h"
#include "core/db/upgrade.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "userdocs/userdocprint.h"
#include "userdocs/userdocs.h"

using namespace kv;
using namespace kv::userdocs;

namespace {

// Session database with shortcuts for looking at DOC_USER and for planting attachments that the
// logic under test should find or remove.
struct DocsDb : kvtest::SessionDb {
  QString columnType(const QString& column) const {
    // table_info gives the column name in field 1 and its declared type in field 2. A column that
    // does not exist yields an empty string.
    QSqlQuery q = db.exec(QStringLiteral("PRAGMA table_info(DOC_USER)"));
    while (q.next())
      if (q.value(1).toString() == column) return q.value(2).toString();
    return {};
  }
  bool hasColumn(const QString& c) const { return db.columns(QStringLiteral("DOC_USER")).contains(c, Qt::CaseInsensitive); }
  // Creates a parameter without a comment; a directory parameter, which needs one, is made through
  // createParam directly.
  qint64 param(const QString& name, ParamType t = ParamType::Text) { return createParam(session, {name, int(t), 0, {}}); }
  // The parameter must exist, since the result of readParam is dereferenced unchecked.
  QString fieldOf(qint64 id) const { return readParam(db, id)->field; }
  qint64 filesOf(qint64 doc) const {
    // The owner's key is bound as text, the same form in which addFile stores it.
    return count(QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE IS_FILES = '5' AND KOD_OBJ = ?"), {QString::number(doc)});
  }
  // Plants one attachment with the same IS_FILES value that filesOf counts.
  void addFile(qint64 doc) {
    db.insert(QStringLiteral("FILES_OTHE"), {{QStringLiteral("NAME_FILES"), QStringLiteral("a.txt")},
                                             {QStringLiteral("IS_FILES"), QStringLiteral("5")},
                                             {QStringLiteral("KOD_OBJ"), QString::number(doc)},
                                             {QStringLiteral("FILE"), QByteArray("x")}});
  }
};

}  // namespace

class TestUserDocLogic : public QObject {
  Q_OBJECT
 private slots:
  // A name passes when it is "field" in either case followed by one to nine digits and nothing
  // else. Nine digits always fit a 32-bit int, ten may not. The whole text must match, because a
  // column name cannot be bound as an SQL parameter and has to be written into the statement.
  void columnNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "field12" << true;
    QTest::newRow("capitals") << "FIELD3" << true;
    QTest::newRow("nine digits") << "field123456789" << true;
    QTest::newRow("ten digits") << "field1234567890" << false;
    QTest::newRow("no digits") << "field" << false;
    QTest::newRow("fixed") << "AGENT1" << false;
    QTest::newRow("injection") << "field1 TEXT; DROP TABLE Dogovor" << false;
    QTest::newRow("quote") << "field1\"" << false;
  }
  void columnNames() {
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QCOMPARE(db::isRuntimeColumnName(name), ok);
  }

  // Each type's column, numbered above every number in use, the older file's own columns too.
  void createdColumnsAndNumbers() {
    DocsDb t;
    // Numbers are given in order of creation starting at 0, so the five parameters here take
    // field0 to field4.
    const qint64 text = t.param(QStringLiteral("Текст"));
    const qint64 date = t.param(QStringLiteral("Дата"), ParamType::Date);
    const qint64 memo = t.param(QStringLiteral("Memo"), ParamType::Memo);
    const qint64 dir = createParam(t.session, {QStringLiteral("Спр"), int(ParamType::Directory), 0, QStringLiteral("Города")});
    const qint64 num = t.param(QStringLiteral("Сумма"), ParamType::Number);
    QCOMPARE(t.fieldOf(text), QStringLiteral("field0"));
    QCOMPARE(t.fieldOf(num), QStringLiteral("field4"));
    QCOMPARE(t.columnType(QStringLiteral("field0")), QStringLiteral("TEXT"));
    // Dates and memos are stored as TEXT; only the number type gets a REAL column.
    QCOMPARE(t.columnType(t.fieldOf(date)), QStringLiteral("TEXT"));
    QCOMPARE(t.columnType(t.fieldOf(memo)), QStringLiteral("TEXT"));
    QCOMPARE(t.columnType(t.fieldOf(num)), QStringLiteral("REAL"));
    const Param d = *readParam(t.db, dir);
    QCOMPARE(d.comment, QStringLiteral("Города"));
    // The directory is the fourth parameter made, so its control carries number 3.
    QCOMPARE(d.control, QStringLiteral("control3"));
    QCOMPARE(d.width, 150);
    // After a deletion of the highest, and over a column an older program left without its row.
    deleteParam(t.session, num);
    // With field4 gone the highest number in use is 3, so the next parameter gets 4 again.
    QVERIFY(!t.hasColumn(QStringLiteral("field4")));
    QCOMPARE(t.fieldOf(t.param(QStringLiteral("Новый"))), QStringLiteral("field4"));
    // This column has no PARAMETR row. Numbering must still see it and go on with 42, not with 5.
    t.exec("ALTER TABLE DOC_USER ADD COLUMN field41 TEXT");
    QCOMPARE(t.fieldOf(t.param(QStringLiteral("После старого"))), QStringLiteral("field42"));
    // A row naming a number above the columns counts as well.
    t.exec("INSERT INTO PARAMETR (NAME_PAR, TYPE_PAR, NAME_CONTROL, NAME_FIELD) VALUES ('x', 1, 'control90', 'field90')");
    // Here 90 appears only in a row and no such column exists, yet the next number is 91: the
    // highest of both sources decides.
    QCOMPARE(t.fieldOf(t.param(QStringLiteral("Ещё"))), QStringLiteral("field91"));
    // The upgrade leaves the parameter columns and their values alone.
    t.db.exec(QStringLiteral("INSERT INTO DOC_USER (TYPE_DOC, field0) VALUES (1, 'значение')"));
    // Run on a database that already has parameter columns, to show that they and a stored value
    // survive.
    db::upgradeSchema(t.db);
    QVERIFY(t.hasColumn(QStringLiteral("field91")));
    QCOMPARE(t.value(QStringLiteral("SELECT field0 FROM DOC_USER")).toString(), QStringLiteral("значение"));
  }

  // A failure between the column and the row leaves neither.
  void nothingHalfMade() {
    DocsDb t;
    // The trigger makes the PARAMETR insert fail, so creating a parameter has to take back the
    // column as well.
    t.exec("CREATE TRIGGER no_param BEFORE INSERT ON PARAMETR BEGIN SELECT RAISE(ABORT, 'сбой'); END");
    QVERIFY_THROWS_EXCEPTION(db::DbError, t.param(QStringLiteral("Текст")));
    QVERIFY(!t.hasColumn(QStringLiteral("field0")));
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM PARAMETR")), 0);
    // The trigger must go first, or creating the next parameter would fail too.
    t.exec("DROP TRIGGER no_param");
    // The drop refused (an index uses the column): the row and the kinds' sets stay whole.
    const qint64 p = t.param(QStringLiteral("Текст"));
    const qint64 kind = addKind(t.session, QStringLiteral("Акт"));
    addParamToKind(t.session, kind, p);
    // SQLite refuses to drop a column that an index uses, which makes the deletion fail at the
    // column.
    t.exec("CREATE INDEX DOC_USER_f0 ON DOC_USER (field0)");
    QVERIFY_THROWS_EXCEPTION(db::DbError, deleteParam(t.session, p));
    QVERIFY(t.hasColumn(QStringLiteral("field0")));
    // The link to the kind must still be there, so a failed deletion may not leave the parameter
    // removed from its kinds.
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_DOC WHERE KOD_PAR = ?"), {p}), 1);
    QVERIFY(readParam(t.db, p));
  }

  // A PARAMETR row naming a fixed or foreign column is never dropped.
  void foreignColumnsRefused_data() {
    // The first two are real columns of DOC_USER that hold the documents' own data. The third
    // would run a second statement if it were pasted into the SQL.
    QTest::addColumn<QString>("field");
    QTest::newRow("fixed") << "AGENT1";
    QTest::newRow("key") << "KOD";
    QTest::newRow("injection") << "field1; DROP TABLE Dogovor";
  }
  void foreignColumnsRefused() {
    QFETCH(QString, field);
    DocsDb t;
    // Inserted directly because createParam chooses the column name itself and could not produce
    // such a row.
    const qint64 id = t.db.insert(QStringLiteral("PARAMETR"), {{QStringLiteral("NAME_PAR"), QStringLiteral("Чужой")},
                                                               {QStringLiteral("TYPE_PAR"), 1},
                                                               {QStringLiteral("NAME_FIELD"), field}});
    // Comparing the number of columns catches the loss of any column, not just the one named in
    // the row.
    const int columns = t.db.columns(QStringLiteral("DOC_USER")).size();
    QVERIFY_THROWS_EXCEPTION(db::DbError, deleteParam(t.session, id));
    QCOMPARE(t.db.columns(QStringLiteral("DOC_USER")).size(), columns);
    QVERIFY(t.db.tableExists(QStringLiteral("Dogovor")));
    QVERIFY(readParam(t.db, id));
  }

  // Editing keeps type and column; removing from a kind keeps the values; a shared parameter's
  // deletion takes it from both kinds; a duplicate is refused; the ban guards every change.
  void kindSets() {
    DocsDb t;
    const qint64 p = t.param(QStringLiteral("Номер акта"));
    const qint64 a = addKind(t.session, QStringLiteral("Акт")), b = addKind(t.session, QStringLiteral("Справка"));
    addParamToKind(t.session, a, p);
    addParamToKind(t.session, b, p);
    // The message matters here as well as the type, so the exception is caught by hand. QFAIL
    // leaves the test when nothing is thrown.
    try {
      addParamToKind(t.session, a, p);
      QFAIL("a duplicate was added");
    } catch (const Refusal& e) {
      QCOMPARE(e.message(), kAlreadyInKind);
    }
    // Asks for a new name, another type and a comment at once. Only the name may change: the type
    // stays Text, the column stays field0 and the comment stays empty.
    editParam(t.session, p, {QStringLiteral("Номер"), int(ParamType::Number), 0, QStringLiteral("x")});
    const Param e = *readParam(t.db, p);
    QCOMPARE(e.name, QStringLiteral("Номер"));
    QCOMPARE(e.type, int(ParamType::Text));
    QCOMPARE(e.field, QStringLiteral("field0"));
    QCOMPARE(e.comment, QString());
    // Contract 0 means the document is not bound to a contract.
    const qint64 doc = addDocument(t.session, a, 0);
    t.db.exec(QStringLiteral("UPDATE DOC_USER SET field0 = '17' WHERE KOD = ?"), {doc});
    // Removal takes the key of the row that links parameter and kind, not the parameter's own key,
    // so it is looked up first.
    removeParamFromKind(t.session, kindParamRows(t.db, a).first().key);
    QVERIFY(kindParams(t.db, a).isEmpty());
    addParamToKind(t.session, a, p);
    // The value written before the removal is still there after the parameter is added again,
    // because removal touches the link and not the column.
    QCOMPARE(t.value(QStringLiteral("SELECT field0 FROM DOC_USER WHERE KOD = ?"), {doc}).toString(), QStringLiteral("17"));
    t.restrict({kDocsBan});
    QVERIFY_THROWS_EXCEPTION(RightError, t.param(QStringLiteral("Запрещён")));
    QVERIFY_THROWS_EXCEPTION(RightError, deleteParam(t.session, p));
    // field0 is taken, so a parameter created in spite of the ban would have shown up as field1.
    QVERIFY(!t.hasColumn(QStringLiteral("field1")));
    // Rights are restored first, as the deletion below would otherwise be refused like the one
    // above.
    t.asAdmin();
    deleteParam(t.session, p);
    // The parameter was in both kinds, so zero rows proves that both links went with it.
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_DOC")), 0);
    QVERIFY(!t.hasColumn(QStringLiteral("field0")));
    // The document outlives the column that held its value.
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM DOC_USER")), 1);
  }

  // Deleting a document or a kind takes its files, tasks and movements along; the kind's
  // parameters and other objects' tasks stay.
  void deletesTakeFiles() {
    DocsDb t;
    const qint64 p = t.param(QStringLiteral("Текст"));
    const qint64 a = addKind(t.session, QStringLiteral("Акт")), b = addKind(t.session, QStringLiteral("Другой"));
    addParamToKind(t.session, a, p);
    const qint64 d1 = addDocument(t.session, a, 0), d2 = addDocument(t.session, a, 0), other = addDocument(t.session, b, 0);
    t.addFile(d1);
    t.addFile(d2);
    t.addFile(other);
    // Hangs one row in each of four tables on a document: a task, its TASKS_NAP and TASKS_ACCESS
    // rows, and a movement. The owner text tells which sort of object the task belongs to.
    const auto hang = [&](qint64 doc, const QString& owner) {
      const qint64 task = t.db.insert(QStringLiteral("TASKS"), {{QStringLiteral("USE_TASK"), owner}, {QStringLiteral("ID_DOC_TASK"), doc}});
      t.db.insert(QStringLiteral("TASKS_NAP"), {{QStringLiteral("TASK_ID"), task}});
      t.db.insert(QStringLiteral("TASKS_ACCESS"), {{QStringLiteral("TASK_ID"), task}});
      t.db.insert(QStringLiteral("MOVE_DOC"), {{QStringLiteral("IS_DOC"), 3}, {QStringLiteral("ID_DOC"), doc}});
    };
    for (qint64 d : {d1, d2, other}) hang(d, kTaskOwnerKind);
    hang(d1, QStringLiteral("Договор"));  // a contract's task and movement of the same key stay
    // The movement just added has the highest KOD. Changing its IS_DOC from 3 to 1 makes it belong
    // to a different sort of object with the same ID_DOC.
    t.db.exec(QStringLiteral("UPDATE MOVE_DOC SET IS_DOC = 1 WHERE KOD = (SELECT MAX(KOD) FROM MOVE_DOC)"));
    // Packs the four table counts into the digits of one number, which works while each count
    // stays below ten. Three documents and the contract's set give four rows in each table, so
    // 4444.
    const auto hanging = [&] {
      return t.count(QStringLiteral("SELECT (SELECT COUNT(*) FROM TASKS) * 1000 + (SELECT COUNT(*) FROM TASKS_NAP) * 100 + "
                                    "(SELECT COUNT(*) FROM TASKS_ACCESS) * 10 + (SELECT COUNT(*) FROM MOVE_DOC)"));
    };
    QCOMPARE(hanging(), 4444);
    QCOMPARE(deleteDocument(t.session, d1).size(), 1);
    // One row left each table. The contract's rows with the same key as d1 are still counted, so
    // the deletion also looked at the owner and not just at the key.
    QCOMPARE(hanging(), 3333);
    QCOMPARE(t.filesOf(d1), 0);
    QCOMPARE(t.filesOf(d2), 1);
    // d1 is already gone, so d2 is the only document the kind still takes along.
    QCOMPARE(deleteKind(t.session, a).size(), 1);
    // What remains belongs to the document of the other kind and to the contract.
    QCOMPARE(hanging(), 2222);
    QCOMPARE(t.filesOf(d2), 0);
    QCOMPARE(t.filesOf(other), 1);
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM DOC_USER")), 1);
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_DOC")), 0);
    QVERIFY(readParam(t.db, p));
  }

  // A new document's number; a document bound to a contract takes its number; documents of a
  // contract in "Удалённые" are left out.
  void documentsListed() {
    DocsDb t;
    // Day, month and year, a space, then the time, all with leading zeros: 5 March 2026 at 9:07:02
    // becomes 05032026 090702.
    QCOMPARE(newDocumentNumber(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 2))), QStringLiteral("05032026 090702"));
    t.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), 5}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-5")}});
    // Contract 6 lies in the folder whose documents must be left out of the list.
    t.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), 6}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-6")},
                                            {QStringLiteral("Papka"), QStringLiteral("Удалённые")}});
    const qint64 a = addKind(t.session, QStringLiteral("Акт"));
    // One document without a contract, one bound to an ordinary contract and one to the contract
    // in the excluded folder.
    const qint64 free = addDocument(t.session, a, 0), bound = addDocument(t.session, a, 5), gone = addDocument(t.session, a, 6);
    QCOMPARE(t.value(QStringLiteral("SELECT DOCNOMER FROM DOC_USER WHERE KOD = ?"), {bound}).toString(), QStringLiteral("Д-5"));
    auto keys = [&](qint64 contract) {
      // The query comes without an order of its own, so the test adds one to compare keys in a
      // fixed sequence.
      const db::SqlPiece q = documentsQuery(t.session, a, contract);
      QSqlQuery r = t.db.exec(q.sql + QStringLiteral(" ORDER BY d.KOD"), q.binds);
      QList<qint64> out;
      while (r.next()) out << r.value(QStringLiteral("KOD")).toLongLong();
      return out;
    };
    // Contract 0 puts no limit on the contract: bound and unbound documents are both listed, but
    // not the one of contract 6.
    QCOMPARE(keys(0), (QList<qint64>{free, bound}));
    QCOMPARE(keys(5), (QList<qint64>{bound}));
    // A real key shows that the document was created, so its absence from the list is due to the
    // folder.
    QVERIFY(gone > 0);
    // The ban on contract documents refuses a document bound to a contract, not a free one.
    t.restrict({kContractDocsBan});
    // The ban covers both adding and deleting bound documents, while adding one without a contract
    // still works.
    QVERIFY_THROWS_EXCEPTION(RightError, addDocument(t.session, a, 5));
    QVERIFY(addDocument(t.session, a, 0) > 0);
    QVERIFY_THROWS_EXCEPTION(RightError, deleteDocument(t.session, bound));
  }

  // The party sets: the linked contract's rows of that name, each with its own counterparty
  // (a namesake elsewhere does not count); without a contract the counterparty of that name.
  void partySets() {
    DocsDb t;
    for (int id : {5, 6})
      t.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), id}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-%1").arg(id)}});
    // Two counterparties share one name and differ in INN, 111 and 222, so the INN in a result
    // tells which of them was picked.
    const qint64 first = t.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), QStringLiteral("Ромашка")},
                                                                   {QStringLiteral("INN"), QStringLiteral("111")}});
    const qint64 second = t.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), QStringLiteral("Ромашка")},
                                                                    {QStringLiteral("INN"), QStringLiteral("222")}});
    // The bank and the contact belong only to the second namesake, so finding them later proves
    // that they were looked up by key and not by name.
    t.db.insert(QStringLiteral("BANK"), {{QStringLiteral("Contr_nom"), second}, {QStringLiteral("name_ba"), QStringLiteral("Банк")},
                                         {QStringLiteral("osn"), 1}});
    t.db.insert(QStringLiteral("Contact"), {{QStringLiteral("Contr_nom1"), second}, {QStringLiteral("tip_cont"), QStringLiteral("Телефон\\Факс")},
                                            {QStringLiteral("name_cont"), QStringLiteral("123-45")}});
    t.db.insert(QStringLiteral("Roli"), {{QStringLiteral("name_rol"), QStringLiteral("Заказчик")},
                                         {QStringLiteral("name_rol_rod"), QStringLiteral("Заказчика")}});
    // Adds a party to a contract. The name is the same each time, and AGENT_ID alone separates the
    // namesakes.
    auto party = [&](int contract, qint64 agent) {
      t.db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("DOG_ID"), contract}, {QStringLiteral("Name_ag"), QStringLiteral("Ромашка")},
                                                   {QStringLiteral("rol_contr"), QStringLiteral("Заказчик")}, {QStringLiteral("AGENT_ID"), agent}});
    };
    party(5, second);
    party(6, first);
    // The same party is listed twice on purpose: contract 6 must give two rows, not one merged
    // row.
    party(6, first);
    const report::DataSets sets = buildUserDocumentData(t.db, 6, {QStringLiteral("Ромашка"), {}, {}, {}});
    const report::DataSet* p1 = report::findDataSet(sets, QStringLiteral("Контрагент1"));
    QVERIFY(p1);
    QCOMPARE(int(p1->rows.size()), 2);
    QCOMPARE(p1->value(0, int(p1->columns.indexOf(QStringLiteral("INN_STR")))).toString(), QStringLiteral("111"));
    // No second name was passed, yet the set must exist with zero rows, as the dereference relies
    // on finding it.
    QCOMPARE(int(report::findDataSet(sets, QStringLiteral("Контрагент2"))->rows.size()), 0);
    const report::DataSets five = buildUserDocumentData(t.db, 5, {QStringLiteral("Ромашка"), {}, {}, {}});
    const report::DataSet* q = report::findDataSet(five, QStringLiteral("Контрагент1"));
    // Contract 5 names only the second counterparty, so the namesake with INN 111 must not add a
    // row.
    QCOMPARE(int(q->rows.size()), 1);
    // Reads a cell of the first row by column name. A name that is not in the set would give index
    // -1, so a renamed column has to be changed here too.
    auto cell = [&](const char* column) { return q->value(0, int(q->columns.indexOf(QString::fromUtf8(column)))).toString(); };
    QCOMPARE(cell("INN_STR"), QStringLiteral("222"));
    QCOMPARE(cell("name_ba_STR"), QStringLiteral("Банк"));
    // The contact's type is "Телефон\Факс", and its value is expected in the fax column.
    QCOMPARE(cell("FAX_STR"), QStringLiteral("123-45"));
    QCOMPARE(cell("name_rol_rod"), QStringLiteral("Заказчика"));
    // The alias ends with a space, which is part of the text being compared.
    QVERIFY(q->aliases.contains(qMakePair(QStringLiteral("DOLJN_DIR_STR"), QStringLiteral("Должность руководителя "))));
    // Without a contract the name is all there is to go by. Both namesakes match, but one row is
    // expected, that of the first with INN 111.
    const report::DataSets none = buildUserDocumentData(t.db, 0, {QStringLiteral("Ромашка"), {}, {}, {}});
    const report::DataSet* n = report::findDataSet(none, QStringLiteral("Контрагент1"));
    QCOMPARE(int(n->rows.size()), 1);
    QCOMPARE(n->value(0, int(n->columns.indexOf(QStringLiteral("INN_STR")))).toString(), QStringLiteral("111"));
    // The contract's set is still delivered, only empty.
    QCOMPARE(int(report::findDataSet(none, kContractSet)->rows.size()), 0);
  }

  // The document's set names each parameter by its caption; the contract's parameters come one
  // row a parameter with every value column.
  void documentAndParamSets() {
    DocsDb t;
    const qint64 p = t.param(QStringLiteral("Сумма"), ParamType::Number);
    const qint64 kind = addKind(t.session, QStringLiteral("Акт"));
    // A kind needs at least one parameter before a template can be designed; the refusal is told
    // apart by its message.
    try {
      templateDesign(t.db, kind);
      QFAIL("a kind without parameters was designed");
    } catch (const Refusal& e) {
      QCOMPARE(e.message(), kNoParamsForTemplate);
    }
    addParamToKind(t.session, kind, p);
    const qint64 doc = addDocument(t.session, kind, 0);
    // Renamed after the document was made, so the alias checked below must come from the
    // parameter's present caption.
    editParam(t.session, p, {QStringLiteral("Итог"), 5, 0, {}});
    const report::DataSet d = documentDataSet(t.db, kind, doc);
    QCOMPARE(int(d.rows.size()), 1);
    QVERIFY(d.aliases.contains(qMakePair(QStringLiteral("field0"), QStringLiteral("Итог"))));
    t.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Код"), 5}, {QStringLiteral("Noner_doc"), QStringLiteral("Д-5")}});
    const qint64 a = t.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Объём")}});
    const qint64 b = t.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), QStringLiteral("Срок")}});
    // Only the second parameter gets a value, so the first shows what happens to one left
    // unfilled.
    t.db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("DOG_ID"), 5}, {QStringLiteral("dopparam_id"), b},
                                                {QStringLiteral("dopparam_val"), QStringLiteral("10 дней")}});
    const report::DataSets sets = buildUserDocumentData(t.db, 5, {});
    const report::DataSet* c = report::findDataSet(sets, kContractParamsSet);
    // Both parameters have a row although only one has a value for this contract.
    QCOMPARE(int(c->rows.size()), 2);
    // Value columns are named after the parameter's key, so a key of 2 would give val2.
    const int vb = int(c->columns.indexOf(QStringLiteral("val%1").arg(b)));
    QVERIFY(c->columns.contains(QStringLiteral("val%1").arg(a)));
    // Row 1 is the second parameter, and its value stands in its own column.
    QCOMPARE(c->value(1, vb).toString(), QStringLiteral("10 дней"));
    // The first column of the contract's set holds the contract number.
    QCOMPARE(report::findDataSet(sets, kContractSet)->value(0, 0).toString(), QStringLiteral("Д-5"));
    // The first design starts from a blank template that reads back.
    QVERIFY(!templateDesign(t.db, kind).bytes.isEmpty());
    // Having only asked for a design, the test still expects no prepared document.
    QVERIFY(!prepareUserDocument(t.db, kind, doc, 0, {}));
  }
};

KV_TEST(TestUserDocLogic)
#include "test_userdoclogic.moc"
