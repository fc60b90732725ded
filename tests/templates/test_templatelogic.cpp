/*
 * Tests the template and generated-document logic without windows, mostly against a fresh
 * kvtest::TemplateDb that each such test builds for itself. Functions that change rows take the
 * session, because they check its rights, while those that read rows take the database. A test
 * therefore acts through f.session and checks the outcome through f.db or plain SQL. Slots with a
 * _data twin run once per table row, with enums carried as int and cast back in the test. Rights
 * are narrowed with f.restrict partway through some tests, so steps that need them come earlier.
 */
#include <QTest>
#include <functional>

#include "core/db/database.h"
#include "templatefixture.h"
#include "templates/generateddocs.h"
#include "templates/placeholders.h"
#include "templates/wordfill.h"
#include "templates/workingcopy.h"
#include "templates/wordtemplates.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::templates;
using kvtest::u;

namespace {

// The tests put this before filler bytes to get a body that wordFileKind should report as Doc. The
// length is passed explicitly, so the array holds exactly these eight bytes.
const QByteArray kDocSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

using Change = std::function<void(const Session&, TemplateKind, qint64)>;

}  // namespace

// QTest keeps table values in QVariant, so Change must be a known metatype before
// addColumn<Change> and QFETCH can use it. The macro has to stand at global scope, outside the
// unnamed namespace that holds the alias.
Q_DECLARE_METATYPE(Change)

class TemplateLogicTest : public QObject {
  Q_OBJECT
 private slots:
  void templatesOfEachKind();
  // Qt Test pairs this with the slot of the same name without "_data" and calls it first. The test
  // body then runs once for each row added here, so nothing done in one row's local fixture
  // reaches the next.
  void changesUnderTheBan_data();
  void changesUnderTheBan();
  void storedBodiesAreWordDocuments_data();
  void storedBodiesAreWordDocuments();
  void generatedDocumentsOfTheirOwner();
  void deletingJournalsInOneTransaction();
  void viewNames_data();
  void viewNames();
  void workingCopyReadBack_data();
  void workingCopyReadBack();
  void editorMenus();
};

