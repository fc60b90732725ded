#pragma once
// A ZIP package opened for reading (.docx, .xlsx): its parts are read whole by name.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct zip;

namespace kv::office {

class ZipPackage {
 public:
  explicit ZipPackage(const QString& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  bool isOpen() const { return zip_ != nullptr; }
  // Why the package could not be opened (Russian).
  const QString& error() const { return error_; }

  // The part's bytes; nullopt when there is no such part or it cannot be read. Part names are
  // compared without regard to case, as the package format wants.
  std::optional<QByteArray> part(const QString& name) const;

 private:
  zip* zip_ = nullptr;
  QString error_;
};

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
