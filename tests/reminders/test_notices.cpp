#include <QPlainTextEdit>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>

#include "core/db/database.h"
#include "core/shell/smtpsend.h"
#include "registerfixture.h"
#include "reminders/notices.h"
#include "reminders/ui/parammail.h"
#include "reminders/ui/reminderwindow.h"
#include "smtpsink.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::reminders;

namespace {

struct NoticesDb : kvtest::RegisterDb {
  qint64 dog = 0;
  NoticesDb() {
    session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(10, 0));
    dog = contract(QStringLiteral("Д-1/2026"), a, {{"IS_MAIL_CHECK", 1}, {"MAIL_ISPOLN", "ispoln@example.test"}});
  }
  void party(const QString& mail, int isMail) {
    db.insert(QStringLiteral("Spisok_agent"), {{"DOG_ID", dog}, {"Name_ag", "ООО"}, {"is_mail", isMail}, {"name_mail", mail}});
  }
  QVariantMap row(const char* table, qint64 key) const {
    QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1 WHERE \"Код\" = ?").arg(QString::fromLatin1(table)), {key});
    QVariantMap m;
    if (q.next())
      for (int i = 0; i < q.record().count(); ++i) m.insert(q.record().fieldName(i), q.value(i));
    return m;
  }
};

}  // namespace

class TestNotices : public QObject {
  Q_OBJECT
 private slots:
  // The notice names the contract by its number, "№" included, with the row's data.
  void composing() {
    const Notice ending = composeNotice(ReminderKind::EndingContracts,
                                        {{"Noner_doc", "Д-1/2026"}, {"Data_o", "2026-03-20"}, {"Dop3", "2027-03-20"}},
                                        QStringLiteral("Д-1/2026"), true);
    QCOMPARE(ending.subject, QStringLiteral("Заканчивается договор"));
    const QStringList lines = ending.body.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Заканчивается договор № Д-1/2026"));
    QVERIFY(lines.contains(QStringLiteral("Дата окончания - 20.03.2026")));
    QVERIFY(lines.contains(QStringLiteral("Пролонгация - 20.03.2027")));
    QVERIFY(!composeNotice(ReminderKind::EndingContracts, {{"Dop3", "x"}}, QStringLiteral("1")).body.contains(QStringLiteral("Пролонгация")));
    const Notice pay = composeNotice(ReminderKind::Payments, {{"DOG_ID", 5}, {"nom_plat", "3"}}, QStringLiteral("А-7"));
    QVERIFY(pay.body.startsWith(QStringLiteral("Предстоящий платеж по договору А-7\nДанные платежа : \nНомер - 3")));
    QVERIFY(!hasNotices(ReminderKind::Licences));

    // Over the contract's own row, whatever the case its columns are spelt in.
    NoticesDb f;
    f.exec("UPDATE Dogovor SET Summa = '150000,55', Sost = 'Открыт'");
    const QStringList own = composeNotice(ReminderKind::EndingContracts, f.row("Dogovor", f.dog), QStringLiteral("Д-1/2026"))
                                .body.split(QLatin1Char('\n'));
    QVERIFY2(own.contains(QStringLiteral("Сумма - 150000,55")), qPrintable(own.join(QLatin1Char('|'))));
    QVERIFY(own.contains(QStringLiteral("Номер - Д-1/2026")));
    QVERIFY(own.contains(QStringLiteral("Состояние - Открыт")));
  }

  // The executor when the contract says so, then the parties marked for mailing in their order.
  void recipients() {
    NoticesDb f;
    f.party(QStringLiteral("one@example.test"), 1);
    f.party(QStringLiteral("skip@example.test"), 0);
    f.party(QStringLiteral("two@example.test; not an address"), 1);
    QCOMPARE(noticeRecipients(f.db, f.dog),
             (QStringList{"ispoln@example.test", "one@example.test", "two@example.test"}));
    f.exec("UPDATE Dogovor SET IS_MAIL_CHECK = 0");
    QCOMPARE(noticeRecipients(f.db, f.dog), (QStringList{"one@example.test", "two@example.test"}));
  }

