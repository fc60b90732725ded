/*
 * Builds zip archives in memory through MemoryArchive, which both ways of writing a package share:
 * construct it, add entries, then call finish() once for the bytes. rewritePackage passes on the
 * entries of an open package, still compressed or with new bytes; writePackage adds given parts,
 * and emptyDocx uses it for the blank document. The first failure is kept in the archive, stops
 * the adding and comes out of finish() as the message. libzip reads the added data only at
 * closing, so that data and the source package have to stay alive until then.
 */
#include "core/office/docxwriter.h"

#include <QStringList>
#include <zip.h>

#include "core/office/zippackage.h"

namespace kv::office {

namespace {

// 2020-01-01 12:00 UTC: the one time of every part writePackage makes (noon keeps the DOS date
// the same in every time zone).
constexpr time_t kFixedTime = 1577880000;

// Copies the text, which belongs to the archive, so it has to be called before the archive is
// discarded.
QString zipError(zip_t* za) { return QString::fromLocal8Bit(zip_strerror(za)); }

QString writeFailed(const QString& why) { return QStringLiteral("Не удалось записать документ: %1").arg(why); }

// An archive written into memory; the bytes are taken once it is closed.
class MemoryArchive {
 public:
  // On any failure za_ stays null and error_ is set; finish() relies on the two going together.
  MemoryArchive() {
    zip_error_t err;
    zip_error_init(&err);
    out_ = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (out_) {
      // The buffer outlives the archive, which frees its source at close.
      zip_source_keep(out_);
      za_ = zip_open_from_source(out_, ZIP_TRUNCATE, &err);
    }
    if (!za_) {
      error_ = writeFailed(QString::fromLocal8Bit(zip_error_strerror(&err)));
      // The archive did not take the buffer: only the reference kept above is left.
      if (out_) zip_source_free(out_);
    }
    zip_error_fini(&err);
  }
  ~MemoryArchive() {
    // za_ is still set when finish() was not reached or failed. Discarding drops the entries
    // unwritten and releases the archive's own reference to the buffer; the one in out_ goes next.
    if (za_) zip_discard(za_);
    if (out_) zip_source_free(out_);
  }
  MemoryArchive(const MemoryArchive&) = delete;
  MemoryArchive& operator=(const MemoryArchive&) = delete;

  zip_t* archive() const { return za_; }
  const QString& error() const { return error_; }

  // Adds bytes that must live until finish().
  bool addBytes(const QString& name, const QByteArray& data, std::optional<time_t> mtime) {
    // The last 0 tells libzip not to free the bytes: they stay the caller's and are not copied
    // here. A null source is left for add() to report.
    zip_source_t* src = zip_source_buffer(za_, data.constData(), zip_uint64_t(data.size()), 0);
    return add(name, src, true, mtime);
  }
  // Takes over `src` whatever happens. Until zip_file_add() succeeds a failure has to free it
  // here; from then on the archive owns it, so the later failures must not free it again. A name
  // already in the archive is overwritten, not refused.
  bool add(const QString& name, zip_source_t* src, bool deflate, std::optional<time_t> mtime) {
    if (!src) return fail();
    const zip_int64_t i = zip_file_add(za_, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
      zip_source_free(src);
      return fail();
    }
    if (deflate && zip_set_file_compression(za_, zip_uint64_t(i), ZIP_CM_DEFLATE, 0) != 0) return fail();
    if (mtime && zip_file_set_mtime(za_, zip_uint64_t(i), *mtime, 0) != 0) return fail();
    return true;
  }

