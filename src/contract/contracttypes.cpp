/*
 * Builds contract numbers from templates stored in TYPE_DOG and KAT_DOG, and edits those two
 * tables. Issuing and previewing share numberOf, which picks the row whose counter applies,
 * settles prefix and suffix, and hands the parts to templateNumber; only issuing opens a
 * transaction and moves the counter. Edits check the input, turn the row into a column map and
 * pass it to addRow, replaceRow or deleteRow, which serve both tables through a TemplateTable
 * description. A table change and its journal entry share one transaction.
 */
#include "contract/contracttypes.h"

#include <QDate>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::contract {

namespace {

const QString kTypeGone = QStringLiteral("Тип договора не найден. Возможно, его удалил другой пользователь.");
const QString kCategoryGone =
    QStringLiteral("Категория договора не найдена. Возможно, её удалил другой пользователь.");

// Key and name first, then the template, in the order readTemplate takes it.
const QString kTemplateColumns = QStringLiteral(
    "COALESCE(NOMER_SH, ''), CAST(COALESCE(NOMER_PP, 0) AS INTEGER), CAST(COALESCE(NOMER_RAZAD, 0) AS INTEGER), "
    "COALESCE(PNOMER_SH, ''), COALESCE(N_GOD, 0)");
// typeFrom reads these columns by position, 0 to 8, so a column put in the middle shifts its
// indexes. kTemplateColumns must stay defined above, as this constant is built from it at program
// start.
const QString kTypeColumns = QStringLiteral("KOD, COALESCE(TYPE_NAME, ''), ") + kTemplateColumns +
                             QStringLiteral(", CAST(COALESCE(KAT_ID, 0) AS INTEGER), COALESCE(KAT_NAME, '')");
const QString kCategoryColumns = QStringLiteral("ID, COALESCE(KAT_NAME, ''), ") + kTemplateColumns;

// Positions 2 to 6 hold the template in both column lists, since each begins with key and name;
// that lets one reader serve types and categories. NULLs arrive as empty strings or 0, so a NULL
// N_GOD reads as no year.
void readTemplate(const QSqlQuery& q, NumberTemplate& t) {
  t.prefix = q.value(2).toString();
  t.counter = q.value(3).toLongLong();
  t.digits = q.value(4).toInt();
  t.suffix = q.value(5).toString();
  t.withYear = q.value(6).toInt() != 0;
}

ContractTypeRow typeFrom(const QSqlQuery& q) {
  ContractTypeRow r;
  r.key = q.value(0).toLongLong();
  r.name = q.value(1).toString();
  readTemplate(q, r);
  r.categoryId = q.value(7).toLongLong();
  r.categoryName = q.value(8).toString();
  r.byCategory = r.categoryId > 0;
  return r;
}

CategoryRow categoryFrom(const QSqlQuery& q) {
  CategoryRow r;
  r.id = q.value(0).toLongLong();
  r.name = q.value(1).toString();
  readTemplate(q, r);
  return r;
}

// By KOD when key > 0, else the first type of that name.
std::optional<ContractTypeRow> findType(const db::Database& db, qint64 key, const QString& name) {
  QSqlQuery q = key > 0 ? db.exec(QStringLiteral("SELECT ") + kTypeColumns + QStringLiteral(" FROM TYPE_DOG WHERE KOD = ?"),
                                  {key})
                        : db.exec(QStringLiteral("SELECT ") + kTypeColumns +
                                      QStringLiteral(" FROM TYPE_DOG WHERE TYPE_NAME = ? ORDER BY KOD LIMIT 1"),
                                  {name});
  if (q.next()) return typeFrom(q);
  db.check(q);
  return std::nullopt;
}

// 0 means "no year" to templateNumber, so a template without one ignores even a year the caller
// gave. With a year, 2023 is kept and 0 becomes the current year by the local clock.
int yearOf(bool withYear, int year) {
  if (!withYear) return 0;
  return year > 0 ? year : QDate::currentDate().year();
}

// The counter moves on by one in the database itself, so the value read back is this writer's own.
qint64 advance(const db::Database& db, const QString& table, const QString& key, qint64 id) {
  // Needs an open transaction around both statements, which numberOf provides; without one another
  // writer could add 1 between the UPDATE and the SELECT, and both would read the same number. A
  // NULL counter counts as 0, so the first number issued is 1.
  db.exec(QStringLiteral("UPDATE %1 SET NOMER_PP = CAST(COALESCE(NOMER_PP, 0) AS INTEGER) + 1 WHERE %2 = ?")
              .arg(table, key),
          {id});
  return db.scalar(QStringLiteral("SELECT NOMER_PP FROM %1 WHERE %2 = ?").arg(table, key), {id}).toLongLong();
}

// The next number of a type or of its category; `take` moves the counter on, inside one
// transaction with the read, else nothing is written.
QString numberOf(const db::Database& db, const NumberIssue& n, int year, bool take) {
  std::optional<db::Transaction> t;
  if (take) t.emplace(db);
  if (n.categoryId > 0) {
    const auto cat = readCategory(db, n.categoryId);
    if (!cat) throw Refusal(kCategoryGone);
    // A missing type is tolerated here, unlike below: it only lends its prefix and suffix where
    // the category has none, and an empty row lends nothing.
    const ContractTypeRow type = findType(db, n.typeKey, n.typeName).value_or(ContractTypeRow{});
    // Both ways agree when nobody else writes: with 41 stored, issuing writes 42 and reads it
    // back, while a preview computes 41 + 1.
    const qint64 counter = take ? advance(db, QStringLiteral("KAT_DOG"), QStringLiteral("ID"), cat->id) : cat->counter + 1;
    if (t) t->commit();
    // The first non-empty prefix wins: counterparty, then category, then type. Digits and the year
    // flag come from the category alone, even where they are 0.
    const QString prefix =
        !n.counterpartyPrefix.isEmpty() ? n.counterpartyPrefix : !cat->prefix.isEmpty() ? cat->prefix : type.prefix;
    const QString suffix = !cat->suffix.isEmpty() ? cat->suffix : type.suffix;
    return templateNumber(prefix, counter, cat->digits, suffix, yearOf(cat->withYear, year));
  }
  const auto type = findType(db, n.typeKey, n.typeName);
  if (!type) throw Refusal(kTypeGone);
  // The key comes from the row found, not from n.typeKey, which is 0 when the type was looked up
  // by name.
  const qint64 counter = take ? advance(db, QStringLiteral("TYPE_DOG"), QStringLiteral("KOD"), type->key) : type->counter + 1;
  if (t) t->commit();
  return templateNumber(n.counterpartyPrefix.isEmpty() ? type->prefix : n.counterpartyPrefix, counter, type->digits,
                        type->suffix, yearOf(type->withYear, year));
}

// Trimming is for the test only: a name of blanks is refused, but other names are stored with the
// blanks around them.
void requireName(const QString& name) {
  if (name.trimmed().isEmpty()) throw Refusal(kNoNameMessage);
}

void checkType(const ContractTypeRow& v) {
  if (v.byCategory && v.categoryId <= 0) throw Refusal(kNoCategoryMessage);
  requireName(v.name);
}

// The template columns both tables share; the counter only when it is to be written.
QVariantMap templateColumns(const NumberTemplate& t, bool withCounter) {
  QVariantMap m{{QStringLiteral("NOMER_SH"), t.prefix},
                {QStringLiteral("NOMER_RAZAD"), t.digits},
                {QStringLiteral("PNOMER_SH"), t.suffix},
                {QStringLiteral("N_GOD"), int(t.withYear)}};
  // Without this entry replaceRow builds an UPDATE that does not mention NOMER_PP, so the stored
  // counter stays as it is.
  if (withCounter) m.insert(QStringLiteral("NOMER_PP"), t.counter);
  return m;
}

// Switching category numbering off writes KAT_ID 0 and clears KAT_NAME even if the values still
// carry the old category, so typeFrom reads the row back with byCategory false.
QVariantMap typeColumns(const ContractTypeRow& v, bool withCounter) {
  QVariantMap m = templateColumns(v, withCounter);
  m.insert(QStringLiteral("TYPE_NAME"), v.name);
  m.insert(QStringLiteral("KAT_ID"), v.byCategory ? v.categoryId : qint64(0));
  m.insert(QStringLiteral("KAT_NAME"), v.byCategory ? v.categoryName : QString());
  return m;
}

QVariantMap categoryColumns(const CategoryRow& v, bool withCounter) {
  QVariantMap m = templateColumns(v, withCounter);
  m.insert(QStringLiteral("KAT_NAME"), v.name);
  return m;
}

// A table of templates as its two windows edit it: where the name is and what the journal says.
struct TemplateTable {
  QString table, key, nameColumn, gone;
  QString addType, addText, renameType, renameText, deleteType, deleteText;
  QString prefixText;  // journalled under renameType when the prefix changes; empty = not journalled
};

const TemplateTable& typeTable() {
  static const TemplateTable t{QStringLiteral("TYPE_DOG"), QStringLiteral("KOD"), QStringLiteral("TYPE_NAME"), kTypeGone,
                               QStringLiteral("Добавление типа договора"), QStringLiteral("Добавлен тип договора  '%1'"),
                               QStringLiteral("Изменение типа договора"), QStringLiteral("Изменен тип договора с '%1' на '%2'"),
                               QStringLiteral("Удаление типа договора"), QStringLiteral("Удален тип договора  '%1'"),
                               QStringLiteral("Изменен префикс типа договора '%1' с '%2' на '%3'")};
  return t;
}

// prefixText is left out and stays empty, so replaceRow skips the prefix comparison for
// categories.
const TemplateTable& categoryTable() {
  static const TemplateTable t{
      QStringLiteral("KAT_DOG"), QStringLiteral("ID"), QStringLiteral("KAT_NAME"), kCategoryGone,
      QStringLiteral("Добавление категории договора"), QStringLiteral("Добавлена категория договора  '%1'"),
      QStringLiteral("Изменение категории договора"), QStringLiteral("Изменена категория договора с '%1' на '%2'"),
      QStringLiteral("Удаление категории договора"), QStringLiteral("Удалена категория договора  '%1'")};
  return t;
}

// The stored name, read inside the caller's transaction; DbError when the row is gone.
QString storedName(const db::Database& db, const TemplateTable& t, qint64 key) {
  // COALESCE matters for the check below: a stored NULL name comes back as a valid empty string,
  // and only a missing row gives an invalid QVariant.
  const QVariant v = db.scalar(QStringLiteral("SELECT COALESCE(%1, '') FROM %2 WHERE %3 = ?")
                                   .arg(db::quoteName(t.nameColumn), db::quoteName(t.table), db::quoteName(t.key)),
                               {key});
  if (!v.isValid()) throw db::DbError(t.gone);
  return v.toString();
}

qint64 addRow(const Session& session, const TemplateTable& t, const QVariantMap& columns, const QString& name) {
  const db::Database& db = session.database();
  db::Transaction tr(db);
  const qint64 key = db.insert(t.table, columns);
  AddJournalEntry(session, t.addType, t.addText.arg(name));
  tr.commit();
  return key;
}

void replaceRow(const Session& session, const TemplateTable& t, qint64 key, const QVariantMap& columns,
                const QString& name) {
  const db::Database& db = session.database();
  db::Transaction tr(db);
  // Reading the old name first also proves that the row exists: a deleted one throws here, before
  // anything is journalled or written.
  const QString old = storedName(db, t, key);
  if (old != name) AddJournalEntry(session, t.renameType, t.renameText.arg(old, name));
  if (!t.prefixText.isEmpty()) {
    // Must run before the UPDATE, which overwrites the prefix being compared. A prefix changed
    // from "А-" to "Б-" is journalled apart from a rename, so one save can leave two entries.
    const QString oldPrefix = db.scalar(QStringLiteral("SELECT COALESCE(NOMER_SH, '') FROM %1 WHERE %2 = ?")
                                            .arg(db::quoteName(t.table), db::quoteName(t.key)),
                                        {key})
                                  .toString();
    const QString prefix = columns.value(QStringLiteral("NOMER_SH")).toString();
    if (oldPrefix != prefix) AddJournalEntry(session, t.renameType, t.prefixText.arg(name, oldPrefix, prefix));
  }
  QStringList sets;
  QVariantList binds;
  // Names and values are collected in one loop so that each ? meets its own value; the key is
  // appended last, for the ? in WHERE.
  for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
    sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
    binds << it.value();
  }
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(db::quoteName(t.table), sets.join(QStringLiteral(", ")),
                                                              db::quoteName(t.key)),
          binds << key);
  tr.commit();
}

