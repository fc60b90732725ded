#include "core/shell/department.h"

#include "core/shell/maintabs.h"

namespace kv::shell {

namespace {

// The department table names tabs by caption; the settings know them by name.
QStringList tabNames(const QStringList& captions) {
  QStringList names;
  for (const QString& caption : captions)
    for (const MainTabDef& t : mainTabs())
      if (t.caption == caption) names << t.name;
  return names;
}

}  // namespace

std::optional<DepartmentChoice> departmentChoiceForButton(int button) {
  DepartmentChoice c;
  switch (button) {
    case 0:
      c.filter = kDepartmentLegal;
      return c;
    case 1:
      c.filter = kDepartmentCorporate;
      c.shownTabs = tabNames({QStringLiteral("Корпоративное управление")});
      c.hiddenTabs = tabNames({QStringLiteral("Управление имущественным комплексом"),
                               QStringLiteral("Отчёты / Аналитика"), QStringLiteral("Судебные дела"),
                               QStringLiteral("Лицензии"), QStringLiteral("Копии нотар. документов")});
      return c;
    case 2:
      c.filter = kDepartmentProperty;
      c.activeTabPlace = 1;
      c.shownTabs = tabNames({QStringLiteral("Управление имущественным комплексом")});
      c.hiddenTabs = tabNames({QStringLiteral("Корпоративное управление"), QStringLiteral("Реестр (журнал) договоров"),
                               QStringLiteral("Уведомления"), QStringLiteral("Документы/Спецификации "),
                               QStringLiteral("Отчёты / Аналитика"), QStringLiteral("Судебные дела"),
                               QStringLiteral("Лицензии"), QStringLiteral("Копии нотар. документов"),
                               QStringLiteral("Календарь"), QStringLiteral("Календарь/Задачи"),
                               QStringLiteral("Движения")});
      c.hideRegisterLegend = true;
      return c;
    default:
      return std::nullopt;
  }
}

DepartmentChoice departmentChoiceForFilter(const QString& filter) {
  const QStringList filters = {kDepartmentLegal, kDepartmentCorporate, kDepartmentProperty};
  const int i = int(filters.indexOf(filter));
  if (i < 0) return {};
  return *departmentChoiceForButton(i);
}

QString departmentActiveTab(const DepartmentChoice& choice, const QStringList& visibleTabs) {
  QStringList shown;
  for (const QString& t : visibleTabs)
    if (!choice.hiddenTabs.contains(t)) shown << t;
  if (shown.isEmpty()) return {};
  return choice.activeTabPlace < shown.size() ? shown.at(choice.activeTabPlace) : shown.first();
}

}  // namespace kv::shell
