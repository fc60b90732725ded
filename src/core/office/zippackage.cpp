#include "core/office/zippackage.h"

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <zip.h>

namespace kv::office {

namespace {

QString mb(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// One part inflated as it is read; the bounds are checked on what really comes out, not on the
// sizes the archive declares.
class ZipPartDevice : public QIODevice {
 public:
  // Unbuffered: a reader's every read reaches the inflater, and the end is seen as it comes.
  ZipPartDevice(zip_file_t* f, qint64 storedSize, qint64 declaredSize)
      : f_(f), stored_(storedSize), declared_(declaredSize) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~ZipPartDevice() override { closeFile(); }
  bool isSequential() const override { return true; }
  bool atEnd() const override { return (eof_ || failed_) && QIODevice::atEnd(); }
  // False when the part was not read to its end intact (damage or a bound).
  bool finishedIntact() {
    if (failed_) return false;
    return closeFile();
  }
  bool failed() const { return failed_; }
  // The size the archive gives for the part inflated, as far as the bounds allow it (0 when it
  // gives none): a hint for the reader's buffer only.
  qint64 expectedSize() const {
    const qint64 bound = std::max(ZipPackage::kRatioFreeSize, ZipPackage::kMaxInflateRatio * qMax<qint64>(stored_, 1));
    return std::clamp<qint64>(declared_, 0, std::min(bound, ZipPackage::kMaxPartSize));
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (failed_ || !f_) return failed_ ? -1 : 0;
    const zip_int64_t n = zip_fread(f_, data, zip_uint64_t(maxSize));
    if (n < 0) return fail(QStringLiteral("часть пакета повреждена."));
    inflated_ += n;
    if (inflated_ > ZipPackage::kMaxPartSize)
      return fail(QStringLiteral("часть пакета распаковывается в объём больше %1 МБ.").arg(mb(ZipPackage::kMaxPartSize)));
    if (inflated_ > ZipPackage::kRatioFreeSize && inflated_ > ZipPackage::kMaxInflateRatio * qMax<qint64>(stored_, 1))
      return fail(QStringLiteral("часть пакета распаковывается более чем в %1 раз больше своего сжатого размера.")
                      .arg(ZipPackage::kMaxInflateRatio));
    if (n == 0) {
      eof_ = true;
      if (!closeFile()) return fail(QStringLiteral("часть пакета повреждена (не сходится контрольная сумма)."));
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  qint64 fail(const QString& why) {
    failed_ = true;
    setErrorString(why);
    closeFile();
    return -1;
  }
  // Closing checks the part's CRC when it was read to its end.
  bool closeFile() {
    if (!f_) return closedOk_;
    closedOk_ = zip_fclose(f_) == 0;
    f_ = nullptr;
    return closedOk_;
  }

  zip_file_t* f_;
  qint64 stored_;
  qint64 declared_;
  qint64 inflated_ = 0;
  bool failed_ = false;
  bool eof_ = false;
  bool closedOk_ = true;
};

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

ZipPackage::ZipPackage(const QByteArray& bytes) : bytes_(bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &err);
  if (src) {
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!zip_) zip_source_free(src);
  }
  if (!zip_) {
    const int code = zip_error_code_zip(&err);
    error_ = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                 ? QStringLiteral("Документ не является документом Office Open XML или повреждён.")
                 : QStringLiteral("Не удалось прочитать документ: %1").arg(QString::fromLocal8Bit(zip_error_strerror(&err)));
  }
  zip_error_fini(&err);
}

ZipPackage::~ZipPackage() {
  if (zip_) zip_discard(zip_);
}

std::unique_ptr<QIODevice> ZipPackage::openPart(const QString& name) const {
  if (!zip_) return nullptr;
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return nullptr;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0) return nullptr;
  zip_file_t* f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
  if (!f) return nullptr;
  const qint64 stored = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
  const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
  return std::make_unique<ZipPartDevice>(f, stored, declared);
}

QStringList ZipPackage::partNames() const {
  QStringList out;
  if (!zip_) return out;
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(zip_, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) out << QString::fromUtf8(name);
  return out;
}

std::optional<QByteArray> ZipPackage::part(const QString& name, QString* error) const {
  std::unique_ptr<QIODevice> dev = openPart(name);
  if (!dev) return std::nullopt;
  auto* part = static_cast<ZipPartDevice*>(dev.get());
  QByteArray data;
  data.reserve(qsizetype(part->expectedSize()));
  char buf[65536];
  for (;;) {
    const qint64 n = part->read(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, qsizetype(n));
  }
  // A damaged part is refused rather than half read.
  if (!part->finishedIntact()) {
    if (error) *error = part->errorString();
    return std::nullopt;
  }
  return data;
}

QString partReadError(const QIODevice* part) {
  const auto* p = dynamic_cast<const ZipPartDevice*>(part);
  return p && p->failed() ? p->errorString() : QString();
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
