/*
 * Drives the template windows, the Word editor, the party choice and the cards' document pages as
 * a user would, then checks the database, the messages and the files. A modal window blocks the
 * command that opens it, so a handler is registered with kvtest::onModal, or an answer queued in
 * f.dialogs, before that command runs. DesktopRecorder notes the files handed to the desktop,
 * which lets a test rewrite a working copy in place of the external editor. The party dialog, the
 * card pages and the office program are set through free functions and outlive a single window, so
 * guards or init() put them back.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "contract/ui/contractcard.h"
#include "core/contracts/cardtabs.h"
#include "core/office/docconvert.h"
#include "core/rights.h"
#include "core/shell/shellservices.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "modal.h"
#include "officecheck.h"
#include "counterparties/ui/agentcard.h"
#include "templatefixture.h"
#include "templates/generateddocs.h"
#include "templates/ui/documentpages.h"
#include "templates/ui/kontrselect.h"
#include "templates/ui/templates.h"
#include "templates/ui/templatewindows.h"
#include "templates/ui/wordeditors.h"
#include "templates/wordfill.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::templates;
using kvtest::u;

namespace {

QString sourceDir() { return qEnvironmentVariable("KALVERO_SOURCE_DIR"); }
// Needs the source directory from the environment. If the variable is unset, the path starts at
// "/tests" and the sample will not be found, which loadFromFile catches by checking for empty
// bytes.
QByteArray shippedDoc() { return kvtest::readAll(sourceDir() + QStringLiteral("/tests/files/data/contract.doc")); }

// Gives null when the window has no action of that name. Most callers use the result at once, so
// the name must match the action's objectName exactly.
QAction* action(QWidget* w, const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }

// The six template commands that need the right to edit. RzToolButton77, which fills a template,
// is left out because it stays allowed under the ban.
const QStringList kChanging = {"RzToolButton74", "RzToolButton75", "RzToolButton10", "RzToolButton11",
                               "RzToolButton76", "BtnUpOneLevel"};

// The party choice as a test scripts it: every request is kept, the answer given back.
struct ScriptedChoice {
  // Lets a test check what the window asked for and that it asked just once.
  QList<contracts::PartyChoiceRequest> requests;
  // An empty answer plays the user cancelling the dialog.
  std::optional<PartyChoice> answer;
  // Starts with an answer that has a name and a date but no parties, so a test that does not care
  // about the choice gets a successful fill.
  ScriptedChoice() {
    PartyChoice c;
    c.documentName = u("Договор поставки");
    c.date = QDate(2024, 5, 6);
    answer = c;
    // The lambda reads answer at the moment of the call, so a test may change it after
    // construction. It captures this, so the object must stay where it is while it is registered.
    contracts::setPartyChoiceDialog([this](Session&, const contracts::PartyChoiceRequest& r, QWidget*) {
      requests << r;
      return answer;
    });
  }
  // Unregisters the dialog, because the lambda would otherwise point to a destroyed object in the
  // next test.
  ~ScriptedChoice() { contracts::setPartyChoiceDialog({}); }
};

// Contract templates and counterparty templates have separate window classes with a common base.
// An owner of 0 opens the window for maintenance, with nobody to fill a template for.
std::unique_ptr<TemplateWindow> windowOf(Session& s, TemplateKind kind, qint64 owner) {
  if (kind == TemplateKind::Contract) return std::make_unique<TForm8>(s, owner);
  return std::make_unique<TAGENT_SH_WORD>(s, owner);
}

// Gives an empty string when no dialog was shown, so a missing message appears as a failed
// comparison instead of a read from an empty list.
QString lastMessage(const kvtest::SessionDb& f) { return f.dialogs.calls().isEmpty() ? QString() : f.dialogs.calls().last().text; }

// Runs `act` on the name-and-comment dialog the next command shows.
void onNameDialog(const QString& name, const QString& comment) {
  // The texts are captured by value because the handler runs later, inside the command, after this
  // function has returned.
  kvtest::onModal([name, comment](QWidget* top) {
    auto* d = qobject_cast<TWORD_SH_EDIT*>(top);
    if (!d) return;
    d->nameEdit()->setText(name);
    d->commentEdit()->setPlainText(comment);
    d->accept();
  });
}

}  // namespace

class TemplateWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function and each data row. An empty path restores the normal search for
  // the office program, undoing the nonexistent path that some tests set.
  void init() { kv::office::setOfficeProgram(QString()); }

  void commandsUnderTheBan_data();
  void commandsUnderTheBan();
  void templateCommands();
  void nameDialogRefusesAnEmptyName();
  void chooseMakesADocument_data();
  void chooseMakesADocument();
  void loadFromFile_data();
  void loadFromFile();
  void olderDocTemplateIsConvertedForAFill();
  void editorReadBack_data();
  void editorReadBack();
  void editorFromTheWindow();
  void editorMenus();
  void partyChoice();
  void contractCardSubTab();
  void generatedDocumentCommands_data();
  void generatedDocumentCommands();
  void counterpartyCardPage();
  void settingsButtonOpensMaintenance();
};

// withOwner tells whether the window is opened from a card. Without an owner there is nothing to
// fill, so the fill command should not be offered.
void TemplateWindowsTest::commandsUnderTheBan_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("withOwner");
  QTest::newRow("contract templates, maintenance") << int(TemplateKind::Contract) << false;
  QTest::newRow("contract templates, for a contract") << int(TemplateKind::Contract) << true;
  QTest::newRow("counterparty templates") << int(TemplateKind::Counterparty) << true;
}

// Checks the ban twice: in the buttons, and in the commands called past the buttons.
void TemplateWindowsTest::commandsUnderTheBan() {
  QFETCH(int, kind);
  QFETCH(bool, withOwner);
  kvtest::TemplateDb f;
  const TemplateKind k = TemplateKind(kind);
  const qint64 t = f.storedTemplate(k, u("Шаблон"), kvtest::docxOf({u("[Контрагент,ИНН]")}));
  // A template of the other kind, which the window's list must not show. Its empty body does not
  // matter, since it is never opened.
  f.storedTemplate(k == TemplateKind::Contract ? TemplateKind::Counterparty : TemplateKind::Contract, u("Другой"), {});
  // Gives 0 for maintenance, otherwise the contract's or the counterparty's key to match the kind.
  const qint64 owner = !withOwner ? 0 : k == TemplateKind::Contract ? f.contract : f.romashka;
  // The free pass comes first because the restriction stays on the session. A new window is made
  // for each pass, so it is built under the rights being tested.
  for (bool banned : {false, true}) {
    if (banned) f.restrict({kTemplateBan});
    std::unique_ptr<TemplateWindow> w = windowOf(f.session, k, owner);
    w->show();
    QCOMPARE(w->list()->allKeys(), QList<qint64>{t});
    // Without an owner the fill action is hidden, whereas the ban on the other actions leaves them
    // visible but disabled.
    QCOMPARE(action(w.get(), "RzToolButton77")->isVisible(), withOwner);
    if (withOwner) QVERIFY(action(w.get(), "RzToolButton77")->isEnabled());
    for (const QString& name : kChanging) {
      QAction* a = w->findChild<QAction*>(name);
      QVERIFY2(a && a->isVisible(), qPrintable(name));
      QCOMPARE(a->isEnabled(), !banned);
    }
    if (!banned) continue;
    // Run anyway (a shortcut, a stale button), each command is refused by the logic.
    QVERIFY(w->list()->selectKey(t));
    const int before = f.templates();
    // No handler or answer is prepared, so the refusal must come before any name dialog or
    // question. The path given to loadFromFile does not exist, so the message about the ban also
    // shows that the right is checked before the file is read.
    for (const std::function<void()>& run : std::initializer_list<std::function<void()>>{
             [&] { w->createTemplate(); }, [&] { w->editTemplate(); }, [&] { w->renameTemplate(); },
             [&] { w->copyTemplate(); }, [&] { w->deleteTemplate(); }, [&] { w->loadFromFile(u("/nonexistent.docx")); }}) {
      // Cleared before each command, so that the message compared belongs to this command and not
      // to the one before.
      f.dialogs.clear();
      run();
      QCOMPARE(lastMessage(f), u("Вам запрещено редактирование шаблонов."));
    }
    QCOMPARE(f.templates(), before);
    // Filling stays allowed.
    if (withOwner) {
      ScriptedChoice choice;
      w->chooseTemplate();
      QVERIFY(w->createdDocumentId() > 0);
    }
  }
}

// Follows one window through create, rename, copy and delete. Each command leaves its row current,
// and the next one works on it without a new selection.
void TemplateWindowsTest::templateCommands() {
  kvtest::TemplateDb f;
  TForm8 w(f.session, 0);
  w.show();
  // Create: the name dialog, then the offer to edit it at once (declined).
  onNameDialog(u("Договор подряда"), u("типовой"));
  // Queued before the command, which does not return until both the name dialog and this question
  // are answered. Saying no keeps the editor from opening.
  f.dialogs.answer(ui::kNo);
  w.createTemplate();
  QCOMPARE(lastMessage(f), u("Перейти к редактированию шаблона?"));
  const qint64 id = w.list()->currentKey();
  QVERIFY(id > 0);
  QCOMPARE(templateBody(f.db, TemplateKind::Contract, id), office::emptyDocx());
  QCOMPARE(readTemplate(f.db, TemplateKind::Contract, id)->comment, u("типовой"));
  // Rename starts from the row's name and comment.
  QString shown;
  // Has its own handler instead of onNameDialog because the fields must be read before they are
  // changed. Capturing by reference is fine here: the handler runs while renameTemplate is still
  // on the stack.
  kvtest::onModal([&](QWidget* top) {
    auto* d = qobject_cast<TWORD_SH_EDIT*>(top);
    shown = d->nameEdit()->text() + u("|") + d->commentEdit()->toPlainText();
    d->nameEdit()->setText(u("Договор подряда 2024"));
    d->accept();
  });
  w.renameTemplate();
  QCOMPARE(shown, u("Договор подряда|типовой"));
  QCOMPARE(readTemplate(f.db, TemplateKind::Contract, id)->name, u("Договор подряда 2024"));
  // Copy: a new row with the same bytes, made current.
  storeTemplateBody(f.session, TemplateKind::Contract, id, kvtest::docxOf({u("текст")}));
  // The original was given a real body first. Two empty documents would be equal even if the copy
  // had lost the contents.
  onNameDialog(u("Копия"), QString());
  w.copyTemplate();
  const qint64 copy = w.list()->currentKey();
  QVERIFY(copy != id);
  QCOMPARE(templateBody(f.db, TemplateKind::Contract, copy), templateBody(f.db, TemplateKind::Contract, id));
  // Delete asks first; "Нет" keeps the row.
  f.dialogs.answer(ui::kNo);
  // The copy is the current row, so both deletions aim at it and the original stays. The count is
  // still 2 after "Нет" and drops to 1 after "Да".
  w.deleteTemplate();
  QCOMPARE(lastMessage(f), u("Удалить раздел или шаблон из списка?"));
  QCOMPARE(f.templates(), 2);
  f.dialogs.answer(ui::kYes);
  w.deleteTemplate();
  QCOMPARE(f.templates(), 1);
  QVERIFY(!readTemplate(f.db, TemplateKind::Contract, copy));
  // A cancelled name dialog makes nothing.
  kvtest::onModal([](QWidget* top) { qobject_cast<QDialog*>(top)->reject(); });
  w.createTemplate();
  QCOMPARE(f.templates(), 1);
}

void TemplateWindowsTest::nameDialogRefusesAnEmptyName() {
  kvtest::TemplateDb f;
  // Shown with show() instead of exec(), so the test can press the button and look at the dialog
  // while it is still open.
  TWORD_SH_EDIT d;
  d.show();
  d.nameEdit()->setText(u("   "));
  d.findChild<QPushButton*>(u("btnSave"))->click();
  QCOMPARE(lastMessage(f), u("Не указанно наименование!"));
  // A refused save keeps the dialog open, so the user can correct the name without typing the
  // comment again.
  QVERIFY(d.isVisible());
  d.nameEdit()->setText(u("Имя"));
  d.findChild<QPushButton*>(u("btnSave"))->click();
  QVERIFY(!d.isVisible());
  // The dialog's result is what tells a save from a cancel, so being closed is not enough.
  QCOMPARE(d.result(), int(QDialog::Accepted));
}

// Takes both kinds through success, a cancelled choice and a template that cannot be read.
void TemplateWindowsTest::chooseMakesADocument_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("cancelled");
  QTest::addColumn<bool>("broken");
  QTest::newRow("contract") << int(TemplateKind::Contract) << false << false;
  QTest::newRow("contract, cancelled") << int(TemplateKind::Contract) << true << false;
  QTest::newRow("contract, broken template") << int(TemplateKind::Contract) << false << true;
  QTest::newRow("counterparty") << int(TemplateKind::Counterparty) << false << false;
  QTest::newRow("counterparty, cancelled") << int(TemplateKind::Counterparty) << true << false;
  QTest::newRow("counterparty, broken template") << int(TemplateKind::Counterparty) << false << true;
}

void TemplateWindowsTest::chooseMakesADocument() {
  QFETCH(int, kind);
  QFETCH(bool, cancelled);
  QFETCH(bool, broken);
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  const TemplateKind k = TemplateKind(kind);
  const bool contract = k == TemplateKind::Contract;
  const QByteArray body = kvtest::docxOf({u("[Основные,Номер] [Контрагент,ИНН]")});
  // Half of a .docx lacks the directory at the package's end and cannot be opened. The row still
  // shows in the list, so the failure appears only when the template is filled.
  const qint64 t = f.storedTemplate(k, u("Типовой"), broken ? body.left(body.size() / 2) : body);
  ScriptedChoice choice;
  if (cancelled) choice.answer.reset();
  std::unique_ptr<TemplateWindow> w = windowOf(f.session, k, contract ? f.contract : f.namesake);
  w->show();
  QVERIFY(w->list()->selectKey(t));
  // The scripted choice answers at once without a window, so the whole fill is over when trigger()
  // returns.
  action(w.get(), "RzToolButton77")->trigger();
  // Holds for the broken template too: the user is asked first, and the fill fails afterwards.
  QCOMPARE(choice.requests.size(), 1);
  const contracts::PartyChoiceRequest& r = choice.requests.first();
  QCOMPARE(r.documentName, u("Типовой"));
  // A counterparty fill has no contract and no parties to choose, so it asks for neither and
  // passes 0 as the contract.
  QCOMPARE(r.askParties, contract);
  QCOMPARE(r.contractId, contract ? f.contract : 0);
  // The label belongs to the time of the fill. It must be hidden again after a failure or a cancel
  // as well as after success.
  QVERIFY(!w->fillLabel()->isVisible());
  if (cancelled || broken) {
    // A fill that came to nothing leaves no key and no row, and the window stays open so that
    // another template can be chosen.
    QCOMPARE(w->createdDocumentId(), 0);
    QCOMPARE(f.documents(), 0);
    QVERIFY(w->isVisible());
    if (broken) QVERIFY2(lastMessage(f).startsWith(u("Документ не создан.")), qPrintable(lastMessage(f)));
    // No working file is left anywhere.
    QVERIFY(QDir(desk.copies.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    return;
  }
  const qint64 doc = w->createdDocumentId();
  QVERIFY(doc > 0);
  QVERIFY(!w->isVisible());
  QCOMPARE(w->result(), int(QDialog::Accepted));
  QCOMPARE(f.documents(), 1);
  // Each fill replaces its own placeholders and leaves the rest as text. The contract gives
  // "Д-15/7" for the number and keeps [Контрагент,ИНН], while the counterparty keeps
  // [Основные,Номер] and gives "ИНН Т2".
  QCOMPARE(kvtest::paragraphsOf(f.fileData(doc)),
           QStringList{contract ? u("Д-15/7 [Контрагент,ИНН]") : u("[Основные,Номер] ИНН Т2")});
  // The document takes the name given in the choice, not the template's name "Типовой".
  QCOMPARE(f.value(QStringLiteral("SELECT pole3 FROM tab_dop")).toString(), u("Договор поставки"));
  // The next show starts over.
  w->show();
  // The key belongs to one showing of the window. If it were kept, a later cancel would look like
  // a second document.
  QCOMPARE(w->createdDocumentId(), 0);
}

void TemplateWindowsTest::loadFromFile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("suite");  // "missing": no LibreOffice; "present": skipped without it
  QTest::addColumn<QString>("message");  // empty: stored
  const QByteArray docx = kvtest::docxOf({u("[Основные,Номер]")});
  QTest::newRow("docx") << docx << QString() << QString();
  QTest::newRow("text") << QByteArray("не документ") << QString() << notWordFileMessage();
  QTest::newRow("workbook") << office::writePackage(kvtest::xlsxParts({{u("Лист1"), QString()}})).value() << QString()
                            << notWordFileMessage();
  QTest::newRow("doc without LibreOffice") << shippedDoc() << u("missing") << office::docNeedsOfficeMessage();
  QTest::newRow("doc with LibreOffice") << shippedDoc() << u("present") << QString();
}

void TemplateWindowsTest::loadFromFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, suite);
  QFETCH(QString, message);
  // Bytes are empty if the sample .doc was not found. Stopping here gives a clear failure instead
  // of a confusing one about the file's format.
  QVERIFY(!bytes.isEmpty());
  // init() has already restored the normal search, so this asks about the machine and not about a
  // path set by an earlier row.
  if (suite == u("present") && !office::officeSuiteInstalled()) QSKIP("LibreOffice is not installed");
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  QTemporaryDir dir;
  // The file is named .doc even when it holds a .docx, text or a workbook, so the bytes must
  // decide and not the extension.
  const QString path = QDir(dir.path()).filePath(u("шаблон.doc"));
  QVERIFY(kvtest::writeBytes(path, bytes));
  // Pointing at a program that does not exist behaves like a machine without LibreOffice, so this
  // row runs anywhere.
  if (suite == u("missing")) office::setOfficeProgram(QDir(dir.path()).filePath(u("нет/soffice")));
  TAGENT_SH_WORD w(f.session, f.romashka);
  w.show();
  f.dialogs.answerInput(true, u("Из файла"));
  w.loadFromFile(path);
  // The name is asked before the file is judged. The first recorded dialog is therefore the input,
  // even in the rows that end with a refusal.
  QCOMPARE(f.dialogs.calls().first().caption, u("Создание шаблона"));
  QCOMPARE(f.dialogs.calls().first().text, u("Введите наименование шаблона "));
  if (!message.isEmpty()) {
    QCOMPARE(lastMessage(f), message);
    QCOMPARE(f.templates(), 0);
    return;
  }
  QCOMPARE(f.templates(), 1);
  const qint64 id = w.list()->currentKey();
  QCOMPARE(readTemplate(f.db, TemplateKind::Counterparty, id)->name, u("Из файла"));
  const QByteArray stored = templateBody(f.db, TemplateKind::Counterparty, id);
  // A .docx must be stored byte for byte, so loading one may not pass it through the converter.
  if (wordFileKind(bytes) == WordFileKind::Docx) {
    QCOMPARE(stored, bytes);
  } else {
    // Converted once, and stored as a .docx our reader reads.
    QVERIFY(readableDocx(stored));
    // Checks only that some text came through, because the exact result depends on the LibreOffice
    // in use.
    QVERIFY(!kvtest::paragraphsOf(stored).join(QString()).trimmed().isEmpty());
  }
}

void TemplateWindowsTest::olderDocTemplateIsConvertedForAFill() {
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  // The fixture puts the .doc straight into the table. loadFromFile would have converted it, and
  // there would be no older template to test.
  const qint64 t = f.storedTemplate(TemplateKind::Contract, u("Старый"), shippedDoc());
  ScriptedChoice choice;
  TForm8 w(f.session, f.contract);
  w.show();
  QVERIFY(w.list()->selectKey(t));
  QTemporaryDir dir;
  // The first attempt runs without a converter. It must give the message and make no document.
  office::setOfficeProgram(QDir(dir.path()).filePath(u("нет/soffice")));
  w.chooseTemplate();
  QCOMPARE(lastMessage(f), office::docNeedsOfficeMessage());
  QCOMPARE(f.documents(), 0);
  office::setOfficeProgram(QString());
  // The skip stands here and not at the top, so the part that needs no LibreOffice is checked on
  // each machine.
  if (!office::officeSuiteInstalled()) QSKIP("LibreOffice is not installed");
  f.dialogs.clear();
  // Answers the offer to keep the converted template. The last check relies on it, since it
  // expects the template's own row to hold a readable .docx afterwards.
  f.dialogs.answer(ui::kYes);
  w.chooseTemplate();
  QVERIFY(w.createdDocumentId() > 0);
  QVERIFY(readableDocx(f.fileData(w.createdDocumentId())));
  QVERIFY2(lastMessage(f).contains(u("Сохранить шаблон преобразованным")), qPrintable(lastMessage(f)));
  QVERIFY(readableDocx(templateBody(f.db, TemplateKind::Contract, t)));
}

void TemplateWindowsTest::editorReadBack_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QByteArray>("saved");  // empty: the copy removed
  QTest::addColumn<QString>("message");   // what "Сохранить" says
  QTest::addColumn<bool>("stored");
  const QByteArray edited = kvtest::docxOf({u("после правки")});
  using K = WordEditor::Kind;
  QTest::newRow("template saved") << int(K::ContractTemplate) << edited << u("Шаблон сохранен!") << true;
  QTest::newRow("document saved") << int(K::Document) << edited << u("Изменения сохранены!") << true;
  // A single "=" is a mark for the test, not file content: it leaves the working copy as it was
  // written.
  QTest::newRow("not saved in the editor") << int(K::CounterpartyTemplate) << QByteArray("=") << u("Изменений нет") << false;
  // Text in RTF stands for an editor that saved under the same name in another format.
  QTest::newRow("saved in another format") << int(K::ContractTemplate) << QByteArray("{\\rtf1 текст}")
                                           << u("Документ сохранён в редакторе не в формате Word (.docx)") << false;
  QTest::newRow("copy removed") << int(K::Document) << QByteArray() << u("Рабочая копия документа не найдена") << false;
}

void TemplateWindowsTest::editorReadBack() {
  QFETCH(int, kind);
  QFETCH(QByteArray, saved);
  QFETCH(QString, message);
  QFETCH(bool, stored);
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  const QByteArray original = kvtest::docxOf({u("до правки")});
  // Collects what the editor passes to its store callback. No row is written in this test, so the
  // list shows both how often and with what bytes the editor stores.
  QList<QByteArray> stores;
  WordEditor editor(f.session, WordEditor::Kind(kind));
  QVERIFY(editor.open(u("Шаблон/1"), original, [&](const QByteArray& b) { stores << b; }));
  editor.show();
  // The copy is handed to the desktop under a safe name with its extension.
  QCOMPARE(desk.opened.size(), 1);
  const QString path = desk.lastPath();
  QCOMPARE(path, editor.workingCopy()->path());
  // The part of the title before the slash is dropped, so "Шаблон/1" becomes "1.docx" and cannot
  // lead into another folder.
  QCOMPARE(QFileInfo(path).fileName(), u("1.docx"));
  QCOMPARE(kvtest::readAll(path), original);
  // Plays the external editor in one of three ways: it removes the copy, leaves it alone for "=",
  // or writes the row's bytes into it.
  if (saved.isEmpty())
    QVERIFY(QFile::remove(path));
  else if (saved != "=")
    QVERIFY(kvtest::writeBytes(path, saved));
  editor.saveButton()->click();
  // Compares the beginning only, since some messages go on with further advice.
  QVERIFY2(lastMessage(f).startsWith(message), qPrintable(lastMessage(f)));
  QCOMPARE(stores.size(), stored ? 1 : 0);
  QCOMPARE(editor.saved(), stored);
  if (stored) QCOMPARE(stores.first(), saved);
  // The document editor closes once stored; a template editor stays and a second save finds no change.
  const bool document = WordEditor::Kind(kind) == WordEditor::Kind::Document;
  // Of the five rows just "document saved" closes the window. A document editor whose copy was
  // removed stays open, because nothing was stored.
  QCOMPARE(editor.isVisible(), !(stored && document));
  if (stored && !document) {
    editor.saveButton()->click();
    QVERIFY(lastMessage(f).startsWith(u("Изменений нет")));
    QCOMPARE(stores.size(), 1);
  }
  // "Закрыть" stores nothing, and the copy goes.
  if (editor.isVisible()) {
    // Writes a newer edit first, so that closing has something it could wrongly store. A copy that
    // was removed is not put back.
    if (QFile::exists(path)) QVERIFY(kvtest::writeBytes(path, kvtest::docxOf({u("ещё правка")})));
    editor.closeButton()->click();
    QCOMPARE(stores.size(), stored ? 1 : 0);
  }
  QVERIFY(!QFile::exists(path));
}

void TemplateWindowsTest::editorFromTheWindow() {
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  const qint64 t = f.storedTemplate(TemplateKind::Counterparty, u("Письмо"), office::emptyDocx());
  // No owner is needed to edit a template, so the window is opened for maintenance.
  TAGENT_SH_WORD w(f.session, 0);
  w.show();
  QVERIFY(w.list()->selectKey(t));
  const QByteArray edited = kvtest::docxOf({u("[Контрагент,Наименование]")});
  QString title;
  // By the time this runs, the editor has already handed its copy to the desktop, so
  // desk.lastPath() is that copy. Saving leaves a template editor open, so the handler also
  // presses "Закрыть" to let the action return.
  kvtest::onModal([&](QWidget* top) {
    auto* e = qobject_cast<WordEditor*>(top);
    title = e->objectName() + u("|") + e->windowTitle();
    kvtest::writeBytes(desk.lastPath(), edited);
    e->saveButton()->click();
    e->closeButton()->click();
  });
  action(&w, "RzToolButton75")->trigger();
  QCOMPARE(title, u("TFormAgentEditWord|Редактирование шаблона Письмо"));
  QCOMPARE(templateBody(f.db, TemplateKind::Counterparty, t), edited);
  // An editor that cannot be started says so.
  files::setDesktopOpener([](const QUrl&) { return false; });
  // The opener now reports failure, so the command must end with a message. No handler is
  // registered, because the editor is not expected to wait for the user.
  action(&w, "RzToolButton75")->trigger();
  QVERIFY2(lastMessage(f).startsWith(u("Не удалось открыть документ")), qPrintable(lastMessage(f)));
  // Covers both runs: neither the editor that was closed nor the one that could not start leaves a
  // copy behind.
  QVERIFY(QDir(desk.copies.path()).entryList(QDir::Files).isEmpty());
}

void TemplateWindowsTest::editorMenus() {
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  WordEditor contract(f.session, WordEditor::Kind::ContractTemplate);
  QCOMPARE(contract.objectName(), u("TFormEditWord"));
  QVERIFY(contract.findChild<QToolButton*>(u("RzToolButton2")));
  // Shows the window twice, because the parameter menus are filled at each show. Equal counts
  // prove that items are replaced and not added to the earlier ones.
  for (int show = 0; show < 2; ++show) {
    contract.show();
    QCOMPARE(contract.contractParamMenu()->actions().size(), 3);
    QCOMPARE(contract.partyParamMenu()->actions().size(), 4);
    // The fixture defines one counterparty parameter, so each party's submenu holds a single item.
    QCOMPARE(contract.partyParamMenu()->actions().first()->menu()->actions().size(), 1);
    QCOMPARE(contract.fixedMenu()->actions().size(), 5);
    contract.hide();
  }
  // The parameters' menus are built afresh at each show: a new definition appears, and
  // closing leaves no item behind.
  f.db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), u("Новый")}, {QStringLiteral("POS"), 9}});
  contract.show();
  // The three definitions of the fixture and the one just inserted.
  QCOMPARE(contract.contractParamMenu()->actions().size(), 4);
  contract.reject();
  QVERIFY(contract.contractParamMenu()->actions().isEmpty());
  contract.show();
  // An item's "&" shows as itself and is left out of what goes to the clipboard.
  QAction* amp = contract.contractParamMenu()->actions().at(2);
  // Qt reads a single "&" in an action's text as a shortcut mark, so the item doubles it to show
  // one. The clipboard text has none.
  QCOMPARE(amp->text(), QStringLiteral("[Н&&К;val%1]").arg(f.ampParam));
  amp->trigger();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[НК;val%1]").arg(f.ampParam));
  QVERIFY(contract.statusLabel()->text().contains(u("Ctrl+V")));
  // Submenu 0 holds the contract's main data, so 3 is party 3. Inside it item 0 is the heading,
  // and item 1 is the first placeholder.
  QMenu* party3 = contract.fixedMenu()->actions().at(3)->menu();
  party3->actions().at(1)->trigger();
  QCOMPARE(QApplication::clipboard()->text(), u("[Контрагент3,Наименование]"));

  WordEditor agent(f.session, WordEditor::Kind::CounterpartyTemplate);
  agent.show();
  // Menus that do not apply to an editor are not created, so the accessor returns null and callers
  // must check for it.
  QVERIFY(!agent.contractParamMenu());
  // There is a single counterparty here, so its parameter stands directly in the menu without the
  // four party levels.
  QCOMPARE(agent.partyParamMenu()->actions().size(), 1);
  QCOMPARE(agent.fixedMenu()->actions().first()->text(), u("[Контрагент,Наименование]"));
  f.exec("DELETE FROM PARAM_AGENT");
  // Menus are filled when the window is shown, so it has to be hidden and shown again before the
  // deletion can be seen.
  agent.hide();
  agent.show();
  QVERIFY(agent.partyParamMenu()->actions().isEmpty());

  WordEditor document(f.session, WordEditor::Kind::Document);
  QCOMPARE(document.objectName(), u("TWORD_EDIT"));
  QVERIFY(!document.fixedMenu() && !document.partyParamMenu());
  QVERIFY(document.findChild<QGroupBox*>() == nullptr ||
          document.findChild<QGroupBox*>()->title() == u("Панель редактирования"));
}

void TemplateWindowsTest::partyChoice() {
  kvtest::TemplateDb f;
  // A contract with no parties, used further down to check empty lists.
  const qint64 bare = f.db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), u("Д-0")}});
  // One dialog object serves several requests in turn, so the test also checks that prepare()
  // clears what the previous request left.
  TFormKontrSelect d(f.session);
  d.prepare({f.contract, u("Договор"), true, true});
  d.show();
  // The four boxes offer the same three parties and start with nothing chosen. An untouched box
  // therefore means no party, not the first one in the list.
  for (int i = 0; i < 4; ++i) {
    QComboBox* box = d.partyBox(i);
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), u("ООО Ромашка"));
    QCOMPARE(box->itemText(2), u("ООО Тезка"));
    QVERIFY(box->currentText().isEmpty());
    QVERIFY(box->isVisible());
  }
  QCOMPARE(ui::dateOf(d.dateEdit()), QDate::currentDate());
  QVERIFY(d.hintLabel()->isVisible());
  QCOMPARE(d.nameEdit()->text(), u("Договор"));
  // The same party twice, a name typed that is no party, the list's name typed by hand.
  d.partyBox(0)->setCurrentIndex(1);
  // The same party is chosen in two boxes on purpose, and the dialog must accept it.
  d.partyBox(1)->setCurrentIndex(1);
  d.partyBox(2)->setEditText(u("АО Внешний"));
  d.partyBox(3)->setEditText(u("ООО Тезка"));
  d.nameEdit()->setText(u("  "));
  d.chooseButton()->click();
  QCOMPARE(lastMessage(f), u("Не указанно наименование файла!"));
  QVERIFY(d.isVisible());
  // A refused press leaves no choice, so a caller cannot pick up half-checked data.
  QVERIFY(!d.choice());
  d.nameEdit()->setText(u("Договор №1"));
  // A date typed wrong is refused with its message, not taken as today.
  d.dateEdit()->findChild<QLineEdit*>()->setText(u("31.13.2026"));
  f.dialogs.clear();
  d.chooseButton()->click();
  // Exactly one message: the wrong date is reported once, and the name, now correct, adds no
  // second one.
  QCOMPARE(f.dialogs.calls().size(), 1);
  QVERIFY(d.isVisible() && !d.choice());
  // An empty date is allowed, unlike a wrong one, and comes out as a choice without a date.
  ui::setDateOf(d.dateEdit(), QDate());
  d.chooseButton()->click();
  QVERIFY(!d.isVisible());
  QVERIFY(d.choice());
  // Copied, because the next prepare() starts a new request on the same dialog.
  const PartyChoice c = *d.choice();
  QCOMPARE(c.parties[0].name, u("ИП Петров"));
  QCOMPARE(c.parties[0].partyId, f.partyPetrov);
  QCOMPARE(c.parties[1].partyId, f.partyPetrov);
  QCOMPARE(c.parties[2].name, u("АО Внешний"));
  // A typed name that is no party of the contract is kept as text with the key 0. "ООО Тезка",
  // typed by hand in the next box, matches a party and gets its key.
  QCOMPARE(c.parties[2].partyId, 0);
  QCOMPARE(c.parties[3].partyId, f.partyNamesake);
  QCOMPARE(c.documentName, u("Договор №1"));
  QVERIFY(!c.date);

  // A contract without parties: empty lists, and four empty names once confirmed.
  d.prepare({bare, u("Пустой"), true, true});
  d.show();
  // The parties of the previous contract must be gone from the lists.
  QCOMPARE(d.partyBox(0)->count(), 0);
  d.chooseButton()->click();
  for (const PartyPick& p : d.choice()->parties) QVERIFY(p.name.isEmpty() && p.partyId == 0);
  // The date was cleared in the previous round, so today's date here shows that prepare() sets it
  // again.
  QCOMPARE(d.choice()->date, std::optional<QDate>(QDate::currentDate()));

  // The counterparty fill asks the name and the date only; the next call is full again.
  d.prepare({0, u("Письмо"), false, false});
  d.show();
  // The boxes are hidden, not destroyed, because the same dialog must show them again for the next
  // contract.
  for (int i = 0; i < 4; ++i) QVERIFY(!d.partyBox(i)->isVisible());
  QVERIFY(!d.hintLabel()->isVisible());
  QVERIFY(d.dateEdit()->isVisible());
  d.chooseButton()->click();
  QCOMPARE(d.choice()->documentName, u("Письмо"));
  d.prepare({f.contract, u("Договор"), true, true});
  d.show();
  QVERIFY(d.partyBox(3)->isVisible() && d.hintLabel()->isVisible());
  // Party choices made earlier do not come back when the dialog is prepared for the same contract
  // again.
  QVERIFY(d.partyBox(0)->currentText().isEmpty());

  // The close box and "Отмена" give none.
  kvtest::onModal([](QWidget* top) { top->close(); });
  // ask() runs the dialog modally and returns an empty result unless it was confirmed. The handler
  // is therefore set just before each call.
  QVERIFY(!TFormKontrSelect::ask(f.session, {f.contract, u("Договор"), true, true}, nullptr));
  kvtest::onModal([](QWidget* top) { top->findChild<QPushButton*>(u("cxButton2"))->click(); });
  QVERIFY(!TFormKontrSelect::ask(f.session, {f.contract, u("Договор"), true, true}, nullptr));
  kvtest::onModal([](QWidget* top) { top->findChild<QPushButton*>(u("cxButton1"))->click(); });
  // Confirming without touching a field is enough: the proposed name is returned as it stands.
  QCOMPARE(TFormKontrSelect::ask(f.session, {f.contract, u("Договор"), true, true}, nullptr)->documentName, u("Договор"));
}

void TemplateWindowsTest::contractCardSubTab() {
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  // The pages are registered before the card is built, so the card can find them when it makes its
  // tabs.
  registerDocumentPages();
  // Registers the same names with empty functions to take the pages out again. A guard is used
  // because a failed check returns from the test early, and later tests must not find these pages.
  const auto unregister = qScopeGuard([] {
    contracts::registerCardTab({u("tabWordDocs"), {}, {}});
    counterparties::registerAgentPage({u("TabSheet7"), {}, {}});
  });
  // One attached file, so the caption has something to count before any document exists.
  f.db.insert(QStringLiteral("Files"), {{QStringLiteral("DOG_ID"), f.contract}});
  const qint64 t = f.storedTemplate(TemplateKind::Contract, u("Типовой"), kvtest::docxOf({u("[Основные,Номер]")}));
  ScriptedChoice choice;
  contract::TForm2 card(f.session);
  card.contractId = f.contract;
  QVERIFY(card.openContract());
  card.show();
  QWidget* files = card.tabPage(u("TabSheet6"));
  QVERIFY(files);
  // The caption counts files and generated documents together: one file now, and 2 once a document
  // has been added below.
  QCOMPARE(card.tabs()->tabText(card.tabs()->indexOf(files)), u("Файлы и Шаблоны (1)"));
  card.tabs()->setCurrentWidget(files);
  auto* subTabs = files->findChild<QTabWidget*>(u("RzPageControl3"));
  QVERIFY(subTabs);
  QCOMPARE(subTabs->tabText(0), u("Шаблоны (Word)"));
  auto* page = files->findChild<GeneratedDocumentsPage*>();
  QVERIFY(page);
  QCOMPARE(page->list()->rowCount(), 0);
  // Earlier messages are dropped, so the next check sees the answer to viewing an empty list.
  f.dialogs.clear();
  page->viewDocument();
  QCOMPARE(lastMessage(f), u("Список пуст."));

  // "Добавить": the template window for the contract, then the new document opened.
  kvtest::onModal([&](QWidget* top) {
    auto* w = qobject_cast<TForm8*>(top);
    if (!w || !w->list()->selectKey(t)) return;
    action(w, "RzToolButton77")->trigger();
  });
  // One click runs the whole chain: the template window, the scripted choice, the fill, the
  // refreshed list and the opening of the new document. The checks below look at each link.
  action(page, "btnAddDocument")->trigger();
  QCOMPARE(f.documents(), 1);
  QCOMPARE(page->list()->rowCount(), 1);
  QCOMPARE(desk.opened.size(), 1);
  QCOMPARE(QFileInfo(desk.lastPath()).fileName(), u("Договор поставки.docx"));
  QCOMPARE(kvtest::paragraphsOf(kvtest::readAll(desk.lastPath())), QStringList{u("Д-15/7")});
  QCOMPARE(card.tabs()->tabText(card.tabs()->indexOf(files)), u("Файлы и Шаблоны (2)"));

  // The ban locks every command but "Просмотр".
  f.restrict({kContractDocumentsBan});
  // The page sets its buttons when it is shown, so it must be hidden and shown again after the
  // rights change.
  page->hide();
  page->show();
  for (const char* name : {"btnAddDocument", "btnEditDocument", "btnRenameDocument", "btnDeleteDocument"})
    QVERIFY2(!action(page, name)->isEnabled(), name);
  QVERIFY(action(page, "btnViewDocument")->isEnabled());
  f.dialogs.clear();
  // Called directly, past the disabled button, so the refusal comes from the command itself.
  page->addDocument();
  QCOMPARE(lastMessage(f), kNoRightMessage);
  QVERIFY(page->list()->selectKey(page->list()->allKeys().first()));
  // No answer is queued for this call. The count on the next line shows that the document was
  // kept.
  page->deleteDocument();
  QCOMPARE(f.documents(), 1);
  page->viewDocument();
  QCOMPARE(desk.opened.size(), 2);
}

void TemplateWindowsTest::generatedDocumentCommands_data() {
  QTest::addColumn<bool>("contract");
  QTest::newRow("contract card") << true;
  QTest::newRow("counterparty card") << false;
}

void TemplateWindowsTest::generatedDocumentCommands() {
  QFETCH(bool, contract);
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  const DocumentOwner owner = contract ? DocumentOwner::contract(f.contract, u("Д-15/7")) : DocumentOwner::counterparty(f.petrov);
  // Inserts a row for whichever owner is tested: DOG_ID for the contract, pole1 with the key as
  // text for the counterparty.
  const auto doc = [&](const QString& name, int format, const QByteArray& body) {
    QVariantMap v{{QStringLiteral("pole3"), name}, {QStringLiteral("IS_USERS"), format}, {QStringLiteral("FILE_DATA"), body}};
    if (contract)
      v.insert(QStringLiteral("DOG_ID"), f.contract);
    else
      v.insert(QStringLiteral("pole1"), QString::number(f.petrov));
    return f.db.insert(QStringLiteral("tab_dop"), v);
  };
  const QByteArray docx = kvtest::docxOf({u("документ")});
  const qint64 word = doc(u("Акт/сверки"), 2, docx);
  const qint64 html = doc(u("Карточка"), 1, "<html><body>карточка</body></html>");
  // A document of neither newer format, with bytes that are no document at all. What viewing does
  // with it differs between the two cards.
  const qint64 older = doc(u("Старый"), 0, "???");
  // Counts the page's reports that its number of documents has changed. Viewing, editing and
  // renaming must not add to it.
  int counts = 0;
  GeneratedDocumentsPage page(f.session, owner, {}, [&] { ++counts; });
  page.show();
  QCOMPARE(page.list()->rowCount(), 3);

  // "Просмотр": a fresh copy in the user's own folder each time, named by the name and the bytes.
  QVERIFY(page.list()->selectKey(word));
  page.viewDocument();
  page.viewDocument();
  QCOMPARE(desk.opened.size(), 2);
  // Each viewing gets its own file, so a copy still open in a program is not overwritten.
  QVERIFY(desk.opened[0] != desk.opened[1]);
  // The stored name "Акт/сверки" keeps just the part after the slash, and the second copy gets "
  // (2)" before its extension.
  QCOMPARE(QFileInfo(desk.opened[0].toLocalFile()).fileName(), u("сверки.docx"));
  QCOMPARE(QFileInfo(desk.opened[1].toLocalFile()).fileName(), u("сверки (2).docx"));
  for (const QUrl& url : desk.opened) {
    QVERIFY(url.toLocalFile().startsWith(desk.copies.path()));
    QCOMPARE(kvtest::readAll(url.toLocalFile()), docx);
  }
  QVERIFY(page.list()->selectKey(html));
  page.viewDocument();
  QCOMPARE(QFileInfo(desk.lastPath()).fileName(), u("Карточка.htm"));
  // A document of an older kind shows the template window, with nothing but its list.
  QVERIFY(page.list()->selectKey(older));
  QString shown;
  // The handler is set for the contract only. The counterparty's page opens no window here, and a
  // handler left waiting could act on the next one.
  if (contract)
    kvtest::onModal([&](QWidget* top) {
      shown = top->objectName();
      // Adds the name of each action that is visible, so the plain "TForm8" expected below proves
      // that these four are hidden.
      for (const char* name : {"RzToolButton77", "RzToolButton74", "RzToolButton76", "BtnUpOneLevel"})
        if (action(top, name)->isVisible()) shown += u(" ") + QLatin1String(name);
    });
  page.viewDocument();
  // The counterparty's page has no such window: the copy opens as a Word document.
  QCOMPARE(shown, contract ? u("TForm8") : QString());
  // Two Word copies and one HTML copy make 3. The counterparty adds a fourth for the older
  // document, while the contract showed a window instead.
  QCOMPARE(desk.opened.size(), contract ? 3 : 4);

  // "Редактировать": the document editor; what is saved goes into the row.
  QVERIFY(page.list()->selectKey(word));
  const QByteArray edited = kvtest::docxOf({u("исправленный документ")});
  kvtest::onModal([&](QWidget* top) {
    QCOMPARE(top->objectName(), u("TWORD_EDIT"));
    // The last opened file is the editor's own working copy. The document editor closes itself
    // once stored, so no press of "Закрыть" is needed.
    kvtest::writeBytes(desk.lastPath(), edited);
    qobject_cast<WordEditor*>(top)->saveButton()->click();
  });
  page.editDocument();
  QCOMPARE(f.fileData(word), edited);
  QVERIFY(page.list()->selectKey(html));
  // No handler is set, since an HTML document must be refused before the editor opens.
  page.editDocument();
  QVERIFY(lastMessage(f).contains(u("не является документом Word")));

  // "Переименовать" starts from the stored name.
  QVERIFY(page.list()->selectKey(word));
  f.dialogs.answerInput(true, u("Акт сверки"));
  page.renameDocument();
  const auto& rename = f.dialogs.calls().last();
  QCOMPARE(rename.caption, u("Переименование"));
  QCOMPARE(rename.text, u("Введите наименование файла"));
  // The input starts from the stored name with its slash, not from the cleaned file name used for
  // viewing.
  QCOMPARE(rename.initial, u("Акт/сверки"));
  QCOMPARE(readGeneratedDocument(f.db, owner, word)->name, u("Акт сверки"));

  // "Удалить" asks; the contract's journal records it.
  QVERIFY(page.list()->selectKey(word));
  f.dialogs.answer(ui::kNo);
  page.deleteDocument();
  QCOMPARE(lastMessage(f), u("Удалить из списка?"));
  // Answering "Нет" keeps the three rows and, as the counter below shows, reports no change.
  QCOMPARE(f.documents(), 3);
  f.dialogs.answer(ui::kYes);
  page.deleteDocument();
  QCOMPARE(f.documents(), 2);
  QCOMPARE(page.list()->rowCount(), 2);
  // A single report, from the one deletion that went through.
  QCOMPARE(counts, 1);
  // The entry carries the new name "Акт сверки", so the deletion reads the row as it is now. A
  // counterparty's document leaves the journal empty.
  QCOMPARE(f.journal(), contract ? QStringList{u("Удаление шаблона: Удален шаблон ' Акт сверки' Для договора № : Д-15/7.")}
                                 : QStringList{});
}

void TemplateWindowsTest::counterpartyCardPage() {
  kvtest::TemplateDb f;
  kvtest::DesktopRecorder desk;
  registerDocumentPages();
  const auto unregister = qScopeGuard([] {
    contracts::registerCardTab({u("tabWordDocs"), {}, {}});
    counterparties::registerAgentPage({u("TabSheet7"), {}, {}});
  });
  f.db.insert(QStringLiteral("tab_dop"), {{QStringLiteral("pole1"), QString::number(f.namesake)}, {QStringLiteral("pole3"), u("Старое письмо")}});
  // Another counterparty's and a contract's documents are not its own.
  f.db.insert(QStringLiteral("tab_dop"), {{QStringLiteral("pole1"), QString::number(f.namesakeFirst)}});
  // The contract key is deliberately the same number as this counterparty's key. It stands in the
  // other column, so it must not be counted.
  f.db.insert(QStringLiteral("tab_dop"), {{QStringLiteral("DOG_ID"), f.namesake}});
  const qint64 t = f.storedTemplate(TemplateKind::Counterparty, u("Письмо"), kvtest::docxOf({u("[Контрагент,ИНН]")}));
  f.storedTemplate(TemplateKind::Contract, u("Договорный"), office::emptyDocx());
  ScriptedChoice choice;
  counterparties::AgentCard card(f.session);
  QVERIFY(card.open(f.namesake, false));
  card.show();
  QWidget* tab = card.pages()->findChild<QWidget*>(u("TabSheet7"));
  QVERIFY(tab);
  const int i = card.pages()->indexOf(tab);
  // Of the three rows just one belongs to this counterparty.
  QCOMPARE(card.pages()->tabText(i), u("Шаблоны Word (1)"));
  card.pages()->setCurrentIndex(i);
  auto* page = tab->findChild<GeneratedDocumentsPage*>();
  QVERIFY(page);
  QCOMPARE(page->list()->definition().objectName, u("cxGrid4"));
  // Waits through the event loop, because the list may be filled a little after its tab is shown.
  QTRY_COMPARE(page->list()->rowCount(), 1);
  QList<qint64> offered;
  kvtest::onModal([&](QWidget* top) {
    auto* w = qobject_cast<TAGENT_SH_WORD*>(top);
    if (!w) return;
    // Kept for a check outside the handler. The window must offer the counterparty template and
    // leave out the contract template stored above.
    offered = w->list()->allKeys();
    if (w->list()->selectKey(t)) action(w, "RzToolButton77")->trigger();
  });
  action(page, "btnAddDocument")->trigger();
  QCOMPARE(offered, QList<qint64>{t});
  QCOMPARE(page->list()->rowCount(), 2);
  QCOMPARE(card.pages()->tabText(i), u("Шаблоны Word (2)"));
  // The tax number is that of the counterparty whose card is open, so the fill took the card's
  // owner and not another one with the same name.
  QCOMPARE(kvtest::paragraphsOf(kvtest::readAll(desk.lastPath())), QStringList{u("ИНН Т2")});
  QCOMPARE(choice.requests.first().askParties, false);
  // The contract card's ban does not lock a counterparty's documents.
  f.restrict({kContractDocumentsBan});
  // Shown again so that the buttons are set under the new rights, as a check right after
  // restrict() would see the old state.
  page->hide();
  page->show();
  QVERIFY(action(page, "btnDeleteDocument")->isEnabled());
}

void TemplateWindowsTest::settingsButtonOpensMaintenance() {
  kvtest::TemplateDb f;
  registerTemplateWindows();
  // registerTemplateWindows() connects the party dialog as well as the two card pages, so all
  // three are undone here.
  const auto unregister = qScopeGuard([] {
    contracts::setPartyChoiceDialog({});
    contracts::registerCardTab({u("tabWordDocs"), {}, {}});
    counterparties::registerAgentPage({u("TabSheet7"), {}, {}});
  });
  QVERIFY(contracts::partyChoiceWired());
  QVERIFY(contracts::cardTab(u("tabWordDocs")));
  QString shown;
  // Builds a short description of the window from what is visible, and one comparison then covers
  // its class, title and commands.
  kvtest::onModal([&](QWidget* top) {
    shown = top->objectName() + u(" ") + top->windowTitle();
    shown += action(top, "RzToolButton77")->isVisible() ? u(" choose") : u(" maintenance");
    shown += action(top, "RzToolButton74")->isVisible() ? u(" create") : QString();
  });
  // The shell command passes no contract, so the window must open for maintenance: creating is
  // offered and choosing is hidden.
  QVERIFY(shell::runShellCommand(shell::ShellCommand::Templates, f.session, nullptr));
  QCOMPARE(shown, u("TForm8 Шаблоны maintenance create"));
}

KV_TEST(TemplateWindowsTest)
#include "test_templatewindows.moc"