// Takes one template of each kind through its life. The steps build on each other: the list check
// at the end counts on contractT and agentT still being there and on the copy being gone.
void TemplateLogicTest::templatesOfEachKind() {
  kvtest::TemplateDb f;
  // The spaces around the name are deliberate. The name is expected back trimmed, so " Договор "
  // reads as "Договор" below.
  const qint64 contractT = createTemplate(f.session, TemplateKind::Contract, u(" Договор "), u("основной"));
  const qint64 agentT = createTemplate(f.session, TemplateKind::Counterparty, u("Письмо"), QString());
  // A new template holds exactly the empty document our writer makes.
  QCOMPARE(templateBody(f.db, TemplateKind::Contract, contractT), office::emptyDocx());
  QCOMPARE(readTemplate(f.db, TemplateKind::Contract, contractT)->name, u("Договор"));
  // Reads the column by SQL instead of through readTemplate, so the value written for a
  // counterparty template is checked independently of the code that reads it back.
  QCOMPARE(f.value(QStringLiteral("SELECT IS_PARENT FROM SH_HTML WHERE KOD = ?"), {agentT}).toInt(), 4);
  // A name made of spaces alone counts as no name and is refused instead of being stored as an
  // empty one.
  QVERIFY_THROWS_EXCEPTION(TemplateError, createTemplate(f.session, TemplateKind::Contract, u("  "), QString()));

  // Never mixed: a template of one kind is not reached as the other.
  QVERIFY(!readTemplate(f.db, TemplateKind::Counterparty, contractT));
  // Reading a template's row under the wrong kind gives an empty result, but reading its body,
  // renaming it or storing into it must throw, so a caller cannot take the mismatch for success.
  QVERIFY_THROWS_EXCEPTION(TemplateError, templateBody(f.db, TemplateKind::Contract, agentT));
  QVERIFY_THROWS_EXCEPTION(TemplateError, renameTemplate(f.session, TemplateKind::Counterparty, contractT, u("x"), {}));
  QVERIFY_THROWS_EXCEPTION(TemplateError, storeTemplateBody(f.session, TemplateKind::Contract, agentT, office::emptyDocx()));
  // Deleting under the wrong kind is expected to pass without an exception and remove nothing. The
  // lookup on the next line is what proves the row survived.
  deleteTemplate(f.session, TemplateKind::Counterparty, contractT);
  QVERIFY(readTemplate(f.db, TemplateKind::Contract, contractT));

  // A copy is a new row of the same kind with the same bytes.
  const QByteArray body = kvtest::docxOf({u("[Основные,Номер]")});
  // Replaces the empty document before copying. Otherwise the copy's bytes would match even if
  // copyTemplate had just made a new empty template.
  storeTemplateBody(f.session, TemplateKind::Contract, contractT, body);
  const qint64 copy = copyTemplate(f.session, TemplateKind::Contract, contractT, u("Копия"), u("к"));
  QVERIFY(copy != contractT);
  QCOMPARE(templateBody(f.db, TemplateKind::Contract, copy), body);
  QCOMPARE(readTemplate(f.db, TemplateKind::Contract, copy)->comment, u("к"));
  renameTemplate(f.session, TemplateKind::Contract, copy, u("Новое имя"), u("новый"));
  QCOMPARE(readTemplate(f.db, TemplateKind::Contract, copy)->name, u("Новое имя"));
  // Deletes the copy but leaves contractT, so the list check below has a contract template that it
  // must leave out.
  deleteTemplate(f.session, TemplateKind::Contract, copy);
  QVERIFY(!readTemplate(f.db, TemplateKind::Contract, copy));

  // Each list shows its own kind.
  const shapes::ListDeclaration agents = templateListDeclaration(TemplateKind::Counterparty);
  // Runs the list's own SQL as it stands, with no window. The key has to be its first column. Both
  // kinds have a row at this point, and comparing the whole list catches a foreign row as well as
  // a repeated one.
  QSqlQuery q = f.db.exec(agents.selectSql);
  QList<qint64> keys;
  while (q.next()) keys << q.value(0).toLongLong();
  QCOMPARE(keys, QList<qint64>{agentT});
}

// Crosses two kinds with six commands, which gives twelve rows. A row's name joins the kind's
// number and the command, so a failure shows which pair broke.
void TemplateLogicTest::changesUnderTheBan_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<Change>("change");
  const QByteArray docx = kvtest::docxOf({u("x")});
  // The lambdas give six functions with different parameters one common shape. "create" and "load"
  // ignore the id because they make a new row. docx is captured by value, since the lambdas run
  // after this function has returned.
  const QList<std::pair<const char*, Change>> changes = {
      {"create", [](const Session& s, TemplateKind k, qint64) { createTemplate(s, k, u("Новый"), {}); }},
      {"rename", [](const Session& s, TemplateKind k, qint64 id) { renameTemplate(s, k, id, u("Другое"), {}); }},
      {"copy", [](const Session& s, TemplateKind k, qint64 id) { copyTemplate(s, k, id, u("Копия"), {}); }},
      {"delete", [](const Session& s, TemplateKind k, qint64 id) { deleteTemplate(s, k, id); }},
      {"load", [docx](const Session& s, TemplateKind k, qint64) { addTemplate(s, k, u("Из файла"), docx); }},
      {"store", [docx](const Session& s, TemplateKind k, qint64 id) { storeTemplateBody(s, k, id, docx); }},
  };
  for (TemplateKind kind : {TemplateKind::Contract, TemplateKind::Counterparty})
    for (const auto& [name, change] : changes)
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(int(kind)).arg(QLatin1String(name)))) << int(kind) << change;
}

