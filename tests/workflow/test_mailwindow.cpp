#include <QDir>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>

#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/pickers.h"
#include "core/services.h"
#include "mailfixture.h"
#include "contractregister/ui/contractcommandsui.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/mailrun.h"
#include "workflow/ui/letterwindows.h"
#include "workflow/ui/mailintakewindow.h"

using namespace kv;
using namespace kv::workflow;
using namespace kv::workflow::mail;

namespace {

QString mw(const char* s) { return QString::fromUtf8(s); }

// A 1024x768 screen less the title, the module tabs and the status line.
const QSize kSmallTabPage(1024, 768 - 40 - 60);

#define REQUIRE_MAIL(f)                                                  \
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed"); \
  QVERIFY2((f).mail.ok, qPrintable((f).mail.error))

// The main database and the service's, one message 1 with two attachments and its ".eml"; the
// creating calls registered, their dialogs answered.
struct MailRun : kvtest::SessionDb {
  kvtest::MailDb mail;
  QTemporaryDir copies;
  std::optional<Picked> picked;
  MailRun(bool revokeUpdate = false) : SessionDb(11, mw("Иванов")), mail(revokeUpdate) {
    db.insert(mw("USERS"), {{mw("Код"), 11}, {mw("NAME_US"), mw("Иванов")}});
    session.fixedNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    files::setTempCopyRoot(copies.path());
    registerMailIntake();
    setLetterNumberAsker([] { return std::optional<LetterNumberChoice>(LetterNumberChoice{mw("Входящие"), mw("В-7")}); });
    setLetterCardShower([](TFormLetter&) {});
    contractreg::setContractNumberAsker([](Session&, QWidget*) {
      return std::optional<contractreg::ContractNumberAnswer>({mw("Д-100"), mw("Поставка")});
    });
    setCounterpartyCardOpener([](Session&, qint64, bool, QWidget*) { return true; });
    for (const char* name : {"contract", "counterparty", "letter"})
      registerPicker(mw(name), [this](Session&, const PickContext&, QWidget*) { return picked; });
    for (const char* name : {"person", "letterCategory"})
      if (!pickerRegistered(mw(name))) registerPicker(mw(name), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    if (!mail.ok) return;
    mail.message(1, mw("Счёт на оплату"), QDateTime(QDate(2026, 3, 9), QTime(14, 5, 0)), 0, mw("Прошу оплатить счёт."),
                 QByteArray(), QByteArray("From: x\r\n\r\nbody"));
    mail.address(1, "FROM", mw("ООО Ромашка"), "info@romashka.test");
    mail.attachment(10, 1, mw("счёт"), "pdf", "%PDF");
    mail.attachment(11, 1, "", ".txt", "note");
  }
  ~MailRun() {
    setLetterNumberAsker({});
    setLetterCardShower({});
    contractreg::setContractNumberAsker({});
    setCounterpartyCardOpener({});
    files::setTempCopyRoot({});
  }
  MailIntake intake() const { return MailIntake(filestore::mailIntakeConnectionName); }
  QStringList objectFiles(const QString& kind, const QString& key) const {
    QStringList out;
    QSqlQuery q = db.exec(mw("SELECT NAME_FILES FROM FILES_OTHE WHERE IS_FILES = ? AND KOD_OBJ = ? ORDER BY NAME_FILES"), {kind, key});
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  QString logText() { return mail.value(mw("SELECT TEXT_EVENT FROM LOG_EVENT")).toString(); }
  int copiesLeft() const {
    int n = 0;
    for (const QFileInfo& d : QDir(copies.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      n += int(QDir(d.filePath()).entryList(QDir::Files).size());
    return n;
  }
};

}  // namespace

class TestMailWindow : public QObject {
  Q_OBJECT
 private slots:
  // A letter from a message: its subject the text, its MAIL_ID, the attachments and the ".eml" as
  // its files; the message marked with the letter and the event line ending with its description.
  void newLetter() {
    MailRun f;
    REQUIRE_MAIL(f);
    const RunResult r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Letter});
    QVERIFY2(r.made && r.marked, qPrintable(r.message));
    const qint64 kod = f.value(mw("SELECT KOD FROM Letters WHERE NOMER = 'В-7'")).toLongLong();
    QCOMPARE(r.made->key, kod);
    QCOMPARE(f.value(mw("SELECT PREDMET FROM Letters WHERE KOD = ?"), {kod}).toString(), mw("Прошу оплатить счёт."));
    QCOMPARE(f.value(mw("SELECT MAIL_ID FROM Letters WHERE KOD = ?"), {kod}).toString(), mw("<m1@example.org>"));
    QCOMPARE(f.objectFiles(kLetterFileKind, mw("В-7")), (QStringList{mw("attachment.txt"), mw("письмо.eml"), mw("счёт.pdf")}));
    QCOMPARE(f.mail.value(mw("SELECT TYPE_DOC FROM LETTERS WHERE ID = 1")).toInt(), 3);
    QCOMPARE(f.mail.value(mw("SELECT ID_DOC FROM LETTERS WHERE ID = 1")).toLongLong(), kod);
    QVERIFY(f.logText().startsWith(mw("Для письма \"Счёт на оплату\" от 09.03.2026 14:05:00(ID:<m1@example.org>): Письмо. Тип: ")));
    QVERIFY2(f.logText().endsWith(mw("10.03.2026")), qPrintable(f.logText()));
    QCOMPARE(f.copiesLeft(), 0);
  }

  // A contract with the text as its note and the message's identifier; the options switch what
  // they say: without the text and files, neither goes over.
  void newContractAndOptions() {
    MailRun f;
    REQUIRE_MAIL(f);
    RunResult r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Contract});
    QVERIFY2(r.made && r.marked, qPrintable(r.message));
    QCOMPARE(f.value(mw("SELECT Primech FROM Dogovor WHERE \"Код\" = ?"), {r.made->key}).toString(), mw("Прошу оплатить счёт."));
    QCOMPARE(f.value(mw("SELECT MAIL_ID FROM Dogovor WHERE \"Код\" = ?"), {r.made->key}).toString(), mw("<m1@example.org>"));
    QCOMPARE(f.value(mw("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), {r.made->key}).toInt(), 3);
    QVERIFY2(r.made->description.startsWith(mw("Договор № Д-100 от 10.03.2026; Тип: Поставка")), qPrintable(r.made->description));

    f.mail.exec(mw("DELETE FROM LOG_EVENT"));
    contractreg::setContractNumberAsker([](Session&, QWidget*) {
      return std::optional<contractreg::ContractNumberAnswer>({mw("Д-101"), mw("Поставка")});
    });
    r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Contract, false, false, false});
    QVERIFY(r.made);
    QVERIFY(f.value(mw("SELECT Primech FROM Dogovor WHERE \"Код\" = ?"), {r.made->key}).toString().isEmpty());
    QCOMPARE(f.value(mw("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), {r.made->key}).toInt(), 0);
    QCOMPARE(f.mail.value(mw("SELECT ID_DOC FROM LETTERS WHERE ID = 1")).toLongLong(), r.made->key);
  }

  // A counterparty with MAIL_ID; files added to an existing counterparty under its own kind and
  // key; a cancelled pick writes nothing.
  void counterpartiesNewExistingAndCancel() {
    MailRun f;
    REQUIRE_MAIL(f);
    RunResult r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Counterparty, false, true, false});
    QVERIFY2(r.made && r.marked, qPrintable(r.message));
    QCOMPARE(f.value(mw("SELECT MAIL_ID FROM ContrAgent WHERE \"Код\" = ?"), {r.made->key}).toString(), mw("<m1@example.org>"));
    QCOMPARE(f.mail.value(mw("SELECT TYPE_DOC FROM LETTERS WHERE ID = 1")).toInt(), 2);

    f.mail.exec(mw("UPDATE LETTERS SET IS_EXEC = 0, TYPE_DOC = NULL, ID_DOC = NULL"));
    f.mail.exec(mw("DELETE FROM LOG_EVENT"));
    f.picked.reset();
    r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Counterparty, true});
    QVERIFY(!r.made);
    QVERIFY(r.message.isEmpty());
    QCOMPARE(f.mail.value(mw("SELECT IS_EXEC FROM LETTERS WHERE ID = 1")).toInt(), 0);
    QCOMPARE(f.mail.value(mw("SELECT COUNT(*) FROM LOG_EVENT")).toInt(), 0);
    QCOMPARE(f.copiesLeft(), 0);

