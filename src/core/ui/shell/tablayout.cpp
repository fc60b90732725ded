/*
 * Keeps the main tabs' order and visibility in step between the tab widget, the shared ini file
 * and per-user restrictions. Pages are identified by object name throughout, because indexes shift
 * with each move. Reading turns stored places into a complete list of names, which one helper then
 * applies to the bar; visibility is a separate pass that also leaves the department's set on the
 * widget. Saving and resetting write the file first and touch the screen only after the write
 * succeeded, then try to keep the user's current page selected.
 */
#include "core/ui/shell/tablayout.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "core/db/database.h"
#include "core/shell/maintabs.h"

namespace kv::shell {

namespace {

const char kHiddenTabsProperty[] = "kvDepartmentHiddenTabs";

QString indexKey(const QString& name) { return QStringLiteral("index/") + name; }
QString visibleKey(const QString& name) { return QStringLiteral("visible/") + name; }

// Moves the named pages to places 0, 1, ... in the list's order; pages not named follow in the
// order they had. Moving to ascending places one by one gives exactly that order.
void applyOrder(QTabWidget* tabs, const QStringList& names) {
  int place = 0;
  for (const QString& name : names) {
    const int from = tabIndexOf(tabs, name);
    // Places below the current one are already settled. For the list A, B, A the second A is found
    // at 0 while place is 2, so it is skipped and no gap is left.
    if (from < 0 || from < place) continue;  // missing, or a name listed twice
    if (from != place) tabs->tabBar()->moveTab(from, place);
    ++place;
  }
}

// The tab that was current stays current while it is visible; otherwise the first visible one.
void keepCurrentVisible(QTabWidget* tabs, QWidget* before) {
  // Moves change indexes, so the page is remembered by pointer and its index looked up afresh
  // here.
  const int was = before ? tabs->indexOf(before) : -1;
  if (was >= 0 && tabs->isTabVisible(was)) {
    tabs->setCurrentIndex(was);
    return;
  }
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->isTabVisible(i)) {
      tabs->setCurrentIndex(i);
      return;
    }
  }
}

bool syncOrFail(QSettings& ini, const QString& path, QString* error) {
  // QSettings writes lazily; the explicit sync makes a failed write show up in the status now,
  // while the caller can still leave the screen alone.
  ini.sync();
  if (ini.status() != QSettings::AccessError) return true;
  if (error) *error = QStringLiteral("Не удалось записать файл «%1».").arg(QDir::toNativeSeparators(path));
  return false;
}

}  // namespace

QString pagePositionPath(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("PagePosition.ini"));
}

void buildMainTabPages(QTabWidget* tabs) {
  for (const MainTabDef& t : mainTabs()) {
    auto* page = new QWidget(tabs);
    page->setObjectName(t.name);
    tabs->addTab(page, t.caption);
  }
}

QStringList tabOrder(const QTabWidget* tabs) {
  QStringList names;
  for (int i = 0; i < tabs->count(); ++i) names << tabs->widget(i)->objectName();
  return names;
}

int tabIndexOf(const QTabWidget* tabs, const QString& name) {
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->objectName() == name) return i;
  return -1;
}

void restoreTabOrder(QTabWidget* tabs, const QString& programFolder) {
  const QString path = pagePositionPath(programFolder);
  if (!QFileInfo::exists(path)) return;
  QSettings ini(path, QSettings::IniFormat);

  struct Slot {
    QString name;
    int place;
    bool fromFile;
  };
  QList<Slot> seats;
  const QStringList names = tabOrder(tabs);
  for (int i = 0; i < names.size(); ++i) {
    bool ok = false;
    const int place = ini.value(indexKey(names[i])).toString().trimmed().toInt(&ok);
    const bool valid = ok && place >= 0 && place < names.size();
    // Each tab gets a seat, from the file or where it stands now. With A, B, C on the bar and only
    // C=0 stored, the seats are A 0, B 1, C 0; C wins the tie because its place came from the
    // file, giving C, A, B.
    seats.push_back({names[i], valid ? place : i, valid});
  }
  // Two tabs stored with the same place compare equal, and the stable sort leaves them in their
  // present order.
  std::stable_sort(seats.begin(), seats.end(), [](const Slot& a, const Slot& b) {
    if (a.place != b.place) return a.place < b.place;
    return a.fromFile && !b.fromFile;
  });
  QStringList order;
  for (const Slot& s : seats) order << s.name;
  applyOrder(tabs, order);
}

