/*
 * Walks breadth first, calling the step once per level with the whole level, so a step that runs a
 * query needs one per level. The set of seen keys spans all levels, which keeps the result free of
 * repeats.
 */
#include "core/util/treewalk.h"

#include <QSet>

namespace kv {

QList<QList<qint64>> walkTreeLevels(const QList<qint64>& start, const TreeLevelStep& step) {
  QList<QList<qint64>> levels;
  QSet<qint64> seen;
  QList<qint64> level;
  for (qint64 k : start)
    if (!seen.contains(k)) seen.insert(k), level << k;
  while (!level.isEmpty()) {
    levels << level;
    QList<qint64> next;
    for (qint64 k : step(level))
      if (!seen.contains(k)) seen.insert(k), next << k;
    level = std::move(next);
  }
  return levels;
}

QList<qint64> flattenLevels(const QList<QList<qint64>>& levels) {
  QList<qint64> out;
  for (const QList<qint64>& l : levels) out << l;
  return out;
}

}  // namespace kv