void deleteRow(const Session& session, const TemplateTable& t, qint64 key) {
  const db::Database& db = session.database();
  db::Transaction tr(db);
  // The name has to be read before the DELETE, and storedName throws for a missing row, so a
  // deletion that finds nothing is not journalled.
  AddJournalEntry(session, t.deleteType, t.deleteText.arg(storedName(db, t, key)));
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(db::quoteName(t.table), db::quoteName(t.key)), {key});
  tr.commit();
}

}  // namespace

// Counter 7 with prefix "Д-", 4 digits, suffix "/" and year 2024 gives "Д-" + "000" + "7" + "/" +
// "2024" = "Д-0007/2024". Counter 12345 is longer than 4 digits and goes in whole, not cut.
QString templateNumber(const QString& prefix, qint64 counter, int digits, const QString& suffix, int year) {
  const QString n = QString::number(counter);
  QString out = prefix;
  if (digits > n.size()) out += QString(digits - n.size(), QLatin1Char('0'));
  out += n + suffix;
  if (year > 0) out += QString::number(year);
  return out;
}

bool contractTypeExists(const db::Database& db, const QString& typeName) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM TYPE_DOG WHERE TYPE_NAME = ? LIMIT 1"), {typeName});
}

std::optional<ContractTypeRow> readContractType(const db::Database& db, qint64 key) {
  // Needed because findType takes a key of 0 or less as a search by name, and the empty name
  // passed below could match a type stored with an empty one.
  if (key <= 0) return std::nullopt;
  return findType(db, key, {});
}

