#pragma once
// Small files that once cost gigabytes or crashed a reader, written by the tests themselves.
#include <QByteArray>
#include <QString>
#include <cstring>
#include <zip.h>

#include "officefixtures.h"

namespace kvtest {

// An .xlsx whose every row holds one cell, in the last column (XFD).
inline bool writeLastColumnXlsx(const QString& path, int rows) {
  QString data;
  for (int r = 1; r <= rows; ++r) data += QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>%1</v></c></row>").arg(r);
  return writeXlsx(path, {{QStringLiteral("Лист1"), data}});
}

// An .xlsx of `sheets` sheets that all name one sheet part of `rows` rows of five cells.
inline bool writeSharedPartXlsx(const QString& path, int sheets, int rows) {
  QString data;
  for (int r = 1; r <= rows; ++r) {
    data += QStringLiteral("<row r=\"%1\">").arg(r);
    for (const char* col : {"A", "B", "C", "D", "E"}) data += QStringLiteral("<c r=\"%1%2\"><v>%2</v></c>").arg(QLatin1String(col)).arg(r);
    data += QStringLiteral("</row>");
  }
  const QString relNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  QString list;
  for (int i = 1; i <= sheets; ++i)
    list += QStringLiteral("<sheet name=\"Лист%1\" sheetId=\"%1\" r:id=\"rS\"/>").arg(i);
  return writeZip(path, {{QStringLiteral("_rels/.rels"), rootRels(QStringLiteral("xl/workbook.xml"))},
                         {QStringLiteral("xl/workbook.xml"),
                          QStringLiteral("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                         "xmlns:r=\"%1\"><sheets>%2</sheets></workbook>")
                              .arg(relNs, list)
                              .toUtf8()},
                         {QStringLiteral("xl/_rels/workbook.xml.rels"),
                          QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                         "<Relationship Id=\"rS\" Type=\"%1/worksheet\" Target=\"worksheets/s.xml\"/>"
                                         "</Relationships>")
                              .arg(relNs)
                              .toUtf8()},
                         {QStringLiteral("xl/worksheets/s.xml"), sheetXml(data)}});
}

// A .docx whose document part inflates to `xmlBytes` bytes of one long run of text per
// paragraph; the part is made as it is compressed, so writing it costs no memory.
inline bool writeInflatingDocx(const QString& path, qint64 xmlBytes) {
  struct Source {
    QByteArray head, para, tail;
    qint64 total = 0, at = 0;
    QByteArray byteAt(qint64 from, qint64 n) const {
      QByteArray out;
      out.reserve(qsizetype(n));
      while (n > 0) {
        const QByteArray* piece;
        qint64 offset;
        if (from < head.size()) {
          piece = &head;
          offset = from;
        } else if (from >= total - tail.size()) {
          piece = &tail;
          offset = from - (total - tail.size());
        } else {
          piece = &para;
          offset = (from - head.size()) % para.size();
        }
        const qint64 take = qMin<qint64>(n, piece->size() - offset);
        out.append(piece->constData() + offset, qsizetype(take));
        from += take;
        n -= take;
      }
      return out;
    }
  };
  auto* src = new Source;
  src->head = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + kWordNs + "\"><w:body>";
  src->para = "<w:p><w:r><w:t>" + QByteArray(65536, 'a') + "</w:t></w:r></w:p>";
  src->tail = "</w:body></w:document>";
  const qint64 paras = qMax<qint64>(1, (xmlBytes - src->head.size() - src->tail.size()) / src->para.size());
  src->total = src->head.size() + paras * src->para.size() + src->tail.size();
  auto callback = [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
    auto* s = static_cast<Source*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN: s->at = 0; return 0;
      case ZIP_SOURCE_READ: {
        const qint64 n = qMin<qint64>(qint64(len), s->total - s->at);
        const QByteArray bytes = s->byteAt(s->at, n);
        memcpy(data, bytes.constData(), size_t(n));
        s->at += n;
        return n;
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->total);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: memset(data, 0, 2 * sizeof(int)); return 2 * sizeof(int);
      case ZIP_SOURCE_FREE: delete s; return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: return -1;
    }
  };
  if (!writeZip(path, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                       {QStringLiteral("_rels/.rels"), rootRels(QStringLiteral("word/document.xml"))}}))
    return false;
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
  if (!z) return false;
  zip_source_t* zs = zip_source_function(z, callback, src);
  if (!zs || zip_file_add(z, "word/document.xml", zs, ZIP_FL_ENC_UTF_8) < 0) {
    if (zs) zip_source_free(zs);
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

// An .xls of `sheets` sheets that each declare the largest sheet the format has (65536 rows by
// 256 columns) and hold one number: the library sizes its cell table by the declaration.
inline QByteArray declaredHugeXls(int sheets) {
  const QByteArray records = biffDimensions(0, 65536, 0, 256) + biffNumber(0, 0, 1);
  QList<std::pair<QString, QByteArray>> list;
  for (int i = 1; i <= sheets; ++i) list << std::pair{QString::number(i), records};
  return compoundFile(biffWorkbook(list));
}

// The same sheets as a bare workbook stream, without the container around it: a couple of hundred
// bytes the library takes in, and fails on with the memory the helper has.
inline QByteArray bareDeclaredHugeXls(int sheets) {
  const QByteArray records = biffDimensions(0, 65536, 0, 256) + biffNumber(0, 0, 1);
  QList<std::pair<QString, QByteArray>> list;
  for (int i = 1; i <= sheets; ++i) list << std::pair{QString::number(i), records};
  return biffWorkbook(list);
}

}  // namespace kvtest
