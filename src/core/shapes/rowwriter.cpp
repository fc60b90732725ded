#include "core/shapes/rowwriter.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::shapes {

namespace {

using rec::ValueKind;

// Fields the table itself holds (not the columns a join adds).
QList<const rec::Field*> tableFields(const rec::Record& r) {
  QList<const rec::Field*> out;
  for (const rec::Field& f : r.fields)
    if (!f.queryOnly) out << &f;
  return out;
}

QVariant shown(const rec::Field& f, const QVariant& stored) {
  switch (f.valueKind()) {
    case ValueKind::Bool:
      return stored.toLongLong() == 1;
    case ValueKind::Date:
      return dateOfValue(stored);
    case ValueKind::Integer:
      return stored.toLongLong();
    case ValueKind::Blob:
      return stored;
    case ValueKind::Money:
      if (stored.isNull()) return QString();
      if (stored.typeId() == QMetaType::QString) {
        const auto m = Money::parse(stored.toString());
        return m ? m->toText(true) : stored.toString();
      }
      return Money::fromDouble(stored.toDouble()).toText(true);
    default:
      return stored.isNull() ? QString() : stored.toString();
  }
}

QVariant moneyForStorage(const rec::Field& f, const QVariant& v) {
  if (v.isNull() || v.toString().trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::Double));
  const auto m = Money::parse(v.toString());
  if (!m) throw Refusal(u"Сумма «%1» в поле «%2» не распознана. Введите сумму цифрами, например 12 500,00."_s
                            .arg(v.toString().trimmed(), f.caption.trimmed()));
  const Money kopecks = Money::fromKopecks(m->kopecksRounded());
  if (f.type == db::ColType::Text || f.type == db::ColType::Memo) return kopecks.toText(true);
  return kopecks.toDouble();
}

QVariant forStorage(const rec::Field& f, const QVariant& v) {
  switch (f.valueKind()) {
    case ValueKind::Bool:
      return v.toBool() ? 1 : 0;
    case ValueKind::Date: {
      const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : parseDate(v.toString()).value_or(QDate());
      return d.isValid() ? QVariant(toDbDate(d)) : QVariant();
    }
    case ValueKind::Integer:
      return v.toLongLong();
    case ValueKind::Decimal:
      return v.isNull() ? QVariant() : QVariant(v.toDouble());
    case ValueKind::Text:
      return v.toString();
    case ValueKind::Money:
      return moneyForStorage(f, v);
    default:
      return v;
  }
}

RowValues readRow(const QSqlQuery& q, const QList<const rec::Field*>& fields) {
  RowValues out;
  const QSqlRecord names = q.record();
  for (const rec::Field* f : fields) {
    const int i = names.indexOf(f->column);
    out.insert(f->column, shown(*f, i < 0 ? QVariant() : q.value(i)));
    if (!f->textColumn.isEmpty() && !out.contains(f->textColumn)) {
      const int t = names.indexOf(f->textColumn);
      out.insert(f->textColumn, t < 0 ? QVariant() : q.value(t));
    }
  }
  return out;
}

QString columnList(const QList<const rec::Field*>& fields) {
  QStringList out;
  for (const rec::Field* f : fields) {
    out << db::quoteName(f->column);
    // A reference's text beside its key, read with it.
    if (!f->textColumn.isEmpty() && !f->queryOnly) out << db::quoteName(f->textColumn);
  }
  out.removeDuplicates();
  return out.join(QStringLiteral(", "));
}

}  // namespace

QString ChildRow::text(const QString& column) const {
  const QVariant v = values.value(column);
  if (v.typeId() == QMetaType::QDate) return v.toDate().isValid() ? toShownDate(v.toDate()) : QString();
  return v.toString();
}

bool RowWriter::mayWrite(const UserRights& rights) const {
  for (const QString& ban : child_.bans)
    if (!rights.may(ban)) return false;
  return true;
}

void RowWriter::requireRights(const Session& session) const {
  for (const QString& ban : child_.bans) requireRight(session, ban);
}

QVariant RowWriter::ownerMatch(const db::Database& db, qint64 owner) const {
  if (child_.ownerValue.isEmpty()) return owner;
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(db::quoteName(child_.ownerValue), db::quoteName(child_.ownerTable),
                                 db::quoteName(child_.ownerKey)),
                        {owner});
  if (!q.next()) {
    db.check(q);
    throw db::DbError(child_.ownerGone.isEmpty() ? child_.rowGone : child_.ownerGone);
  }
  return q.value(0).toString();
}

void RowWriter::moveOwnedRows(const db::Database& db, const QVariant& from, const QVariant& to) const {
  if (!owned() || from == to) return;
  db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
              .arg(db::quoteName(child_.record->table), db::quoteName(child_.ownerColumn)),
          {to, from});
}

