#include "core/shell/maintabs.h"

#include <QPair>

namespace kv::shell {

const QList<MainTabDef>& mainTabs() {
  static const QList<MainTabDef> tabs = {
      {QStringLiteral("TabSheet37"), QStringLiteral("Настройка интерфейса")},
      {QStringLiteral("TabSheet1"), QStringLiteral("Реестр (журнал) договоров")},
      {QStringLiteral("TabSheet41"), QStringLiteral("Заявки")},
      {QStringLiteral("TabSheet28"), QStringLiteral("Тендеры")},
      {QStringLiteral("TabSheet38"), QStringLiteral("Контрагенты")},
      {QStringLiteral("TabSheet40"), QStringLiteral("Календ. план (этапы и виды работ)")},
      {QStringLiteral("TabSheet3"), QStringLiteral("Отчёты / Аналитика")},
      {QStringLiteral("TabSheet8"), QStringLiteral("Судебные дела")},
      {QStringLiteral("TabSheet4"), QStringLiteral("Настройки")},
      {QStringLiteral("TabSheet18"), QStringLiteral("Календарь/Задачи")},
      {QStringLiteral("TabSheet2"), QStringLiteral("Уведомления")},
      {QStringLiteral("TabSheet17"), QStringLiteral("Документы/Спецификации ")},
      {QStringLiteral("TabSheet50"), QStringLiteral("Путевые листы")},
      {QStringLiteral("TabSheet47"), QStringLiteral("Номенклатура")},
      {QStringLiteral("TabSheet21"), QStringLiteral("Движения")},
      {QStringLiteral("TabSheet9"), QStringLiteral("Лицензии")},
      {QStringLiteral("TabSheet10"), QStringLiteral("Копии нотар. документов")},
      {QStringLiteral("TabSheet26"), QStringLiteral("Доверенности")},
      {QStringLiteral("TabSheet13"), QStringLiteral("Письма")},
      {QStringLiteral("TabSheet52"), QStringLiteral("Электронная почта")},
      {QStringLiteral("TabSheet25"), QStringLiteral("Пропуска")},
      {QStringLiteral("TabSheet20"), QStringLiteral("Корпоративное управление")},
      {QStringLiteral("TabSheet19"), QStringLiteral("Управление имущественным комплексом")},
      {QStringLiteral("TabSheet27"), QStringLiteral("Смета/Калькуляция")},
      {QStringLiteral("TabSheet29"), QStringLiteral("Наряд-задание")},
      {QStringLiteral("TabSheet30"), QStringLiteral("Дефектные ведомости")},
      {QStringLiteral("TabSheet11"), QStringLiteral("Календарь")},
  };
  return tabs;
}

QString mainTabCaption(const QString& name) {
  for (const MainTabDef& t : mainTabs())
    if (t.name == name) return t.caption;
  return {};
}

bool isMainTabName(const QString& name) {
  for (const MainTabDef& t : mainTabs())
    if (t.name == name) return true;
  return false;
}

bool isUnhideableTab(const QString& name) {
  return name == QLatin1String("TabSheet1") || name == QLatin1String("TabSheet3") ||
         name == QLatin1String("TabSheet37") || name == QLatin1String("TabSheet4");
}

const QList<QPair<QString, int>>& defaultTabPlaces() {
  static const QList<QPair<QString, int>> places = {
      {QStringLiteral("TabSheet37"), 0},  {QStringLiteral("TabSheet1"), 1},   {QStringLiteral("TabSheet38"), 2},
      {QStringLiteral("TabSheet41"), 3},  {QStringLiteral("TabSheet40"), 4},  {QStringLiteral("TabSheet3"), 5},
      {QStringLiteral("TabSheet28"), 6},  {QStringLiteral("TabSheet8"), 7},   {QStringLiteral("TabSheet4"), 8},
      {QStringLiteral("TabSheet18"), 9},  {QStringLiteral("TabSheet2"), 10},  {QStringLiteral("TabSheet17"), 11},
      {QStringLiteral("TabSheet21"), 12}, {QStringLiteral("TabSheet9"), 13},  {QStringLiteral("TabSheet10"), 14},
      {QStringLiteral("TabSheet26"), 15}, {QStringLiteral("TabSheet13"), 16}, {QStringLiteral("TabSheet52"), 17},
      {QStringLiteral("TabSheet25"), 18}, {QStringLiteral("TabSheet20"), 19}, {QStringLiteral("TabSheet19"), 20},
      {QStringLiteral("TabSheet27"), 21}, {QStringLiteral("TabSheet29"), 24}, {QStringLiteral("TabSheet30"), 25},
  };
  return places;
}

}  // namespace kv::shell