// Runs the same command twice on the same row, first under the template ban and then under an
// unrelated one. The second run shows that the arguments were good, so the refusal came from the
// ban and nothing else.
void TemplateLogicTest::changesUnderTheBan() {
  QFETCH(int, kind);
  QFETCH(Change, change);
  kvtest::TemplateDb f;
  const TemplateKind k = TemplateKind(kind);
  // Stored before the ban is set, so rename, copy, delete and store have a real row to work on.
  const qint64 id = f.storedTemplate(k, u("Шаблон"), office::emptyDocx());
  f.restrict({kTemplateBan});
  QVERIFY(!mayChangeTemplates(f.session));
  // Caught by hand because the message text is checked as well as the type. An exception of
  // another type is not caught here and fails the test.
  try {
    change(f.session, k, id);
    QFAIL("changed under the ban");
  } catch (const RightError& e) {
    QCOMPARE(e.message(), u("Вам запрещено редактирование шаблонов."));
  }
  // Together the three checks cover the six commands. The count of 1 catches a create, copy, load
  // or delete that went through, the name catches a rename, and the body catches a store.
  QCOMPARE(f.templates(), 1);
  QCOMPARE(readTemplate(f.db, k, id)->name, u("Шаблон"));
  QCOMPARE(templateBody(f.db, k, id), office::emptyDocx());
  // Another ban leaves the change allowed.
  f.restrict({kContractDocumentsBan});
  // Nothing is compared after this call. A command that is still refused throws, and that fails
  // the test.
  change(f.session, k, id);
}

// The three judgements differ on purpose. A cut .docx still has the kind Docx but cannot be
// stored, and a .doc can be stored into an existing template but not added as a new one without
// conversion.
void TemplateLogicTest::storedBodiesAreWordDocuments_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("storable");
  QTest::addColumn<bool>("loadable");  // as "Загрузить из файла" stores it, without conversion
  const QByteArray docx = kvtest::docxOf({u("текст")});
  QTest::newRow("docx") << docx << int(WordFileKind::Docx) << true << true;
  // A signature followed by 600 zero bytes is expected to be enough for storing, so a .doc is
  // accepted without its text being read.
  QTest::newRow("doc") << kDocSignature + QByteArray(600, '\0') << int(WordFileKind::Doc) << true << false;
  // A .docx is a ZIP package with its directory at the end. Cutting 30 bytes from the tail breaks
  // that directory while the start still looks right, which is why the kind stays Docx.
  QTest::newRow("cut docx") << docx.left(docx.size() - 30) << int(WordFileKind::Docx) << false << false;
  // A workbook is packed in the same way as a .docx, so the kind cannot tell them apart. It takes
  // a look at the parts inside to refuse it.
  QTest::newRow("spreadsheet package")
      << office::writePackage(kvtest::xlsxParts({{u("Лист1"), QString()}})).value() << int(WordFileKind::Docx) << false << false;
  QTest::newRow("text") << QByteArray("[Основные,Номер]") << int(WordFileKind::Other) << false << false;
  QTest::newRow("empty") << QByteArray() << int(WordFileKind::Other) << false << false;
}

// Sends the same bytes through both ways in: storing into an existing contract template and adding
// a new counterparty template.
void TemplateLogicTest::storedBodiesAreWordDocuments() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, kind);
  QFETCH(bool, storable);
  QFETCH(bool, loadable);
  kvtest::TemplateDb f;
  QCOMPARE(int(wordFileKind(bytes)), kind);
  QCOMPARE(storableWordDocument(bytes), storable);
  const qint64 id = f.storedTemplate(TemplateKind::Contract, u("Шаблон"), office::emptyDocx());
  if (storable) {
    storeTemplateBody(f.session, TemplateKind::Contract, id, bytes);
    QCOMPARE(templateBody(f.db, TemplateKind::Contract, id), bytes);
  } else {
    QVERIFY_THROWS_EXCEPTION(TemplateError, storeTemplateBody(f.session, TemplateKind::Contract, id, bytes));
    // A refused store must leave the previous body in place, here the empty document the template
    // began with.
    QCOMPARE(templateBody(f.db, TemplateKind::Contract, id), office::emptyDocx());
  }
  if (loadable) {
    const qint64 added = addTemplate(f.session, TemplateKind::Counterparty, u("Загруженный"), bytes);
    QCOMPARE(templateBody(f.db, TemplateKind::Counterparty, added), bytes);
  } else {
    QVERIFY_THROWS_EXCEPTION(TemplateError, addTemplate(f.session, TemplateKind::Counterparty, u("Загруженный"), bytes));
    // The one remaining row is the template stored at the start, so the refused load added
    // nothing.
    QCOMPARE(f.templates(), 1);
  }
}

