#include <QTest>

#include "core/records/record.h"
#include "core/rights.h"
#include "references/books.h"
#include "references/materials.h"
#include "references/params.h"
#include "references/records.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::references;

namespace {

QVariantMap values(const char* column, const QString& value) { return {{QString::fromUtf8(column), value}}; }

struct Books : kvtest::SessionDb {
  Books() {
    exec("INSERT INTO Valuta (\"Код\", name_valuta) VALUES (1, 'Рубль'), (2, 'Евро')");
    exec("INSERT INTO Roli (\"Код\", name_rol, name_rol_rod) VALUES (1, 'Поставщик', 'Поставщика'), (2, 'Покупатель', '')");
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc, valut, PAPK_ID, Papka) VALUES "
         "(10, '1/26', 'Рубль', 3, 'Склад'), (11, '2/26', 'Евро', 3, 'Склад'), (12, '3/26', 'рубль', 4, 'Офис')");
    exec("INSERT INTO Spisok_agent (DOG_ID, rol_contr) VALUES (10, 'Поставщик'), (11, 'Покупатель')");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, DEFROL) VALUES (5, 'Ромашка', 'Поставщик'), (6, 'Лютик', 'поставщик')");
    exec("INSERT INTO Papki (\"Код\", name_papka, IS_PARENT, in_user) VALUES "
         "(3, 'Склад', 0, NULL), (4, 'Офис', 0, '1,3'), (5, 'Пустая', 0, ''), (6, 'Вложенная', 5, '')");
  }
  int folderId(const char* name) const {
    return value(QStringLiteral("SELECT \"Код\" FROM Papki WHERE name_papka = ?"), {QString::fromUtf8(name)}).toInt();
  }
};

}  // namespace

class ReferenceBookTest : public QObject {
  Q_OBJECT
 private slots:
  void declarationsMatchTheSchema();
  void theShapeServesTwoTables();
  void renamesRewriteStoredTexts_data();
  void renamesRewriteStoredTexts();
  void failedRenameChangesNothing();
  void systemFoldersStay();
  void folderAccessByWholeId();
  void foldersInUseAreKept();
  void rightsAreChecked();
  void paramTypeRules_data();
  void paramTypeRules();
  void paramReplaceAndDelete();
  void materialsKeepDecimalsAndAddUnits();
};

void ReferenceBookTest::declarationsMatchTheSchema() {
  for (const kv::rec::Record* r : {&currencyRecord(), &roleRecord(), &folderRecord(), &unitRecord(), &categoryRecord(),
                                   &materialRecord()})
    QVERIFY2(kv::rec::checkRecord(*r).isEmpty(), qPrintable(kv::rec::checkRecord(*r).join(u'\n')));
}

void ReferenceBookTest::theShapeServesTwoTables() {
  Books b;
  // Currencies journal every change; units only the deletion.
  const qint64 usd = addBookRow(b.session, currencyBook(), values("name_valuta", "Доллар"));
  replaceBookRow(b.session, currencyBook(), usd, values("name_valuta", "Доллар США"), false);
  deleteBookRow(b.session, currencyBook(), usd);
  QCOMPARE(b.journal(), (QStringList{"Добавление валюты: В справочник добавлена валюта 'Доллар'",
                                     "Изменение валюты: В справочнике изменена валюта с 'Доллар' на 'Доллар США'",
                                     "Удаление валюты: Из справочника удалена валюта с 'Доллар США'"}));
  const qint64 kg = addBookRow(b.session, unitBook(), values("VALUE_Measure", "кг"));
  const qint64 m = addBookRow(b.session, unitBook(), values("VALUE_Measure", "м"));
  // The row the editors hold is the one changed, whatever else there is.
  replaceBookRow(b.session, unitBook(), kg, values("VALUE_Measure", "т"), false);
  QCOMPARE(b.value("SELECT VALUE_Measure FROM Measure WHERE ID = ?", {kg}).toString(), QStringLiteral("т"));
  QCOMPARE(b.value("SELECT VALUE_Measure FROM Measure WHERE ID = ?", {m}).toString(), QStringLiteral("м"));
  deleteBookRow(b.session, unitBook(), m);
  QCOMPARE(b.count("SELECT COUNT(*) FROM Measure"), 1);
  QCOMPARE(b.journal().size(), 4);
  QVERIFY(b.journal().last().startsWith(QStringLiteral("Удаление единицы измерения: Из справочника удалена единица измерения 'м'")));
  QVERIFY_THROWS_EXCEPTION(BookRefusal, addBookRow(b.session, unitBook(), values("VALUE_Measure", "  ")));
  QVERIFY_THROWS_EXCEPTION(BookRefusal, deleteBookRow(b.session, unitBook(), m));  // gone
}

