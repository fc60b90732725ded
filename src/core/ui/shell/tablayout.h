#pragma once
// The order and visibility of the main window's module tabs: "PagePosition.ini" in the program
// folder (section "index": tab name = place, 0 first; section "visible": tab name = "1" or "0"),
// shared by every user of the installation, and the SETTINGSTAB rows that hide tabs from one user.
//
// Every function works on the main page control (a QTabWidget whose pages carry the tab names as
// objectName), so it can be called on any tab widget built with buildMainTabPages().
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QTabWidget;

namespace kv::db {
class Database;
}

namespace kv::shell {

QString pagePositionPath(const QString& programFolder);  // <folder>/PagePosition.ini

// One empty page per module tab in the designed order, objectName = tab name, text = caption.
void buildMainTabPages(QTabWidget* tabs);

// The page names in the tab widget's current order.
QStringList tabOrder(const QTabWidget* tabs);
// The index of the page named `name`, or -1.
int tabIndexOf(const QTabWidget* tabs, const QString& name);

// At creation: places from section "index". A value that is not a number counts as missing (the
// tab keeps its current place); a place outside the tab list is ignored for that tab. The tabs
// are sorted by the places read (a tab placed by the file goes before one that merely sits
// there), so a saved order always comes back whole.
void restoreTabOrder(QTabWidget* tabs, const QString& programFolder);

// At every show with the database open: each tab shown unless "visible" says "0", then the
// user's tabs and the department's tabs hidden, "Календарь" always hidden. When the current tab
// ends up hidden, the first visible tab becomes current. The department's set is kept on the tab
// widget (departmentHiddenTabs) so the layout dialog does not take it for the user's choice.
void applyTabVisibility(QTabWidget* tabs, const QString& programFolder, const QSet<QString>& hiddenForUser,
                        const QSet<QString>& hiddenByDepartment = {});
// A tab bar whose last tab is hidden scrolls wrongly: it takes the hidden tab's empty place for
// the end of the bar, so a click on a tab pushes the tabs after it out of sight and the scroll
// buttons stop. When the last tab is hidden, the last shown tab moves behind the hidden ones;
// the shown tabs keep their order.
void keepLastTabShown(QTabWidget* tabs);
// The department's set of the last visibility pass on these tabs.
QSet<QString> departmentHiddenTabs(const QTabWidget* tabs);

// The TABNAME values of the user's SETTINGSTAB rows. Throws DbError.
QSet<QString> hiddenTabsForUser(const db::Database& db, int userId);

// One tab of the layout dialog, in the dialog's order.
struct TabLayoutEntry {
  QString name;
  bool visible = true;
  // Hidden from this user by SETTINGSTAB or by the department: its "visible" value in the shared
  // file is left as it was, and it stays hidden on screen.
  bool locked = false;
};

// "Сохранить": writes "index" = place and "visible" for each entry, then moves the tabs into the
// entries' order (tabs not listed follow, in their order) and shows or hides them. On a write
// failure nothing changes on screen and false comes back with a Russian message.
bool saveTabLayout(QTabWidget* tabs, const QString& programFolder, const QList<TabLayoutEntry>& entries,
                   QString* error = nullptr);

// "По умолчанию": moves the tabs to defaultTabPlaces(), the others keeping their relative order in
// the places left, hides "Календарь", and writes the new place of every remembered name to
// "index" so that the next start opens in the same order ("visible" is not touched). False with a
// Russian message when the file cannot be written (nothing changes on screen then).
bool resetTabOrder(QTabWidget* tabs, const QString& programFolder, const QStringList& rememberedNames,
                   QString* error = nullptr);

}  // namespace kv::shell
