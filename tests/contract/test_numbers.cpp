/*
 * Exercises contract numbering from three sides: whether a number may be used, how the next one is
 * made from a template and its counter, and how the types and categories holding those templates
 * are edited. Repeat flags kept in the database decide whether a number in use is refused, while
 * issuing a number moves the counter stored with the type or category. Tests that need a database
 * build their own and read rows, counters or the journal back. Two of them run a pair of threads
 * on separate connections, since both the check and the counter must hold between writers.
 */
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include "contract/contracttypes.h"
#include "contract/numbers.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

// Contract "Д-1" with all four numbers, contract "Д-2", and a snapshot copy of the first that
// alone holds "СН-1".
struct NumbersDb : kvtest::SessionDb {
  // Keys of the two ordinary contracts. The tests pass 0 in place of a key for a contract that is
  // not saved yet.
  qint64 first = 0, second = 0;
  NumbersDb() {
    first = db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "Д-1"}, {"Dop_nomer", "ДН-1"}, {"N_PP", 7},
                                                  {"Dop_d1", "ГР-1"}});
    second = db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "Д-2"}, {"N_PP", 8}});
    db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "СН-1"}, {"ORIGIN_ID", first}});
  }
  // Kinds count from 1 and the array from 0. The whole set is written, so a kind left out becomes
  // allowed even if it was refused before.
  void refuse(std::initializer_list<int> kinds) const {
    RepeatFlags f;
    for (int k : kinds) f.refused[k - 1] = true;
    writeRepeatFlags(db, f);
  }
};

// Issues `count` numbers of the type on a connection of its own, each in its own transaction.
class Issuer : public QThread {
 public:
  Issuer(QString path, qint64 typeKey, int count) : path_(std::move(path)), key_(typeKey), count_(count) {}
  // Filled on the worker thread without a lock; read it only after wait() returns.
  QStringList numbers;
  QString error;

 protected:
  // The connection is opened here and not in the constructor, which runs on the thread that
  // creates the object. A Refusal ends the loop and is kept as text for the test to report.
  void run() override {
    try {
      db::Database db;
      db.open(path_);
      for (int i = 0; i < count_; ++i) numbers << nextContractTypeNumber(db, {}, key_);
    } catch (const Refusal& e) {
      error = e.fullText();
    }
  }

 private:
  QString path_;
  qint64 key_;
  int count_;
};

// Creates a contract with the number when the rule lets it, checking inside the write transaction.
class Creator : public QThread {
 public:
  explicit Creator(QString path) : path_(std::move(path)) {}
  bool created = false;
  QString error;
  QThread* partner = nullptr;

 protected:
  void run() override {
    try {
      db::Database db;
      db.open(path_);
      // The transaction opens before the check, so that check and insert belong together. Checking
      // first would let both writers see the number as free and both insert it.
      db::Transaction t(db);
      if (isContractNumberFree(db, kContractNumber, 0, QStringLiteral("ОБЩ-1"))) {
        QThread::msleep(50);  // the other writer tries meanwhile
        db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "ОБЩ-1"}});
        created = true;
      }
      // Reached also when the number was taken; nothing was inserted then, and the transaction
      // merely ends.
      t.commit();
    } catch (const Refusal& e) {
      error = e.fullText();
    }
  }

 private:
  QString path_;
};

}  // namespace

