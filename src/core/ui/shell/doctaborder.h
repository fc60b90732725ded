#pragma once
// The order of a page control's document tabs as the user dragged them, shared by the main window
// and the contract card: tabs with the same hint stand at the same place in both.
#include <QString>
#include <functional>

class QTabWidget;
class QWidget;

namespace kv::db {
class Database;
}

namespace kv::ui {

// A page's hint (the key of the stored order); empty for a page that is none of the document tabs.
using TabHint = std::function<QString(QWidget* page)>;

// Moves each stored tab to its place, lowest place first; a tab without one keeps its place, and
// an unreadable order leaves the design order. The moves are not stored again.
void restoreDocumentTabOrder(QTabWidget* tabs, const db::Database& db, qint64 userId, const TabHint& hintOf);
// Stores the tabs' order for the user; nothing while the order is being restored.
void storeDocumentTabOrder(QTabWidget* tabs, const db::Database& db, qint64 userId, const TabHint& hintOf);

}  // namespace kv::ui
