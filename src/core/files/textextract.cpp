#include "core/files/textextract.h"

#include <QFile>
#include <QFileInfo>

#include "core/db/database.h"
#include "core/util/plainini.h"

namespace kv::files {

ExtractGates extractGates(const db::Database& db, bool force) {
  ExtractGates g;
  if (force) return {true, true};
  QSqlQuery q = db.exec(QStringLiteral("SELECT LOAD_TEXT_DATE_DOC, LOAD_TEXT_DATE_PDF FROM Setings ORDER BY \"Код\" LIMIT 1"));
  if (q.next()) {
    g.documents = q.value(0).toBool();
    g.pictures = q.value(1).toBool();
  }
  return g;
}

FileText extractFileText(const QString& path, const ExtractGates& gates) {
  FileText r;
  const QString ext = QFileInfo(path).suffix().toLower();
  if (gates.documents && ext == QLatin1String("txt")) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      QByteArray bytes = f.readAll();
      if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
      r.text = decodeLegacyText(bytes);
      r.textSet = true;
    }
  }
  return r;
}

FileText extractFileTextWithProgress(const QString& path, const ExtractGates& gates, QWidget*) {
  return extractFileText(path, gates);
}

}  // namespace kv::files
