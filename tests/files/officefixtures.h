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
    // libzip reads the bytes at zip_close: keep a copy that lives until then.
    void* copy = malloc(size_t(data.size()) + 1);
    memcpy(copy, data.constData(), size_t(data.size()));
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

}  // namespace kvtest
