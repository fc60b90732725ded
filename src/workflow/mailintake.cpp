/*
 * Reads and changes the letters held in the mail service's database through a Qt SQL connection
 * that is found by name and must already be open. A filter becomes SQL text and bound values in
 * listStatement, readList runs it and hands rows on in chunks, and list gathers those chunks.
 * Single letters, bodies and files are read by key, while deletions and the processed mark go
 * through one shared transaction helper. Failures come back as a false or empty result, with a
 * text for the user if the caller passed a place for it. The functions at the end work without the
 * database: they build file names and decode HTML bodies.
 */
#include "workflow/mailintake.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>
#include <utility>

#include "core/files/tempcopies.h"

namespace kv::workflow::mail {

namespace {

const QString kNoConnection = QStringLiteral("Нет подключения к базе данных сервиса приема почты.");

QString failure(const QSqlError& e) {
  // The server's own text is preferred, and the driver's text is the fallback when the server gave
  // none. The conflict tests below match English wording inside that text, so they depend on how
  // the server phrases it.
  const QString text = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
  // Another user's transaction holds the row: said plainly, nothing was changed.
  if (text.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive) ||
      text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive) ||
      text.contains(QLatin1String("update conflicts"), Qt::CaseInsensitive))
    return QStringLiteral("Письмо сейчас изменяет другой пользователь. Повторите действие позже.");
  return QStringLiteral("Ошибка базы данных сервиса приема почты: ") + text;
}

void say(QString* error, const QString& text) {
  // Callers may pass null when they need only the result.
  if (error) *error = text;
}

// The connection's text columns come as UTF-8 (the server converts WIN1251); a text blob may come
// as bytes.
QString text(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

// Each message's addresses of one kind as "name <address>, ...", built by the server and cut to
// what a cell shows (the message's detail reads them all): a longer list must not fail the whole
// read, and a wider column makes the engine allocate every row's buffer afresh, which took a
// third of the read.
QString addressList(const char* type) {
  // The type is put into the SQL as text, so it must stay a fixed literal such as "FROM" or "TO".
  // The length goes in twice, for the cut and for the cast, so that the cut value always fits the
  // column. A letter without such recipients gives NULL, which text() turns into an empty string.
  return QStringLiteral(
             "CAST(SUBSTRING((SELECT LIST(TRIM(COALESCE(R.NAME, '')) || ' <' || TRIM(COALESCE(R.MAIL, '')) || '>', "
             "', ') FROM RECIPIENTS R WHERE R.LETTER_ID = L.ID AND R.R_TYPE = '%1') FROM 1 FOR %2) AS VARCHAR(%2))")
      .arg(QLatin1String(type))
      .arg(kListedAddressChars);
}

// readRow takes these columns by position, 0 for L.ID to 9 for the "TO" list. A column added or
// moved here must be added or moved there as well.
const QString kRowColumns = QStringLiteral("L.ID, L.MAIL_ID, L.THEME, L.DATE_SEND, L.DATE_GET, L.IS_EXEC, L.TYPE_DOC, L.ID_DOC, ") +
                            addressList("FROM") + QStringLiteral(", ") + addressList("TO");

MailRow readRow(const QSqlQuery& q) {
  MailRow r;
  r.id = q.value(0).toLongLong();
  r.mailId = text(q.value(1));
  r.theme = text(q.value(2));
  r.dateSend = q.value(3).toDateTime();
  r.dateGet = q.value(4).toDateTime();
  // NULL leaves the default of MailRow in place instead of being read as 0.
  if (!q.value(5).isNull()) r.isExec = q.value(5).toInt();
  r.typeDoc = q.value(6).toInt();
  r.idDoc = q.value(7).toLongLong();
  r.from = text(q.value(8));
  r.to = text(q.value(9));
  return r;
}

// A name or address part, matched with case folded for Cyrillic as well: compared as UTF-8.
QString addressMatch(const char* type) {
  // Has two placeholders, one for the name and one for the address, so the caller binds the same
  // pattern twice.
  return QStringLiteral(
             "EXISTS (SELECT 1 FROM RECIPIENTS R WHERE R.LETTER_ID = L.ID AND R.R_TYPE = '%1' AND "
             "(UPPER(CAST(R.NAME AS VARCHAR(1000) CHARACTER SET UTF8)) LIKE ? ESCAPE '\\' OR "
             "UPPER(CAST(R.MAIL AS VARCHAR(1000) CHARACTER SET UTF8)) LIKE ? ESCAPE '\\'))")
      .arg(QLatin1String(type));
}

// Upper-cases the part to match the UPPER() in addressMatch and makes LIKE's wildcards literal:
// "a_b" becomes "%A\_B%".
QString likePattern(const QString& part) {
  QString p = part.trimmed().toUpper();
  // The backslash goes first; done later, it would double the backslashes added for % and _.
  p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  p.replace(QLatin1Char('%'), QLatin1String("\\%"));
  p.replace(QLatin1Char('_'), QLatin1String("\\_"));
  return QLatin1Char('%') + p + QLatin1Char('%');
}

}  // namespace