void ReferenceBookTest::renamesRewriteStoredTexts_data() {
  QTest::addColumn<int>("book");  // 0 currency, 1 role, 2 folder
  QTest::addColumn<qint64>("key");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("rewrite");
  QTest::addColumn<QString>("check");
  QTest::addColumn<QString>("expected");
  const QString valut = QStringLiteral("SELECT group_concat(valut, '|') FROM (SELECT valut FROM Dogovor ORDER BY \"Код\")");
  const QString roles = QStringLiteral(
      "SELECT (SELECT group_concat(rol_contr, '|') FROM (SELECT rol_contr FROM Spisok_agent ORDER BY \"Код\")) || '/' || "
      "(SELECT group_concat(DEFROL, '|') FROM (SELECT DEFROL FROM ContrAgent ORDER BY \"Код\"))");
  const QString folders = QStringLiteral(
      "SELECT group_concat(Papka || ':' || PAPK_ID, '|') FROM (SELECT Papka, PAPK_ID FROM Dogovor ORDER BY \"Код\")");
  QTest::newRow("currency, yes") << 0 << qint64(1) << "RUB" << true << valut << "RUB|Евро|рубль";
  QTest::newRow("currency, no") << 0 << qint64(1) << "RUB" << false << valut << "Рубль|Евро|рубль";
  QTest::newRow("role into parties and defaults") << 1 << qint64(1) << "Продавец" << true << roles
                                                  << "Продавец|Покупатель/Продавец|поставщик";
  QTest::newRow("unused role") << 1 << qint64(2) << "Заказчик" << true << roles
                               << "Поставщик|Заказчик/Поставщик|поставщик";
  QTest::newRow("folder keeps its key") << 2 << qint64(3) << "Склад №2" << true << folders
                                        << "Склад №2:3|Склад №2:3|Офис:4";
}

void ReferenceBookTest::renamesRewriteStoredTexts() {
  QFETCH(int, book);
  QFETCH(qint64, key);
  QFETCH(QString, name);
  QFETCH(bool, rewrite);
  QFETCH(QString, check);
  QFETCH(QString, expected);
  Books b;
  const BookDeclaration& decl = book == 0 ? currencyBook() : book == 1 ? roleBook() : folderBook();
  const QString column = decl.record->fields.first().column;
  setReferenceDataChanged(false);
  replaceBookRow(b.session, decl, key, {{column, name}}, rewrite);
  QCOMPARE(b.value(check).toString(), expected);
  QCOMPARE(bookRowName(b.session, decl, key), name);
  QVERIFY(referenceDataChanged());
  if (book == 1) QVERIFY(b.journal().last().contains(QStringLiteral("с '")));
}

void ReferenceBookTest::failedRenameChangesNothing() {
  Books b;
  // The folder's rename is refused after the contracts were rewritten: nothing stays of it.
  b.exec("INSERT INTO Papki (\"Код\", name_papka, IS_PARENT) VALUES (7, 'Склад2', 0)");
  b.exec("CREATE TRIGGER refuse BEFORE UPDATE OF name_papka ON Papki BEGIN SELECT RAISE(ABORT, 'нет'); END");
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError,
                           replaceBookRow(b.session, folderBook(), 3, values("name_papka", "Новая"), true));
  QCOMPARE(b.count("SELECT COUNT(*) FROM Dogovor WHERE Papka = 'Склад'"), 2);
}

