#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/database.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testdb.h"
#include "testregistry.h"
#include "userdocs/userspecs.h"

using namespace kv;
using namespace kv::userdocs;

namespace {

struct SpecDb : kvtest::SessionDb {
  QString type;
  SpecDb() { type = addSpecType(session, QStringLiteral("Поставка")); }
  QString param(const QString& name, const QString& kind = QStringLiteral("TEXT"), bool header = true, const QString& after = {}) {
    return addSpecParam(session, type, header, {name, kind, {}, false}, after);
  }
  QStringList order(bool header) const {
    QStringList out;
    for (const SpecParam& p : specParams(db, type, header)) out << QStringLiteral("%1:%2").arg(p.name).arg(p.pos);
    return out;
  }
  QString stored(const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM SPECIF_USER_TYPE WHERE ID = ?").arg(QString::fromUtf8(column)), {type}).toString();
  }
};

SpecParam fixed(const QString& kind, bool header) {
  SpecParam p;
  p.id = QStringLiteral("20260101120000123");
  p.table = header ? kHeaderTable : kLineTable;
  p.name = QStringLiteral("цена");
  p.kind = kind;
  return p;
}

}  // namespace

class TestUserSpecLogic : public QObject {
  Q_OBJECT
 private slots:
  void normalise_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("punctuation") << "Цена, руб." << "цена руб";
    QTest::newRow("capitals") << "ОБЪЁМ Работ" << "объём работ";
    QTest::newRow("latin and digits") << "Item No 5 (A)" << "item no 5 a";
    QTest::newRow("other letters") << "Größe №1" << "gre 1";
    QTest::newRow("line break") << "две\nстроки" << "двестроки";
  }
  void normalise() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(NormaliseParamName(typed), stored);
  }

  // The stored lists, one kind at a time, in the header and in the lines.
  void generated_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("valueLine");
    QTest::addColumn<int>("tableLines");
    QTest::addColumn<int>("printLines");
    QTest::addColumn<int>("captionLines");
    const QString h = QStringLiteral(" (select %1 from SPECIF_USER_VAL where SPECIF_USER_VAL.DOC_ID=SPECIF_USER.ID and  "
                                     "SPECIF_USER_VAL.IDPARAM='20260101120000123' LIMIT 1) as VAL_20260101120000123,");
    const QString l = QStringLiteral(" (select %1 from SPECIF_USER_VAL where SPECIF_USER_VAL.ITEM_ID=SPECIF_USER_ITEM.ID and  "
                                     "SPECIF_USER_VAL.IDPARAM='20260101120000123') as VAL_20260101120000123,");
    struct K {
      const char* kind;
      const char* expr;
      int table, print, captions;
    };
    const K kinds[] = {{"TEXT", "SPECIF_USER_VAL.TEXTVALUE", 1, 1, 1},
                       {"MEMO", "CAST(SPECIF_USER_VAL.MEMOVALUE AS TEXT)", 1, 1, 1},
                       {"FLOAT", "SPECIF_USER_VAL.CURVALUE", 1, 1, 1},
                       {"INT", "SPECIF_USER_VAL.INTVALUE", 1, 1, 1},
                       {"DATE", "SPECIF_USER_VAL.DATEVALUE", 1, 1, 1},
                       {"SPR", "TEXTVALUE", 1, 1, 1},
                       {"GOOD", "TEXTVALUE", 2, 7, 6},
                       {"KONTR", "TEXTVALUE", 2, 36, 35},
                       {"OBJECT", "TEXTVALUE", 2, 4, 3},
                       {"SOTR", "TEXTVALUE", 2, 18, 17}};
    for (const K& k : kinds)
      for (bool header : {true, false})
        QTest::addRow("%s %s", k.kind, header ? "header" : "line")
            << QString::fromLatin1(k.kind) << header << (header ? h : l).arg(QString::fromLatin1(k.expr)) << k.table << k.print
            << k.captions;
  }
  void generated() {
    QFETCH(QString, kind);
    QFETCH(bool, header);
    QFETCH(QString, valueLine);
    QFETCH(int, tableLines);
    QFETCH(int, printLines);
    QFETCH(int, captionLines);
    const SpecParam p = fixed(kind, header);
    const GeneratedLists g = header ? generateLists({p}, {}) : generateLists({}, {p});
    const QStringList table = (header ? g.tableSql : g.tableSqlItem).split(QStringLiteral("\r\n"));
    const QStringList print = (header ? g.printSql : g.printSqlItem).split(QStringLiteral("\r\n"));
    const QStringList captions = (header ? g.paramList : g.paramListItem).split(QStringLiteral("\r\n"));
    QCOMPARE(table.size(), tableLines);
    QCOMPARE(print.size(), printLines);
    QCOMPARE(captions.size(), captionLines);
    QCOMPARE(table.first(), valueLine);
    QCOMPARE(captions.first(), QStringLiteral("VAL_20260101120000123=цена"));
    QVERIFY((header ? g.tableSqlItem : g.tableSql).isEmpty());
    for (const QString& line : print) QVERIFY2(!line.contains(QLatin1Char('"')) || line.contains(QStringLiteral("\"Код\"")), qPrintable(line));
  }

  // The reference fields' exact text: the counterparty's bank and the object's name.
  void referenceLines() {
    const GeneratedLists k = generateLists({fixed(QStringLiteral("KONTR"), true)}, {});
    const QStringList kp = k.printSql.split(QStringLiteral("\r\n"));
    QCOMPARE(kp[1], QStringLiteral(" (select SPECIF_USER_VAL.AGENTID from SPECIF_USER_VAL where SPECIF_USER_VAL.DOC_ID=SPECIF_USER.ID and  "
                                   "SPECIF_USER_VAL.IDPARAM='20260101120000123' LIMIT 1) as VAL_20260101120000123_ID,"));
    QCOMPARE(kp[2], QStringLiteral(" (select (SELECT ContrAgent.name_agent FROM ContrAgent WHERE ContrAgent.\"Код\"=SPECIF_USER_VAL.AGENTID)  "
                                   "from SPECIF_USER_VAL where SPECIF_USER_VAL.DOC_ID=SPECIF_USER.ID and  "
                                   "SPECIF_USER_VAL.IDPARAM='20260101120000123') as VAL_20260101120000123_ID_name_agent,"));
    QCOMPARE(k.paramList.split(QStringLiteral("\r\n")).last(), QStringLiteral("VAL_20260101120000123_ID_kor_adr_str=ценаКорАдрес"));
    const GeneratedLists o = generateLists({}, {fixed(QStringLiteral("OBJECT"), false)});
    QCOMPARE(o.printSqlItem.split(QStringLiteral("\r\n"))[2],
             QStringLiteral(" (select (SELECT CAST(SPR.SPR_VALUE AS TEXT) FROM SPR WHERE SPR.\"Код\"=SPECIF_USER_VAL.AGENTID LIMIT 1)  "
                            "from SPECIF_USER_VAL where SPECIF_USER_VAL.ITEM_ID=SPECIF_USER_ITEM.ID and  "
                            "SPECIF_USER_VAL.IDPARAM='20260101120000123') as VAL_20260101120000123_ID_SPR_VALUE,"));
    // A key that is not digits never reaches the text.
    SpecParam bad = fixed(QStringLiteral("TEXT"), true);
    bad.id = QStringLiteral("1') OR 1=1 --");
    QVERIFY_THROWS_EXCEPTION(Refusal, generateLists({bad}, {}));
  }

  // Positions: the first at 1, a new one below the current, the rest moved; up at 1 and down
  // at the end; a deletion closes the gap in its own table only.
  void positions() {
    SpecDb t;
    const QString a = t.param(QStringLiteral("А")), b = t.param(QStringLiteral("Б"), QStringLiteral("TEXT"), true, a);
    const QString c = t.param(QStringLiteral("В"), QStringLiteral("TEXT"), true, b);
    t.param(QStringLiteral("Г"), QStringLiteral("TEXT"), true, a);
    QCOMPARE(t.order(true), (QStringList{"а:1", "г:2", "б:3", "в:4"}));
    const QString line = t.param(QStringLiteral("Строка"), QStringLiteral("INT"), false);
    QCOMPARE(specParams(t.db, t.type, false).first().pos, 1);
    moveSpecParam(t.session, a, true);
    QCOMPARE(t.order(true), (QStringList{"а:1", "г:2", "б:3", "в:4"}));
    moveSpecParam(t.session, c, true);
    QCOMPARE(t.order(true), (QStringList{"а:1", "г:2", "в:3", "б:4"}));
    moveSpecParam(t.session, b, false);
    QCOMPARE(t.order(true), (QStringList{"а:1", "г:2", "в:3", "б:5"}));
    deleteSpecParam(t.session, a);
    QCOMPARE(t.order(true), (QStringList{"г:1", "в:2", "б:4"}));
    QCOMPARE(specParams(t.db, t.type, false).first().pos, 1);
    QVERIFY(!line.isEmpty());
    // The lists follow every change.
    QVERIFY(t.stored("TABLE_SQL").startsWith(QStringLiteral(" (select SPECIF_USER_VAL.TEXTVALUE")));
    QCOMPARE(t.stored("TABLE_SQL").split(QStringLiteral("\r\n")).size(), 3);
  }

  // Names: the duplicate test compares normalised, case-folded names; a rename is checked
  // against the others and refuses a line break.
  void names() {
    SpecDb t;
    const QString a = t.param(QStringLiteral("Цена, руб."));
    QCOMPARE(readSpecParam(t.db, a)->name, QStringLiteral("цена руб"));
    QVERIFY_THROWS_EXCEPTION(Refusal, t.param(QStringLiteral("ЦЕНА РУБ")));
    QVERIFY_THROWS_EXCEPTION(Refusal, t.param(QStringLiteral(".,")));
    t.param(QStringLiteral("ЦЕНА РУБ"), QStringLiteral("TEXT"), false);  // the lines are another list
    const QString b = t.param(QStringLiteral("Объём"));
    QVERIFY_THROWS_EXCEPTION(Refusal, renameSpecParam(t.session, b, QStringLiteral("Цена руб")));
    QVERIFY_THROWS_EXCEPTION(Refusal, renameSpecParam(t.session, b, QStringLiteral("две\nстроки")));
    renameSpecParam(t.session, b, QStringLiteral("Объём, м³"));
    QCOMPARE(readSpecParam(t.db, b)->name, QStringLiteral("Объём, м³"));
    t.restrict({kDocsBan});
    QVERIFY_THROWS_EXCEPTION(RightError, t.param(QStringLiteral("Запрещён")));
  }

  // A goods schedule saved with no lines, with many, and a save failing half-way.
  void saveSpecifications() {
    SpecDb t;
    const QString text = t.param(QStringLiteral("Поставщик"), QStringLiteral("KONTR"));
    const QString date = t.param(QStringLiteral("Срок"), QStringLiteral("DATE"), true, text);
    const QString price = t.param(QStringLiteral("Цена"), QStringLiteral("FLOAT"), false);
    const QString count = t.param(QStringLiteral("Количество"), QStringLiteral("INT"), false, price);
    const qint64 id = addSpecification(t.session, t.type, QStringLiteral("С-1"), 0);
    SpecData d = *readSpecification(t.db, id);
    QCOMPARE(d.date, t.session.now().date());
    d.header.insert(text, {QStringLiteral("Ромашка"), 7});
    d.header.insert(date, {QDate(2026, 5, 1), 0});
    QVERIFY_THROWS_EXCEPTION(Refusal, saveSpecification(t.session, id, SpecData{d.typeId, QString(), d.date, 0, {}, {}, {}}));
    saveSpecification(t.session, id, d);
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM SPECIF_USER_VAL WHERE DOC_ID = ?"), {id}), 2);
    QCOMPARE(t.value(QStringLiteral("SELECT DATEVALUE FROM SPECIF_USER_VAL WHERE IDPARAM = ?"), {date}).toString(), QStringLiteral("2026-05-01"));
    for (int i = 0; i < 300; ++i) d.lines << SpecValues{{price, {10.5 + i, 0}}, {count, {i, 0}}};
    d.header.insert(date, {});  // cleared: gone at the save
    saveSpecification(t.session, id, d);
    SpecData back = *readSpecification(t.db, id);
    QCOMPARE(back.lines.size(), 300);
    QCOMPARE(back.lines[299].value(count).value.toInt(), 299);
    QCOMPARE(back.lines[5].value(price).value.toDouble(), 15.5);
    QCOMPARE(back.header.value(text).ref, 7);
    QVERIFY(!back.header.contains(date));
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM SPECIF_USER_VAL WHERE DOC_ID = ? AND ITEM_ID <> 0"), {id}), 600);
    // A failure after the deletes takes nothing away.
    t.exec("CREATE TRIGGER no_items BEFORE INSERT ON SPECIF_USER_ITEM WHEN (SELECT COUNT(*) FROM SPECIF_USER_ITEM) >= 10 "
           "BEGIN SELECT RAISE(ABORT, 'сбой'); END");
    d.number = QStringLiteral("С-2");
    QVERIFY_THROWS_EXCEPTION(db::DbError, saveSpecification(t.session, id, d));
    QCOMPARE(readSpecification(t.db, id)->number, QStringLiteral("С-1"));
    QCOMPARE(readSpecification(t.db, id)->lines.size(), 300);
    t.exec("DROP TRIGGER no_items");
    d.lines.clear();
    saveSpecification(t.session, id, d);
    QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM SPECIF_USER_ITEM")), 0);
    // The list reads the header values through its own SQL, the keys bound.
    const db::SqlPiece q = specListQuery(t.db, t.type, 0);
    QSqlQuery r = t.db.exec(q.sql, q.binds);
    QVERIFY(r.next());
    QCOMPARE(r.value(QStringLiteral("VAL_") + text).toString(), QStringLiteral("Ромашка"));
    QCOMPARE(r.value(QStringLiteral("VAL_") + text + QStringLiteral("_ID")).toInt(), 7);
    // The ban on contract documents holds for a bound goods schedule.
    t.restrict({kContractDocsBan});
    d.contractId = 5;
    QVERIFY_THROWS_EXCEPTION(RightError, saveSpecification(t.session, id, d));
  }

  // Print forms keep distinct positions: a new one lands below the current, the rest move.
  void printPositions() {
    SpecDb t;
    const QString first = specPrints(t.db, t.type).first().id;
    const QString second = addSpecPrint(t.session, t.type, QStringLiteral("Вторая"), first, {});
    const QString third = addSpecPrint(t.session, t.type, QStringLiteral("Третья"), second, {});
    const QString inserted = addSpecPrint(t.session, t.type, QStringLiteral("Новая"), second, {});
    auto order = [&] {
      QStringList out;
      for (const SpecPrint& p : specPrints(t.db, t.type)) out << QStringLiteral("%1:%2").arg(p.name).arg(p.sorts);
      return out;
    };
    QCOMPARE(order(), (QStringList{"Поставка:1", "Вторая:2", "Новая:3", "Третья:4"}));
    moveSpecPrint(t.session, first, true);
    moveSpecPrint(t.session, third, true);
    QCOMPARE(order(), (QStringList{"Поставка:1", "Вторая:2", "Третья:3", "Новая:4"}));
    deleteSpecPrint(t.session, second);
    QCOMPARE(order(), (QStringList{"Поставка:1", "Третья:2", "Новая:3"}));
    QVERIFY(!inserted.isEmpty());
    QVERIFY(!specPrintTemplate(t.db, first).isEmpty());  // the first form starts from the blank template
  }

  // Deleting a type takes its goods schedules, lines, values, files, parameters and forms.
  void deleteType() {
    SpecDb t;
    const QString p = t.param(QStringLiteral("Цена"), QStringLiteral("FLOAT"), false);
    const qint64 id = addSpecification(t.session, t.type, QStringLiteral("С-1"), 0);
    SpecData d = *readSpecification(t.db, id);
    d.lines << SpecValues{{p, {1.0, 0}}};
    saveSpecification(t.session, id, d);
    t.db.insert(QStringLiteral("FILES_OTHE"), {{QStringLiteral("IS_FILES"), kSpecFileKind}, {QStringLiteral("KOD_OBJ"), QString::number(id)}});
    QCOMPARE(deleteSpecType(t.session, t.type).size(), 1);
    for (const char* table : {"SPECIF_USER", "SPECIF_USER_ITEM", "SPECIF_USER_VAL", "SPECIF_USER_PARAM", "SPECIF_USER_PRINTS",
                              "SPECIF_USER_TYPE", "FILES_OTHE"})
      QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))), 0);
  }

  // The exchange file between two databases: the type, its parameters and forms; the lists made
  // anew from the parameters; a key already there, a file without a type, a foreign file refused.
  void exchange() {
    QTemporaryDir dir;
    SpecDb a;
    a.param(QStringLiteral("Поставщик"), QStringLiteral("KONTR"));
    a.param(QStringLiteral("Цена"), QStringLiteral("FLOAT"), false);
    const QString path = exchangeFilePath(dir.filePath(QStringLiteral("тип")));
    QCOMPARE(exchangeFilePath(path), path);
    exportSpecType(a.db, a.type, path);
    // Another SQL in the file's lists is never taken.
    {
      db::Database f;
      f.open(path);
      f.exec(QStringLiteral("UPDATE SPECIF_USER_TYPE SET TABLE_SQL = 'DROP TABLE Dogovor;', PRINT_SQL = 'x'"));
      f.close();
    }
    SpecDb b;
    const QString id = importSpecType(b.session, path);
    QCOMPARE(id, a.type);
    QCOMPARE(specParams(b.db, id, true).size(), 1);
    QCOMPARE(specParams(b.db, id, false).size(), 1);
    QCOMPARE(specPrints(b.db, id).size(), 1);
    QCOMPARE(b.value(QStringLiteral("SELECT TABLE_SQL FROM SPECIF_USER_TYPE WHERE ID = ?"), {id}).toString(), a.stored("TABLE_SQL"));
    try {
      importSpecType(b.session, path);
      QFAIL("an existing type was imported again");
    } catch (const Refusal& e) {
      QCOMPARE(e.message(), QStringLiteral("\"Поставка\" данный тип спецификации уже есть в базе!"));
    }
    const QString empty = dir.filePath(QStringLiteral("пусто.kv"));
    {
      db::Database::createFile(empty);
      db::Database f;
      f.open(empty);
      for (const char* sql : {"CREATE TABLE SPECIF_USER_TYPE (ID TEXT, TYPE_NAME TEXT, IMAGEINDEX INTEGER)",
                              "CREATE TABLE SPECIF_USER_PARAM (ID TEXT)", "CREATE TABLE SPECIF_USER_PRINTS (ID TEXT)"})
        f.exec(QString::fromUtf8(sql));
      f.close();
    }
    QVERIFY_THROWS_EXCEPTION(Refusal, importSpecType(b.session, empty));
    QFile junk(dir.filePath(QStringLiteral("чужой.kv")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just some text that is long enough to look like a header");
    junk.close();
    QVERIFY_THROWS_EXCEPTION(Refusal, importSpecType(b.session, junk.fileName()));
    // A damaged file: refused with a message about that file, the working database untouched and
    // still writable.
    SpecDb c;
    for (int i = 0; i < 60; ++i) c.param(QStringLiteral("Параметр %1").arg(i));
    const QString broken = exchangeFilePath(dir.filePath(QStringLiteral("сломан")));
    exportSpecType(c.db, c.type, broken);
    {
      QFile f(broken);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.size() > 3 * 4096);
      f.seek(4096);
      f.write(QByteArray(int(f.size() - 4096), '\xA5'));
    }
    try {
      importSpecType(b.session, broken);
      QFAIL("a damaged file was imported");
    } catch (const Refusal& e) {
      QVERIFY2(e.message().startsWith(QStringLiteral("Файл \"сломан.kv\" повреждён")), qPrintable(e.message()));
    }
    QVERIFY(!b.db.damaged());
    QCOMPARE(specTypes(b.db).size(), 2);
    b.param(QStringLiteral("После"), QStringLiteral("TEXT"));
  }
};

KV_TEST(TestUserSpecLogic)
#include "test_userspeclogic.moc"