MailIntake::MailIntake(QString connectionName) : name_(std::move(connectionName)) {}

bool MailIntake::connected() const {
  // The false argument keeps Qt from opening a closed connection as a side effect of asking for
  // it.
  return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QString listStatement(const MailFilter& f, QVariantList* values) {
  // The ID condition also supplies the WHERE, so each filter below can simply append its " AND
  // ...".
  QString sql = QStringLiteral("SELECT ") + kRowColumns + QStringLiteral(" FROM LETTERS L WHERE L.ID <> 0");
  // Values are added in the order their question marks appear in the SQL, because binding is by
  // position. A new condition must add its text and its values together.
  QVariantList bound;
  // A day given as the end of the period is listed whole.
  if (f.from.isValid()) {
    sql += QStringLiteral(" AND L.DATE_SEND >= ?");
    bound << QDateTime(f.from, QTime(0, 0));
  }
  if (f.to.isValid()) {
    sql += QStringLiteral(" AND L.DATE_SEND < ?");
    // The bound is the start of the next day, exclusive: for an end day of the 31st, a letter sent
    // at 23:59:59 is in and one sent at 00:00 on the 1st is out.
    bound << QDateTime(f.to.addDays(1), QTime(0, 0));
  }
  if (!f.sender.trimmed().isEmpty()) {
    sql += QStringLiteral(" AND ") + addressMatch("FROM");
    bound << likePattern(f.sender) << likePattern(f.sender);
  }
  if (!f.recipient.trimmed().isEmpty()) {
    sql += QStringLiteral(" AND ") + addressMatch("TO");
    bound << likePattern(f.recipient) << likePattern(f.recipient);
  }
  if (f.processed == Processed::Done) sql += QStringLiteral(" AND L.IS_EXEC = 1");
  // A comparison with NULL is never true in SQL, so unmarked letters need their own test to be
  // listed as not done.
  if (f.processed == Processed::NotDone) sql += QStringLiteral(" AND (L.IS_EXEC = 0 OR L.IS_EXEC IS NULL)");
  // The ID settles the order of letters sent at the same moment.
  sql += QStringLiteral(" ORDER BY L.DATE_SEND DESC, L.ID DESC");
  if (values) *values = std::move(bound);
  return sql;
}

bool MailIntake::readList(const MailFilter& f, const MailChunk& chunk, QString* error) const {
  if (!connected()) return say(error, kNoConnection), false;
  QVariantList values;
  const QString sql = listStatement(f, &values);
  QSqlQuery q(QSqlDatabase::database(name_, false));
  // Rows are visited once, so Qt need not keep the ones already passed. This has to be set before
  // exec.
  q.setForwardOnly(true);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return say(error, failure(q.lastError())), false;
  // The first chunk fills the first screens; later ones are what a moment reads.
  constexpr int kFirstRows = 100, kMostRows = 2000, kSliceMs = 100;
  QList<MailRow> rows;
  QElapsedTimer spent;
  spent.start();
  bool first = true;
  while (q.next()) {
    rows << readRow(q);
    // The first chunk waits for 100 rows whatever the time. After that a chunk goes out at 2000
    // rows or once 100 ms have passed since the last one, whichever comes first. With 250 quick
    // rows the caller gets 100, then 150 from the call after the loop.
    if ((first && rows.size() >= kFirstRows) || rows.size() >= kMostRows || (!first && spent.elapsed() >= kSliceMs)) {
      first = false;
      spent.restart();
      // A false from the callback stops the read, which counts as success and not as an error. The
      // exchange leaves rows empty for the next chunk.
      if (!chunk(std::exchange(rows, {}))) return true;
    }
  }
  // next() returns false both at the end and on a failure, and only the error tells them apart.
  // Chunks handed over before the failure are not taken back.
  if (q.lastError().isValid()) return say(error, failure(q.lastError())), false;
  // An empty result never calls the callback, so the caller learns of it only from the true
  // returned here.
  if (!rows.isEmpty()) chunk(std::move(rows));
  return true;
}

std::optional<QList<MailRow>> MailIntake::list(const MailFilter& f, QString* error) const {
  QList<MailRow> all;
  // The callback always asks for more, so the list is complete or, if the read fails midway, not
  // returned at all.
  if (!readList(f, [&all](QList<MailRow>&& rows) { return all << rows, true; }, error)) return std::nullopt;
  return all;
}



std::optional<MailRow> MailIntake::row(qint64 id, QString* error) const {
  if (!connected()) return say(error, kNoConnection), std::nullopt;
  QSqlQuery q(QSqlDatabase::database(name_, false));
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT ") + kRowColumns + QStringLiteral(" FROM LETTERS L WHERE L.ID = ?"));
  q.addBindValue(id);
  if (!q.exec()) return say(error, failure(q.lastError())), std::nullopt;
  // A letter that is gone also gives an empty result; only the text sets it apart from a database
  // failure.
  if (!q.next()) return say(error, QStringLiteral("Письмо удалено из базы данных сервиса.")), std::nullopt;
  return readRow(q);
}

std::optional<MailDetail> MailIntake::detail(qint64 id, QString* error) const {
  if (!connected()) return say(error, kNoConnection), std::nullopt;
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  MailDetail d;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The EML body is only tested for presence here, and eml() fetches it when needed.
    q.prepare(QStringLiteral("SELECT BODY_TEXT, BODY_HTML, CASE WHEN EML_FILE IS NULL THEN 0 ELSE 1 END "
                             "FROM LETTERS WHERE ID = ?"));
    q.addBindValue(id);
    if (!q.exec()) return say(error, failure(q.lastError())), std::nullopt;
    if (!q.next()) return say(error, QStringLiteral("Письмо удалено из базы данных сервиса.")), std::nullopt;
    d.bodyText = text(q.value(0));
    // Kept as bytes, because the charset may be declared inside the HTML itself; decodeHtmlBody
    // works from such bytes.
    d.bodyHtml = q.value(1).toByteArray();
    d.hasEml = q.value(2).toInt() == 1;
  }
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT R_TYPE, NAME, MAIL FROM RECIPIENTS WHERE LETTER_ID = ? "
                             "AND R_TYPE IN ('FROM', 'TO')"));
    q.addBindValue(id);
    if (!q.exec()) return say(error, failure(q.lastError())), std::nullopt;
    while (q.next())
      d.addresses << MailAddress{text(q.value(0)).trimmed(), text(q.value(1)).trimmed(), text(q.value(2)).trimmed()};
  }
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Lists the files without their contents, which attachmentData reads by the ID returned here.
    q.prepare(QStringLiteral("SELECT ID, NAME, FORMAT FROM ATTACHMENTS WHERE LETTER_ID = ? ORDER BY ID"));
    q.addBindValue(id);
    if (!q.exec()) return say(error, failure(q.lastError())), std::nullopt;
    while (q.next()) d.attachments << MailAttachment{q.value(0).toLongLong(), text(q.value(1)), text(q.value(2))};
  }
  return d;
}