// An owner is either a contract or a counterparty. Reads and commands must match a document's row
// against that owner, not go by its key alone.
void TemplateLogicTest::generatedDocumentsOfTheirOwner() {
  kvtest::TemplateDb f;
  const qint64 other = f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), u("Д-2")}});
  // Inserts rows directly, so ownership rests on the columns alone: DOG_ID holds the contract's
  // key, while pole1 holds the counterparty's key as text.
  const auto doc = [&](const QVariantMap& owner, const QString& name) {
    QVariantMap v = owner;
    v.insert(QStringLiteral("pole3"), name);
    v.insert(QStringLiteral("IS_USERS"), 2);
    v.insert(QStringLiteral("FILE_DATA"), office::emptyDocx());
    return f.db.insert(QStringLiteral("tab_dop"), v);
  };
  const qint64 mine = doc({{QStringLiteral("DOG_ID"), f.contract}}, u("Договор"));
  doc({{QStringLiteral("DOG_ID"), other}}, u("Чужой"));
  const qint64 agentDoc = doc({{QStringLiteral("pole1"), QString::number(f.romashka)}}, u("Письмо"));
  const DocumentOwner contract = DocumentOwner::contract(f.contract, u("Д-15/7"));
  const DocumentOwner agent = DocumentOwner::counterparty(f.romashka);
  QCOMPARE(generatedDocumentCount(f.db, contract), 1);
  QCOMPARE(generatedDocumentCount(f.db, agent), 1);
  QCOMPARE(generatedDocumentCount(f.db, DocumentOwner::counterparty(f.petrov)), 0);
  QCOMPARE(readGeneratedDocument(f.db, contract, mine)->name, u("Договор"));
  // The three refused reads use keys that exist. They differ in the kind of owner, in the contract
  // and in the counterparty, so each part of the match is tested.
  QVERIFY(!readGeneratedDocument(f.db, contract, agentDoc));
  QVERIFY(!readGeneratedDocument(f.db, DocumentOwner::contract(other, u("Д-2")), mine));
  QVERIFY(!readGeneratedDocument(f.db, DocumentOwner::counterparty(f.petrov), agentDoc));

  // No command reaches another owner's row.
  QVERIFY_THROWS_EXCEPTION(TemplateError, renameGeneratedDocument(f.session, agent, mine, u("x")));
  QVERIFY_THROWS_EXCEPTION(TemplateError, deleteGeneratedDocument(f.session, agent, mine));
  // The body is a valid Word document, so the refusal can only be about the owner.
  QVERIFY_THROWS_EXCEPTION(TemplateError, storeGeneratedDocumentBody(f.session, contract, agentDoc, office::emptyDocx()));
  QCOMPARE(f.documents(), 3);

  renameGeneratedDocument(f.session, agent, agentDoc, u("Письмо №2"));
  QCOMPARE(readGeneratedDocument(f.db, agent, agentDoc)->name, u("Письмо №2"));
  const QByteArray edited = kvtest::docxOf({u("правка")});
  storeGeneratedDocumentBody(f.session, contract, mine, edited);
  QCOMPARE(f.fileData(mine), edited);
  // Here the owner and the rights are in order, and the content alone is refused because it is not
  // a Word document.
  QVERIFY_THROWS_EXCEPTION(TemplateError, storeGeneratedDocumentBody(f.session, contract, mine, "текст"));

  // The contract card's ban locks its documents, in the logic too; a counterparty's stay open.
  f.restrict({kContractDocumentsBan});
  QVERIFY(!mayChangeDocuments(f.session, contract));
  QVERIFY(mayChangeDocuments(f.session, agent));
  // The owner, key and body are acceptable in these three calls. RightError instead of
  // TemplateError shows that the ban is the reason.
  QVERIFY_THROWS_EXCEPTION(RightError, renameGeneratedDocument(f.session, contract, mine, u("x")));
  QVERIFY_THROWS_EXCEPTION(RightError, deleteGeneratedDocument(f.session, contract, mine));
  QVERIFY_THROWS_EXCEPTION(RightError, storeGeneratedDocumentBody(f.session, contract, mine, office::emptyDocx()));
  // Still under the contract ban, the counterparty's document can be deleted. Of the three rows,
  // the two contracts' documents remain.
  deleteGeneratedDocument(f.session, agent, agentDoc);
  QCOMPARE(f.documents(), 2);
  // The bytes are those stored before the ban, so the refused store wrote nothing.
  QCOMPARE(f.fileData(mine), edited);
}

