#include "core/shell/doctabs.h"

#include <QSqlQuery>

#include "core/db/database.h"

namespace kv::shell {

const QList<DocumentTab>& documentTabList() {
  static const QList<DocumentTab> tabs = {
      {1, QStringLiteral("tabVDOC"), QStringLiteral("Внутренние")},
      {2, QStringLiteral("tabDocUser"), QStringLiteral("Пользовательские")},
      {3, QStringLiteral("tabACT"), QStringLiteral("Акты")},
      {4, QStringLiteral("tabSHET"), QStringLiteral("Счета")},
      {5, QStringLiteral("tabSHETF"), QStringLiteral("Счет-фактуры")},
      {6, QStringLiteral("tabTRUD"), QStringLiteral("Трудозатраты")},
      {7, QStringLiteral("tabKS"), QStringLiteral("КС")},
      {8, QStringLiteral("tabSPECF"), QStringLiteral("Спецификации")},
      {9, QStringLiteral("tabUPD"), QStringLiteral("УПД")},
      {10, QStringLiteral("tabTORG12"), QStringLiteral("ТОРГ-12")},
      {11, QStringLiteral("tabPATH"), QStringLiteral("Путевые листы")},
      {12, QStringLiteral("tabSPECFUSER"), QStringLiteral("Пользовательские спецификации")},
  };
  return tabs;
}

QString documentTabHint(const QString& caption) {
  const QString c = caption.trimmed();
  for (const DocumentTab& t : documentTabList())
    if (t.caption == c) return t.hint;
  return {};
}

QHash<int, bool> hiddenDocumentTabs(const db::Database& db, qint64 userId) {
  QStringList cols;
  for (int n = 1; n <= 12; ++n) {
    cols << QStringLiteral("COALESCE(docuser%1, 0)").arg(n);
    if (n != 11) cols << QStringLiteral("COALESCE(doc%1, 0)").arg(n);
  }
  QHash<int, bool> hidden;
  for (int n = 1; n <= 12; ++n) hidden.insert(n, false);
  QSqlQuery u = db.exec(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\" = ?").arg(cols.join(QStringLiteral(", "))), {userId});
  if (u.next()) {
    int i = 0;
    for (int n = 1; n <= 12; ++n) {
      bool h = u.value(i++).toInt() != 0;
      if (n != 11) h = u.value(i++).toInt() != 0 || h;
      hidden.insert(n, h);
    }
  }
  return hidden;
}

QHash<QString, int> parseDocumentTabOrder(const QByteArray& text) {
  QHash<QString, int> out;
  bool inTabs = false;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    if (line.startsWith('[')) {
      inTabs = line.toLower() == "[tabs]";
      continue;
    }
    const int eq = line.indexOf('=');
    if (!inTabs || eq <= 0) continue;
    bool ok = false;
    const int pos = line.mid(eq + 1).trimmed().toInt(&ok);
    if (ok && pos >= 0) out.insert(QString::fromUtf8(line.left(eq).trimmed()), pos);
  }
  return out;
}

QHash<QString, int> documentTabOrder(const db::Database& db, qint64 userId) {
  const QVariant v = db.scalar(QStringLiteral("SELECT TABDOCSETTING FROM USERS WHERE \"Код\" = ?"), {userId});
  return parseDocumentTabOrder(v.toByteArray());
}

void saveDocumentTabOrder(const db::Database& db, qint64 userId, const QStringList& hintsInOrder) {
  // The positions of tabs this window does not have (the card's own) are kept.
  QHash<QString, int> stored = documentTabOrder(db, userId);
  for (int i = 0; i < hintsInOrder.size(); ++i) stored.insert(hintsInOrder.at(i), i);
  QList<QPair<int, QString>> byPos;
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) byPos << qMakePair(it.value(), it.key());
  std::sort(byPos.begin(), byPos.end());
  QByteArray text("[tabs]\r\n");
  for (const auto& p : byPos) text += p.second.toUtf8() + '=' + QByteArray::number(p.first) + "\r\n";
  db.exec(QStringLiteral("UPDATE USERS SET TABDOCSETTING = ? WHERE \"Код\" = ?"), {text, userId});
}

}  // namespace kv::shell
