#pragma once
// The document sub-tabs of the user: which of them the user sees (the user's own choice docuserN
// and the administrator's denial docN) and the order the user dragged them into, kept per user
// in USERS.TABDOCSETTING as a "[tabs]" section of hint=position lines, so the main window and
// the contract card share positions of the tabs with the same hint.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::shell {

struct DocumentTab {
  int n = 0;        // N of docuserN / docN (there is no doc11)
  QString hint;     // "tabSPECF": the key of the stored order
  QString caption;  // as the main window's sub-tab shows it, trimmed
};
// The twelve tabs in the order of the USERS columns.
const QList<DocumentTab>& documentTabList();
// The hint of a sub-tab caption (compared trimmed); empty when it is none of the twelve.
QString documentTabHint(const QString& caption);

// N -> hidden, for N = 1..12: docuserN, or docN (N <> 11). All shown when the user has no row.
QHash<int, bool> hiddenDocumentTabs(const db::Database& db, qint64 userId);

// The stored positions by hint; empty when the user never moved a tab (or the text is not one
// this program wrote: a line without a whole number is left out).
QHash<QString, int> documentTabOrder(const db::Database& db, qint64 userId);
// Stores the hints in their order (position 0 first) as the user's order.
void saveDocumentTabOrder(const db::Database& db, qint64 userId, const QStringList& hintsInOrder);
// The stored text read ("[tabs]" lines of hint=position).
QHash<QString, int> parseDocumentTabOrder(const QByteArray& text);

}  // namespace kv::shell
