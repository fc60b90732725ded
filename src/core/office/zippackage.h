#pragma once
// A ZIP package opened for reading (.docx, .xlsx), from a file or from bytes in memory: its parts
// are read by name, whole or as a stream. A part may inflate to at most kMaxPartSize bytes, and beyond kRatioFreeSize to at most
// kMaxInflateRatio times its stored size: a small file never becomes gigabytes in memory.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QIODevice;
struct zip;

namespace kv::office {

class ZipPackage {
 public:
  explicit ZipPackage(const QString& path);
  // The package held in `bytes` (kept while the package lives), e.g. a stored document.
  explicit ZipPackage(const QByteArray& bytes);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  bool isOpen() const { return zip_ != nullptr; }
  // Why the package could not be opened (Russian).
  const QString& error() const { return error_; }

  static constexpr qint64 kMaxPartSize = 256ll * 1024 * 1024;
  static constexpr qint64 kRatioFreeSize = 16ll * 1024 * 1024;
  static constexpr qint64 kMaxInflateRatio = 200;

  // The part's bytes; nullopt when there is no such part, it cannot be read, or it breaks the
  // bounds above (then `error`, when given, says so in Russian). The names of parts are compared
  // without regard to case, as the package format wants.
  std::optional<QByteArray> part(const QString& name, QString* error = nullptr) const;
  // The part as a device read in steps, for parts that are parsed as they come; null when there
  // is no such part. A read past the bounds fails, and the device's errorString() says why.
  std::unique_ptr<QIODevice> openPart(const QString& name) const;

  // The names of the parts in the order the archive keeps them.
  QStringList partNames() const;
  // The archive itself, for a writer that copies its parts (docxwriter.h).
  zip* archive() const { return zip_; }

 private:
  zip* zip_ = nullptr;
  QByteArray bytes_;
  QString error_;
};

// Why a part opened by openPart could not be read to its end (Russian): damage or a bound. Empty
// while nothing went wrong.
QString partReadError(const QIODevice* part);

// The target of a relationship of a part in folder `baseFolder` ("xl", "word"): a relative target
// is taken from that folder, one starting with "/" from the package root. ".." steps are applied.
QString resolvePartName(const QString& baseFolder, const QString& target);

// The main part named by the package's own relationships (_rels/.rels), else `fallback`.
QString mainPartName(const ZipPackage& package, const QString& fallback);

struct Relationship {
  QString id;
  QString type;    // last segment of the type URI: "worksheet", "sharedStrings", ...
  QString target;  // resolved part name
};
// The relationships of `partName` ("xl/workbook.xml" reads "xl/_rels/workbook.xml.rels"); none
// when that part is missing or damaged.
QList<Relationship> partRelationships(const ZipPackage& package, const QString& partName);

}  // namespace kv::office