namespace {

std::optional<QByteArray> readBlob(const QString& name, const QString& sql, qint64 id, QString* error) {
  QSqlQuery q(QSqlDatabase::database(name, false));
  q.setForwardOnly(true);
  q.prepare(sql);
  q.addBindValue(id);
  if (!q.exec()) return say(error, failure(q.lastError())), std::nullopt;
  if (!q.next()) return say(error, QStringLiteral("Письмо или файл удалены из базы данных сервиса.")), std::nullopt;
  // A NULL blob gives an empty array, so an empty optional means a failure or a missing row, not
  // an empty file.
  return q.value(0).toByteArray();
}

// Runs the statements, each with the one key bound, in one transaction committed at once.
bool change(const QString& name, const QList<QString>& statements, const QList<QVariantList>& values, QString* error) {
  // Needs one list of values per statement, in the same order. A statement that matches no row
  // still succeeds, so deleting something already gone returns true.
  QSqlDatabase db = QSqlDatabase::database(name, false);
  if (!db.transaction()) return say(error, failure(db.lastError())), false;
  for (int i = 0; i < statements.size(); ++i) {
    QSqlQuery q(db);
    q.prepare(statements.at(i));
    for (const QVariant& v : values.at(i)) q.addBindValue(v);
    if (!q.exec()) {
      // The error is copied before finish and rollback, which may replace it.
      const QString why = failure(q.lastError());
      q.finish();
      db.rollback();
      return say(error, why), false;
    }
  }
  if (!db.commit()) {
    const QString why = failure(db.lastError());
    db.rollback();
    return say(error, why), false;
  }
  return true;
}

}  // namespace

std::optional<QByteArray> MailIntake::eml(qint64 id, QString* error) const {
  if (!connected()) return say(error, kNoConnection), std::nullopt;
  return readBlob(name_, QStringLiteral("SELECT EML_FILE FROM LETTERS WHERE ID = ?"), id, error);
}

std::optional<QByteArray> MailIntake::attachmentData(qint64 attachmentId, QString* error) const {
  if (!connected()) return say(error, kNoConnection), std::nullopt;
  return readBlob(name_, QStringLiteral("SELECT DATA FROM ATTACHMENTS WHERE ID = ?"), attachmentId, error);
}

