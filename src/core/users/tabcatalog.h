#pragma once
// The tabs a user can be denied: the main window's, the contract card's and the counterparty
// card's. Those windows register their tab lists here when they are built, so the user card can
// offer them without creating the windows.
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace kv {

enum class TabCatalogKind { MainWindow, ContractCard, CounterpartyCard };

// (tab objectName, caption) in page order.
using TabList = QList<QPair<QString, QString>>;

// Replaces the list function of the kind.
void registerTabCatalog(TabCatalogKind kind, std::function<TabList()> tabs);
// The registered tabs, empty when nothing is registered. The main window's interface-settings
// tab ("TabSheet37") is never offered.
TabList tabCatalog(TabCatalogKind kind);

// The table that keeps the kind's hidden tabs (SETTINGSTAB, SETTINGSTABDOG, SETTINGSTABAGENT).
QString hiddenTabTable(TabCatalogKind kind);
// The three kinds in the user card's order.
QList<TabCatalogKind> tabCatalogKinds();

}  // namespace kv