void applyTabVisibility(QTabWidget* tabs, const QString& programFolder, const QSet<QString>& hiddenForUser,
                        const QSet<QString>& hiddenByDepartment) {
  // Taken before the loop, since hiding the current tab makes Qt select another one.
  QWidget* before = tabs->currentWidget();
  QSettings ini(pagePositionPath(programFolder), QSettings::IniFormat);
  for (int i = 0; i < tabs->count(); ++i) {
    const QString name = tabs->widget(i)->objectName();
    bool ok = false;
    const int stored = ini.value(visibleKey(name)).toString().trimmed().toInt(&ok);
    // Only a stored number 0 hides a tab here; a missing entry, unreadable text or another number
    // leaves it shown.
    bool shown = !(ok && stored == 0);
    if (hiddenForUser.contains(name) || hiddenByDepartment.contains(name) || name == kCalendarTab) shown = false;
    tabs->setTabVisible(i, shown);
  }
  // Rewritten on each pass, even with an empty set, so a department's earlier restrictions do not
  // linger on the widget.
  tabs->setProperty(kHiddenTabsProperty, QStringList(hiddenByDepartment.cbegin(), hiddenByDepartment.cend()));
  keepCurrentVisible(tabs, before);
}

void keepLastTabShown(QTabWidget* tabs) {
  const int n = tabs->count();
  if (n == 0 || tabs->isTabVisible(n - 1)) return;
  // Finds the last shown tab. With A and B shown, then C and D hidden, B moves from 1 to 3 and the
  // bar becomes A, C, D, B, so A still precedes B. When no tab is shown, nothing moves.
  for (int i = n - 2; i >= 0; --i) {
    if (tabs->isTabVisible(i)) {
      tabs->tabBar()->moveTab(i, n - 1);
      // A move keeps the hidden tabs' stale places; a text change lays the bar out again.
      tabs->setTabText(n - 1, tabs->tabText(n - 1));
      return;
    }
  }
}

QSet<QString> departmentHiddenTabs(const QTabWidget* tabs) {
  const QStringList names = tabs->property(kHiddenTabsProperty).toStringList();
  return QSet<QString>(names.cbegin(), names.cend());
}

QSet<QString> hiddenTabsForUser(const db::Database& db, int userId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT TABNAME FROM SETTINGSTAB WHERE USER_ID = ?"), {userId});
  QSet<QString> names;
  while (q.next()) names.insert(q.value(0).toString());
  return names;
}

bool saveTabLayout(QTabWidget* tabs, const QString& programFolder, const QList<TabLayoutEntry>& entries,
                   QString* error) {
  const QString path = pagePositionPath(programFolder);
  {
    QSettings ini(path, QSettings::IniFormat);
    for (int p = 0; p < entries.size(); ++p) {
      const TabLayoutEntry& e = entries[p];
      ini.setValue(indexKey(e.name), QString::number(p));
      // A tab hidden from this user alone must not end up hidden for everyone else.
      if (!e.locked) ini.setValue(visibleKey(e.name), e.visible ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Leaving here on failure keeps the bar exactly as it was, because the moves and visibility
    // changes come below.
    if (!syncOrFail(ini, path, error)) return false;
  }

  QWidget* before = tabs->currentWidget();
  QStringList order;
  for (const TabLayoutEntry& e : entries) order << e.name;
  applyOrder(tabs, order);
  for (const TabLayoutEntry& e : entries) {
    const int i = tabIndexOf(tabs, e.name);
    if (i >= 0) tabs->setTabVisible(i, e.visible && !e.locked && e.name != kCalendarTab);
  }
  keepCurrentVisible(tabs, before);
  return true;
}

bool resetTabOrder(QTabWidget* tabs, const QString& programFolder, const QStringList& rememberedNames,
                   QString* error) {
  const QStringList current = tabOrder(tabs);
  const int n = int(current.size());
  // An empty string marks a free place; both passes below rely on that.
  QStringList target(n);
  QSet<QString> placed;
  for (const auto& [name, place] : defaultTabPlaces()) {
    // A default place is used only when it lies within the bar, is still free and the tab exists;
    // a tab refused here is seated by the next pass.
    if (place < n && target[place].isEmpty() && current.contains(name)) {
      target[place] = name;
      placed.insert(name);
    }
  }
  // The remaining tabs fill the gaps from the left. With A, B, C, D on the bar and defaults C=0
  // and A=2, B takes 1 and D takes 3, giving C, B, A, D.
  int slot = 0;
  for (const QString& name : current) {
    if (placed.contains(name)) continue;
    while (slot < n && !target[slot].isEmpty()) ++slot;
    if (slot < n) target[slot] = name;
  }

  const QString path = pagePositionPath(programFolder);
  {
    QSettings ini(path, QSettings::IniFormat);
    for (const QString& name : rememberedNames) {
      const int place = int(target.indexOf(name));
      // A remembered name that is no longer on the bar gets an empty value, which
      // restoreTabOrder() reads as no stored place.
      ini.setValue(indexKey(name), place >= 0 ? QString::number(place) : QString());
    }
    if (!syncOrFail(ini, path, error)) return false;
  }

  QWidget* before = tabs->currentWidget();
  applyOrder(tabs, target);
  const int calendar = tabIndexOf(tabs, kCalendarTab);
  if (calendar >= 0) tabs->setTabVisible(calendar, false);
  keepCurrentVisible(tabs, before);
  return true;
}

}  // namespace kv::shell
