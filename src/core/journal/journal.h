#pragma once
// The change journal (table Jurnal): rows are only ever added. The writers take the time and the
// user from the session and write on the session's connection, so a caller that has a
// Transaction open gets its entry committed or rolled back with its change.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kv {

namespace db {
class Database;
}
struct Session;

inline const QString kJournalContract = QStringLiteral("Dogovor");
inline const QString kJournalRequest = QStringLiteral("Request");

// Throws DbError on failure; nothing is caught here.
void AddJournalEntry(const Session& session, const QString& type, const QString& value);
void AddContractJournalEntry(const Session& session, const QString& type, const QString& value,
                             qint64 objectKey, const QString& objectKind);

// The same row written with an explicit time and user (the session-less form).
void writeJournalRow(const db::Database& db, const QDateTime& when, const QString& user,
                     const QString& type, const QString& value, const QVariant& objectKey = {},
                     const QString& objectKind = {});

// The bounds of the journal window's period: from the start of `from` up to, but not including,
// the start of the day after `to`, as stored DATE_ADD text.
struct JournalBounds {
  QString fromText;
  QString beforeText;
};
JournalBounds journalBounds(const QDate& from, const QDate& to);

}  // namespace kv
