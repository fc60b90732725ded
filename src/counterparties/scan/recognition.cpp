#include "counterparties/scan/recognition.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/db/database.h"
#include "core/files/textextract.h"
#include "core/session.h"
#include "core/shapes/rowwriter.h"
#include "counterparties/agentlogic.h"
#include "counterparties/people.h"

namespace kv::counterparties {

namespace {

// A run of digits that no Latin letter, digit or "_" touches (what a word boundary means for
// digits, without taking Cyrillic letters for word characters).
QString digits(const char* count) {
  return QStringLiteral("(?<![0-9A-Za-z_])\\d{%1}(?![0-9A-Za-z_])").arg(QString::fromLatin1(count));
}

struct Pattern {
  QString kind;
  QRegularExpression re;
  std::function<bool(const QString&)> keep;
};

const QList<Pattern>& patterns() {
  static const QList<Pattern> list = [] {
    auto all = [](const QString&) { return true; };
    const QString account = digits("20");
    return QList<Pattern>{
        {kFoundInn, QRegularExpression(digits("12") + QLatin1Char('|') + digits("10")), all},
        {kFoundBik, QRegularExpression(digits("9")), all},
        {kFoundEmail,
         QRegularExpression(QStringLiteral(
             "[_a-zA-Z0-9-]+(\\.[_a-zA-Z0-9-]+)*@[_a-zA-Z0-9-]+(\\.[_a-zA-Z0-9-]+)*(\\.[a-zA-Z0-9]{2,63})")),
         all},
        {kFoundPhone, QRegularExpression(QStringLiteral("\\+?\\d+([\\(\\s\\-]?\\d+[\\)\\s\\-]?[\\d\\s\\-]+)?")),
         [](const QString& m) { return m.size() >= 6; }},
        {kFoundAccount, QRegularExpression(account),
         [](const QString& m) { return m.startsWith(QLatin1String("407")) || m.startsWith(QLatin1String("408")); }},
        {kFoundCorrAccount, QRegularExpression(account),
         [](const QString& m) { return m.startsWith(QLatin1String("301")); }},
    };
  }();
  return list;
}

QString lowerSuffix(const QString& path) { return QFileInfo(path).suffix().toLower(); }

}  // namespace

const QStringList& foundKinds() {
  static const QStringList kinds = {kFoundInn, kFoundBik, kFoundEmail, kFoundPhone, kFoundAccount, kFoundCorrAccount};
  return kinds;
}

QList<FoundValue> findRequisites(const QString& text) {
  QList<FoundValue> out;
  for (const Pattern& p : patterns()) {
    QRegularExpressionMatchIterator it = p.re.globalMatch(text);
    while (it.hasNext()) {
      // A telephone may run on into the blanks after it; they are not part of the number.
      const QString m = it.next().captured(0).trimmed();
      if (p.keep(m)) out << FoundValue{p.kind, m, false};
    }
  }
  return out;
}

bool isScanFile(const QString& path) {
  static const QStringList ext = {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                  QStringLiteral("bmp")};
  return ext.contains(lowerSuffix(path));
}

ScanText recogniseFile(const QString& path, const std::atomic<bool>* cancel) {
  ScanText out;
  const files::ExtractGates gates{false, true};
  QString source = path;
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kalvero-scan-XXXXXX"));
  const QString ext = lowerSuffix(path);
  if (ext == QLatin1String("tif") || ext == QLatin1String("tiff") || ext == QLatin1String("bmp")) {
    // The text extraction reads PNG and JPEG pictures: others are handed to it as PNG.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || !dir.isValid() || !image.save(dir.filePath(QStringLiteral("scan.png")), "PNG")) {
      out.warning = QStringLiteral("Не удалось прочитать изображение %1.").arg(QFileInfo(path).fileName());
      return out;
    }
    source = dir.filePath(QStringLiteral("scan.png"));
  }
  const files::FileText t = files::extractFileText(source, gates, cancel);
  out.cancelled = t.cancelled;
  out.text = t.text;
  out.warning = t.warning;
  if (!t.textSet && out.warning.isEmpty() && !out.cancelled)
    out.warning = QStringLiteral("Файл %1 не распознан.").arg(QFileInfo(path).fileName());
  return out;
}

void addFoundContact(const Session& session, qint64 agentId, const FoundValue& found) {
  const QString kind = found.kind == kFoundEmail ? kContactEmail : QStringLiteral("Телефон");
  const QString name = counterpartyName(session.database(), agentId);
  shapes::RowWriter(contactRows())
      .add(session, agentId, {{QStringLiteral("tip_cont"), kind}, {QStringLiteral("name_cont"), found.value}}, name);
}

void setFoundAccount(const Session& session, qint64 bankId, const FoundValue& found) {
  const db::Database& db = session.database();
  const qint64 agentId = db.scalar(QStringLiteral("SELECT Contr_nom FROM BANK WHERE \"Код\" = ?"), {bankId}).toLongLong();
  const shapes::RowWriter banks(bankRows());
  for (const shapes::ChildRow& row : banks.read(db, agentId)) {
    if (row.key != bankId) continue;
    shapes::RowValues values = row.values;
    values.insert(found.kind == kFoundCorrAccount ? QStringLiteral("Krat_ba") : QStringLiteral("RAS_ba"), found.value);
    banks.update(session, agentId, bankId, values);
    return;
  }
  throw db::DbError(QStringLiteral("Банк не найден: его удалил другой пользователь."));
}

}  // namespace kv::counterparties
