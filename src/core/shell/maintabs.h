#pragma once
// The main window's module tabs: their names (the keys of "PagePosition.ini", of SETTINGSTAB and
// the tabs' objectName), captions and designed order.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::shell {

struct MainTabDef {
  QString name;     // objectName, e.g. "TabSheet38"
  QString caption;  // e.g. "Контрагенты"
};

// The 27 tabs in their designed order (place 0 first).
const QList<MainTabDef>& mainTabs();
// The caption of a tab name; empty when the name is not one of the tabs.
QString mainTabCaption(const QString& name);
bool isMainTabName(const QString& name);

// Tabs the layout dialog never lets the user hide.
bool isUnhideableTab(const QString& name);
// "Календарь": never shown, never listed in the layout dialog.
inline const QString kCalendarTab = QStringLiteral("TabSheet11");
inline const QString kInterfaceTab = QStringLiteral("TabSheet37");
inline const QString kRegisterTab = QStringLiteral("TabSheet1");
inline const QString kReportsTab = QStringLiteral("TabSheet3");
inline const QString kSettingsTab = QStringLiteral("TabSheet4");
inline const QString kDocumentsTab = QStringLiteral("TabSheet17");
inline const QString kTasksTab = QStringLiteral("TabSheet18");
inline const QString kMailTab = QStringLiteral("TabSheet52");

// The order "По умолчанию" puts the tabs in: (name, place) pairs; the tabs not named keep their
// relative order in the places left over.
const QList<QPair<QString, int>>& defaultTabPlaces();

}  // namespace kv::shell
