#include "core/journal/journal.h"

#include "core/db/database.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv {

void writeJournalRow(const db::Database& db, const QDateTime& when, const QString& user,
                     const QString& type, const QString& value, const QVariant& objectKey,
                     const QString& objectKind) {
  db.exec(QStringLiteral("INSERT INTO Jurnal (DATE_ADD, USER_ADD, TYPE_ADD, VALUE_ADD, DOG_ID, DOG_TYPE) "
                         "VALUES (?, ?, ?, ?, ?, ?)"),
          {toDbDateTime(when), user, type, value,
           objectKey.isValid() ? objectKey : QVariant(QMetaType(QMetaType::LongLong)),
           objectKind.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(objectKind)});
}

void AddJournalEntry(const Session& session, const QString& type, const QString& value) {
  writeJournalRow(session.database(), session.now(), session.userName, type, value);
}

void AddContractJournalEntry(const Session& session, const QString& type, const QString& value,
                             qint64 objectKey, const QString& objectKind) {
  writeJournalRow(session.database(), session.now(), session.userName, type, value, objectKey,
                  objectKind);
}

JournalBounds journalBounds(const QDate& from, const QDate& to) {
  return {toDbDateTime(QDateTime(from, QTime(0, 0))), toDbDateTime(QDateTime(to.addDays(1), QTime(0, 0)))};
}

}  // namespace kv