std::optional<CategoryRow> readCategory(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ") + kCategoryColumns + QStringLiteral(" FROM KAT_DOG WHERE ID = ?"), {id});
  if (q.next()) return categoryFrom(q);
  db.check(q);
  return std::nullopt;
}

QString nextContractTypeNumber(const db::Database& db, const QString& typeName, qint64 typeKey,
                               const QString& counterpartyPrefix, int year) {
  // The 0 for the category makes numberOf use the type's own counter, even for a type whose row is
  // bound to a category.
  return issueNumber(db, {typeKey, typeName, 0, counterpartyPrefix}, year);
}

QString nextCategoryTypeNumber(const db::Database& db, qint64 typeKey, const QString& typeName, qint64 categoryId,
                               const QString& counterpartyPrefix, int year) {
  // Without this check numberOf would read 0 as numbering by type and move the type's counter
  // instead.
  if (categoryId <= 0) throw Refusal(kCategoryGone);
  return issueNumber(db, {typeKey, typeName, categoryId, counterpartyPrefix}, year);
}

QString issueNumber(const db::Database& db, const NumberIssue& n, int year) { return numberOf(db, n, year, true); }
QString previewNumber(const db::Database& db, const NumberIssue& n, int year) { return numberOf(db, n, year, false); }

// ---------------------------------------------------------------- types