  // A row is marked only once the server took the notice; "Все" sends a row once a day; no
  // recipients, nothing sent.
  void autoNoticeMarksOnlyWhatWasSent() {
    NoticesDb f;
    const qint64 pay = f.db.insert(QStringLiteral("Grafic_Plat"), {{"DOG_ID", f.dog}, {"Data_graf", "2026-03-16"}, {"nom_plat", "1"}});
    QList<shell::MailMessage> sent;
    bool fail = true;
    const MailSender send = [&](const shell::MailMessage& m) {
      sent << m;
      return fail ? shell::SmtpSendResult{false, QStringLiteral("Не удалось отправить письмо: сервер не найден")}
                  : shell::SmtpSendResult{true, {}};
    };
    NoticeResult r = sendAutoNotice(f.session, ReminderKind::Payments, f.row("Grafic_Plat", pay), send, true);
    QCOMPARE(int(r.outcome), int(NoticeOutcome::Failed));
    QVERIFY(r.message.contains(QStringLiteral("сервер не найден")));
    QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(TRUE_SEND, 0) FROM Grafic_Plat")).toInt(), 0);
    fail = false;
    r = sendAutoNotice(f.session, ReminderKind::Payments, f.row("Grafic_Plat", pay), send, true);
    QCOMPARE(int(r.outcome), int(NoticeOutcome::Sent));
    QCOMPARE(f.value(QStringLiteral("SELECT TRUE_SEND || '/' || CDATE(date_send) FROM Grafic_Plat")).toString(),
             QStringLiteral("1/2026-03-15"));
    QCOMPARE(sent.last().to, QStringList{QStringLiteral("ispoln@example.test")});
    QVERIFY(sent.last().body.startsWith(QStringLiteral("Предстоящий платеж по договору Д-1/2026")));
    r = sendAutoNotice(f.session, ReminderKind::Payments, f.row("Grafic_Plat", pay), send, true);
    QCOMPARE(int(r.outcome), int(NoticeOutcome::Skipped));
    QCOMPARE(sent.size(), 2);
    f.exec("UPDATE Dogovor SET IS_MAIL_CHECK = 0");
    r = sendAutoNotice(f.session, ReminderKind::EndingContracts, f.row("Dogovor", f.dog), send, false);
    QCOMPARE(int(r.outcome), int(NoticeOutcome::NoRecipients));
    QCOMPARE(sent.size(), 2);
  }

  // The window's buttons: a failure is said as a failure and leaves the row unmarked; no mail
  // settings, nothing sent.
  void windowSaysWhatHappened() {
    NoticesDb f;
    f.db.insert(QStringLiteral("Grafic_Plat"), {{"DOG_ID", f.dog}, {"Data_graf", "2026-03-16"}, {"sosot", "Открыт"}});
    TFormNap w(f.session);
    w.refresh({3, 3, 3, 3, 3, 3, 3});
    QCOMPARE(w.rowCount(ReminderKind::Payments), 1);
    w.mailSettings = [] { return shell::SmtpTestSettings{}; };
    QVERIFY(w.sendNotices(ReminderKind::Payments, true).isEmpty());
    QCOMPARE(f.dialogs.calls().last().text, shell::smtpNoSettingsMessage());
    w.mailSettings = [] {
      shell::SmtpTestSettings s;
      s.server = QStringLiteral("127.0.0.1");
      return s;
    };
    bool ok = false;
    w.sender = [&](const shell::MailMessage&) {
      return ok ? shell::SmtpSendResult{true, {}} : shell::SmtpSendResult{false, QStringLiteral("Не удалось отправить письмо: сервер не найден")};
    };
    w.sendNotices(ReminderKind::Payments, true);
    QVERIFY(f.dialogs.calls().last().text.startsWith(QStringLiteral("Рассылка закончена с ошибками.")));
    QCOMPARE(f.dialogs.calls().last().detail, QStringLiteral("Не удалось отправить письмо: сервер не найден"));
    QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(TRUE_SEND, 0) FROM Grafic_Plat")).toInt(), 0);
    ok = true;
    w.sendNotices(ReminderKind::Payments, true);
    QVERIFY(f.dialogs.calls().last().text.startsWith(QStringLiteral("Рассылка закончена!\nОтправлено уведомлений: 1")));
    QCOMPARE(f.value(QStringLiteral("SELECT TRUE_SEND FROM Grafic_Plat")).toInt(), 1);
  }

