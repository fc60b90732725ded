#include "core/db/runtimecolumns.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/db/ddl.h"

namespace kv::db {

namespace {

const QRegularExpression& namePattern() {
  static const QRegularExpression re(QStringLiteral("^field([0-9]{1,9})$"), QRegularExpression::CaseInsensitiveOption);
  return re;
}

DbError refused(const QString& why, const QString& name) {
  return DbError(QStringLiteral("Столбец параметра \"%1\" не может быть изменён: %2").arg(name, why));
}

}  // namespace

bool isRuntimeColumnName(const QString& name) { return namePattern().match(name).hasMatch(); }

qint64 runtimeColumnNumber(const QString& name) {
  const QRegularExpressionMatch m = namePattern().match(name);
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

qint64 nextRuntimeColumnNumber(const Database& db, const QString& table, const QStringList& takenNames) {
  qint64 top = -1;
  for (const QString& n : takenNames + db.columns(table)) top = std::max(top, runtimeColumnNumber(n));
  return top + 1;
}

QString storedColumnName(const Database& db, const QString& table, const QString& name) {
  for (const QString& c : db.columns(table))
    if (c.compare(name, Qt::CaseInsensitive) == 0) return c;
  return {};
}

QString addRuntimeColumnSql(const Database& db, const QString& table, const QString& name, ColType type) {
  if (!isRuntimeColumnName(name)) throw refused(QStringLiteral("недопустимое имя столбца"), name);
  if (!storedColumnName(db, table, name).isEmpty()) throw refused(QStringLiteral("такой столбец уже есть"), name);
  if (type != ColType::Text && type != ColType::DateTime && type != ColType::Memo && type != ColType::Float)
    throw refused(QStringLiteral("недопустимый тип столбца"), name);
  const QByteArray n = name.toLatin1();
  const Column c{n.constData(), type, type == ColType::Text ? 255 : 0, nullptr};
  return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteName(table), addColumnDefinition(c));
}

QString dropRuntimeColumnSql(const Database& db, const QString& table, const QString& name,
                             const QStringList& fixedColumns) {
  if (!isRuntimeColumnName(name)) throw refused(QStringLiteral("недопустимое имя столбца"), name);
  for (const QString& f : fixedColumns)
    if (f.compare(name, Qt::CaseInsensitive) == 0) throw refused(QStringLiteral("столбец не является параметром"), name);
  const QString stored = storedColumnName(db, table, name);
  if (stored.isEmpty()) throw refused(QStringLiteral("такого столбца нет в таблице"), name);
  // An index, view or trigger naming the column would break (or be broken by) the drop.
  const QRegularExpression word(QStringLiteral("(^|[^A-Za-z0-9_])") + QRegularExpression::escape(stored) +
                                    QStringLiteral("($|[^A-Za-z0-9_])"),
                                QRegularExpression::CaseInsensitiveOption);
  QSqlQuery q = db.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                                       "WHERE type IN ('index', 'view', 'trigger') AND sql IS NOT NULL"));
  while (q.next())
    if (word.match(q.value(2).toString()).hasMatch())
      throw refused(QStringLiteral("его использует %1 \"%2\"").arg(q.value(0).toString(), q.value(1).toString()), stored);
  return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteName(table), quoteName(stored));
}

}  // namespace kv::db