class TestNumbers : public QObject {
  Q_OBJECT
 private slots:
  void numberRule_data() {
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("contract");  // "new", "first", "second"
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("free");
    const QList<int> none, all{1, 2, 3, 4};
    QTest::newRow("repeats allowed: another's number") << none << 1 << "new" << "Д-1" << true;
    QTest::newRow("new contract, number in use") << all << 1 << "new" << "Д-1" << false;
    // A contract's own row does not count against it; otherwise saving a card with its number
    // unchanged would be refused.
    QTest::newRow("own number") << all << 1 << "first" << "Д-1" << true;
    QTest::newRow("another contract's number") << all << 1 << "second" << "Д-1" << false;
    QTest::newRow("unused number") << all << 1 << "second" << "Д-3" << true;
    // A new contract is checked against snapshots too, an existing one is not, so the same value
    // gives the opposite answer in the next row.
    QTest::newRow("new contract, snapshot's number") << all << 1 << "new" << "СН-1" << false;
    QTest::newRow("existing contract, snapshot's number") << all << 1 << "second" << "СН-1" << true;
    QTest::newRow("empty value") << all << 1 << "new" << "" << true;
    QTest::newRow("kind outside the four") << all << 5 << "new" << "Д-1" << true;
    QTest::newRow("additional number") << all << 2 << "second" << "ДН-1" << false;
    // Each kind has its own flag: the number is in use, but repeats of kind 2 are allowed.
    QTest::newRow("additional number, only kind 1 refused") << QList<int>{1} << 2 << "second" << "ДН-1" << true;
    // Ordinals compare as numbers, so 07 meets the first contract's 7.
    QTest::newRow("ordinal 07 is 7") << all << 3 << "second" << "07" << false;
    QTest::newRow("ordinal unused") << all << 3 << "first" << "9" << true;
    QTest::newRow("registration number") << all << 4 << "new" << "ГР-1" << false;
    // Each kind is compared with its own column: Д-1 is in use as a contract number but not as a
    // registration number.
    QTest::newRow("number kind 1 checked as kind 4") << all << 4 << "new" << "Д-1" << true;
    // Pasted into the SQL text, this value would make the condition true for other rows and count
    // as taken. Treated as plain data it matches no number and is free.
    QTest::newRow("quote in the value stays a value") << all << 1 << "new" << "x' OR '1'='1" << true;
  }
  void numberRule() {
    QFETCH(QList<int>, refused);
    QFETCH(int, kind);
    QFETCH(QString, contract);
    QFETCH(QString, value);
    QFETCH(bool, free);
    NumbersDb f;
    RepeatFlags flags;
    for (int k : refused) flags.refused[k - 1] = true;
    writeRepeatFlags(f.db, flags);
    // A label other than the two known ones gives 0, a contract not saved yet.
    const qint64 id = contract == "first" ? f.first : contract == "second" ? f.second : 0;
    QCOMPARE(isContractNumberFree(f.db, kind, id, value), free);
  }

  // The flags are read on every check, so the settings window's change applies at once; an
  // ordinal that is no whole number is refused rather than compared as text.
  void flagsAndOrdinals() {
    NumbersDb f;
    // The same call is repeated below with only the flags changed in between, and its answer must
    // flip.
    QVERIFY(isContractNumberFree(f.db, kContractNumber, 0, QStringLiteral("Д-1")));
    f.refuse({1, 3});
    const RepeatFlags read = readRepeatFlags(f.db);
    QVERIFY(read.forKind(1) && !read.forKind(2) && read.forKind(3) && !read.forKind(4));
    QVERIFY(!isContractNumberFree(f.db, kContractNumber, 0, QStringLiteral("Д-1")));
    QVERIFY_THROWS_EXCEPTION(NumberRefusal, isContractNumberFree(f.db, kOrdinalNumber, 0, QStringLiteral("7а")));
    // Blanks around an ordinal are ignored: this is the second contract's 8.
    QVERIFY(!isContractNumberFree(f.db, kOrdinalNumber, 0, QStringLiteral(" 8 ")));
    // A file whose Setings row is missing allows every repeat and gets the row on save.
    f.exec("DELETE FROM Setings");
    QVERIFY(!readRepeatFlags(f.db).forKind(1));
    f.refuse({2});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Setings")), 1);
    QVERIFY(readRepeatFlags(f.db).forKind(2));
  }