void ReferenceBookTest::systemFoldersStay() {
  Books b;
  const int all = b.folderId("Все");
  const int deleted = b.folderId("Удалённые");
  QVERIFY(all > 0 && deleted > 0);
  b.exec("UPDATE Dogovor SET PAPK_ID = (SELECT \"Код\" FROM Papki WHERE name_papka = 'Все') WHERE \"Код\" = 12");
  QVERIFY_THROWS_EXCEPTION(BookRefusal, replaceBookRow(b.session, folderBook(), all, values("name_papka", "Общая"), true));
  QCOMPARE(b.value("SELECT Papka FROM Dogovor WHERE \"Код\" = 12").toString(), QStringLiteral("Офис"));
  QVERIFY_THROWS_EXCEPTION(BookRefusal, deleteBookRow(b.session, folderBook(), deleted));
  QVERIFY_THROWS_EXCEPTION(BookRefusal, addBookRow(b.session, folderBook(), values("name_papka", " Все ")));
  QVERIFY_THROWS_EXCEPTION(BookRefusal, replaceBookRow(b.session, folderBook(), 5, values("name_papka", "Удалённые"), false));
  QCOMPARE(b.count("SELECT COUNT(*) FROM Papki WHERE name_papka IN ('Все', 'Удалённые')"), 2);
}

void ReferenceBookTest::folderAccessByWholeId() {
  Books b;
  for (const auto& [user, admitted] : {std::pair{3, true}, {1, true}, {13, false}, {2, false}}) {
    b.session.userId = user;
    bool ok = true;
    try {
      replaceBookRow(b.session, folderBook(), 4, values("name_papka", QStringLiteral("Офис %1").arg(user)), false);
    } catch (const kv::RightError& e) {
      ok = false;
      QCOMPARE(e.message(), QStringLiteral("У Вас нет прав доступа к данной папке"));
    }
    QCOMPARE(ok, admitted);
  }
}

void ReferenceBookTest::foldersInUseAreKept() {
  Books b;
  QVERIFY_THROWS_EXCEPTION(BookRefusal, deleteBookRow(b.session, folderBook(), 3));  // contracts
  QVERIFY_THROWS_EXCEPTION(BookRefusal, deleteBookRow(b.session, folderBook(), 5));  // a sub-folder
  deleteBookRow(b.session, folderBook(), 6);
  deleteBookRow(b.session, folderBook(), 5);
  QCOMPARE(b.count("SELECT COUNT(*) FROM Papki WHERE \"Код\" IN (3, 5, 6)"), 1);
  const qint64 added = addBookRow(b.session, folderBook(), values("name_papka", "Новая"));
  QCOMPARE(b.value("SELECT NAME_STR FROM Papki WHERE \"Код\" = ?", {added}).toString(), QStringLiteral("Новая"));
  QVERIFY(b.journal().isEmpty());  // the folder page writes no journal entries
}

