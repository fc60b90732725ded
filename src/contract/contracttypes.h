#pragma once
// Contract types (TYPE_DOG) and their categories (KAT_DOG), each with a number template: prefix,
// running counter (the last number issued), digits, suffix and an optional year. A type bound to
// a category numbers from the category's counter. A number is issued inside a write transaction
// (the caller's, or one of its own), so two users never get the same counter value.
#include <QString>
#include <optional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

inline const QString kNoNameMessage = QStringLiteral("Не введено наименование!");
inline const QString kNoCategoryMessage = QStringLiteral("Не выбрана категория!");
inline const QString kNumberingBan = QStringLiteral("IS_AUTONUM");

// prefix + the counter padded with "0" to `digits` (none when it is as long already) + suffix +
// the year in four digits when `year` > 0.
QString templateNumber(const QString& prefix, qint64 counter, int digits, const QString& suffix, int year);

// The template both a type and a category carry.
struct NumberTemplate {
  QString prefix;         // NOMER_SH
  qint64 counter = 0;     // NOMER_PP, the last number issued
  int digits = 0;         // NOMER_RAZAD
  QString suffix;         // PNOMER_SH
  bool withYear = false;  // N_GOD
};

struct ContractTypeRow : NumberTemplate {
  qint64 key = 0;  // KOD
  QString name;    // TYPE_NAME
  bool byCategory = false;  // "Автонумерация по категории": KAT_ID > 0
  qint64 categoryId = 0;    // KAT_ID
  QString categoryName;     // KAT_NAME
};

struct CategoryRow : NumberTemplate {
  qint64 id = 0;  // ID
  QString name;   // KAT_NAME
};

// True when a type of exactly that name exists (the name bound). Throws DbError.
bool contractTypeExists(const db::Database& db, const QString& typeName);
std::optional<ContractTypeRow> readContractType(const db::Database& db, qint64 key);
std::optional<CategoryRow> readCategory(const db::Database& db, qint64 id);

// The next number of the type (by KOD when typeKey > 0, else by TYPE_NAME): its counter moves on
// by one at once, before the number is used. `counterpartyPrefix`, when not empty, stands in for
// the template's prefix. `year` is the year a template with a year appends (0: the current one).
// A type that is not there is refused (Refusal) and no counter moves. Throws DbError.
QString nextContractTypeNumber(const db::Database& db, const QString& typeName, qint64 typeKey,
                               const QString& counterpartyPrefix = {}, int year = 0);
// The next number by the category's counter and template, the type's prefix and suffix standing
// in for the category's empty ones. Only the category's counter moves.
QString nextCategoryTypeNumber(const db::Database& db, qint64 typeKey, const QString& typeName, qint64 categoryId,
                               const QString& counterpartyPrefix = {}, int year = 0);

// How a number dialog takes a type's next number: shown first as a preview that moves no counter,
// issued once the dialog is confirmed, so a cancelled dialog uses up no number.
struct NumberIssue {
  qint64 typeKey = 0;  // KOD; 0: the first type of typeName
  QString typeName;
  qint64 categoryId = 0;  // > 0: by that category's counter, as nextCategoryTypeNumber
  QString counterpartyPrefix;
};
// The number `issueNumber` would give now; nothing is written.
QString previewNumber(const db::Database& db, const NumberIssue& n, int year = 0);
QString issueNumber(const db::Database& db, const NumberIssue& n, int year = 0);

// The types window's edits, each in one transaction with its journal entry. Add, replace and
// delete need the numbering right (IS_AUTONUM not set): RightError. An empty name or a category
// numbering without a category is refused (Refusal) and nothing is written.
qint64 addContractType(const Session& session, const ContractTypeRow& values);
// Writes `values` into the type `key`. The counter is written only when it differs from
// `counterAsShown` (what the editor was loaded with), so a number issued by another user since
// then is not taken back by a change of the name or the template.
void replaceContractType(const Session& session, qint64 key, const ContractTypeRow& values, qint64 counterAsShown);
void deleteContractType(const Session& session, qint64 key);

// The categories window's edits; the same rules without a right of their own.
qint64 addCategory(const Session& session, const CategoryRow& values);
void replaceCategory(const Session& session, qint64 id, const CategoryRow& values, qint64 counterAsShown);
void deleteCategory(const Session& session, qint64 id);

}  // namespace kv::contract
