#pragma once
// Walking a tree of keys (folders by their parent key) level by level.
#include <QList>
#include <functional>

namespace kv {

// Keys one level below a whole level of keys, in any order and with repeats allowed.
using TreeLevelStep = std::function<QList<qint64>(const QList<qint64>& level)>;

// The levels of the walk from `start`: `start` itself (repeats dropped), then what `step` gives
// for it, and so on until a level is empty. A key is taken only the first time it is reached, so
// a parent link that loops back (a folder made its own ancestor) ends the walk with the keys
// found so far instead of running for ever.
QList<QList<qint64>> walkTreeLevels(const QList<qint64>& start, const TreeLevelStep& step);

// The levels one after another.
QList<qint64> flattenLevels(const QList<QList<qint64>>& levels);

}  // namespace kv
