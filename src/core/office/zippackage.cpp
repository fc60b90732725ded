#include "core/office/zippackage.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace kv::office {

namespace {

// A part larger than this is not a document anyone attaches; reading it would only exhaust memory.
constexpr zip_uint64_t kMaxPartSize = 512ull * 1024 * 1024;

}  // namespace

ZipPackage::ZipPackage(const QString& path) {
  int code = 0;
  zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (zip_) return;
  if (code == ZIP_ER_NOENT) {
    error_ = QStringLiteral("Файл не найден: %1").arg(path);
    return;
  }
  if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
    error_ = QStringLiteral("Файл не является документом Office Open XML или повреждён: %1").arg(path);
    return;
  }
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  error_ = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, QString::fromLocal8Bit(zip_error_strerror(&err)));
  zip_error_fini(&err);
}

ZipPackage::~ZipPackage() {
  if (zip_) zip_discard(zip_);
}

std::optional<QByteArray> ZipPackage::part(const QString& name) const {
  if (!zip_) return std::nullopt;
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0) return std::nullopt;
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartSize) return std::nullopt;
  zip_file_t* f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
  if (!f) return std::nullopt;
  QByteArray data;
  if (st.valid & ZIP_STAT_SIZE) data.reserve(qsizetype(st.size));
  char buf[65536];
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (zip_uint64_t(data.size()) + zip_uint64_t(n) > kMaxPartSize) {
      ok = false;
      break;
    }
    data.append(buf, qsizetype(n));
  }
  // Closing checks the part's CRC: a damaged part is refused rather than half read.
  if (zip_fclose(f) != 0) ok = false;
  if (!ok) return std::nullopt;
  return data;
}

QString resolvePartName(const QString& baseFolder, const QString& target) {
  QString t = target;
  t.replace(u'\\', u'/');
  QStringList parts;
  if (!t.startsWith(u'/')) parts = baseFolder.split(u'/', Qt::SkipEmptyParts);
  for (const QString& seg : t.split(u'/', Qt::SkipEmptyParts)) {
    if (seg == QLatin1String(".")) continue;
    if (seg == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts << seg;
  }
  return parts.join(u'/');
}

QList<Relationship> partRelationships(const ZipPackage& package, const QString& partName) {
  QList<Relationship> out;
  const int slash = int(partName.lastIndexOf(u'/'));
  const QString folder = slash < 0 ? QString() : partName.left(slash);
  const QString file = partName.mid(slash + 1);
  const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
                           QStringLiteral(".rels");
  const std::optional<QByteArray> xml = package.part(relsName);
  if (!xml) return out;
  QXmlStreamReader r(*xml);
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement() || r.name() != QLatin1String("Relationship")) continue;
    const auto a = r.attributes();
    // Links to outside the package are no parts of it.
    if (a.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
    Relationship rel;
    rel.id = a.value(QLatin1String("Id")).toString();
    const QString type = a.value(QLatin1String("Type")).toString();
    rel.type = type.mid(type.lastIndexOf(u'/') + 1);
    rel.target = resolvePartName(folder, a.value(QLatin1String("Target")).toString());
    out << rel;
  }
  if (r.hasError()) return {};
  return out;
}

QString mainPartName(const ZipPackage& package, const QString& fallback) {
  for (const Relationship& rel : partRelationships(package, QString()))
    if (rel.type == QLatin1String("officeDocument")) return rel.target;
  return fallback;
}

}  // namespace kv::office
