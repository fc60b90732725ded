#pragma once
#include <QString>

namespace kv {

// Piece `number` (from 1) of `source` cut at every `delimiter`; empty when there is no such piece.
QString GetDelimitedToken(const QString& source, QChar delimiter, int number);

// 0 for an empty source, else the count of delimiters plus one.
int CountDelimitedTokens(const QString& source, QChar delimiter);

// Every occurrence of `find` replaced, searching again from the start after each replacement,
// so pieces that close up after a removal are removed too.
QString ReplaceAllSubstr(const QString& source, const QString& find, const QString& replacement);

// Leading and trailing blanks (code 32 only) removed.
QString TrimShort(const QString& text);

}  // namespace kv
