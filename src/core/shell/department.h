#pragma once
// The department the user works for this run: the contract register's filter and what it does
// to the main window's tabs. Given as data, so that the tab-visibility pass at login can keep the
// department's hidden tabs hidden and pick an active tab that is shown.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::shell {

inline const QString kDepartmentLegal = QStringLiteral("Юридическое бюро");
inline const QString kDepartmentCorporate = QStringLiteral("Корпоративное управление");
inline const QString kDepartmentProperty = QStringLiteral("Управление имущественным комплексом");

struct DepartmentChoice {
  QString filter;          // the department filter; empty = no department
  int activeTabPlace = 0;  // 0 = the first visible tab, 1 = the second
  QStringList shownTabs;   // tab names (TabSheetNN) the department shows
  QStringList hiddenTabs;  // tab names the department hides; they stay hidden after the login
  bool hideRegisterLegend = false;  // the register's four colour marks and their labels
};

// The department dialog's buttons: 0 "Юридическое бюро", 1 "Бюро по корпоративному управлению",
// 2 "Бюро по управлению имущественным комплексом"; nullopt for any other number.
std::optional<DepartmentChoice> departmentChoiceForButton(int button);

// The same data from a stored filter text; an empty or unknown text gives no department (no
// change to the tabs).
DepartmentChoice departmentChoiceForFilter(const QString& filter);

// The active tab once the tabs are shown: the tab at the choice's place among `visibleTabs` (the
// shown tabs in their order), the first one when there are fewer; empty when none is shown.
QString departmentActiveTab(const DepartmentChoice& choice, const QStringList& visibleTabs);

}  // namespace kv::shell
