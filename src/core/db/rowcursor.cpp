#include "core/db/rowcursor.h"

#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTime>

#include "core/db/database.h"

namespace kv::db {

namespace {

// As Qt's SQLite driver binds a value, so a statement finds the same rows either way.
int bindValue(sqlite3_stmt* st, int at, const QVariant& v) {
  if (v.isNull()) return sqlite3_bind_null(st, at);
  auto text = [&](const QString& s) {
    const QByteArray u = s.toUtf8();
    return sqlite3_bind_text(st, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
  };
  switch (v.typeId()) {
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return sqlite3_bind_blob(st, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      return sqlite3_bind_int64(st, at, v.toLongLong());
    case QMetaType::ULongLong:
      return sqlite3_bind_int64(st, at, qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(st, at, v.toDouble());
    case QMetaType::QDateTime:
      return text(v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
      return text(v.toTime().toString(Qt::ISODateWithMs));
    default:
      return text(v.toString());
  }
}

}  // namespace

RowCursor::RowCursor(const Database& db, const QString& sql, const QVariantList& binds) : db_(db), sql_(sql) {
  sqlite3* h = db.isOpen() ? db.handle() : nullptr;
  if (!h) throw DbError(QStringLiteral("База данных не открыта."));
  if (db.damaged()) throw DatabaseDamaged(QDir::toNativeSeparators(db.path()));
  const QByteArray text = sql.toUtf8();
  int rc = sqlite3_prepare_v2(h, text.constData(), int(text.size()), &stmt_, nullptr);
  for (int i = 0; rc == SQLITE_OK && i < binds.size(); ++i) rc = bindValue(stmt_, i + 1, binds[i]);
  if (rc != SQLITE_OK) {
    const QString cause = QString::fromUtf8(sqlite3_errmsg(h)) + QStringLiteral(" [") + sql.left(300) + QLatin1Char(']');
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    db.fail(sqlite3_extended_errcode(h), cause);
  }
  columns_ = sqlite3_column_count(stmt_);
}

RowCursor::~RowCursor() { sqlite3_finalize(stmt_); }

QStringList RowCursor::columnNames() const {
  QStringList out;
  for (int c = 0; c < columns_; ++c) out << QString::fromUtf8(sqlite3_column_name(stmt_, c));
  return out;
}

bool RowCursor::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3* h = sqlite3_db_handle(stmt_);
  const QString cause = QString::fromUtf8(sqlite3_errmsg(h)) + QStringLiteral(" [") + sql_.left(300) + QLatin1Char(']');
  sqlite3_reset(stmt_);
  db_.fail(rc, cause);
}

RowCursor::Type RowCursor::type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Real;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
  }
}

qint64 RowCursor::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double RowCursor::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string_view RowCursor::bytes(int column) const {
  // The pointer first, then the size, as SQLite asks.
  const auto* p = static_cast<const char*>(sqlite3_column_type(stmt_, column) == SQLITE_BLOB
                                               ? sqlite3_column_blob(stmt_, column)
                                               : reinterpret_cast<const void*>(sqlite3_column_text(stmt_, column)));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string_view(p, size_t(n)) : std::string_view();
}

}  // namespace kv::db