QString RowWriter::ownerCondition(const QVariant& match, QVariantList& binds) const {
  if (!owned()) return {};
  binds << match;
  return QStringLiteral(" AND %1 = ?").arg(db::quoteName(child_.ownerColumn));
}

QList<ChildRow> RowWriter::read(const db::Database& db, qint64 owner) const {
  const rec::Record& r = *child_.record;
  const bool joined = !child_.selectSql.isEmpty();
  QList<const rec::Field*> fields;
  for (const rec::Field& f : r.fields)
    if (joined || !f.queryOnly) fields << &f;
  QVariantList binds;
  QString sql;
  if (joined) {
    sql = child_.selectSql;
    if (owned()) binds << ownerMatch(db, owner);
  } else {
    const QString where = owned() ? QStringLiteral(" WHERE %1 = ?").arg(db::quoteName(child_.ownerColumn)) : QString();
    if (owned()) binds << ownerMatch(db, owner);
    sql = QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %1")
              .arg(db::quoteName(r.key), columnList(fields), db::quoteName(r.table), where);
  }
  QSqlQuery q = db.exec(sql, binds);
  QList<ChildRow> out;
  while (q.next()) out.append({q.value(0).toLongLong(), readRow(q, fields)});
  return out;
}

RowValues RowWriter::stored(const db::Database& db, qint64 owner, qint64 key) const {
  const rec::Record& r = *child_.record;
  const QList<const rec::Field*> fields = tableFields(r);
  QVariantList binds{key};
  const QString own = ownerCondition(ownerMatch(db, owner), binds);
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?%4")
                            .arg(columnList(fields), db::quoteName(r.table), db::quoteName(r.key), own),
                        binds);
  if (!q.next()) throw db::DbError(child_.rowGone);
  RowValues out = readRow(q, fields);
  q.finish();
  return out;
}

QVariantMap RowWriter::toWrite(const RowValues& values) const {
  const rec::Record& r = *child_.record;
  QVariantMap out;
  for (auto it = values.begin(); it != values.end(); ++it) {
    const rec::Field* f = r.field(it.key());
    if (!f) {
      // The text a picked reference keeps beside its key goes with it.
      bool text = false;
      for (const rec::Field& ref : r.fields)
        if (!ref.textColumn.isEmpty() && ref.textColumn.compare(it.key(), Qt::CaseInsensitive) == 0 &&
            !ref.queryOnly && !ref.readOnlyField && (ref.carded || child_.carried.contains(ref.column))) {
          out.insert(ref.textColumn, it.value());
          text = true;
          break;
        }
      if (text) continue;
    }
    // Names go into the statement: only the record's own editable columns are taken.
    if (!f || f->queryOnly || f->readOnlyField || !(f->carded || child_.carried.contains(f->column)) ||
        (owned() && f->column.compare(child_.ownerColumn, Qt::CaseInsensitive) == 0) ||
        f->column.compare(r.key, Qt::CaseInsensitive) == 0)
      throw db::DbError(u"Поле «%1» нельзя записать в таблицу %2."_s.arg(it.key(), r.table));
    out.insert(f->column, forStorage(*f, it.value()));
  }
  return out;
}

QVariantMap RowWriter::toWrite(const db::Database& db, qint64 owner, const RowValues& values, RowValues* event) const {
  QVariantMap out = toWrite(values);
  if (event) *event = values;
  if (!child_.derived) return out;
  const rec::Record& r = *child_.record;
  const RowValues more = child_.derived(db, owner, values);
  for (auto it = more.begin(); it != more.end(); ++it) {
    const rec::Field* f = r.field(it.key());
    if (!f || f->queryOnly || (owned() && f->column.compare(child_.ownerColumn, Qt::CaseInsensitive) == 0) ||
        f->column.compare(r.key, Qt::CaseInsensitive) == 0)
      throw db::DbError(u"Поле «%1» нельзя записать в таблицу %2."_s.arg(it.key(), r.table));
    out.insert(f->column, forStorage(*f, it.value()));
    if (event) event->insert(f->column, it.value());
  }
  return out;
}

void RowWriter::clearOtherMains(const db::Database& db, const QVariant& match, qint64 key,
                                const QVariantMap& written) const {
  if (child_.mainColumn.isEmpty() || written.value(child_.mainColumn).toInt() != 1) return;
  const rec::Record& r = *child_.record;
  QVariantList binds;
  QString sql = QStringLiteral("UPDATE %1 SET %2 = 0 WHERE 1 = 1")
                    .arg(db::quoteName(r.table), db::quoteName(child_.mainColumn)) +
                ownerCondition(match, binds);
  if (key != 0) {
    sql += QStringLiteral(" AND %1 <> ?").arg(db::quoteName(r.key));
    binds << key;
  }
  db.exec(sql, binds);
}