qint64 addContractType(const Session& session, const ContractTypeRow& values) {
  requireRight(session, kNumberingBan);
  checkType(values);
  return addRow(session, typeTable(), typeColumns(values, true), values.name);
}

// If the editor was loaded with 41 and another user has since issued 42, saving a new name finds
// 41 equal to 41 and leaves NOMER_PP at 42. Typing 50 differs from 41, so 50 is written and the
// next number is 51.
void replaceContractType(const Session& session, qint64 key, const ContractTypeRow& values, qint64 counterAsShown) {
  requireRight(session, kNumberingBan);
  checkType(values);
  replaceRow(session, typeTable(), key, typeColumns(values, values.counter != counterAsShown), values.name);
}

void deleteContractType(const Session& session, qint64 key) {
  requireRight(session, kNumberingBan);
  deleteRow(session, typeTable(), key);
}

// ---------------------------------------------------------------- categories

qint64 addCategory(const Session& session, const CategoryRow& values) {
  requireName(values.name);
  return addRow(session, categoryTable(), categoryColumns(values, true), values.name);
}

void replaceCategory(const Session& session, qint64 id, const CategoryRow& values, qint64 counterAsShown) {
  requireName(values.name);
  replaceRow(session, categoryTable(), id, categoryColumns(values, values.counter != counterAsShown), values.name);
}

void deleteCategory(const Session& session, qint64 id) { deleteRow(session, categoryTable(), id); }

}  // namespace kv::contract
