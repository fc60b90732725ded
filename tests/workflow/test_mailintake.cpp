#include <QStringEncoder>
#include <QTest>

#include "core/files/tempcopies.h"
#include "mailfixture.h"
#include "testregistry.h"
#include "workflow/mailintake.h"

using namespace kv;
using namespace kv::workflow::mail;

namespace {

QString mt(const char* s) { return QString::fromUtf8(s); }

#define REQUIRE_MAIL_DB(f)                                               \
  if (!kvtest::firebirdAvailable()) QSKIP("Firebird is not installed"); \
  QVERIFY2((f).ok, qPrintable((f).error))

QList<qint64> ids(const QList<MailRow>& rows) {
  QList<qint64> r;
  for (const MailRow& m : rows) r << m.id;
  return r;
}

}  // namespace

class TestMailIntake : public QObject {
  Q_OBJECT
 private slots:
  // The filters over five messages: each condition alone and both dates, newest first.
  void filters() {
    kvtest::MailDb f;
    REQUIRE_MAIL_DB(f);
    const QDate d(2026, 3, 10);
    QVERIFY2(f.message(1, mt("Счёт"), QDateTime(d, QTime(0, 30)), 1), qPrintable(f.error));
    QVERIFY(f.message(2, mt("Договор"), QDateTime(d.addDays(1), QTime(23, 59)), 0));
    QVERIFY(f.message(3, mt("Акт"), QDateTime(d.addDays(-1), QTime(12, 0)), QVariant(QMetaType(QMetaType::Int))));
    QVERIFY(f.message(4, mt("Поздний"), QDateTime(d.addDays(2), QTime(0, 0)), 1));
    QVERIFY(f.message(5, mt("Ноль"), QDateTime(d, QTime(8, 0)), 2));
    QVERIFY(f.address(1, "FROM", mt("Пётр Иванов"), "petr@example.org"));
    QVERIFY(f.address(1, "TO", mt("Отдел договоров"), "dogovor@kalvero.test"));
    QVERIFY(f.address(2, "FROM", mt("ООО Ромашка"), "info@romashka.test"));
    QVERIFY(f.address(2, "TO", mt("Юрист"), "law@kalvero.test"));
    QVERIFY(f.address(2, "TO", mt("Бухгалтер"), "buh@kalvero.test"));
    QVERIFY(f.address(3, "FROM", "Bob", "bob@example.org"));

    MailIntake intake(filestore::mailIntakeConnectionName);
    struct Case {
      const char* name;
      MailFilter filter;
      QList<qint64> expected;
    };
    MailFilter both{d, d.addDays(1)}, first{d}, second{QDate(), d}, sender, senderMail, recipient, done, notDone;
    sender.sender = mt("иванов");
    senderMail.sender = mt("ROMASHKA");
    recipient.recipient = mt("бухгалт");
    done.processed = Processed::Done;
    notDone.processed = Processed::NotDone;
    MailFilter underscore;
    underscore.sender = mt("_");
    const QList<Case> cases = {
        {"all", {}, {4, 2, 5, 1, 3}},
        {"both dates: the whole second day", both, {2, 5, 1}},
        {"first date only", first, {4, 2, 5, 1}},
        {"second date only: its whole day", second, {5, 1, 3}},
        {"sender by name, case folded", sender, {1}},
        {"sender by address", senderMail, {2}},
        {"recipient among several", recipient, {2}},
        {"processed", done, {4, 1}},
        {"not processed includes null", notDone, {2, 3}},
        {"a wildcard is a plain character", underscore, {}},
    };
    for (const Case& c : cases) {
      QString error;
      const auto rows = intake.list(c.filter, &error);
      QVERIFY2(rows, qPrintable(error));
      QVERIFY2(ids(*rows) == c.expected, c.name);
    }
    const auto all = intake.list({});
    const MailRow& two = all->at(1);
    QCOMPARE(two.from, mt("ООО Ромашка <info@romashka.test>"));
    QVERIFY(two.to == mt("Юрист <law@kalvero.test>, Бухгалтер <buh@kalvero.test>") ||
            two.to == mt("Бухгалтер <buh@kalvero.test>, Юрист <law@kalvero.test>"));
    QCOMPARE(two.isExec, std::optional<int>(0));
    QCOMPARE(all->at(4).isExec, std::nullopt);
    QVERIFY(!all->at(4).processed());

    // A mass mailing: a recipient list longer than the list reads is cut, the read goes on.
    QVERIFY(f.message(6, mt("Рассылка"), QDateTime(d.addDays(-2), QTime(9, 0)), 0));
    for (int i = 0; i < 150; ++i)
      QVERIFY(f.address(6, "TO", mt("Получатель %1").arg(i), QStringLiteral("p%1@example.org").arg(i)));
    QString error;
    const auto withMass = intake.list({}, &error);
    QVERIFY2(withMass, qPrintable(error));
    QCOMPARE(ids(*withMass), QList<qint64>({4, 2, 5, 1, 3, 6}));
    QCOMPARE(withMass->last().to.size(), kListedAddressChars);
    QVERIFY(withMass->last().to.startsWith(mt("Получатель ")));
  }

