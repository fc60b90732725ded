#include "core/shapes/cardsave.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::shapes {

namespace {

QString qn(const QString& n) { return db::quoteName(n); }

// The declared rules of the changed fields: a read-only field under the user's ban, a unique
// value another row holds.
void refuseDeclaredChanges(const Session& session, const db::Database& db, const CardWrite& w) {
  for (const FieldChange& c : w.changes) {
    const rec::Field* f = w.record->field(c.column);
    if (!f) continue;
    if (!f->readOnlyBan.isEmpty()) requireRight(session, f->readOnlyBan);
    if (!f->uniqueText.isEmpty() &&
        db.hasRows(u"SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?"_s.arg(qn(w.table), qn(c.column), qn(w.keyColumn)),
                   {c.newValue, w.key}))
      throw Refusal(f->uniqueText.arg(c.newValue.toString()));
  }
}

}  // namespace

bool writeCard(const Session& session, const CardWrite& w) {
  if (!w.editBan.isEmpty()) requireRight(session, w.editBan);
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (w.record) refuseDeclaredChanges(session, db, w);
  if (w.checkInTransaction && !w.checkInTransaction(db)) return false;
  if (w.key == 0) {
    QVariantMap values = w.newRow;
    for (const FieldChange& c : w.changes) values.insert(c.column, c.newValue);
    const qint64 key = db.insert(w.table, values);
    if (w.newKey) *w.newKey = key;
  } else if (!w.changes.isEmpty()) {
    QStringList sets;
    QVariantList binds;
    for (const FieldChange& c : w.changes) {
      sets << qn(c.column) + QStringLiteral(" = ?");
      binds << c.newValue;
    }
    binds << w.key;
    QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                              .arg(qn(w.table), sets.join(QStringLiteral(", ")), qn(w.keyColumn)),
                          binds);
    if (q.numRowsAffected() == 0) throw db::DbError(kCardRowGone);
  } else if (!db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(qn(w.table), qn(w.keyColumn)), {w.key})) {
    throw db::DbError(kCardRowGone);
  }
  if (w.movedFiles && w.movedFiles->from != w.movedFiles->to)
    files::moveObjectFiles(db, w.movedFiles->kind, w.movedFiles->from, w.movedFiles->to);
  if (w.writeExtra) w.writeExtra(db);
  const JournalEntry entry = w.journalEntry ? w.journalEntry(w.changes) : defaultJournalEntry(w.journalType, w.changes);
  if (!entry.first.isEmpty()) AddJournalEntry(session, entry.first, entry.second);
  t.commit();
  return true;
}

JournalEntry defaultJournalEntry(const QString& type, const QList<FieldChange>& changes, const QString& header,
                                 const QString& lineForm) {
  if (type.isEmpty()) return {};
  QStringList lines;
  for (const FieldChange& c : changes)
    if (c.journalled) lines << lineForm.arg(c.caption, c.oldText, c.newText);
  if (lines.isEmpty()) return {};
  if (!header.isEmpty()) lines.prepend(header);
  return {type, lines.join(QLatin1Char('\n'))};
}

QString journalText(rec::ValueKind kind, const QVariant& v) {
  using K = rec::ValueKind;
  if (kind == K::Bool) {
    const QString s = v.toString().trimmed().toLower();
    const bool on = !v.isNull() && !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
    return on ? u"Да"_s : u"Нет"_s;
  }
  if (v.isNull()) return {};
  if (kind == K::Date) {
    const auto d = parseDate(v.toString());
    return d ? toShownDate(*d) : v.toString();
  }
  if (kind == K::DateTime) {
    const auto dt = parseDateTime(v.toString());
    return dt ? dt->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : v.toString();
  }
  return v.toString();
}

namespace {

const QRegularExpression& namedColumnPattern() {
  static const QRegularExpression r(QStringLiteral("%(\\w+)"), QRegularExpression::UseUnicodePropertiesOption);
  return r;
}

}  // namespace

QString expandColumns(const QString& text, const std::function<std::optional<QString>(const QString& column)>& value) {
  QString out;
  qsizetype at = 0;
  for (const QRegularExpressionMatch& m : namedColumnPattern().globalMatch(text)) {
    const std::optional<QString> v = value(m.captured(1));
    if (!v) continue;
    out += QStringView(text).mid(at, m.capturedStart() - at);
    out += *v;
    at = m.capturedEnd();
  }
  out += QStringView(text).mid(at);
  return out;
}

QStringList namedColumns(const QString& text) {
  QStringList out;
  for (const QRegularExpressionMatch& m : namedColumnPattern().globalMatch(text))
    if (!out.contains(m.captured(1))) out << m.captured(1);
  return out;
}

std::optional<QVariantMap> readCardRow(const db::Database& db, const QString& table, const QString& keyColumn,
                                       qint64 key, const QStringList& columns) {
  QStringList quoted;
  for (const QString& c : columns) quoted << qn(c);
  if (quoted.isEmpty()) quoted << QStringLiteral("1");
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(quoted.join(QStringLiteral(", ")), qn(table), qn(keyColumn)),
      {key});
  if (!q.next()) return std::nullopt;
  QVariantMap row;
  for (int i = 0; i < columns.size(); ++i) row.insert(columns[i], q.value(i));
  return row;
}

QString referenceText(const db::Database& db, const rec::Field& f, qint64 key) {
  if (key == 0 || f.shownTable.isEmpty()) return {};
  return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(qn(f.shownText), qn(f.shownTable), qn(f.shownKey)),
                   {key})
      .toString();
}

void deleteCardRecord(const db::Database& db, const QString& table, const QString& keyColumn, qint64 key,
                      const QList<ChildTable>& children) {
  db::Transaction t(db);
  for (const ChildTable& c : children)
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qn(c.table), qn(c.ownerColumn)), {key});
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qn(table), qn(keyColumn)), {key});
  t.commit();
}

}  // namespace kv::shapes