void ReferenceBookTest::rightsAreChecked() {
  Books b;
  struct Case {
    const BookDeclaration* book;
    const char* ban;
    qint64 key;
  } cases[] = {{&currencyBook(), "IS_SPR_VAL", 1}, {&roleBook(), "IS_SPR_ROLI", 1}, {&folderBook(), "IS_PAPK", 5},
               {&unitBook(), "IS_ED", 0}};
  for (const Case& c : cases) {
    b.restrict({QString::fromLatin1(c.ban)});
    QVERIFY(!mayEditBook(b.session, *c.book));
    const QString column = c.book->record->fields.first().column;
    QVERIFY_THROWS_EXCEPTION(kv::RightError, addBookRow(b.session, *c.book, {{column, QStringLiteral("x")}}));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, replaceBookRow(b.session, *c.book, c.key, {{column, QStringLiteral("x")}}, true));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteBookRow(b.session, *c.book, c.key));
    b.restrict({});
    QVERIFY(mayEditBook(b.session, *c.book));
  }
  b.restrict({kParamsRight});
  for (ParamOwner o : paramOwners()) {
    QVERIFY_THROWS_EXCEPTION(kv::RightError, addParam(b.session, o, {QStringLiteral("П")}));
    QVERIFY_THROWS_EXCEPTION(kv::RightError, deleteParam(b.session, o, 1));
  }
  b.restrict({kMaterialsRight});
  QVERIFY_THROWS_EXCEPTION(kv::RightError, addMaterial(b.session, MaterialSide::Contractor, {}));
  QCOMPARE(b.count("SELECT COUNT(*) FROM Valuta") + b.count("SELECT COUNT(*) FROM Measure"), 2);
}

void ReferenceBookTest::paramTypeRules_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("wanted");
  QTest::addColumn<QString>("refusal");
  QTest::newRow("text to directory") << "TEXT" << "SPR" << "";
  QTest::newRow("directory to text") << "SPR" << "TEXT" << "";
  QTest::newRow("same") << "FLOAT" << "FLOAT" << "";
  QTest::newRow("text to number") << "TEXT" << "FLOAT" << "Невозможно изменить тип параметра на числовой!";
  QTest::newRow("date to number") << "DATE" << "FLOAT" << "Невозможно изменить тип параметра на числовой!";
  QTest::newRow("text to date") << "text" << "DATE" << "Невозможно изменить тип параметра на дату!";
  QTest::newRow("number to text") << "FLOAT" << "TEXT" << "Невозможно изменить тип числового параметра или даты!";
  QTest::newRow("date to directory") << "DATE" << "SPR" << "Невозможно изменить тип числового параметра или даты!";
  QTest::newRow("text to calculated") << "TEXT" << "CALC" << "Вычисляемым параметр делается только через формулу!";
}

void ReferenceBookTest::paramTypeRules() {
  QFETCH(QString, stored);
  QFETCH(QString, wanted);
  QFETCH(QString, refusal);
  QCOMPARE(typeChangeRefusal(stored, wanted), refusal);
}