  // Cyrillic comes and goes intact: subject, text, names, the file names and the event line the
  // intake writes.
  void cyrillicAndDetail() {
    kvtest::MailDb f;
    REQUIRE_MAIL_DB(f);
    const QString text = mt("Добрый день! Прошу заключить договор поставки.\nС уважением, Ёлкин");
    const QByteArray html = mt("<html><body><p>Привет</p></body></html>").toUtf8();
    QVERIFY(f.message(7, mt("Заявка на поставку"), QDateTime(QDate(2026, 4, 1), QTime(9, 15, 30)), 0, text, html,
                      QByteArray("From: a\r\n\r\nbody")));
    QVERIFY(f.address(7, "FROM", mt("  Ёлкин Ф. "), " elkin@example.org "));
    QVERIFY(f.attachment(70, 7, mt("Спецификация"), "pdf", QByteArray("%PDF-1.4")));
    QVERIFY(f.attachment(71, 7, mt("смета.xlsx"), "", QByteArray("PK")));
    MailIntake intake(filestore::mailIntakeConnectionName);
    QString error;
    const auto row = intake.row(7, &error);
    QVERIFY2(row, qPrintable(error));
    QCOMPARE(row->theme, mt("Заявка на поставку"));
    QCOMPARE(row->from, mt("Ёлкин Ф. <elkin@example.org>"));
    const auto d = intake.detail(7, &error);
    QVERIFY2(d, qPrintable(error));
    QCOMPARE(d->bodyText, text);
    QCOMPARE(decodeHtmlBody(d->bodyHtml), QString::fromUtf8(html));
    QVERIFY(d->hasEml);
    QCOMPARE(d->addresses.size(), 1);
    QCOMPARE(d->addresses.at(0).name, mt("Ёлкин Ф."));
    QCOMPARE(d->attachments.size(), 2);
    QCOMPARE(attachmentFileName(d->attachments.at(0).name, d->attachments.at(0).format), mt("Спецификация.pdf"));
    QCOMPARE(intake.attachmentData(70).value(), QByteArray("%PDF-1.4"));
    QCOMPARE(intake.eml(7).value(), QByteArray("From: a\r\n\r\nbody"));

    QVERIFY2(intake.markProcessed(7, DocKind::Letter, 42, processingEventText(*row, mt("Письмо. Тип: \"Входящее\"")), &error),
             qPrintable(error));
    QCOMPARE(f.value(mt("SELECT TEXT_EVENT FROM LOG_EVENT")).toString(),
             mt("Для письма \"Заявка на поставку\" от 01.04.2026 09:15:30(ID:<m7@example.org>): Письмо. Тип: \"Входящее\""));
    QCOMPARE(f.value(mt("SELECT TYPE_EVENT FROM LOG_EVENT")).toString(), mt("CREATE_EXEC_DOCUMENT"));
    QVERIFY(f.value(mt("SELECT DATE_EVENT FROM LOG_EVENT")).toDateTime().isValid());
    const auto marked = intake.row(7);
    QVERIFY(marked->processed());
    QCOMPARE(marked->typeDoc, 3);
    QCOMPARE(marked->idDoc, 42);

    // A 600-character subject: the event line is cut to 500.
    QVERIFY(f.message(8, QString(600, QChar(0x0416)), QDateTime(QDate(2026, 4, 2), QTime(10, 0)), 0));
    const auto longRow = intake.row(8);
    QVERIFY(intake.markProcessed(8, DocKind::Contract, 5, processingEventText(*longRow, mt("Договор № 1")), &error));
    const QString cut = f.value(mt("SELECT TEXT_EVENT FROM LOG_EVENT WHERE TEXT_EVENT STARTING WITH 'Для письма \"Ж'")).toString();
    QCOMPARE(cut.size(), 500);
    QCOMPARE(cut, (mt("Для письма \"") + QString(600, QChar(0x0416))).left(500));
  }

