#pragma once
// The mail-receiving service's database: reading the received messages, their addresses and
// attachments, deleting them, and marking a message processed with a line in the service's event
// log. The service owns the tables LETTERS, RECIPIENTS, ATTACHMENTS and LOG_EVENT; this reader
// works on a named QIBASE connection (the intake connection made at login). Every read runs as a
// short statement of its own, every change in its own transaction committed at once.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace kv::workflow::mail {

// Kinds of object a message can become; TYPE_DOC holds the code.
enum class DocKind { Contract = 1, Counterparty = 2, Letter = 3, Request = 4 };

enum class Processed { All, Done, NotDone };

struct MailFilter {
  QDate from, to;        // "Период с", "по"; either may be empty
  QString sender;        // part of a "FROM" address's name or address
  QString recipient;     // part of a "TO" address's name or address
  Processed processed = Processed::All;
};

// One message of the list: no blob is read for it.
struct MailRow {
  qint64 id = 0;
  QString mailId, theme;
  QDateTime dateSend, dateGet;
  std::optional<int> isExec;  // null stays null
  int typeDoc = 0;
  qint64 idDoc = 0;
  QString from, to;  // "name <address>, ..."
  bool processed() const { return isExec && *isExec == 1; }
};

struct MailAddress {
  QString type;  // "FROM" or "TO"
  QString name, mail;
};

struct MailAttachment {
  qint64 id = 0;
  QString name, format;
};

// What is read when a message becomes current.
struct MailDetail {
  QString bodyText;
  QByteArray bodyHtml;
  bool hasEml = false;
  QList<MailAddress> addresses;
  QList<MailAttachment> attachments;
};

// How many characters of a message's sender or recipient list the list reads.
inline constexpr int kListedAddressChars = 2000;

// The list's statement for the filter, with the values it binds in order.
QString listStatement(const MailFilter& filter, QVariantList* values);

class MailIntake {
 public:
  explicit MailIntake(QString connectionName);

  bool connected() const;

  // The messages that pass the filter, newest first; nullopt with a Russian message on failure.
  std::optional<QList<MailRow>> list(const MailFilter& filter, QString* error = nullptr) const;
  // The same rows in chunks as they come: the first screens first, then what a moment reads.
  // `chunk` returns false to stop the read (which then counts as done). False with a Russian
  // message when the statement failed; the chunks handed over before stay good.
  using MailChunk = std::function<bool(QList<MailRow>&& rows)>;
  bool readList(const MailFilter& filter, const MailChunk& chunk, QString* error = nullptr) const;
  std::optional<MailRow> row(qint64 id, QString* error = nullptr) const;
  std::optional<MailDetail> detail(qint64 id, QString* error = nullptr) const;
  // The whole message as received; an empty array when the service kept none.
  std::optional<QByteArray> eml(qint64 id, QString* error = nullptr) const;
  std::optional<QByteArray> attachmentData(qint64 attachmentId, QString* error = nullptr) const;

  // The message with its addresses and attachments, all or nothing.
  bool deleteMessage(qint64 id, QString* error = nullptr) const;
  bool deleteAttachment(qint64 attachmentId, QString* error = nullptr) const;

  // Processed with the object made or chosen, and the event line, in one transaction.
  bool markProcessed(qint64 id, DocKind kind, qint64 docId, const QString& eventText, QString* error = nullptr) const;

 private:
  QString name_;
};

// The event line of a processing: "Для письма "subject" от date(ID:mail id): description",
// at most 500 characters.
QString processingEventText(const MailRow& row, const QString& description);

// File names for what a message carries, reduced so that they stay in any folder.
QString attachmentFileName(const QString& name, const QString& format);
QString messageFileName(const QString& theme);

// The HTML body as text: by the charset the body declares, else UTF-8 when it is valid, else
// CP1251.
QString decodeHtmlBody(const QByteArray& body);

}  // namespace kv::workflow::mail