  std::optional<QByteArray> finish(QString* error) {
    // A failed constructor is caught here too, so za_ is not null below.
    if (!error_.isEmpty()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    // Compressing and writing happen in this call, so trouble reading an added source shows up
    // only now. After a failed close za_ is still valid, and the destructor discards it.
    if (zip_close(za_) != 0) {
      if (error) *error = writeFailed(zipError(za_));
      return std::nullopt;
    }
    // The close freed the archive; left set, it would be discarded a second time by the
    // destructor.
    za_ = nullptr;
    if (zip_source_open(out_) != 0) {
      if (error) *error = writeFailed(QStringLiteral("нет результата"));
      return std::nullopt;
    }
    zip_source_seek(out_, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out_);
    zip_source_seek(out_, 0, SEEK_SET);
    // zip_source_tell() gives -1 on failure: the array is then empty, n is 0, and 0 != -1 leads to
    // the error below.
    QByteArray bytes(qsizetype(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
    const zip_int64_t n = size > 0 ? zip_source_read(out_, bytes.data(), zip_uint64_t(size)) : 0;
    zip_source_close(out_);
    if (n != size) {
      if (error) *error = writeFailed(QStringLiteral("результат прочитан не полностью"));
      return std::nullopt;
    }
    return bytes;
  }

 private:
  bool fail() {
    // Later errors are often only consequences, so the first message is never overwritten.
    if (error_.isEmpty()) error_ = writeFailed(zipError(za_));
    return false;
  }

  zip_source_t* out_ = nullptr;
  zip_t* za_ = nullptr;
  QString error_;
};

// Page measures are in twentieths of a point: 11906 / 1440 * 25.4 is 210 mm, the left margin of
// 1701 is 30 mm and the right one of 850 about 15 mm. w:sectPr has to stay the last child of
// w:body.
QByteArray emptyDocumentXml() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<w:body><w:p/>"
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" "
      "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
      "</w:body></w:document>");
}

// w:sz counts half-points, so 24 is 12 pt. The blank document's paragraph names no style and so
// takes the one marked w:default.
QByteArray emptyStylesXml() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr>"
      "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\" "
      "w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
      "<w:lang w:val=\"ru-RU\" w:eastAsia=\"ru-RU\" w:bidi=\"ar-SA\"/>"
      "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
      "</w:styles>");
}

}  // namespace

std::optional<QByteArray> rewritePackage(const ZipPackage& source, const QHash<QString, QByteArray>& replaced,
                                         QString* error) {
  if (!source.isOpen()) {
    if (error) *error = source.error();
    return std::nullopt;
  }
  MemoryArchive out;
  if (!out.archive()) {
    if (error) *error = out.error();
    return std::nullopt;
  }
  zip_t* in = source.archive();
  const zip_int64_t n = zip_get_num_entries(in, 0);
  // The results of the adding calls are not looked at: a failure sets error(), which ends the
  // loop, and finish() reports it.
  for (zip_int64_t i = 0; i < n && out.error().isEmpty(); ++i) {
    // With this flag libzip gives the name as UTF-8 whatever encoding the archive uses, so it can
    // be compared with the keys and written back as UTF-8.
    const char* raw = zip_get_name(in, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    const QString name = QString::fromUtf8(raw);
    zip_stat_t st;
    zip_stat_init(&st);
    std::optional<time_t> mtime;
    if (zip_stat_index(in, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) mtime = st.mtime;
    // Looked up from the entry's side and exact in letter case: a key that matches no entry adds
    // nothing and raises no error.
    const auto it = replaced.constFind(name);
    if (it != replaced.constEnd()) {
      out.addBytes(name, *it, mtime);
      continue;
    }
    // The stored bytes as they are: no inflating and deflating again.
    zip_source_t* src = zip_source_zip(out.archive(), in, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
    // Deflate is off because the bytes arrive already compressed.
    out.add(name, src, false, mtime);
  }
  return out.finish(error);
}

std::optional<QByteArray> writePackage(const PackageParts& parts, QString* error) {
  MemoryArchive out;
  for (const auto& [name, data] : parts) {
    // Without an archive the loop ends before libzip gets a null handle, and finish() returns the
    // constructor's error.
    if (!out.archive() || !out.addBytes(name, data, kFixedTime)) break;
  }
  return out.finish(error);
}

const QByteArray& emptyDocx() {
  // The parts refer to each other by name, so a renamed one must change everywhere. Content types
  // use a leading slash ("/word/styles.xml"), entry names have none, and a relationship's target
  // is relative to the folder of its owner: "styles.xml" from word/document.xml.
  static const PackageParts parts = {
      {QStringLiteral("[Content_Types].xml"),
       QByteArrayLiteral(
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "</Types>")},
      {QStringLiteral("_rels/.rels"),
       QByteArrayLiteral(
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>")},
      {QStringLiteral("word/_rels/document.xml.rels"),
       QByteArrayLiteral(
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/></Relationships>")},
      {QStringLiteral("word/document.xml"), emptyDocumentXml()},
      {QStringLiteral("word/styles.xml"), emptyStylesXml()},
  };
  // Built once, at the first call, and kept for the life of the process, so the returned reference
  // stays valid. A failed write leaves an empty array here, without a message.
  static const QByteArray bytes = writePackage(parts).value_or(QByteArray());
  return bytes;
}

// Looks at the signature of the first entry's header only: a workbook passes as well, while an
// archive with no entries starts with another record and does not.
bool isZipPackage(QByteArrayView bytes) { return bytes.startsWith("PK\x03\x04"); }

bool isOleDocument(QByteArrayView bytes) { return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

QString wordExtensionFor(QByteArrayView bytes) {
  return isZipPackage(bytes) ? QStringLiteral(".docx") : QStringLiteral(".doc");
}

}  // namespace kv::office
