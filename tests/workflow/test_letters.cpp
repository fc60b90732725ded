#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/shapes/foldertree.h"
#include "core/shapes/listdeclaration.h"
#include "core/ui/shapes/folderpane.h"
#include "core/shell/docking.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"
#include "core/files/objectfiles.h"
#include "core/filestore/firebird.h"
#include "core/office/docxreader.h"
#include "core/ui/shapes/pickerfield.h"
#include "officefixtures.h"
#include "firebirdtest.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/letters.h"
#include "workflow/tasks.h"
#include "workflow/ui/letterwindows.h"

using namespace kv;
using namespace kv::workflow;

namespace {

QString lt(const char* s) { return QString::fromUtf8(s); }

// Contracts 5 "Д-5" and 6 "Д-6"; the number dialog answers from `answers` (empty: cancelled) and
// letter cards go to `onCard` instead of the screen.
struct LettersDb : kvtest::SessionDb {
  QList<std::optional<LetterNumberChoice>> answers;
  std::function<void(TFormLetter&)> onCard;
  QTemporaryDir files;
  LettersDb() : SessionDb(11, lt("Иванов")) {
    db.insert(lt("USERS"), {{lt("Код"), 11}, {lt("NAME_US"), lt("Иванов")}});
    db.insert(lt("Dogovor"), {{lt("Код"), 5}, {lt("Noner_doc"), lt("Д-5")}});
    db.insert(lt("Dogovor"), {{lt("Код"), 6}, {lt("Noner_doc"), lt("Д-6")}});
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    setLetterNumberAsker([this]() -> std::optional<LetterNumberChoice> {
      if (answers.isEmpty()) return std::nullopt;
      return answers.takeFirst();
    });
    setLetterCardShower([this](TFormLetter& c) {
      if (onCard) onCard(c);
    });
    for (const char* name : {"person", "contract", "counterparty", "letterCategory"})
      if (!pickerRegistered(lt(name))) registerPicker(lt(name), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    ui::ListForm::setFirstRowsWait(-1);
  }
  ~LettersDb() {
    setLetterNumberAsker({});
    setLetterCardShower({});
  }
  qint64 letter(const QString& number, const QVariantMap& more = {}) {
    QVariantMap v{{lt("NOMER"), number}};
    v.insert(more);
    return db.insert(lt("Letters"), v);
  }
  QString file(const char* name) {
    QFile f(files.filePath(lt(name)));
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    return f.fileName();
  }
};

}  // namespace

class TestLetters : public QObject {
  Q_OBJECT
 private slots:
  // Counters: read fresh for each type, only the chosen one advanced, inside the add.
  void counters() {
    LettersDb f;
    f.exec("UPDATE REG SET REG1 = NULL, REG2 = NULL");
    QCOMPARE(proposedLetterNumber(f.db, kLetterOutgoing), lt("И1"));
    QCOMPARE(proposedLetterNumber(f.db, kLetterIncoming), lt("В1"));
    QCOMPARE(proposedLetterNumber(f.db, lt("Прочие")), QString());
    addLetter(f.session, {lt("И1"), kLetterOutgoing});
    QCOMPARE(f.value(lt("SELECT COALESCE(REG1, '') || '/' || COALESCE(REG2, 'пусто') FROM REG")).toString(), lt("1/пусто"));
    addLetter(f.session, {lt("своё"), kLetterIncoming});  // typed: the counter grows all the same
    QCOMPARE(proposedLetterNumber(f.db, kLetterIncoming), lt("В2"));
    // Another session took one meanwhile: the next proposal reads it.
    f.exec("UPDATE REG SET REG1 = 7");
    QCOMPARE(proposedLetterNumber(f.db, kLetterOutgoing), lt("И8"));
    const QString r = randomLetterNumber(f.db, kLetterIncoming);
    QVERIFY(r.startsWith(lt("В")) && !letterNumberTaken(f.db, r));
    QCOMPARE(f.value(lt("SELECT MAX(N_PP) FROM Letters")).toInt(), 2);
    QCOMPARE(f.journal(), (QStringList{lt("Добавление письма: Добавлено письмо № 'И1'"), lt("Добавление письма: Добавлено письмо № 'своё'")}));
  }

