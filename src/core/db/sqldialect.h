#pragma once
// Expressions whose spelling depends on the database engine, built here so the logic above the
// database layer writes none of them. Each takes an SQL expression the program wrote (a column
// reference) and returns SQL text over it.
#include <QString>

namespace kv::db {

class Database;

// True while the connection has a transaction open (writes wait for its commit).
bool inTransaction(const Database& db);

// An amount as the grid shows it, two decimals with a comma ("1234,56"); a value that is no
// amount stays as its text.
QString shownMoneyText(const QString& expr);
// A number with a fixed count of decimals and the decimal comma ("7,500"); NULL stays NULL.
QString shownDecimalText(const QString& expr, int decimals);
// A date "dd.MM.yyyy", a date and time "dd.MM.yyyy HH:mm"; a value that is no date stays as its
// text.
QString shownDateText(const QString& expr);
QString shownDateTimeText(const QString& expr);
// True when the text of `haystack` holds the bound value (one `?`), letters compared without
// regard to case; no character of the value is a wildcard.
QString containsBound(const QString& haystack);
// `keyExpr` is the key of a row whose columns in the text index `index` (a declared TextIndex)
// hold the bound value (one `?`) as LIKE would find it: a narrowing for a LIKE over the same
// columns, which it does not replace: rows changed since the index was last folded are among
// the keys as well. Only a value of three letters or more has trigrams to look up:
// textIndexCovers tells.
QString inTextIndex(const QString& index, const QString& keyExpr);
bool textIndexCovers(const QString& value);
// The days from the date `fromExpr` to the date `toExpr` (ISO texts; a fraction for a time of
// day); NULL when either is NULL.
QString daysBetween(const QString& fromExpr, const QString& toExpr);

}  // namespace kv::db
