#include "core/util/strings.h"

namespace kv {

QString GetDelimitedToken(const QString& source, QChar delimiter, int number) {
  if (number <= 0 || source.isEmpty()) return {};
  qsizetype from = 0;
  for (int piece = 1;; ++piece) {
    const qsizetype at = source.indexOf(delimiter, from);
    if (piece == number) return source.mid(from, at < 0 ? -1 : at - from);
    if (at < 0) return {};
    from = at + 1;
  }
}

int CountDelimitedTokens(const QString& source, QChar delimiter) {
  if (source.isEmpty()) return 0;
  return int(source.count(delimiter)) + 1;
}

QString ReplaceAllSubstr(const QString& source, const QString& find, const QString& replacement) {
  if (find.isEmpty()) return source;
  QString result = source;
  // A replacement that holds the searched text would be found again at once and never end;
  // then one left-to-right pass is the only finite reading.
  if (replacement.contains(find)) return result.replace(find, replacement);
  // Searching again from the start only finds something before the last replacement when the
  // replacement's tail and the following text close up into `find`: resume just before it.
  // A replacement no shorter than `find` can keep building new occurrences; such a run is cut
  // off once it has done more replacements than the text could ever hold.
  const bool shrinks = replacement.size() < find.size();
  qsizetype budget = shrinks ? -1 : source.size() + 1;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = result.indexOf(find, from);
    if (at < 0 || budget == 0) return result;
    result.replace(at, find.size(), replacement);
    from = qMax<qsizetype>(0, at - find.size() + 1);
    if (budget > 0) --budget;
  }
}

QString TrimShort(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  qsizetype begin = 0;
  while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
  return text.mid(begin, end - begin);
}

}  // namespace kv