// Deleting a contract's document and writing its journal entry must succeed or fail together.
// Otherwise a document could vanish without a trace or be journalled as deleted while still there.
void TemplateLogicTest::deletingJournalsInOneTransaction() {
  kvtest::TemplateDb f;
  const qint64 id = f.db.insert(QStringLiteral("tab_dop"), {{QStringLiteral("DOG_ID"), f.contract},
                                                           {QStringLiteral("pole3"), u("Акт")},
                                                           {QStringLiteral("IS_USERS"), 2}});
  const DocumentOwner owner = DocumentOwner::contract(f.contract, u("Д-15/7"));
  // A journal that refuses the entry keeps the document.
  f.exec("CREATE TRIGGER no_journal BEFORE INSERT ON Jurnal BEGIN SELECT RAISE(ABORT, 'journal is full'); END");
  // The trigger aborts the insert into Jurnal, and the database error must reach the caller. The
  // count below shows that the document was kept.
  QVERIFY_THROWS_EXCEPTION(db::DbError, deleteGeneratedDocument(f.session, owner, id));
  QCOMPARE(f.documents(), 1);
  f.exec("DROP TRIGGER no_journal");
  deleteGeneratedDocument(f.session, owner, id);
  QCOMPARE(f.documents(), 0);
  // The entry is compared letter for letter, including the space after the opening quote. "Акт"
  // comes from the row and "Д-15/7" from the number given to DocumentOwner::contract.
  QCOMPARE(f.journal(), QStringList{u("Удаление шаблона: Удален шаблон ' Акт' Для договора № : Д-15/7.")});
  QCOMPARE(f.value(QStringLiteral("SELECT DOG_ID FROM Jurnal")).toLongLong(), f.contract);
  // A counterparty's document goes without a journal entry.
  const qint64 agentDoc = f.db.insert(QStringLiteral("tab_dop"), {{QStringLiteral("pole1"), QString::number(f.petrov)}});
  deleteGeneratedDocument(f.session, DocumentOwner::counterparty(f.petrov), agentDoc);
  // The single entry is the one from the contract's document above.
  QCOMPARE(f.journal().size(), 1);
}

// The extension follows the format first, and for Word also the bytes: a package gives .docx, the
// signature gives .doc. A path inside the name is left as it is here, because cleaning it is the
// job of the step that writes the file.
void TemplateLogicTest::viewNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("format");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("expected");
  QTest::newRow("docx") << u("Договор") << int(DocumentFormat::Word) << office::emptyDocx() << u("Договор.docx");
  QTest::newRow("doc") << u("Договор") << int(DocumentFormat::Word) << kDocSignature << u("Договор.doc");
  QTest::newRow("html") << u("Карточка") << int(DocumentFormat::Html) << QByteArray("<html/>") << u("Карточка.htm");
  QTest::newRow("path in the name") << u("../../Акт 1") << int(DocumentFormat::Word) << office::emptyDocx()
                                    << u("../../Акт 1.docx");
}