  void messages() {
    // The kind picks the wording, and for the same taken number the card's text differs from the
    // one for a new contract. Whole texts are compared, so a change of wording must be made here
    // too.
    QCOMPARE(cardNumberTakenMessage(1, "5"),
             QStringLiteral("Договор с номером 5 уже существует. Для продолжения укажите другой номер договора."));
    QCOMPARE(cardNumberTakenMessage(3, "5"), QStringLiteral("Договор с порядковым номером 5 уже существует. Укажите другой номер."));
    QCOMPARE(newContractNumberTakenMessage("5"), QStringLiteral("Договор с номером 5 уже существует. Укажите другой номер."));
  }

  // Only the Dogovor row takes the new number; the rows hanging on the contract stay attached by
  // DOG_ID under their old number texts. Outside a transaction nothing is written.
  void renumbering() {
    NumbersDb f;
    f.db.insert(QStringLiteral("Spisok_agent"), {{"Kod_doc", "Д-1"}, {"DOG_ID", f.first}});
    f.db.insert(QStringLiteral("Soglas_tab"), {{"Doc_kod_s", "Д-1"}, {"DOG_ID", f.first}});
    QVERIFY_THROWS_EXCEPTION(db::DbError, renumberContract(f.db, f.first, "Д-1", "Д-10"));
    QCOMPARE(f.value(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {f.first}).toString(), "Д-1");
    {
      db::Transaction t(f.db);
      renumberContract(f.db, f.first, "Д-1", "Д-10");
      // An unknown key throws, yet the transaction stays usable: the commit below still keeps the
      // first renumbering.
      QVERIFY_THROWS_EXCEPTION(db::DbError, renumberContract(f.db, 9999, "x", "y"));
      t.commit();
    }
    QCOMPARE(f.value(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {f.first}).toString(), "Д-10");
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Spisok_agent WHERE DOG_ID = ? AND Kod_doc = 'Д-1'"), {f.first}), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Soglas_tab WHERE DOG_ID = ? AND Doc_kod_s = 'Д-1'"), {f.first}), 1);
  }

  // A random number is drawn again while the rule refuses it; where repeats are allowed the first
  // draw stands.
  void randomNumbers() {
    NumbersDb f;
    f.db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "Р-11"}});
    f.db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "Р-22"}});
    QList<int> draws{11, 22, 33};
    // Holds the list by reference, so refilling draws restarts the sequence. takeFirst needs a
    // non-empty list, so queue at least as many numbers as the call will draw.
    auto next = [&draws] { return draws.takeFirst(); };
    QCOMPARE(randomContractNumber(f.db, QStringLiteral("Р-"), next), QStringLiteral("Р-11"));
    f.refuse({1});
    // The call above used up 11. Now all three are needed: 11 and 22 are refused and 33 is
    // accepted.
    draws = {11, 22, 33};
    QCOMPARE(randomContractNumber(f.db, QStringLiteral("Р-"), next), QStringLiteral("Р-33"));
    // A source that only repeats a taken number must end in a refusal, not in an endless loop.
    QVERIFY_THROWS_EXCEPTION(NumberRefusal, randomContractNumber(f.db, QStringLiteral("Р-"), [] { return 11; }));
    const QString bare = randomContractNumber(f.db, {});
    // With no source passed in, the number drawn lies between 0 and 99999 and has no leading
    // zeros.
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,4})$")).match(bare).hasMatch(), qPrintable(bare));
  }

  // Two writers on two connections checking the same new number inside their write transactions:
  // exactly one contract gets it.
  void twoWritersOneNumber() {
    NumbersDb f;
    f.refuse({1});
    Creator a(f.path), b(f.path);
    a.start();
    b.start();
    // The time limit turns a deadlock between the writers into a failed check instead of an
    // endless wait.
    QVERIFY(a.wait(30000) && b.wait(30000));
    // The writer that comes second must find the number taken and finish normally; being turned
    // away with an error does not pass.
    QVERIFY2(a.error.isEmpty() && b.error.isEmpty(), qPrintable(a.error + b.error));
    QCOMPARE(int(a.created) + int(b.created), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Dogovor WHERE Noner_doc = 'ОБЩ-1'")), 1);
  }

  // ---- templates

  void templates_data() {
    QTest::addColumn<QString>("prefix");
    // A QVariant, so that a row can store a null counter as well as a number.
    QTest::addColumn<QVariant>("counter");  // NOMER_PP before
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("year");
    QTest::addColumn<QString>("counterparty");
    QTest::addColumn<QString>("number");
    // 16 + 1 = 17, padded to five digits as 00017, then the suffix and last the year.
    QTest::newRow("full template") << "КР-" << QVariant(16) << 5 << "/П-" << true << "" << "КР-00017/П-2024";
    QTest::newRow("no digits") << "" << QVariant(6) << 0 << "" << false << "" << "7";
    // The digit count is a minimum width: 12345 is not cut to three.
    QTest::newRow("counter longer than digits") << "" << QVariant(12344) << 3 << "" << false << "" << "12345";
    QTest::newRow("empty counter counts as 0") << "А" << QVariant() << 2 << "" << false << "" << "А01";
    // A counterparty prefix replaces the template's own КР- and is not added to it.
    QTest::newRow("counterparty prefix") << "КР-" << QVariant(1) << 3 << "/С" << true << "ООО-" << "ООО-002/С2024";
  }
  void templates() {
    QFETCH(QString, prefix);
    QFETCH(QVariant, counter);
    QFETCH(int, digits);
    QFETCH(QString, suffix);
    QFETCH(bool, year);
    QFETCH(QString, counterparty);
    QFETCH(QString, number);
    kvtest::SessionDb f;
    const qint64 key = f.db.insert(QStringLiteral("TYPE_DOG"),
                                   {{"TYPE_NAME", "Подряд"}, {"NOMER_SH", prefix}, {"NOMER_PP", counter},
                                    {"NOMER_RAZAD", digits}, {"PNOMER_SH", suffix}, {"N_GOD", int(year)}});
    // With key 0 the type is found by its name. The year is passed in, so the expected text does
    // not depend on today's date.
    QCOMPARE(nextContractTypeNumber(f.db, QStringLiteral("Подряд"), 0, counterparty, 2024), number);
    // One issue moves the counter by exactly one; a null counter reads as 0 here and must have
    // become 1.
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {key}).toLongLong(),
             counter.toLongLong() + 1);
    // With a key given, the wrong name does not matter. This is the second issue, hence + 2, and
    // without a counterparty the type's own prefix is used again.
    QCOMPARE(nextContractTypeNumber(f.db, QStringLiteral("другое имя"), key, {}, 2024),
             templateNumber(prefix, counter.toLongLong() + 2, digits, suffix, year ? 2024 : 0));
  }

  // Types of one category share its counter; its empty prefix and suffix fall back to the type's.
  // A type or category that is not there moves nothing.
  void categoryNumbering() {
    kvtest::SessionDb f;
    const qint64 cat = f.db.insert(QStringLiteral("KAT_DOG"), {{"KAT_NAME", "Поставка"}, {"NOMER_PP", 4}, {"NOMER_RAZAD", 3}});
    const qint64 a = f.db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", "А"}, {"NOMER_SH", "А-"}, {"NOMER_PP", 50},
                                                             {"PNOMER_SH", "/а"}, {"KAT_ID", cat}});
    const qint64 b = f.db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", "Б"}, {"NOMER_SH", "Б-"}, {"KAT_ID", cat}});
    // The category's counter goes from 4 to 5 and its three digits pad it, while the prefix and
    // suffix are the type's. The other type then continues with 6.
    QCOMPARE(nextCategoryTypeNumber(f.db, a, {}, cat), QStringLiteral("А-005/а"));
    QCOMPARE(nextCategoryTypeNumber(f.db, b, {}, cat), QStringLiteral("Б-006"));
    f.db.exec(QStringLiteral("UPDATE KAT_DOG SET NOMER_SH = 'К-', PNOMER_SH = '-к', N_GOD = 1 WHERE ID = ?"), {cat});
    // The category now has a prefix and suffix of its own, and they win over А- and /а. The type
    // is found by name here, as its key is 0.
    QCOMPARE(nextCategoryTypeNumber(f.db, 0, QStringLiteral("А"), cat, {}, 2025), QStringLiteral("К-007-к2025"));
    // Numbering by category leaves the types' own counters alone: 50 stays, and the one never set
    // still reads as 0.
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {a}).toInt(), 50);
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {b}).toInt(), 0);
    QVERIFY_THROWS_EXCEPTION(Refusal, nextCategoryTypeNumber(f.db, a, {}, cat + 100));
    QVERIFY_THROWS_EXCEPTION(Refusal, nextContractTypeNumber(f.db, QStringLiteral("нет такого"), 0));
    // 4 plus the three numbers issued is 7, so the refused calls did not move the counter.
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM KAT_DOG WHERE ID = ?"), {cat}).toInt(), 7);
    QVERIFY(contractTypeExists(f.db, QStringLiteral("Б")));
    // The name is matched with its case.
    QVERIFY(!contractTypeExists(f.db, QStringLiteral("б")));
  }

  // Two writers on two connections issue numbers of one template: no number twice, and the
  // counter ends at the count issued.
  void twoWritersOneCounter() {
    kvtest::SessionDb f;
    const qint64 key = f.db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", "Т"}, {"NOMER_SH", "Т-"}, {"NOMER_PP", 0}});
    Issuer a(f.path, key, 60), b(f.path, key, 60);
    a.start();
    b.start();
    QVERIFY(a.wait(60000) && b.wait(60000));
    QVERIFY2(a.error.isEmpty() && b.error.isEmpty(), qPrintable(a.error + b.error));
    const QStringList all = a.numbers + b.numbers;
    // A set drops duplicates, so 120 entries from 2 * 60 calls mean that no number went out twice.
    // A lost counter update would show below as less than 120.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 120);
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {key}).toInt(), 120);
  }

  // ---- the windows' edits

  void typeEdits() {
    kvtest::SessionDb f;
    ContractTypeRow v;
    v.name = QStringLiteral("Аренда");
    v.prefix = QStringLiteral("АР-");
    v.counter = 1;
    v.digits = 3;
    const qint64 key = addContractType(f.session, v);
    QCOMPARE(readContractType(f.db, key)->counter, 1);

    // Another user issues a number while this window still shows counter 1.
    QCOMPARE(nextContractTypeNumber(f.db, {}, key), QStringLiteral("АР-002"));
    ContractTypeRow renamed = v;
    renamed.name = QStringLiteral("Аренда помещений");
    // The last argument is the counter the window first showed. The row still holds the same 1, so
    // the user has not touched it and the 2 reached meanwhile is kept.
    replaceContractType(f.session, key, renamed, 1);
    QCOMPARE(readContractType(f.db, key)->counter, 2);
    QCOMPARE(readContractType(f.db, key)->name, renamed.name);
    // A counter the user changed is written as typed.
    renamed.counter = 10;
    renamed.prefix = QStringLiteral("АП-");
    // Shown 2, typed 10: the two differ, so the typed value is written.
    replaceContractType(f.session, key, renamed, 2);
    QCOMPARE(readContractType(f.db, key)->counter, 10);

    // Refusals write nothing.
    ContractTypeRow bad = renamed;
    // Asks for numbering by category with no category set, which is refused.
    bad.byCategory = true;
    QVERIFY_THROWS_EXCEPTION(Refusal, replaceContractType(f.session, key, bad, 10));
    bad = renamed;
    bad.name = QStringLiteral("  ");
    QVERIFY_THROWS_EXCEPTION(Refusal, addContractType(f.session, bad));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM TYPE_DOG")), 1);

    // A category binding is written with the category; without the box both are cleared.
    ContractTypeRow bound = renamed;
    bound.byCategory = true;
    bound.categoryId = 5;
    bound.categoryName = QStringLiteral("Имущество");
    replaceContractType(f.session, key, bound, 10);
    QCOMPARE(readContractType(f.db, key)->categoryName, QStringLiteral("Имущество"));
    bound.byCategory = false;
    // The row passed in still carries key 5 and the category's name; switching byCategory off is
    // enough to clear both in the database.
    replaceContractType(f.session, key, bound, 10);
    QCOMPARE(readContractType(f.db, key)->categoryId, 0);
    QCOMPARE(readContractType(f.db, key)->categoryName, QString());

    f.restrict({kNumberingBan});
    QVERIFY_THROWS_EXCEPTION(RightError, deleteContractType(f.session, key));
    QVERIFY_THROWS_EXCEPTION(RightError, addContractType(f.session, v));
    // Counter 10 goes to 11, padded to three digits behind the new prefix, which shows that the
    // edits above reached the template.
    QCOMPARE(nextContractTypeNumber(f.db, {}, key), QStringLiteral("АП-011"));  // issuing stays possible
    f.asAdmin();
    deleteContractType(f.session, key);
    // Deleting a key that is already gone must throw and not pass unnoticed.
    QVERIFY_THROWS_EXCEPTION(db::DbError, deleteContractType(f.session, key));
    // The journal gets one entry for each addition, rename, prefix change and deletion that went
    // through. Changes of the counter or the category binding and the refused calls leave none,
    // and the order of entries is checked too.
    QCOMPARE(f.journal(), (QStringList{
                              QStringLiteral("Добавление типа договора: Добавлен тип договора  'Аренда'"),
                              QStringLiteral("Изменение типа договора: Изменен тип договора с 'Аренда' на 'Аренда помещений'"),
                              QStringLiteral("Изменение типа договора: Изменен префикс типа договора 'Аренда помещений' с 'АР-' на 'АП-'"),
                              QStringLiteral("Удаление типа договора: Удален тип договора  'Аренда помещений'"),
                          }));
  }

  void categoryEdits() {
    kvtest::SessionDb f;
    f.restrict({kNumberingBan});  // the categories have no right of their own
    CategoryRow c;
    c.name = QStringLiteral("Услуги");
    c.counter = 1;
    const qint64 id = addCategory(f.session, c);
    // The type stores both the category's key and a copy of its name; the checks at the end read
    // that copy.
    const qint64 type = f.db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", "Т"}, {"KAT_ID", id}, {"KAT_NAME", "Услуги"}});
    // 1 + 1 = 2, and with no prefix, suffix or digits set anywhere the number is the bare counter.
    QCOMPARE(nextCategoryTypeNumber(f.db, type, {}, id), QStringLiteral("2"));
    CategoryRow renamed = c;
    renamed.name = QStringLiteral("Услуги связи");
    // The same counter rule as for types: the row and the shown value are both 1, so the 2 in the
    // database stays.
    replaceCategory(f.session, id, renamed, 1);
    QCOMPARE(readCategory(f.db, id)->counter, 2);
    renamed.name.clear();
    QVERIFY_THROWS_EXCEPTION(Refusal, replaceCategory(f.session, id, renamed, 1));
    // Goes through although a type still refers to this category.
    deleteCategory(f.session, id);
    // Types keep the name and key of a renamed or deleted category.
    QCOMPARE(readContractType(f.db, type)->categoryName, QStringLiteral("Услуги"));
    QCOMPARE(readContractType(f.db, type)->categoryId, id);
    // The refused blank name leaves no entry, so only the addition, the rename and the deletion
    // are listed.
    QCOMPARE(f.journal(), (QStringList{
                              QStringLiteral("Добавление категории договора: Добавлена категория договора  'Услуги'"),
                              QStringLiteral("Изменение категории договора: Изменена категория договора с 'Услуги' на 'Услуги связи'"),
                              QStringLiteral("Удаление категории договора: Удалена категория договора  'Услуги связи'"),
                          }));
  }
};

KV_TEST(TestNumbers)
#include "test_numbers.moc"