void RowWriter::refuseTaken(const db::Database& db, const QVariant& match, qint64 key, const QVariantMap& written) const {
  const rec::Record& r = *child_.record;
  for (auto it = written.begin(); it != written.end(); ++it) {
    const rec::Field* f = r.field(it.key());
    if (!f || f->uniqueText.isEmpty()) continue;
    QVariantList binds{it.value(), key};
    const QString own = ownerCondition(match, binds);
    if (db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?%4")
                       .arg(db::quoteName(r.table), db::quoteName(f->column), db::quoteName(r.key), own),
                   binds))
      throw Refusal(f->uniqueText.arg(it.value().toString()));
  }
}

void RowWriter::writeJournal(const Session& session, const RowEvent& event) const {
  if (!child_.journal) return;
  const qint64 owner = event.owner;
  for (const JournalLine& l : child_.journal(event)) {
    if (child_.journalKind.isEmpty()) AddJournalEntry(session, l.type, l.value);
    else AddContractJournalEntry(session, l.type, l.value, owner, child_.journalKind);
  }
}

qint64 RowWriter::add(const Session& session, qint64 owner, const RowValues& values, const QString& ownerName) const {
  requireRights(session);
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (child_.guard) child_.guard(session, db, owner);
  RowValues given;
  const QVariantMap written = toWrite(db, owner, values, &given);
  if (owned() && !child_.ownerTable.isEmpty() &&
      !db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(db::quoteName(child_.ownerTable), db::quoteName(child_.ownerKey)),
                  {owner}))
    throw db::DbError(child_.ownerGone.isEmpty() ? child_.rowGone : child_.ownerGone);
  const QVariant match = owned() ? ownerMatch(db, owner) : QVariant();
  if (child_.check) child_.check(db, owner, values);
  refuseTaken(db, match, 0, written);
  clearOtherMains(db, match, 0, written);
  QVariantMap row = written;
  if (owned()) row.insert(child_.ownerColumn, match);
  const qint64 key = db.insert(child_.record->table, row);
  writeJournal(session, {RowEvent::Kind::Added, ownerName, {}, given, owner});
  if (child_.afterWrite) child_.afterWrite(db, owner);
  t.commit();
  return key;
}

void RowWriter::update(const Session& session, qint64 owner, qint64 key, const RowValues& values,
                       const QString& ownerName) const {
  requireRights(session);
  const rec::Record& r = *child_.record;
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (child_.guard) child_.guard(session, db, owner);
  RowValues given;
  const QVariantMap written = toWrite(db, owner, values, &given);
  const RowValues before = stored(db, owner, key);
  const QVariant match = owned() ? ownerMatch(db, owner) : QVariant();
  if (child_.check) child_.check(db, owner, values);
  refuseTaken(db, match, key, written);
  clearOtherMains(db, match, key, written);
  if (!written.isEmpty()) {
    QStringList sets;
    QVariantList binds;
    for (auto it = written.begin(); it != written.end(); ++it) {
      sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
      binds << it.value();
    }
    binds << key;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(db::quoteName(r.table), sets.join(QStringLiteral(", ")), db::quoteName(r.key));
    db.exec(sql + ownerCondition(match, binds), binds);
  }
  RowValues after = before;
  for (auto it = given.begin(); it != given.end(); ++it) after.insert(it.key(), it.value());
  writeJournal(session, {RowEvent::Kind::Changed, ownerName, before, after, owner});
  if (child_.afterWrite) child_.afterWrite(db, owner);
  t.commit();
}

void RowWriter::remove(const Session& session, qint64 owner, qint64 key, const QString& ownerName) const {
  requireRights(session);
  const rec::Record& r = *child_.record;
  const db::Database& db = session.database();
  db::Transaction t(db);
  if (child_.guard) child_.guard(session, db, owner);
  const RowValues before = stored(db, owner, key);
  const QVariant match = owned() ? ownerMatch(db, owner) : QVariant();
  writeJournal(session, {RowEvent::Kind::Removed, ownerName, before, {}, owner});
  QVariantList binds{key};
  const QString where = QStringLiteral("WHERE %1 = ?").arg(db::quoteName(r.key)) + ownerCondition(match, binds);
  if (child_.unlinkOnRemove && owned())
    db.exec(QStringLiteral("UPDATE %1 SET %2 = NULL ").arg(db::quoteName(r.table), db::quoteName(child_.ownerColumn)) +
                where,
            binds);
  else
    db.exec(QStringLiteral("DELETE FROM %1 ").arg(db::quoteName(r.table)) + where, binds);
  if (child_.afterWrite) child_.afterWrite(db, owner);
  t.commit();
}

}  // namespace kv::shapes