void TemplateLogicTest::viewNames() {
  QFETCH(QString, name);
  QFETCH(int, format);
  QFETCH(QByteArray, body);
  QFETCH(QString, expected);
  // Built by hand with key 1 and no database, since viewFileName works from the fields alone.
  GeneratedDocument d{1, name, DocumentFormat(format), body};
  QCOMPARE(viewFileName(d), expected);
  // The copy itself lands in the user's folder under a safe name.
  kvtest::DesktopRecorder desk;
  QString error;
  const QString path = files::writeTempCopy(viewFileName(d), body, &error);
  QVERIFY2(!path.isEmpty(), qPrintable(error));
  QVERIFY(path.startsWith(desk.copies.path()));
  // Compares with safeFileName instead of a literal, so the test checks that writeTempCopy applies
  // that rule without spelling the rule out.
  QCOMPARE(QFileInfo(path).fileName(), files::safeFileName(expected));
}

// Describes what an external editor may leave behind. A saved file counts as a change only if it
// is readable and of the same kind as the one handed out, so .docx to .doc and .doc to .docx are
// both the wrong kind.
void TemplateLogicTest::workingCopyReadBack_data() {
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QByteArray>("saved");  // empty: the file removed
  QTest::addColumn<int>("state");
  const QByteArray docx = kvtest::docxOf({u("было")});
  const QByteArray edited = kvtest::docxOf({u("стало")});
  const QByteArray doc = kDocSignature + QByteArray(100, 'a');
  using S = WorkingCopy::State;
  QTest::newRow("docx saved") << docx << edited << int(S::Changed);
  // The file is written again with the same bytes, so the contents decide and not the fact that it
  // was saved.
  QTest::newRow("not saved") << docx << docx << int(S::Unchanged);
  QTest::newRow("saved as doc") << docx << doc << int(S::WrongKind);
  QTest::newRow("saved as text") << docx << QByteArray("текст") << int(S::WrongKind);
  QTest::newRow("damaged") << docx << edited.left(edited.size() - 40) << int(S::WrongKind);
  QTest::newRow("removed") << docx << QByteArray() << int(S::Missing);
  // The kind and length stay the same and just the filler differs, so comparing sizes would miss
  // this change.
  QTest::newRow("doc saved") << doc << kDocSignature + QByteArray(100, 'b') << int(S::Changed);
  QTest::newRow("doc saved as docx") << doc << edited << int(S::WrongKind);
}

void TemplateLogicTest::workingCopyReadBack() {
  QFETCH(QByteArray, written);
  QFETCH(QByteArray, saved);
  QFETCH(int, state);
  kvtest::DesktopRecorder desk;
  QString path;
  {
    // Lives in its own block so that its destructor runs before the last check, which expects the
    // file to be gone. The title holds ":" and "/" to show that such a name still gives a usable
    // path.
    WorkingCopy copy(u("Шаблон: договор/поставка"), written);
    path = copy.path();
    QVERIFY(path.startsWith(desk.copies.path()));
    QCOMPARE(QFileInfo(path).suffix(), copy.isDocx() ? u("docx") : u("doc"));
    QCOMPARE(kvtest::readAll(path), written);
    // Fixes the starting point: a copy nobody has touched reads as unchanged.
    QCOMPARE(copy.readBack(), WorkingCopy::State::Unchanged);
    if (saved.isEmpty())
      QVERIFY(QFile::remove(path));
    else
      QVERIFY(kvtest::writeBytes(path, saved));
    const WorkingCopy::State s = copy.readBack();
    QCOMPARE(int(s), state);
    // Changed is the one state with no message, because the caller then goes on to store. The
    // other states have something to tell the user.
    QCOMPARE(copy.message(s).isEmpty(), s == WorkingCopy::State::Changed);
    if (s == WorkingCopy::State::Changed) {
      // bytes() gives what the last readBack took from the file. After it is stored, markStored
      // makes it the new point of comparison.
      QCOMPARE(copy.bytes(), saved);
      // Once stored, a second read sees no change.
      copy.markStored();
      QCOMPARE(copy.readBack(), WorkingCopy::State::Unchanged);
    }
  }
  QVERIFY(!QFile::exists(path));
}

