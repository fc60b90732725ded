// The e-mail window's reads on a database file of the embedded engine: 20,000 messages with 3
// addresses and 2 attachments each. "Обновить" to its first rows as the window reads them (on
// the reader's thread and connection) against the target, read to its end against isql-fb
// running the same SQL on the same file, and moving to another message (text, HTML, addresses,
// attachments).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/filestore/fbconnect.h"
#include "core/filestore/firebird.h"
#include "workflow/mailintake.h"
#include "workflow/maillistread.h"

using namespace kv::workflow::mail;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool isql(const QString& script, QString* out = nullptr) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), {QStringLiteral("-q")});
  if (!p.waitForStarted()) return false;
  p.write(script.toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(600000)) return false;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return p.exitCode() == 0;
}

const char* kSchema = R"(
CREATE TABLE LETTERS (ID INTEGER NOT NULL PRIMARY KEY, MAIL_ID VARCHAR(500) CHARACTER SET WIN1251,
  MAILS_ID INTEGER, MAIL VARCHAR(250) CHARACTER SET WIN1251, BODY_TEXT BLOB SUB_TYPE TEXT CHARACTER SET WIN1251,
  BODY_HTML BLOB SUB_TYPE BINARY, THEME VARCHAR(1000) CHARACTER SET WIN1251, DATE_SEND TIMESTAMP,
  DATE_GET TIMESTAMP, EML_FILE BLOB SUB_TYPE BINARY, IS_EXEC SMALLINT, TYPE_DOC SMALLINT, ID_DOC INTEGER);
CREATE INDEX LETTERS_DATE_SEND ON LETTERS (DATE_SEND);
CREATE TABLE RECIPIENTS (ID INTEGER, LETTER_ID INTEGER, R_TYPE VARCHAR(10), NAME VARCHAR(250) CHARACTER SET WIN1251,
  MAIL VARCHAR(250) CHARACTER SET WIN1251);
CREATE INDEX RECIPIENTS_LETTER ON RECIPIENTS (LETTER_ID);
CREATE TABLE ATTACHMENTS (ID INTEGER NOT NULL PRIMARY KEY, LETTER_ID INTEGER, NAME VARCHAR(500) CHARACTER SET WIN1251,
  FORMAT VARCHAR(50) CHARACTER SET WIN1251, DATA BLOB SUB_TYPE BINARY);