  // "Параметры рассылки": the executor found by the name before "/" and never chosen at first,
  // parties chosen when their requisites carry an e-mail; one without cannot be chosen.
  void mailPickList() {
    NoticesDb f;
    f.db.exec(QStringLiteral("UPDATE Dogovor SET Ispoln = 'Иванов И.И./Отдел продаж' WHERE \"Код\" = ?"), {f.dog});
    f.db.insert(QStringLiteral("ispoln"), {{"name_ispoln", "Иванов И.И."}, {"EMAIL", "ivanov@example.test"}});
    const qint64 agent = f.db.insert(QStringLiteral("ContrAgent"), {{"name_agent", "ООО Альфа"}});
    f.db.insert(QStringLiteral("Contact"), {{"Contr_nom1", agent}, {"tip_cont", "E-MAIL"}, {"name_cont", "alfa@example.test"}});
    f.db.insert(QStringLiteral("Spisok_agent"), {{"DOG_ID", f.dog}, {"Name_ag", "ООО Альфа"}, {"rol_contr", "Заказчик"}, {"AGENT_ID", agent}});
    f.db.insert(QStringLiteral("Spisok_agent"), {{"DOG_ID", f.dog}, {"Name_ag", "ИП Бета"}, {"rol_contr", "Поставщик"}});
    const QList<MailPick> picks = mailPicks(f.db, f.dog);
    QCOMPARE(picks.size(), 3);
    QCOMPARE(picks[0].type, QStringLiteral("Исполнитель по договору"));
    QCOMPARE(picks[0].name, QStringLiteral("Иванов И.И."));
    QCOMPARE(picks[0].email, QStringLiteral("ivanov@example.test"));
    QVERIFY(!picks[0].chosen);
    QCOMPARE(picks[1].type, QStringLiteral("Контрагент Заказчик"));
    QCOMPARE(picks[1].email, QStringLiteral("alfa@example.test"));
    QVERIFY(picks[1].chosen);
    QVERIFY(picks[2].email.isEmpty());
    QVERIFY(!picks[2].chosen);

    // The window: rows from two lists join the mailing, each with its own subject and the text
    // as edited; the number names the contract; "Отправить" sends one message a row and says a
    // failure as one; a refresh empties the list.
    f.db.insert(QStringLiteral("Grafic_Plat"), {{"DOG_ID", f.dog}, {"Data_graf", "2026-03-16"}, {"sosot", "Открыт"}, {"nom_plat", "4"}});
    f.db.exec(QStringLiteral("UPDATE Dogovor SET Data_o = '2026-03-17', Dney_do_okonchan = '5' WHERE \"Код\" = ?"), {f.dog});
    TFormNap w(f.session);
    w.refresh({3, 3, 3, 3, 3, 3, 3});
    QCOMPARE(w.rowCount(ReminderKind::Payments), 1);
    QCOMPARE(w.rowCount(ReminderKind::EndingContracts), 1);
    w.runMailDialog = [&](TFormParamMail& d) {
      d.toggle(0);  // the executor chosen
      d.toggle(2);  // no address: refused with a message
      d.textEdit()->setPlainText(d.textEdit()->toPlainText() + QStringLiteral("\nСрочно"));
      return true;
    };
    for (ReminderKind k : {ReminderKind::Payments, ReminderKind::EndingContracts}) {
      w.grid(k)->setCurrentIndex(w.grid(k)->model()->index(0, 0));
      w.addToMailing(k);
    }
    QCOMPARE(f.dialogs.calls().at(f.dialogs.calls().size() - 2).text, QStringLiteral("Данную запись нельзя выбрать, т.к. не указан E-MAIL."));
    QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Параметры переданы в рассылку"));
    QCOMPARE(w.mailing().size(), 4);
    QCOMPARE(w.mailing()[0].type, QStringLiteral("Предстоящий платеж"));
    QCOMPARE(w.mailing()[0].email, QStringLiteral("ivanov@example.test"));
    QVERIFY(w.mailing()[0].text.startsWith(QStringLiteral("Предстоящий платеж по договору Д-1/2026\n")));
    QVERIFY(w.mailing()[0].text.endsWith(QStringLiteral("\nСрочно")));
    QCOMPARE(w.mailing()[3].type, QStringLiteral("Заканчивается договор"));
    QCOMPARE(w.mailingGrid()->model()->rowCount(), 4);

    w.mailSettings = [] {
      shell::SmtpTestSettings s;
      s.server = QStringLiteral("127.0.0.1");
      return s;
    };
    QList<shell::MailMessage> got;
    w.sender = [&](const shell::MailMessage& m) {
      got << m;
      return m.to.first() == QLatin1String("alfa@example.test") && got.size() == 2
                 ? shell::SmtpSendResult{false, QStringLiteral("Не удалось отправить письмо: отказ сервера")}
                 : shell::SmtpSendResult{true, {}};
    };
    const QList<shell::SmtpSendResult> sent = w.sendMailingList();
    QCOMPARE(sent.size(), 4);
    QCOMPARE(got.size(), 4);
    QCOMPARE(got[0].to, QStringList{QStringLiteral("ivanov@example.test")});
    QCOMPARE(got[0].subject, QStringLiteral("Предстоящий платеж"));
    QCOMPARE(got[3].subject, QStringLiteral("Заканчивается договор"));
    QVERIFY(!sent[1].ok && sent[2].ok);
    QVERIFY(f.dialogs.calls().last().text.startsWith(QStringLiteral("Рассылка закончена с ошибками.\nОтправлено писем: 3")));
    QCOMPARE(w.mailing().size(), 4);
    w.refresh();
    QVERIFY(w.mailing().isEmpty());
    QCOMPARE(w.mailingGrid()->model()->rowCount(), 0);
  }