bool MailIntake::deleteMessage(qint64 id, QString* error) const {
  if (!connected()) return say(error, kNoConnection), false;
  // Dependent rows go before the letter they point to by LETTER_ID, and a failure at any step
  // restores them all.
  return change(name_,
                {QStringLiteral("DELETE FROM ATTACHMENTS WHERE LETTER_ID = ?"),
                 QStringLiteral("DELETE FROM RECIPIENTS WHERE LETTER_ID = ?"), QStringLiteral("DELETE FROM LETTERS WHERE ID = ?")},
                {{id}, {id}, {id}}, error);
}

bool MailIntake::deleteAttachment(qint64 attachmentId, QString* error) const {
  if (!connected()) return say(error, kNoConnection), false;
  return change(name_, {QStringLiteral("DELETE FROM ATTACHMENTS WHERE ID = ?")}, {{attachmentId}}, error);
}

bool MailIntake::markProcessed(qint64 id, DocKind kind, qint64 docId, const QString& eventText, QString* error) const {
  if (!connected()) return say(error, kNoConnection), false;
  // The mark and its log entry share a transaction, so neither is stored without the other. The
  // values follow the placeholders: kind, document key, then the letter's ID.
  return change(name_,
                {QStringLiteral("UPDATE LETTERS SET IS_EXEC = 1, TYPE_DOC = ?, ID_DOC = ? WHERE ID = ?"),
                 QStringLiteral("INSERT INTO LOG_EVENT (DATE_EVENT, TEXT_EVENT, TYPE_EVENT) "
                                "VALUES (CURRENT_TIMESTAMP, ?, 'CREATE_EXEC_DOCUMENT')")},
                {{int(kind), docId, id}, {eventText.left(500)}}, error);
}

QString processingEventText(const MailRow& row, const QString& description) {
  const QString text = QStringLiteral("Для письма \"") + row.theme + QStringLiteral("\" от ") +
                       row.dateSend.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("(ID:") +
                       row.mailId + QStringLiteral("): ") + description;
  // The description stands last, so it is what an overlong theme pushes out first.
  return text.left(500);
}

namespace {

// The last path component with blanks as "_".
QString plainPart(const QString& name) {
  QString s = name;
  // Both separators count, whatever system the name came from: "C:\in\my act.pdf" gives
  // "my_act.pdf". Without a separator the result is -1 and the name stays whole; a name ending in
  // one becomes empty, which the callers replace.
  const qsizetype cut = std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) s = s.mid(cut + 1);
  s.replace(QLatin1Char(' '), QLatin1Char('_'));
  return s;
}

}  // namespace

QString attachmentFileName(const QString& name, const QString& format) {
  // Trimmed before plainPart, which would otherwise turn outer blanks into underscores.
  QString base = plainPart(name.trimmed());
  if (base.isEmpty()) base = QStringLiteral("attachment");
  // The type may carry a path as well: only its last part, as an extension.
  QString ext = plainPart(format.trimmed());
  while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  // A type that is empty or only dots adds nothing, so no name ends in a bare dot from here. Name
  // "act" with type ".pdf" gives "act.pdf".
  if (!ext.isEmpty()) {
    base += QLatin1Char('.') + ext;
  }
  return files::safeFileName(base);
}

QString messageFileName(const QString& theme) {
  QString base = plainPart(theme.trimmed());
  if (base.isEmpty()) base = QStringLiteral("письмо");
  // The extension is added first, so that safeFileName sees the whole name.
  return files::safeFileName(base + QStringLiteral(".eml"));
}

// Tries the declared charset, then UTF-8, then windows-1251, and takes the first that fits. UTF-8
// comes before windows-1251 because it can be disproved: Cyrillic text in a single-byte encoding
// is rarely valid UTF-8.
QString decodeHtmlBody(const QByteArray& body) {
  static const QRegularExpression declared(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  // Latin-1 maps each byte to one character, so an ASCII declaration can be found before the real
  // encoding is known. Only the first 4096 bytes are searched.
  const QString head = QString::fromLatin1(body.left(4096));
  if (const QRegularExpressionMatch m = declared.match(head); m.hasMatch()) {
    QStringDecoder d(m.captured(1).toLatin1().constData());
    // A charset name that Qt does not know makes the decoder invalid, and the guesses below take
    // over.
    if (d.isValid()) {
      // Decoding runs when the result is converted to QString, so hasError means something only
      // after this line. A declaration the bytes contradict is dropped.
      const QString s = d.decode(body);
      if (!d.hasError()) return s;
    }
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString s = utf8.decode(body);
  if (!utf8.hasError()) return s;
  QStringDecoder cp1251("windows-1251");
  if (cp1251.isValid()) return cp1251.decode(body);
  // Latin-1 accepts any byte, so the function always returns some text.
  return QString::fromLatin1(body);
}

}  // namespace kv::workflow::mail