void ReferenceBookTest::paramReplaceAndDelete() {
  Books b;
  QCOMPARE(addParam(b.session, ParamOwner::Contract, {}), qint64(0));  // no name: nothing stored
  ParamEntry money{QStringLiteral("Аванс"), kTypeFloat, {}, 2, 150.5, true};
  const qint64 a = addParam(b.session, ParamOwner::Contract, money);
  money.defaultValue = -3;
  const qint64 c = addParam(b.session, ParamOwner::Contract, money);
  QCOMPARE(b.value("SELECT DEF_VALUE FROM DopParam WHERE ID = ?", {a}).toDouble(), 150.5);
  QVERIFY(b.value("SELECT DEF_VALUE FROM DopParam WHERE ID = ?", {c}).isNull());
  QCOMPARE(b.value("SELECT PERCENT_VALUE FROM DopParam WHERE ID = ?", {a}).toInt(), 1);
  // A stored value that the type could not read is never left: the type change is refused.
  const qint64 t = addParam(b.session, ParamOwner::Counterparty, {QStringLiteral("Вид"), kTypeText});
  b.db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (?, 5, 'не число')"), {t});
  try {
    replaceParam(b.session, ParamOwner::Counterparty, t, {QStringLiteral("Вид"), kTypeFloat});
    QFAIL("the change to a number went through");
  } catch (const BookRefusal& e) {
    QCOMPARE(e.message(), QStringLiteral("Невозможно изменить тип параметра на числовой!"));
  }
  replaceParam(b.session, ParamOwner::Counterparty, t, {QStringLiteral("Вид работ"), kTypeSpr, QStringLiteral("Виды работ"), 4});
  auto def = readParam(b.session, ParamOwner::Counterparty, t);
  QVERIFY(def);
  QCOMPARE(def->type, kTypeSpr);
  QCOMPARE(def->kind, QStringLiteral("Виды работ"));
  QCOMPARE(def->pos.toInt(), 4);
  // Back to text: the kind stays as it was.
  replaceParam(b.session, ParamOwner::Counterparty, t, {QStringLiteral("Вид работ"), kTypeText, QString()});
  QCOMPARE(readParam(b.session, ParamOwner::Counterparty, t)->kind, QStringLiteral("Виды работ"));
  // A calculated parameter stays calculated.
  b.db.exec(QStringLiteral("UPDATE DopParam SET TypeParam = 'CALC', IS_CALC = 1 WHERE ID = ?"), {a});
  replaceParam(b.session, ParamOwner::Contract, a, {QStringLiteral("Аванс, %"), kTypeText});
  QCOMPARE(b.value("SELECT TypeParam FROM DopParam WHERE ID = ?", {a}).toString(), kTypeCalc);
  // The definition goes with its values, and only its own.
  b.db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (?, 5, 'x')"), {t + 100});
  deleteParam(b.session, ParamOwner::Counterparty, t);
  QCOMPARE(b.count("SELECT COUNT(*) FROM PARAM_AGENT"), 0);
  QCOMPARE(b.count("SELECT COUNT(*) FROM PARAM_AGENT_VAL"), 1);
  QCOMPARE(standardDirectoryKinds().size(), 53);
}

void ReferenceBookTest::materialsKeepDecimalsAndAddUnits() {
  Books b;
  MaterialEntry e;
  e.type = QStringLiteral("Кабель");
  e.quantity = 12.5;
  e.unit = QStringLiteral("м");
  e.spentQuantity = 0.75;
  e.spentSum = kv::Money::parse(QStringLiteral("1 234,56"));
  e.estimateId = 7;
  const qint64 id = addMaterial(b.session, MaterialSide::Contractor, e);
  e.unit = QStringLiteral("м");
  addMaterial(b.session, MaterialSide::Customer, e);
  e.unit.clear();
  addMaterial(b.session, MaterialSide::Customer, e);
  QCOMPARE(b.count("SELECT COUNT(*) FROM Measure"), 1);  // once, and never empty
  QCOMPARE(b.value("SELECT NUMBER_Mat FROM MATERIALS WHERE ID = ?", {id}).toDouble(), 12.5);
  QCOMPARE(b.value("SELECT EXPENDIT_NUM FROM MATERIALS WHERE ID = ?", {id}).toDouble(), 0.75);
  QCOMPARE(b.value("SELECT EXPENDIT_SUMM FROM MATERIALS WHERE ID = ?", {id}).toString(), QStringLiteral("1234,56"));
  // Highlighted: a contractor's estimate material not yet presented; presenting it clears it.
  const kv::db::SqlPiece marked = materialsCondition(MaterialSide::Contractor, true);
  QCOMPARE(b.count("SELECT COUNT(*) FROM MATERIALS q WHERE " + marked.sql, marked.binds), 1);
  e.requiredToRepay = true;
  e.estimateId.reset();  // none chosen: the stored estimate stays
  replaceMaterial(b.session, id, e);
  QCOMPARE(b.count("SELECT COUNT(*) FROM MATERIALS q WHERE " + marked.sql, marked.binds), 0);
  QCOMPARE(b.value("SELECT ID_ESTIMATE FROM MATERIALS WHERE ID = ?", {id}).toInt(), 7);
  deleteMaterial(b.session, id);
  QCOMPARE(b.journal(), QStringList{"Удаление материала: Из справочника удален материал роль 'Кабель'"});
}

KV_TEST(ReferenceBookTest)
#include "test_books.moc"