CREATE INDEX ATTACHMENTS_LETTER ON ATTACHMENTS (LETTER_ID);
CREATE TABLE LOG_EVENT (DATE_EVENT TIMESTAMP, TEXT_EVENT VARCHAR(500) CHARACTER SET WIN1251, TYPE_EVENT VARCHAR(50));
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 20000) DO BEGIN
    INSERT INTO LETTERS (ID, MAIL_ID, THEME, DATE_SEND, DATE_GET, IS_EXEC, BODY_TEXT, BODY_HTML, EML_FILE)
      VALUES (:I, '<m' || :I || '@example.org>', 'Message number ' || :I,
              DATEADD(-:I MINUTE TO TIMESTAMP '2026-03-10 12:00:00'), TIMESTAMP '2026-03-10 12:00:00', MOD(:I, 2),
              'Body text of the message ' || :I, '<html><body><p>Body ' || :I || '</p></body></html>',
              'From: a@example.org' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) || 'body');
    INSERT INTO RECIPIENTS (LETTER_ID, R_TYPE, NAME, MAIL) VALUES (:I, 'FROM', 'Sender ' || :I, 's' || :I || '@example.org');
    INSERT INTO RECIPIENTS (LETTER_ID, R_TYPE, NAME, MAIL) VALUES (:I, 'TO', 'Legal', 'law@kalvero.test');
    INSERT INTO RECIPIENTS (LETTER_ID, R_TYPE, NAME, MAIL) VALUES (:I, 'TO', 'Accounts', 'buh@kalvero.test');
    INSERT INTO ATTACHMENTS (ID, LETTER_ID, NAME, FORMAT, DATA) VALUES (:I * 2, :I, 'scan', 'pdf', '%PDF-1.4 data');
    INSERT INTO ATTACHMENTS (ID, LETTER_ID, NAME, FORMAT, DATA) VALUES (:I * 2 + 1, :I, 'list.xlsx', '', 'PK data');
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
)";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty() ||
      !QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))) {
    std::printf("skipped: Firebird is not installed\n");
    return 0;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MAILBASE.FDB"));
  QString out;
  QElapsedTimer fill;
  fill.start();
  if (!isql(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\n").arg(path) + QString::fromLatin1(kSchema), &out)) {
    std::printf("could not make the database: %s\n", qPrintable(out));
    return 1;
  }
  std::printf("filled 20000 messages in %.1f s\n", fill.elapsed() / 1000.0);

  const QString name = kv::filestore::mailIntakeConnectionName;
  auto open = [&] {
    QString error;
    if (!kv::filestore::openFirebirdRaw(name, {QString(), -1, path}, QStringLiteral("SYSDBA"), QString(), &error,
                                        kv::filestore::mailIntakeConnectOptions)) {
      std::printf("could not open: %s\n", qPrintable(error));
      std::exit(1);
    }
  };
  auto close = [&] {
    { QSqlDatabase::database(name, false).close(); }
    QSqlDatabase::removeDatabase(name);
  };
  open();
  MailIntake intake(name);
  std::vector<double> refresh;
  int rows = 0;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer t;
    t.start();
    const auto list = intake.list({});
    refresh.push_back(t.nsecsElapsed() / 1e6);
    rows = list ? int(list->size()) : -1;
  }
  // As the window reads: on the reader's own thread and connection, the first chunk handed over.
  // The first run opens the reader's connection; it is shown apart.
  std::vector<double> first, firstAll;
  double firstOpen = 0;
  int firstRows = 0;
  {
    MailListReader reader(name);
    for (int run = 0; run < 6; ++run) {
      QElapsedTimer t;
      t.start();
      const auto read = reader.start({}, [] {});
      read->wait(-1);
      const double ms = t.nsecsElapsed() / 1e6;
      bool ended = false;
      int got = 0;
      for (const auto& c : read->take(&ended)) got += int(c.size());
      if (got == 0) {
        std::printf("no first rows: %s\n", qPrintable(read->error()));
        return 1;
      }
      if (run == 0) {
        firstOpen = ms;
        firstRows = got;
      } else {
        first.push_back(ms);
      }
      while (!ended) {
        read->wait(-1);
        read->take(&ended);
      }
      firstAll.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  std::vector<double> move;
  for (int run = 0; run < 50; ++run) {
    const qint64 id = 1 + QRandomGenerator::global()->bounded(20000);
    QElapsedTimer t;
    t.start();
    const auto d = intake.detail(id);
    move.push_back(t.nsecsElapsed() / 1e6);
    if (!d || d->attachments.size() != 2 || d->addresses.size() != 3) {
      std::printf("wrong detail for %lld\n", id);
      return 1;
    }
  }
  close();

  // The same SQL through isql-fb, its output thrown away; the process start is measured apart
  // and taken off.
  const QString sql = listStatement({}, nullptr) + QStringLiteral(";\n");
  const QString connect = QStringLiteral("SET NAMES UTF8;\nCONNECT '%1' USER 'SYSDBA';\nOUTPUT /dev/null;\n").arg(path);
  std::vector<double> reference, startOnly;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer t;
    t.start();
    isql(connect + QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n"));
    startOnly.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    isql(connect + sql);
    reference.push_back(t.nsecsElapsed() / 1e6);
  }
  const double ref = std::max(1.0, median(reference) - median(startOnly));
  std::printf("refresh: first %d rows in %.1f ms (the reader's connection opened in the first run: %.1f ms)\n",
              firstRows, median(first), firstOpen);
  std::printf("ratio first rows / 300 ms: %.2f (target <= 1.0)\n", median(first) / 300.0);
  std::printf("refresh on the reader's thread to the last row: %.1f ms\n", median(firstAll));
  std::printf("refresh: %d rows read to the end in %.1f ms\n", rows, median(refresh));
  std::printf("isql-fb on the same SQL: %.1f ms (process start %.1f ms taken off)\n", ref, median(startOnly));
  std::printf("ratio refresh / isql-fb: %.2f (target <= 1.5)\n", median(refresh) / ref);
  std::printf("moving to another message: %.2f ms (target < 50 ms)\n", median(move));
  std::printf("ratio move / 50 ms: %.2f (target <= 1.0)\n", median(move) / 50.0);
  return 0;
}