  // Deleting a message takes its addresses and attachments with it, another message's stay; a
  // single attachment goes alone.
  void deleting() {
    kvtest::MailDb f;
    REQUIRE_MAIL_DB(f);
    for (int id : {1, 2}) {
      QVERIFY(f.message(id, "m", QDateTime(QDate(2026, 1, id), QTime(9, 0)), 0));
      QVERIFY(f.address(id, "FROM", "a", "a@example.org"));
      QVERIFY(f.attachment(id * 10, id, "a", "txt", "1"));
      QVERIFY(f.attachment(id * 10 + 1, id, "b", "txt", "2"));
    }
    MailIntake intake(filestore::mailIntakeConnectionName);
    QString error;
    QVERIFY2(intake.deleteMessage(1, &error), qPrintable(error));
    QCOMPARE(f.value(mt("SELECT COUNT(*) FROM LETTERS")).toInt(), 1);
    QCOMPARE(f.value(mt("SELECT COUNT(*) FROM RECIPIENTS WHERE LETTER_ID = 1")).toInt(), 0);
    QCOMPARE(f.value(mt("SELECT COUNT(*) FROM ATTACHMENTS")).toInt(), 2);
    QVERIFY(intake.deleteAttachment(20, &error));
    QCOMPARE(f.value(mt("SELECT COUNT(*) FROM ATTACHMENTS")).toInt(), 1);
    QVERIFY(!intake.row(1, &error));
    QCOMPARE(error, mt("Письмо удалено из базы данных сервиса."));
  }

  // Without the right to set the marks the whole change is refused: no event line either.
  void marksRefused() {
    kvtest::MailDb f(true);
    REQUIRE_MAIL_DB(f);
    QVERIFY(f.message(1, "m", QDateTime(QDate(2026, 1, 1), QTime(9, 0)), 0));
    MailIntake intake(filestore::mailIntakeConnectionName);
    QString error;
    QVERIFY(!intake.markProcessed(1, DocKind::Counterparty, 3, "x", &error));
    QVERIFY2(error.startsWith(mt("Ошибка базы данных сервиса приема почты: ")), qPrintable(error));
    QCOMPARE(f.value(mt("SELECT COUNT(*) FROM LOG_EVENT")).toInt(), 0);
    QCOMPARE(f.value(mt("SELECT IS_EXEC FROM LETTERS")).toInt(), 0);
    // Reading still works with the grants that are left.
    QVERIFY(intake.list({}, &error));
  }

  void fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty name") << "" << "pdf" << "attachment.pdf";
    QTest::newRow("type with its dot") << "scan" << ".pdf" << "scan.pdf";
    QTest::newRow("type without a dot") << "scan" << "pdf" << "scan.pdf";
    QTest::newRow("no type: the name's own") << "report.docx" << "" << "report.docx";
    QTest::newRow("blanks") << mt("акт сверки за май") << "xlsx" << mt("акт_сверки_за_май.xlsx");
    QTest::newRow("path in the name") << "..\\..\\x" << "exe" << "x.exe";
    QTest::newRow("path in the type") << "a" << "pdf/../x" << "a.x";
    QTest::newRow("only a path") << "../../" << "" << "attachment";
  }
  void fileNames() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const QString got = attachmentFileName(name, format);
    QCOMPARE(got, expected);
    QVERIFY(!got.contains('/') && !got.contains('\\'));
  }

  void messageNames() {
    QCOMPARE(messageFileName(""), mt("письмо.eml"));
    QCOMPARE(messageFileName(mt("Re: счёт № 5")), files::safeFileName(mt("Re:_счёт_№_5.eml")));
    QCOMPARE(messageFileName(mt("..\\..\\x")), mt("x.eml"));
  }

  void htmlCharsets_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const QString word = mt("Привет");
    QStringEncoder cp1251("windows-1251");
    const QByteArray cp = cp1251.encode(word);
    QTest::newRow("declared windows-1251")
        << QByteArray("<meta charset=\"windows-1251\"><p>") + cp << mt("<meta charset=\"windows-1251\"><p>") + word;
    QTest::newRow("undeclared utf-8") << QByteArray("<p>") + word.toUtf8() << mt("<p>") + word;
    QTest::newRow("undeclared cp1251") << QByteArray("<p>") + cp << mt("<p>") + word;
  }
  void htmlCharsets() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(decodeHtmlBody(body), expected);
  }
};

KV_TEST(TestMailIntake)
#include "test_mailintake.moc"
