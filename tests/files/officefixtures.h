#pragma once
// Small .docx and .xlsx packages written by the tests themselves.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <utility>
#include <zip.h>

namespace kvtest {

using ZipParts = QList<std::pair<QString, QByteArray>>;

// A ZIP archive of the given parts; false when it could not be written.
inline bool writeZip(const QString& path, const ZipParts& parts) {
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    // libzip reads the bytes at zip_close: keep a copy that lives until then (libzip frees it).
    void* copy = data.isEmpty() ? nullptr : malloc(size_t(data.size()));
    if (copy) memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
    if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

inline QByteArray rootRels(const QString& mainPart) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"%1\"/></Relationships>")
      .arg(mainPart)
      .toUtf8();
}

inline const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A .docx whose body is `bodyXml` (w:p elements, prefix w).
inline bool writeDocx(const QString& path, const QString& bodyXml) {
  const QByteArray doc =
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                     "<w:document xmlns:w=\"%1\" "
                     "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                     "<w:body>%2</w:body></w:document>")
          .arg(QLatin1String(kWordNs), bodyXml)
          .toUtf8();
  return writeZip(path, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                         {QStringLiteral("_rels/.rels"), rootRels(QStringLiteral("word/document.xml"))},
                         {QStringLiteral("word/document.xml"), doc}});
}

// The main part of a .docx whose body is `bodyXml` (prefix w; mc, wps and v declared too).
inline QByteArray wordDocumentXml(const QString& bodyXml) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        "<w:document xmlns:w=\"%1\" "
                        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                        "xmlns:v=\"urn:schemas-microsoft-com:vml\" mc:Ignorable=\"wps\">"
                        "<w:body>%2</w:body></w:document>")
      .arg(QLatin1String(kWordNs), bodyXml)
      .toUtf8();
}

// The parts of a .docx an office suite opens: content types, relationships, the main part, and
// `extra` parts after it (listed as XML).
inline ZipParts docxParts(const QString& bodyXml, const ZipParts& extra = {}) {
  ZipParts parts = {
      {QStringLiteral("[Content_Types].xml"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
       "</Types>"},
      {QStringLiteral("_rels/.rels"), rootRels(QStringLiteral("word/document.xml"))},
      {QStringLiteral("word/document.xml"), wordDocumentXml(bodyXml)}};
  return parts + extra;
}

// One worksheet of an .xlsx: its name and the <sheetData> content.
struct XlsxSheet {
  QString name;
  QString sheetData;
};

inline QByteArray sheetXml(const QString& sheetData) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData>%1</sheetData></worksheet>")
      .arg(sheetData)
      .toUtf8();
}

// An .xlsx with the sheets in order, shared strings <si> items and cellXfs <xf> items (empty:
// that part is left out). The parts are listed so that the file order differs from the sheet order.
inline ZipParts xlsxParts(const QList<XlsxSheet>& sheets, const QString& sharedItems = {},
                          const QString& numFmts = {}, const QString& cellXfs = {}, bool date1904 = false) {
  const QString ns = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  const QString relNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  QString sheetList, rels;
  ZipParts parts;
  for (int i = int(sheets.size()) - 1; i >= 0; --i) {
    const QString file = QStringLiteral("worksheets/s%1.xml").arg(sheets.size() - i);
    parts << std::pair{QStringLiteral("xl/") + file, sheetXml(sheets[i].sheetData)};
    rels += QStringLiteral("<Relationship Id=\"rS%1\" Type=\"%2/worksheet\" Target=\"%3\"/>").arg(i).arg(relNs, file);
  }
  for (int i = 0; i < sheets.size(); ++i)
    sheetList += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rS%3\"/>")
                     .arg(sheets[i].name.toHtmlEscaped())
                     .arg(i + 1)
                     .arg(i);
  if (!sharedItems.isEmpty()) {
    rels += QStringLiteral("<Relationship Id=\"rSS\" Type=\"%1/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>").arg(relNs);
    parts << std::pair{QStringLiteral("xl/sharedStrings.xml"),
                       QStringLiteral("<sst xmlns=\"%1\">%2</sst>").arg(ns, sharedItems).toUtf8()};
  }
  if (!cellXfs.isEmpty()) {
    rels += QStringLiteral("<Relationship Id=\"rSt\" Type=\"%1/styles\" Target=\"styles.xml\"/>").arg(relNs);
    parts << std::pair{QStringLiteral("xl/styles.xml"),
                       QStringLiteral("<styleSheet xmlns=\"%1\"><numFmts>%2</numFmts>"
                                      "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
                                      "<cellXfs>%3</cellXfs></styleSheet>")
                           .arg(ns, numFmts, cellXfs)
                           .toUtf8()};
  }
  parts << std::pair{QStringLiteral("xl/workbook.xml"),
                     QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><workbookPr%3/><sheets>%4</sheets></workbook>")
                         .arg(ns, relNs, date1904 ? QStringLiteral(" date1904=\"1\"") : QString(), sheetList)
                         .toUtf8()};
  parts << std::pair{QStringLiteral("xl/_rels/workbook.xml.rels"),
                     QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1"
                                    "</Relationships>")
                         .arg(rels)
                         .toUtf8()};
  parts << std::pair{QStringLiteral("_rels/.rels"), rootRels(QStringLiteral("xl/workbook.xml"))};
  return parts;
}