  // Duplicates are compared ignoring case, Cyrillic included; a letter's own number passes.
  void duplicates() {
    LettersDb f;
    const qint64 k = f.letter(lt("И1"));
    QVERIFY(letterNumberTaken(f.db, lt("и1")));
    QVERIFY(!letterNumberTaken(f.db, lt("и1"), k));
    QVERIFY(!letterNumberTaken(f.db, lt("И2")));
    bool refused = false;
    try {
      addLetter(f.session, {lt("и1"), kLetterOutgoing});
    } catch (const Refusal& e) {
      refused = e.message() == letterDuplicateOnAdd(lt("и1"));
    }
    QVERIFY(refused);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM Letters")), 1);
  }

  // Deleting letters takes their tasks (with their rows and files) and their files, one entry each.
  void deleteCascade() {
    LettersDb f;
    const qint64 a = f.letter(lt("И1")), b = f.letter(lt("И2")), keep = f.letter(lt("И3"), {{lt("PARENT"), a}});
    for (const auto& [key, number] : {std::pair{a, lt("И1")}, std::pair{b, lt("И2")}, std::pair{keep, lt("И3")}}) {
      const qint64 t = f.db.insert(lt("TASKS"), {{lt("USE_TASK"), kTaskOfLetter}, {lt("NOMERDOC_TASK"), number}, {lt("ID_DOC_TASK"), key}});
      f.db.insert(lt("TASKS_NAP"), {{lt("TASK_ID"), t}});
      f.db.insert(lt("FILES_OTHE"), {{lt("IS_FILES"), kTaskFileKind}, {lt("KOD_OBJ"), QString::number(t)}});
      f.db.insert(lt("FILES_OTHE"), {{lt("IS_FILES"), kLetterFileKind}, {lt("KOD_OBJ"), number}});
    }
    deleteLetters(f.session, {a, b});
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM Letters")), 1);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM TASKS")), 1);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM TASKS_NAP")), 1);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM FILES_OTHE")), 2);
    QCOMPARE(f.value(lt("SELECT PARENT FROM Letters")).toLongLong(), a);  // kept
    QCOMPARE(f.journal(), (QStringList{lt("Удаление письма: Удалено письмо № 'И1'"), lt("Удаление письма: Удалено письмо № 'И2'")}));
    f.restrict({kContractLetterBan});
    bool refused = false;
    try {
      deleteLetters(f.session, {keep});
    } catch (const RightError&) {
      refused = true;
    }
    QVERIFY(refused);
  }

  // The list: letters of contracts the user may not see are left out, those without a contract
  // stay; a contract's list shows only its letters.
  void listVisibility() {
    LettersDb f;
    f.letter(lt("без договора"));
    f.letter(lt("Д5"), {{lt("DOG_ID"), 5}});
    f.letter(lt("Д6"), {{lt("DOG_ID"), 6}});
    f.db.insert(lt("Potrebitel"), {{lt("DOG_ID"), 6}, {lt("USER_ID"), 99}});  // an access list without this user
    auto count = [&](qint64 contract) {
      const shapes::ListDeclaration d = letterListDeclaration(f.session, contract);
      return f.count(lt("SELECT COUNT(*) FROM (") + d.selectSql + lt(")"), d.selectBinds);
    };
    QCOMPARE(count(0), 3);
    QCOMPARE(count(5), 1);
    f.restrict();
    QCOMPARE(count(0), 2);  // Д-6's access list leaves its letter out; the one without a contract stays
    QCOMPARE(count(6), 0);
  }

  // The list's add: the number loop with its messages, the new letter in the contract and folder,
  // exactly the handed-over files, the card opened; a renumbering on the card takes files and
  // tasks along and the card follows the new number.
  void addAndRenumber() {
    LettersDb f;
    f.letter(lt("И1"));
    TLIST_LETERS list(f.session, 5, lt("Д-5"), false);
    QCOMPARE(f.value(lt("SELECT NAME_PAPKA FROM PAPKI_LETER")).toString(), lt(" Все"));
    f.answers = {LetterNumberChoice{kLetterOutgoing, lt("и1")}, LetterNumberChoice{kLetterOutgoing, lt("И5")}};
    bool shown = false;
    f.onCard = [&](TFormLetter& card) {
      shown = true;
      QCOMPARE(card.windowTitle(), lt("Письмо № И5"));
      QCOMPARE(card.fileList()->objectKey, card.letterNumber());
      card.lineEditor(lt("NOMER"))->setText(lt("И6"));
      f.db.insert(lt("TASKS"), {{lt("USE_TASK"), kTaskOfLetter}, {lt("NOMERDOC_TASK"), lt("И5")}});
      QVERIFY(card.save());
      QCOMPARE(card.windowTitle(), lt("Письмо № И6"));
      QCOMPARE(card.fileList()->objectKey, card.letterNumber());
      card.lineEditor(lt("NOMER"))->setText(lt("и1"));
      QVERIFY(!card.save());
    };
    const AddedLetter added = list.addLetter({lt("тема"), lt("mail-1"), {f.file("скан.pdf")}});
    QVERIFY(shown);
    QVERIFY(added.key != 0);
    QCOMPARE(added.description, lt("Письмо. Тип: \"Исходящие\", Номер: И5, Дата: 10.03.2026"));
    QStringList texts;
    for (const auto& c : f.dialogs.calls()) texts << c.text;
    QVERIFY(texts.contains(letterDuplicateOnAdd(lt("и1"))));
    QVERIFY(texts.contains(kLetterNumberEmpty));
    QVERIFY(texts.contains(letterDuplicateOnSave(lt("и1"))));
    QCOMPARE(f.value(lt("SELECT NOMER || '/' || DOG_ID || '/' || DOC_NOMER || '/' || PREDMET || '/' || MAIL_ID FROM Letters WHERE KOD = ?"),
                     {added.key}).toString(),
             lt("И6/5/Д-5/тема/mail-1"));
    QCOMPARE(f.value(lt("SELECT KOD_OBJ FROM FILES_OTHE WHERE IS_FILES = '2'")).toString(), lt("И6"));
    QCOMPARE(f.value(lt("SELECT NOMERDOC_TASK FROM TASKS")).toString(), lt("И6"));
    QVERIFY(f.journal().filter(lt("Изменение письма")).value(0).contains(lt("Номер с 'И5' на 'И6';")));
    // Cancelled: nothing.
    f.answers.clear();
    QCOMPARE(list.addLetter().key, 0);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM Letters")), 2);
  }

  void cardFitsASmallScreen_data() { kvtest::addSkinRows(); }
  // The card fits a 1024x768 screen with its title bar, and the sender's and the recipient's names
  // keep room beside their two source buttons (they had 70 px).
  void cardFitsASmallScreen() {
    QFETCH(QString, skin);
    QFETCH(int, fontSize);
    LettersDb f;
    f.session.skinName = skin;
    f.session.fontSize = fontSize;
    const qint64 id = f.letter(lt("И1"), {{lt("DOG_ID"), 5}});
    TFormLetter card(f.session);
    QVERIFY(card.open(id));
    const QStringList tooLarge = kvtest::tooLargeFor(&card, QSize(1024, 768 - 40));
    QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(lt("; "))));
    card.resize(1024 - 8, 768 - 40);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    for (const char* party : {"OTP_ID", "POL_ID"})
      QVERIFY(card.referenceEditor(QString::fromLatin1(party))->lineEdit()->width() >= 160);
    // The categories dialog too: its filter hint on one line made it wider than a 1024 px screen, so the
    // dialog must be able to be narrower than that line.
    TSPR_LETTER_KAT categories(f.session);
    const QStringList categoriesTooLarge = kvtest::tooLargeFor(&categories, QSize(1024, 768 - 40));
    QVERIFY2(categoriesTooLarge.isEmpty(), qPrintable(categoriesTooLarge.join(lt("; "))));
    QVERIFY(categories.minimumSizeHint().width() < categories.fontMetrics().horizontalAdvance(shapes::kFilterRowHint));
  }

  // Folders: " Все" is made once; moves are refused under the bans.
  void foldersAndMoves() {
    LettersDb f;
    const qint64 k = f.letter(lt("И1"));
    TLIST_LETERS list(f.session, 0, {}, false);
    TLIST_LETERS again(f.session, 0, {}, false);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM PAPKI_LETER")), 1);
    const qint64 folder = f.db.insert(lt("PAPKI_LETER"), {{lt("NAME_PAPKA"), lt("Входящие 2026")}, {lt("IS_PARENT"), 0}});
    list.list()->reloadFolders();
    list.list()->selectKey(k);
    f.restrict({kLetterBan});
    QVERIFY(!list.list()->moveSelectedTo(folder));
    f.asAdmin();
    // A drag asks first: one letter by its number and date of receipt, several by their count.
    f.db.exec(lt("UPDATE Letters SET DATE_START = '2026-03-02' WHERE KOD = ?"), {k});
    const qint64 other = f.letter(lt("В5"));
    list.list()->folderPane()->refresh();
    f.dialogs.answer(ui::kNo);
    QVERIFY(!list.list()->folderPane()->dropMembers({k}, folder));
    QCOMPARE(f.dialogs.calls().last().text, lt("Переместить заявку \"И1\" от 02.03.2026 в папку \"Входящие 2026\""));
    f.dialogs.answer(ui::kNo);
    QVERIFY(!list.list()->folderPane()->dropMembers({k, other}, folder));
    QCOMPARE(f.dialogs.calls().last().text, lt("Переместить 2 заявки(ов) в папку \"Входящие 2026\""));
    QVERIFY(list.list()->moveSelectedTo(folder));
    QCOMPARE(f.value(lt("SELECT PAPKA FROM Letters WHERE KOD = ?"), {k}).toLongLong(), folder);
  }
  // With the bodies in the Firebird file store: deleting a letter takes the bodies of its files and
  // of its tasks' files out of the store; another letter's stay.
  void deleteBodiesInTheFileStore() {
    if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed");
    LettersDb f;
    const QString gdb = f.files.filePath(lt("BASEFILE.GDB"));
    QString error;
    QVERIFY2(kvtest::makeFirebirdFile(gdb, &error), qPrintable(error));
    const QString name = filestore::fileStoreConnectionName;
    QVERIFY2(filestore::openFirebird(name, {QString(), -1, gdb}, lt("SYSDBA"), QString(), &error), qPrintable(error));
    struct Closer {
      QString name;
      ~Closer() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
      }
    } closer{name};
    QSqlQuery fq(QSqlDatabase::database(name, false));
    QVERIFY2(fq.exec(lt("CREATE TABLE FILE_TAB_OTHE (ID INTEGER NOT NULL PRIMARY KEY, ID_FILE INTEGER, IS_FILE BLOB)")),
             qPrintable(fq.lastError().text()));
    f.session.install.fileStoreEnabled = true;
    QList<qint64> keptFiles, goneFiles;
    for (const auto& number : {lt("И1"), lt("И2")}) {
      const qint64 letter = f.letter(number);
      const qint64 t = f.db.insert(lt("TASKS"), {{lt("USE_TASK"), kTaskOfLetter}, {lt("NOMERDOC_TASK"), number}, {lt("ID_DOC_TASK"), letter}});
      QList<qint64>& list = number == lt("И1") ? goneFiles : keptFiles;
      list << f.db.insert(lt("FILES_OTHE"), {{lt("IS_FILES"), kTaskFileKind}, {lt("KOD_OBJ"), QString::number(t)}, {lt("NAME_FILES"), lt("t.txt")}});
      list << f.db.insert(lt("FILES_OTHE"), {{lt("IS_FILES"), kLetterFileKind}, {lt("KOD_OBJ"), number}, {lt("NAME_FILES"), lt("l.txt")}});
    }
    int id = 0;
    for (qint64 key : goneFiles + keptFiles)
      QVERIFY(fq.exec(lt("INSERT INTO FILE_TAB_OTHE (ID, ID_FILE) VALUES (%1, %2)").arg(++id).arg(key)));
    deleteLetters(f.session, {f.value(lt("SELECT KOD FROM Letters WHERE NOMER = 'И1'")).toLongLong()});
    QList<qint64> left;
    QVERIFY(fq.exec(lt("SELECT ID_FILE FROM FILE_TAB_OTHE ORDER BY ID_FILE")));
    while (fq.next()) left << fq.value(0).toLongLong();
    QCOMPARE(left, keptFiles);
  }

  // Categories: each change with its entry after it, the row as changed.
  void categories() {
    LettersDb f;
    const qint64 k = addLetterCategory(f.session, lt("Претензия"), lt("О нарушении сроков"));
    replaceLetterCategory(f.session, k, lt("Ответ"), lt("На претензию"));
    QCOMPARE(f.value(lt("SELECT NAMEPKAT || '/' || PREDMETKAT FROM LETTER_KAT WHERE ID = ?"), {k}).toString(), lt("Ответ/На претензию"));
    deleteLetterCategory(f.session, k);
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM LETTER_KAT")), 0);
    QCOMPARE(f.journal().size(), 3);
    QVERIFY(f.journal().at(1).endsWith(lt("с 'Претензия' на 'Ответ'")));
    QVERIFY(f.journal().at(2).endsWith(lt("'Ответ'")));
  }

  // Links: the chain is found from any letter; a moved letter takes its subtree along; a link that
  // would make a cycle is refused; unlinking the middle splits the chain; a gone parent ends the walk.
  void links() {
    LettersDb f;
    const qint64 a = f.letter(lt("И1")), b = f.letter(lt("И2")), c = f.letter(lt("И3")), d = f.letter(lt("И4"));
    linkLetter(f.session, a, b);
    linkLetter(f.session, b, c);
    for (qint64 k : {a, b, c}) {
      const QList<qint64> chain = letterChain(f.db, k);
      QCOMPARE(QSet<qint64>(chain.begin(), chain.end()), (QSet<qint64>{a, b, c}));
    }
    for (auto [focused, picked] : QList<std::pair<qint64, qint64>>{{a, a}, {c, a}, {c, b}}) {
      try {
        linkLetter(f.session, focused, picked);
        QFAIL("a cycle was accepted");
      } catch (const Refusal& r) {
        QCOMPARE(r.message(), kLetterCycleRefusal);
      }
    }
    linkLetter(f.session, d, b);  // b moves under d with c below it
    QCOMPARE(letterChain(f.db, c).size(), 3);
    QVERIFY(!letterChain(f.db, c).contains(a));
    unlinkLetter(f.session, b);
    QCOMPARE(letterChain(f.db, c), (QList<qint64>{b, c}));
    QCOMPARE(letterChain(f.db, d), (QList<qint64>{d}));
    f.db.exec(lt("UPDATE Letters SET PARENT = 999 WHERE KOD = ?"), {d});
    QCOMPARE(letterChain(f.db, d), (QList<qint64>{d}));
  }

  // A template fill: every placeholder replaced and the result stored as the letter's file with its
  // description; a .doc template is refused and stores nothing.
  void fromTemplate() {
    LettersDb f;
    f.letter(lt("И7"));
    const QString docx = f.files.filePath(lt("бланк.docx"));
    QVERIFY(kvtest::writeDocx(docx, lt("<w:p><w:r><w:t>Письмо [Номер] от [Дата]</w:t></w:r></w:p>")));
    const qint64 tpl = addLetterTemplate(f.session, docx);
    QCOMPARE(letterPlaceholders().size(), 10);
    const qint64 file = addLetterFromTemplate(f.session, tpl, lt("И7"), {{lt("[Номер]"), lt("И7")}, {lt("[Дата]"), lt("10.03.2026")}},
                                              lt("ответ"));
    const std::optional<QByteArray> body = files::readFileBody(f.session, files::FileTable::Object, file);
    QVERIFY(body);
    const QString out = f.files.filePath(lt("out.docx"));
    QVERIFY(kvtest::writeBytes(out, *body));
    QCOMPARE(office::readDocxParagraphs(out).value_or(QStringList()), QStringList{lt("Письмо И7 от 10.03.2026")});
    QCOMPARE(f.value(lt("SELECT IS_FILES || '/' || KOD_OBJ || '/' || COMMENT FROM FILES_OTHE WHERE KOD = ?"), {file}).toString(),
             lt("2/И7/ответ"));
    const qint64 doc = addLetterTemplate(f.session, f.file("old.doc"));
    const int before = f.count(lt("SELECT COUNT(*) FROM FILES_OTHE"));
    QVERIFY_THROWS_EXCEPTION(Refusal, addLetterFromTemplate(f.session, doc, lt("И7"), {}, {}));
    QCOMPARE(f.count(lt("SELECT COUNT(*) FROM FILES_OTHE")), before);
    QVERIFY_THROWS_EXCEPTION(Refusal, addLetterTemplate(f.session, f.file("note.txt")));
  }
};

KV_TEST(TestLetters)
#include "test_letters.moc"
