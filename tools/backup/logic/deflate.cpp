/*
 * Compresses a file into one raw deflate stream by deflating 4 MB pieces on parallel threads, a
 * batch at a time. deflateFile reads the pieces in order on the calling thread, deflatePiece fills
 * each one's output, checksum and success flag, and the results are written in reading order once
 * the whole batch has joined. Each thread works on its own Piece, so no locking is needed. Once
 * both files are open, a failure or a cancel removes the output.
 */
#include "deflate.h"

#include <zlib.h>

#include <QFile>
#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace kv::backup {

namespace {

constexpr qint64 kPiece = 4 << 20;
constexpr qint64 kWindow = 32 << 10;

struct Piece {
  QByteArray input;
  QByteArray dictionary;  // the 32 KB before the piece
  bool last = false;
  QByteArray output;
  uLong crc = 0;
  bool ok = false;
};

void deflatePiece(Piece& p, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  if (!p.dictionary.isEmpty())
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(p.dictionary.constData()), uInt(p.dictionary.size()));
  // Room for the whole result, since deflate is called just once; the extra 64 bytes leave space
  // for the marker that a sync flush appends.
  p.output.resize(qsizetype(deflateBound(&z, uLong(p.input.size())) + 64));
  z.next_in = reinterpret_cast<Bytef*>(p.input.data());
  z.avail_in = uInt(p.input.size());
  z.next_out = reinterpret_cast<Bytef*>(p.output.data());
  z.avail_out = uInt(p.output.size());
  // A piece other than the last ends on a byte boundary without a final block, so the next
  // piece's blocks follow it in the same stream.
  const int rc = deflate(&z, p.last ? Z_FINISH : Z_SYNC_FLUSH);
  // The final piece must reach the end of the stream, while the others only have to consume all
  // their input.
  p.ok = p.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
  p.output.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  p.crc = crc32(0L, reinterpret_cast<const Bytef*>(p.input.constData()), uInt(p.input.size()));
}

}  // namespace

CopyResult deflateFile(const QString& source, const QString& output, int level, const ProgressFn& progress,
                       const CancelFn& cancelled, DeflatedFile* info, QString* error) {
  QFile in(source);
  QFile out(output);
  if (!openSourceAndTarget(in, out, error)) return CopyResult::Failed;
  auto abandon = [&](CopyResult r, const QString& why) {
    out.close();
    QFile::remove(output);
    if (error && r == CopyResult::Failed) *error = why;
    return r;
  };
  const qint64 total = in.size();
  const int workers = std::clamp(QThread::idealThreadCount(), 1, 8);
  DeflatedFile result;
  uLong crc = crc32(0L, Z_NULL, 0);
  QByteArray window;
  bool done = false;
  while (!done) {
    // Asked once per batch, so up to eight pieces (32 MB) are finished before a cancel takes
    // effect.
    if (cancelled && cancelled()) return abandon(CopyResult::Cancelled, {});
    std::vector<Piece> batch;
    while (int(batch.size()) < workers && !done) {
      Piece p;
      p.input.resize(kPiece);
      const qint64 n = in.read(p.input.data(), kPiece);
      if (n < 0) return abandon(CopyResult::Failed, QStringLiteral("Ошибка чтения %1: %2").arg(source, in.errorString()));
      p.input.resize(n);
      // An 8 MB file gives two pieces, the second marked last by atEnd(); an empty file gives one
      // empty last piece, so batch[0] exists in each round.
      p.last = n < kPiece || in.atEnd();
      done = p.last;
      p.dictionary = window;
      window = (n >= kWindow) ? p.input.right(kWindow) : (window + p.input).right(kWindow);
      batch.push_back(std::move(p));
    }
    std::vector<std::thread> threads;
    // The calling thread takes piece 0 itself, so a batch of 8 starts 7 threads. The batch must
    // not grow while they hold references into it.
    for (size_t i = 1; i < batch.size(); ++i) threads.emplace_back(deflatePiece, std::ref(batch[i]), level);
    deflatePiece(batch[0], level);
    for (auto& t : threads) t.join();
    for (Piece& p : batch) {
      if (!p.ok) return abandon(CopyResult::Failed, QStringLiteral("Ошибка сжатия %1").arg(source));
      if (out.write(p.output) != p.output.size())
        return abandon(CopyResult::Failed, QStringLiteral("Ошибка записи %1: %2").arg(output, out.errorString()));
      // Combining in file order, with each piece's length, gives the CRC of the whole input
      // without a second read.
      crc = crc32_combine(crc, p.crc, z_off_t(p.input.size()));
      result.size += p.input.size();
      result.compressedSize += p.output.size();
    }
    if (progress) progress(result.size, total);
  }
  if (!out.flush()) return abandon(CopyResult::Failed, QStringLiteral("Ошибка записи %1: %2").arg(output, out.errorString()));
  out.close();
  result.crc = quint32(crc);
  if (info) *info = result;
  return CopyResult::Ok;
}

}  // namespace kv::backup