  // The message through a real SMTP conversation with a sink on 127.0.0.1: plain, and STARTTLS
  // with a test certificate (taken even with "SSL" off when the server offers it); the sink
  // reads headers and a UTF-8 body with "№" whole; a refused login is a failure.
  void sendsThroughTheSink_data() {
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<bool>("ssl");
    QTest::newRow("plain") << false << false;
    QTest::newRow("STARTTLS, SSL on") << true << true;
    QTest::newRow("STARTTLS offered, SSL off") << true << false;
  }
  void sendsThroughTheSink() {
    QFETCH(bool, startTls);
    QFETCH(bool, ssl);
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("c.crt")), key = dir.filePath(QStringLiteral("c.key"));
    if (startTls) {
      if (!QSslSocket::supportsSsl()) QSKIP("Qt has no TLS backend here");
      QProcess p;
      p.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                          "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                          "-keyout", key, "-out", cert});
      QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    }
    kvtest::SmtpSink::Options o;
    o.startTls = startTls;
    o.auth = {QStringLiteral("PLAIN")};
    o.login = QStringLiteral("buh@example.test");
    o.password = QStringLiteral("Pa55-w0rd!");
    o.acceptMail = true;
    if (startTls) {
      o.certFile = cert;
      o.keyFile = key;
    }
    kvtest::SmtpSink sink(o);
    QVERIFY(sink.start());
    shell::SmtpTestSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QString::number(sink.port());
    s.login = o.login;
    s.password = o.password;
    s.ssl = ssl;
    s.caFile = startTls ? cert : QString();
    s.timeoutSeconds = 10;
    const shell::SmtpSendResult r =
        shell::sendMail(s, {{QStringLiteral("a@example.test"), QStringLiteral("b@example.test")},
                            QStringLiteral("Заканчивается договор"), QStringLiteral("Заканчивается договор № Д-1\nСумма - 1 000,00")});
    QVERIFY2(r.ok, qPrintable(r.message));
    const QList<kvtest::SmtpSink::Mail> mails = sink.mails();
    QCOMPARE(mails.size(), 1);
    const kvtest::SmtpSink::Mail& m = mails.first();
    QCOMPARE(m.from, QStringLiteral("buh@example.test"));
    QCOMPARE(m.to, (QStringList{"a@example.test", "b@example.test"}));
    QCOMPARE(m.encrypted, startTls);
    QVERIFY(m.headers.contains(QStringLiteral("Subject: =?UTF-8?B?") + QString::fromLatin1(QStringLiteral("Заканчивается договор").toUtf8().toBase64())));
    QVERIFY(m.headers.contains(QStringLiteral("Content-Type: text/plain; charset=UTF-8")));
    QCOMPARE(m.body, QStringLiteral("Заканчивается договор № Д-1\r\nСумма - 1 000,00"));
    QCOMPARE(sink.auths().size(), 1);
    QCOMPARE(sink.auths().first().encrypted, startTls);

    s.password = QStringLiteral("wrong");
    const shell::SmtpSendResult refused = shell::sendMail(s, {{QStringLiteral("a@example.test")}, QStringLiteral("x"), QStringLiteral("y")});
    QVERIFY(!refused.ok);
    QVERIFY(refused.message.startsWith(QStringLiteral("Не удалось отправить письмо: ")));
    QCOMPARE(sink.mails().size(), 1);
  }
};

KV_TEST(TestNotices)
#include "test_notices.moc"