inline bool writeXlsx(const QString& path, const QList<XlsxSheet>& sheets, const QString& sharedItems = {},
                      const QString& numFmts = {}, const QString& cellXfs = {}, bool date1904 = false) {
  return writeZip(path, xlsxParts(sheets, sharedItems, numFmts, cellXfs, date1904));
}

// An inline-string cell.
inline QString strCell(const QString& ref, const QString& text) {
  return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, text.toHtmlEscaped());
}

// An .xlsx of one sheet of text cells, row by row from A1 (an empty text is no cell).
inline bool writeTextXlsx(const QString& path, const QString& sheet, const QList<QStringList>& rows) {
  QString data;
  for (int r = 0; r < rows.size(); ++r) {
    QString cells;
    for (int c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].isEmpty()) cells += strCell(QString(QChar('A' + c)) + QString::number(r + 1), rows[r][c]);
    data += QStringLiteral("<row r=\"%1\">%2</row>").arg(r + 1).arg(cells);
  }
  return writeXlsx(path, {{sheet, data}});
}

}  // namespace kvtest

namespace kvtest {

// ---- .xls: a BIFF8 workbook stream inside a compound file, as small as the format allows

inline void putLe(QByteArray& b, quint64 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

inline QByteArray biffRecord(quint16 type, const QByteArray& body) {
  QByteArray r;
  putLe(r, type, 2);
  putLe(r, quint64(body.size()), 2);
  return r + body;
}

inline QByteArray biffBof(quint16 kind) {
  QByteArray b;
  putLe(b, 0x0600, 2);  // BIFF8
  putLe(b, kind, 2);    // 0x0005 workbook globals, 0x0010 worksheet
  putLe(b, 0x0DBB, 2);
  putLe(b, 0x07CC, 2);
  putLe(b, 0, 4);
  putLe(b, 0x06, 4);
  return biffRecord(0x0809, b);
}

// A worksheet's DIMENSIONS record: first row, row after the last, first column, column after the last.
inline QByteArray biffDimensions(quint32 firstRow, quint32 endRow, quint16 firstColumn, quint16 endColumn) {
  QByteArray b;
  putLe(b, firstRow, 4);
  putLe(b, endRow, 4);
  putLe(b, firstColumn, 2);
  putLe(b, endColumn, 2);
  putLe(b, 0, 2);
  return biffRecord(0x0200, b);
}

inline QByteArray biffNumber(quint16 row, quint16 column, double value) {
  QByteArray b;
  putLe(b, row, 2);
  putLe(b, column, 2);
  putLe(b, 0x0F, 2);  // the default cell format
  quint64 bits = 0;
  memcpy(&bits, &value, sizeof bits);
  putLe(b, bits, 8);
  return biffRecord(0x0203, b);
}

// A workbook stream of sheets, each its name and its records between BOF and EOF.
inline QByteArray biffWorkbook(const QList<std::pair<QString, QByteArray>>& sheets) {
  const QByteArray eof = biffRecord(0x000A, {});
  QByteArray head = biffBof(0x0005) + biffRecord(0x0042, QByteArray("\xB0\x04", 2));  // code page 1200
  QList<QByteArray> bound;
  qsizetype boundSize = 0;
  for (const auto& [name, records] : sheets) {
    QByteArray b;
    putLe(b, 0, 4);  // the sheet's offset, set below
    b.append('\0').append('\0');
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    b.append(char(name.size())).append('\1').append(utf16);
    bound << b;
    boundSize += 4 + b.size();
  }
  qsizetype at = head.size() + boundSize + eof.size();
  QByteArray globals = head, body;
  for (qsizetype i = 0; i < sheets.size(); ++i) {
    QByteArray b = bound[i];
    for (int k = 0; k < 4; ++k) b[k] = char((quint64(at) >> (8 * k)) & 0xFF);
    globals += biffRecord(0x0085, b);
    const QByteArray sheet = biffBof(0x0010) + sheets[i].second + eof;
    body += sheet;
    at += sheet.size();
  }
  return globals + eof + body;
}

// A compound file (512-byte sectors) holding one stream "Workbook"; the stream is padded to the
// size that keeps it out of the small-stream area.
inline QByteArray compoundFile(QByteArray workbook) {
  const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatSect = 0xFFFFFFFD;
  const qsizetype size = workbook.size();
  if (workbook.size() < 4096) workbook.append(QByteArray(4096 - workbook.size(), '\0'));
  workbook.append(QByteArray((512 - workbook.size() % 512) % 512, '\0'));
  const quint32 streamSectors = quint32(workbook.size() / 512);
  QByteArray header;
  header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).append(QByteArray(16, '\0'));
  putLe(header, 0x003E, 2);
  putLe(header, 0x0003, 2);
  putLe(header, 0xFFFE, 2);
  putLe(header, 9, 2);
  putLe(header, 6, 2);
  header.append(QByteArray(6, '\0'));
  putLe(header, 0, 4);     // directory sectors (none counted in version 3)
  putLe(header, 1, 4);     // FAT sectors
  putLe(header, 1, 4);     // first directory sector
  putLe(header, 0, 4);
  putLe(header, 4096, 4);  // small-stream cut-off
  putLe(header, end, 4);
  putLe(header, 0, 4);
  putLe(header, end, 4);
  putLe(header, 0, 4);
  putLe(header, 0, 4);  // the FAT is sector 0
  for (int i = 1; i < 109; ++i) putLe(header, free, 4);
  QByteArray fat;
  putLe(fat, fatSect, 4);
  putLe(fat, end, 4);
  for (quint32 s = 0; s < streamSectors; ++s) putLe(fat, s + 1 < streamSectors ? s + 3 : end, 4);
  fat.append(QByteArray(512 - fat.size(), '\xFF'));
  auto entry = [&](const QString& name, int type, quint32 child, quint32 start, quint64 length) {
    QByteArray e(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    e.append(QByteArray(64 - e.size(), '\0'));
    putLe(e, name.isEmpty() ? 0 : quint64(name.size() + 1) * 2, 2);
    e.append(char(type)).append(char(1));
    putLe(e, free, 4);
    putLe(e, free, 4);
    putLe(e, child, 4);
    e.append(QByteArray(16 + 4 + 16, '\0'));
    putLe(e, start, 4);
    putLe(e, length, 8);
    return e;
  };
  const QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, end, 0) +
                         entry(QStringLiteral("Workbook"), 2, free, 2, quint64(qMax<qsizetype>(size, 4096))) +
                         entry(QString(), 0, free, 0, 0) + entry(QString(), 0, free, 0, 0);
  return header + fat + dir + workbook;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace kvtest
