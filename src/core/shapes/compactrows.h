#pragma once
// The rows of a read kept compactly: each row's values packed one after another in large byte
// blocks (integers and reals as 8 bytes, text as UTF-8 with its length, a null with its type),
// so a list of 200,000 rows takes about the size of its text instead of a QVariant per cell.
#include <QVariant>
#include <memory>
#include <vector>

class QSqlQuery;

namespace kv::db {
class RowCursor;
}

namespace kv::shapes {

class CompactRows {
 public:
  CompactRows();
  ~CompactRows();
  CompactRows(const CompactRows&) = delete;
  CompactRows& operator=(const CompactRows&) = delete;
  CompactRows(CompactRows&&) noexcept;
  CompactRows& operator=(CompactRows&&) noexcept;

  void clear();
  // The current row of `q`, its first `columns` values.
  void append(const QSqlQuery& q, int columns);
  void append(const QVariantList& values);
  // The current row of `cursor`, its first `columns` values, as the driver would give them.
  void append(const db::RowCursor& cursor, int columns);
  // Moves every row of `other` after these without copying their bytes; `other` is left empty.
  // The row index grows by doubling, so a list taken in many chunks moves it a few times only.
  void take(CompactRows& other);
  // Gives back the unused end of the last block and of the row index, once no more rows are
  // coming to this store.
  void shrink();
  int size() const { return int(rows_.size()); }
  // The value as the query gave it (a null keeps its type); invalid outside the rows.
  QVariant value(int row, int column) const;
  // Bytes held, for the benchmark.
  qint64 bytesHeld() const;
  // The rows the index has room for before it moves.
  qsizetype indexRoom() const;

 private:
  struct Block;
  struct RowRef {
    quint32 block;
    quint32 offset;
  };
  void appendValue(const QVariant& v);
  char* reserve(qsizetype n);

  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<RowRef> rows_;
  QByteArray scratch_;  // the row being packed
};

}  // namespace kv::shapes