    const qint64 agent = f.db.insert(mw("ContrAgent"), {{mw("name_agent"), mw("Ромашка")}});
    f.picked = Picked{agent, mw("Ромашка"), {}};
    r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Counterparty, true});
    QVERIFY2(r.made && r.marked, qPrintable(r.message));
    QCOMPARE(f.objectFiles(files::kCounterpartyFileKind, files::counterpartyFileKey(agent)).size(), 3);
    QVERIFY(f.logText().endsWith(mw("): Контрагент")));
  }

  // The marks refused by the service's database: the letter made stays, the user is told, the
  // message stays unprocessed.
  void marksRefused() {
    MailRun f(true);
    REQUIRE_MAIL(f);
    const RunResult r = runMailToObject(f.session, f.intake(), 1, {MailObjectKind::Letter, false, true, false});
    QVERIFY(r.made);
    QVERIFY(!r.marked);
    QVERIFY2(r.message.startsWith(mw("Создано: Письмо. Тип: ")), qPrintable(r.message));
    QCOMPARE(f.value(mw("SELECT COUNT(*) FROM Letters")).toInt(), 1);
    QCOMPARE(f.mail.value(mw("SELECT IS_EXEC FROM LETTERS WHERE ID = 1")).toInt(), 0);
    QCOMPARE(f.mail.value(mw("SELECT COUNT(*) FROM LOG_EVENT")).toInt(), 0);
  }

  // The window: disabled and asking for settings before a connection; with one, the list with
  // its colours, the current message's text and attachments, a letter made through the dialog
  // and the row then processed.
  void windowListsAndMakesALetter() {
    MailRun f;
    REQUIRE_MAIL(f);
    {
      // Before any connection.
      QSqlDatabase::database(filestore::mailIntakeConnectionName, false).close();
      TLETTER_AGENT w(f.session);
      QCOMPARE(w.statusLabel()->text(), kMailNoSettings);
      QVERIFY(!w.messages()->isEnabled());
      // With its settings open it still fits a small screen's tab page.
      const QStringList tooLarge = kvtest::tooLargeFor(&w, kSmallTabPage);
      QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(mw("; "))));
      QVERIFY(QSqlDatabase::database(filestore::mailIntakeConnectionName, false).open());
    }
    f.mail.message(2, mw("Старое"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)), 1);
    TLETTER_AGENT w(f.session);
    QVERIFY(w.messages()->isEnabled());
    w.refresh();
    QCOMPARE(w.messages()->rowCount(), 2);
    QVERIFY(kvtest::tooLargeFor(&w, kSmallTabPage).isEmpty());
    QCOMPARE(w.messages()->item(0, 3)->text(), mw("Счёт на оплату"));
    QCOMPARE(w.messages()->item(0, 0)->background().color(), QColor(0xFF, 0x53, 0x09));
    QCOMPARE(w.messages()->item(1, 0)->background().color(), QColor(0x89, 0xE7, 0xBA));
    QCOMPARE(w.messages()->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(w.textView()->toPlainText(), mw("Прошу оплатить счёт."));
    QCOMPARE(w.attachments()->rowCount(), 2);

    setCreateDialogShower([](TCreateDocByLetter& d) {
      d.kind()->setCurrentIndex(2);  // "Письмо"
      return int(QDialog::Accepted);
    });
    w.createFromMessage(false);
    setCreateDialogShower({});
    QCOMPARE(f.value(mw("SELECT COUNT(*) FROM Letters WHERE MAIL_ID = '<m1@example.org>'")).toInt(), 1);
    QCOMPARE(w.messages()->item(0, 0)->checkState(), Qt::Checked);

    // A processed message asks before another object is made; "Нет" makes nothing.
    w.createFromMessage(false);
    QCOMPARE(f.dialogs.calls().last().text, kMailAgainQuestion);
    QCOMPARE(f.value(mw("SELECT COUNT(*) FROM Letters")).toInt(), 1);
  }

  // A long list comes in chunks, the first screens first: the reader hands them over in order,
  // a newer read cancels the one under way, and the window keeps the current message once its
  // row arrives in a later chunk.
  void listStreamsInChunks() {
    MailRun f;
    REQUIRE_MAIL(f);
    QVERIFY2(f.mail.exec(mw("EXECUTE BLOCK AS DECLARE I INTEGER = 2; BEGIN WHILE (I <= 400) DO BEGIN "
                            "INSERT INTO LETTERS (ID, THEME, DATE_SEND, IS_EXEC) VALUES "
                            "(:I, 'Письмо ' || :I, DATEADD(-:I MINUTE TO TIMESTAMP '2026-03-01 12:00:00'), 0); "
                            "I = I + 1; END END")),
             qPrintable(f.mail.error));
    QList<int> sizes;
    QList<qint64> ids;
    QVERIFY(f.intake().readList({}, [&](QList<MailRow>&& rows) {
      sizes << int(rows.size());
      for (const MailRow& r : rows) ids << r.id;
      return true;
    }));
    QVERIFY(sizes.size() >= 2);
    QCOMPARE(sizes.first(), 100);
    QCOMPARE(ids.size(), 400);
    QCOMPARE(ids.first(), 1);
    QCOMPARE(ids.last(), 400);
    // Stopped after the first chunk: no more rows, and no failure.
    sizes.clear();
    QVERIFY(f.intake().readList({}, [&](QList<MailRow>&& rows) { return sizes << int(rows.size()), false; }));
    QCOMPARE(sizes, QList<int>{100});

    {
      MailListReader reader(filestore::mailIntakeConnectionName);
      const auto older = reader.start({}, [] {});
      const auto newer = reader.start({}, [] {});
      QVERIFY(older->wait(10000));
      while (!older->ended()) older->wait(10000);
      QVERIFY(older->error().isEmpty());
      int rows = 0;
      bool ended = false;
      while (!ended) {
        newer->wait(10000);
        for (const auto& c : newer->take(&ended)) rows += int(c.size());
      }
      QCOMPARE(rows, 400);
      QVERIFY(newer->error().isEmpty());
    }

    TLETTER_AGENT w(f.session);
    w.refresh();
    QVERIFY(w.messages()->rowCount() >= 100);
    w.readToEnd();
    QCOMPARE(w.messages()->rowCount(), 400);
    QVERIFY(!w.reading());
    w.messages()->setCurrentCell(399, 3);
    QCOMPARE(w.currentId(), 400);
    w.refresh();
    w.readToEnd();
    QCOMPARE(w.messages()->rowCount(), 400);
    QCOMPARE(w.currentId(), 400);
    QCOMPARE(w.messages()->item(399, 3)->text(), mw("Письмо 400"));
    // A filter that leaves nothing empties the list and the message's views.
    w.senderFilter()->setText(mw("никто"));
    w.refresh();
    w.readToEnd();
    QCOMPARE(w.messages()->rowCount(), 0);
    QCOMPARE(w.currentId(), 0);
    QVERIFY(w.textView()->toPlainText().isEmpty());
  }

  // An HTML body with an image on a listener of 127.0.0.1: nothing connects to it.
  void htmlLoadsNothing() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = mw("http://127.0.0.1:%1/").arg(server.serverPort());
    QTextBrowser* view = nullptr;
    MailRun f;
    REQUIRE_MAIL(f);
    f.mail.message(3, mw("Картинка"), QDateTime(QDate(2026, 3, 11), QTime(9, 0)), 0, {},
                   (mw("<html><head><link rel=stylesheet href='") + url + mw("s.css'></head><body><img src='") + url +
                    mw("a.png'><img src='file:///etc/passwd'><p>Текст</p></body></html>"))
                       .toUtf8());
    TLETTER_AGENT w(f.session);
    w.refresh();
    view = w.htmlView();
    QVERIFY(view->toPlainText().contains(mw("Текст")));
    QTest::qWait(200);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(100));
  }
};

KV_TEST(TestMailWindow)
#include "test_mailwindow.moc"
