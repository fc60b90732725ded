#include "core/shapes/compactrows.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstring>

#include "core/db/rowcursor.h"

namespace kv::shapes {

namespace {

constexpr qsizetype kBlockBytes = 1 << 20;

enum Tag : char { Null = 0, Int = 1, Real = 2, Text = 3, Bytes = 4, Other = 5 };

void put(QByteArray& out, const void* p, qsizetype n) { out.append(static_cast<const char*>(p), n); }

void putLength(QByteArray& out, quint64 n) {
  while (n >= 0x80) {
    out.append(char(n | 0x80));
    n >>= 7;
  }
  out.append(char(n));
}

quint64 takeLength(const char*& p) {
  quint64 n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    n |= quint64(b & 0x7f) << shift;
    if (!(b & 0x80)) return n;
  }
}

// Steps over one packed value.
void skip(const char*& p) {
  switch (*p++) {
    case Null: p += sizeof(int); break;
    case Int:
    case Real: p += 8; break;
    default: {
      const quint64 n = takeLength(p);
      p += n;
    }
  }
}

}  // namespace

struct CompactRows::Block {
  std::unique_ptr<char[]> data;
  qsizetype used = 0;
  qsizetype capacity = 0;
};

CompactRows::CompactRows() = default;
CompactRows::~CompactRows() = default;
CompactRows::CompactRows(CompactRows&&) noexcept = default;
CompactRows& CompactRows::operator=(CompactRows&&) noexcept = default;

void CompactRows::clear() {
  blocks_.clear();
  rows_.clear();
  rows_.shrink_to_fit();
}

void CompactRows::appendValue(const QVariant& v) {
  const int type = v.metaType().id();
  if (v.isNull()) {
    scratch_.append(char(Null));
    put(scratch_, &type, sizeof type);
    return;
  }
  switch (type) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: {
      const qint64 n = v.toLongLong();
      scratch_.append(char(Int));
      put(scratch_, &n, 8);
      return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      scratch_.append(char(Real));
      put(scratch_, &d, 8);
      return;
    }
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      scratch_.append(char(Bytes));
      putLength(scratch_, quint64(b.size()));
      scratch_.append(b);
      return;
    }
    default: {
      const QByteArray s = v.toString().toUtf8();
      scratch_.append(char(type == QMetaType::QString ? Text : Other));
      putLength(scratch_, quint64(s.size()));
      scratch_.append(s);
    }
  }
}

char* CompactRows::reserve(qsizetype n) {
  if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < n) {
    auto b = std::make_unique<Block>();
    b->capacity = std::max(n, kBlockBytes);
    b->data.reset(new char[size_t(b->capacity)]);
    blocks_.push_back(std::move(b));
  }
  Block& b = *blocks_.back();
  rows_.push_back({quint32(blocks_.size() - 1), quint32(b.used)});
  char* at = b.data.get() + b.used;
  b.used += n;
  return at;
}

void CompactRows::append(const QSqlQuery& q, int columns) {
  scratch_.clear();
  for (int c = 0; c < columns; ++c) appendValue(q.value(c));
  std::memcpy(reserve(scratch_.size()), scratch_.constData(), size_t(scratch_.size()));
}

void CompactRows::append(const QVariantList& values) {
  scratch_.clear();
  for (const QVariant& v : values) appendValue(v);
  std::memcpy(reserve(scratch_.size()), scratch_.constData(), size_t(scratch_.size()));
}

void CompactRows::append(const db::RowCursor& cursor, int columns) {
  using T = db::RowCursor::Type;
  scratch_.clear();
  for (int c = 0; c < columns; ++c) {
    switch (cursor.type(c)) {
      case T::Null: {
        // The driver gives every null as a null text.
        const int type = QMetaType::QString;
        scratch_.append(char(Null));
        put(scratch_, &type, sizeof type);
        break;
      }
      case T::Integer: {
        const qint64 n = cursor.integer(c);
        scratch_.append(char(Int));
        put(scratch_, &n, 8);
        break;
      }
      case T::Real: {
        const double d = cursor.real(c);
        scratch_.append(char(Real));
        put(scratch_, &d, 8);
        break;
      }
      case T::Text:
      case T::Blob: {
        const std::string_view b = cursor.bytes(c);
        scratch_.append(char(cursor.type(c) == T::Text ? Text : Bytes));
        putLength(scratch_, quint64(b.size()));
        scratch_.append(b.data(), qsizetype(b.size()));
        break;
      }
    }
  }
  std::memcpy(reserve(scratch_.size()), scratch_.constData(), size_t(scratch_.size()));
}

void CompactRows::take(CompactRows& other) {
  if (rows_.empty() && blocks_.empty()) {
    // The first hand-over: the other's index as it stands.
    blocks_ = std::move(other.blocks_);
    rows_ = std::move(other.rows_);
    other.clear();
    return;
  }
  const auto first = quint32(blocks_.size());
  // Room for several more hand-overs at once: reserving just enough each time copied the whole
  // index at every one, so a long list's later chunks cost more and more.
  const size_t needed = rows_.size() + other.rows_.size();
  if (needed > rows_.capacity()) rows_.reserve(std::max(needed, rows_.capacity() * 2));
  for (const RowRef& r : other.rows_) rows_.push_back({r.block + first, r.offset});
  for (auto& b : other.blocks_) blocks_.push_back(std::move(b));
  other.clear();
}

void CompactRows::shrink() {
  rows_.shrink_to_fit();
  if (blocks_.empty()) return;
  Block& b = *blocks_.back();
  if (b.used == b.capacity) return;
  std::unique_ptr<char[]> data(new char[size_t(std::max<qsizetype>(b.used, 1))]);
  std::memcpy(data.get(), b.data.get(), size_t(b.used));
  b.data = std::move(data);
  b.capacity = b.used;
}

QVariant CompactRows::value(int row, int column) const {
  if (row < 0 || row >= size() || column < 0) return {};
  const RowRef r = rows_[size_t(row)];
  const Block& b = *blocks_[r.block];
  const char* p = b.data.get() + r.offset;
  // The row's end: the next row's start in the same block, else the block's end.
  const char* end = (size_t(row) + 1 < rows_.size() && rows_[size_t(row) + 1].block == r.block)
                        ? b.data.get() + rows_[size_t(row) + 1].offset
                        : b.data.get() + b.used;
  for (int c = 0; c < column; ++c) {
    if (p >= end) return {};
    skip(p);
  }
  if (p >= end) return {};
  const char tag = *p++;
  switch (tag) {
    case Null: {
      int type = 0;
      std::memcpy(&type, p, sizeof type);
      return QVariant(QMetaType(type));
    }
    case Int: {
      qint64 n = 0;
      std::memcpy(&n, p, 8);
      return QVariant(n);
    }
    case Real: {
      double d = 0;
      std::memcpy(&d, p, 8);
      return QVariant(d);
    }
    default: {
      const quint64 n = takeLength(p);
      if (tag == Bytes) return QVariant(QByteArray(p, qsizetype(n)));
      return QVariant(QString::fromUtf8(p, qsizetype(n)));
    }
  }
}

qsizetype CompactRows::indexRoom() const { return qsizetype(rows_.capacity()); }

qint64 CompactRows::bytesHeld() const {
  qint64 n = qint64(rows_.capacity() * sizeof(RowRef));
  for (const auto& b : blocks_) n += b->capacity;
  return n;
}

}  // namespace kv::shapes