// Checks the menus as plain lists of entries, before a window turns them into actions.
void TemplateLogicTest::editorMenus() {
  kvtest::TemplateDb f;
  const QList<MenuEntry> contract = contractEditorMenu();
  QStringList captions;
  for (const MenuEntry& e : contract) captions << e.text;
  QCOMPARE(captions, (QStringList{u("Основные"), u("Контрагент 1"), u("Контрагент 2"), u("Контрагент 3"), u("Контрагент 4")}));
  QCOMPARE(contract[0].entries.first().text, u("ОСНОВНЫЕ ДАННЫЕ"));
  QVERIFY(contract[0].entries.first().heading);
  // Entry 0 of a group is its heading, so the placeholders start at 1.
  QCOMPARE(contract[0].entries[1].text, u("[Основные,Номер]"));
  // Group 0 holds the contract's main data, so index 3 is party 3.
  QCOMPARE(contract[3].entries.first().text, u("ДАННЫЕ КОНТРАГЕНТА 3"));
  QCOMPARE(contract[3].entries[1].text, u("[Контрагент3,Наименование]"));
  QCOMPARE(contract[3].entries.last().text, u("[Контрагент3,УФК]"));
  const QList<MenuEntry> agent = counterpartyEditorMenu();
  QCOMPARE(agent.first().text, u("[Контрагент,Наименование]"));
  QCOMPARE(agent.last().text, u("[Контрагент,Место регистрации]"));
  for (const MenuEntry& e : agent) QVERIFY2(!e.text.contains(u("ЛСчет")), qPrintable(e.text));

  QStringList params;
  for (const MenuEntry& e : contractParamMenu(f.db)) params << e.text;
  QCOMPARE(params, (QStringList{contractParamPlaceholder(u("Объект"), f.textParam),
                                contractParamPlaceholder(u("Площадь"), f.floatParam),
                                contractParamPlaceholder(u("Н&К"), f.ampParam)}));
  // The "&" stays in the entry's text but is dropped on the way to the clipboard: "Н&К" becomes
  // "НК".
  QCOMPARE(clipboardText(params.last()), QStringLiteral("[НК;val%1]").arg(f.ampParam));
  // With false the parameters are repeated for four numbered parties. With true there is one flat
  // list, and its placeholder carries no party number.
  const QList<MenuEntry> parties = partyParamMenu(f.db, false);
  QCOMPARE(parties.size(), 4);
  QCOMPARE(parties[1].entries.first().text, QStringLiteral("[Контарагент2;Код клиента;val%1]").arg(f.agentParam));
  const QList<MenuEntry> flat = partyParamMenu(f.db, true);
  QCOMPARE(flat.size(), 1);
  QCOMPARE(flat.first().text, QStringLiteral("[Контарагент;Код клиента;val%1]").arg(f.agentParam));
  // The definitions are read from the tables at each call, so the menus are empty as soon as the
  // rows are gone.
  f.exec("DELETE FROM DopParam");
  f.exec("DELETE FROM PARAM_AGENT");
  QVERIFY(contractParamMenu(f.db).isEmpty());
  QVERIFY(partyParamMenu(f.db, true).isEmpty());
}

KV_TEST(TemplateLogicTest)
#include "test_templatelogic.moc"
