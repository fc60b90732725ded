#include "core/shell/docking.h"

#include <QHash>

#include "core/shell/maintabs.h"

namespace kv::shell {

namespace {

QHash<int, DockFactory>& factories() {
  static QHash<int, DockFactory> f;
  return f;
}

}  // namespace

DockPlace dockPlace(DockSlot slot) {
  const QString docs = kDocumentsTab;
  const QString reports = kReportsTab;
  switch (slot) {
    case DockSlot::PowersOfAttorney: return {QStringLiteral("TabSheet26"), {}};
    case DockSlot::Acts: return {docs, QStringLiteral("Акты")};
    case DockSlot::InvoiceFactures: return {docs, QStringLiteral("Счет-фактуры")};
    case DockSlot::Permits: return {QStringLiteral("TabSheet25"), {}};
    case DockSlot::FileSearch: return {reports, QStringLiteral("Поиск по файлам")};
    case DockSlot::Counterparties: return {QStringLiteral("TabSheet38"), {}};
    case DockSlot::Bills: return {docs, QStringLiteral("Счета")};
    case DockSlot::Upd: return {docs, QStringLiteral("УПД")};
    case DockSlot::Letters: return {QStringLiteral("TabSheet13"), {}};
    case DockSlot::CalendarPlan: return {QStringLiteral("TabSheet40"), {}};
    case DockSlot::ConstructionForms: return {docs, QStringLiteral("КС")};
    case DockSlot::Requests: return {QStringLiteral("TabSheet41"), {}};
    case DockSlot::Specifications: return {docs, QStringLiteral("Спецификации")};
    case DockSlot::SpecificationSearch: return {reports, QStringLiteral("Спецификации")};
    case DockSlot::CourtCases: return {QStringLiteral("TabSheet8"), {}};
    case DockSlot::Tasks: return {kTasksTab, {}};
    case DockSlot::Goods: return {QStringLiteral("TabSheet47"), {}};
    case DockSlot::Charts: return {reports, QStringLiteral("Диаграммы")};
    case DockSlot::Analytics: return {reports, QStringLiteral("Аналитика")};
    case DockSlot::Torg12: return {docs, QStringLiteral("ТОРГ-12")};
    case DockSlot::WaybillsMain: return {QStringLiteral("TabSheet50"), {}};
    case DockSlot::WaybillsDocuments: return {docs, QStringLiteral("Путевые листы")};
    case DockSlot::Tenders: return {QStringLiteral("TabSheet28"), {}};
    case DockSlot::UserSpecifications: return {docs, QStringLiteral("Пользовательские спецификации")};
    case DockSlot::MailIntake: return {kMailTab, {}};
    case DockSlot::ContractRegister: return {kRegisterTab, {}};
    case DockSlot::Notifications: return {QStringLiteral("TabSheet2"), {}};
    case DockSlot::Movements: return {QStringLiteral("TabSheet21"), {}};
    case DockSlot::Licences: return {QStringLiteral("TabSheet9"), {}};
    case DockSlot::NotarialCopies: return {QStringLiteral("TabSheet10"), {}};
    case DockSlot::Corporate: return {QStringLiteral("TabSheet20"), {}};
    case DockSlot::Property: return {QStringLiteral("TabSheet19"), {}};
    case DockSlot::Estimates: return {QStringLiteral("TabSheet27"), {}};
    case DockSlot::JobOrders: return {QStringLiteral("TabSheet29"), {}};
    case DockSlot::DefectSheets: return {QStringLiteral("TabSheet30"), {}};
    case DockSlot::InternalDocuments: return {docs, QStringLiteral("Внутренние")};
    case DockSlot::UserDocuments: return {docs, QStringLiteral("Пользовательские")};
    case DockSlot::LabourCosts: return {docs, QStringLiteral("Трудозатраты")};
    case DockSlot::PaymentReport: return {reports, QStringLiteral("Отчёты")};
    case DockSlot::Payments: return {reports, QStringLiteral("Платежи")};
    case DockSlot::Calendar: return {kCalendarTab, {}};
    case DockSlot::SumTotals: return {reports, QStringLiteral("Итоги по суммам")};
  }
  return {};
}

const QStringList& documentSubTabs() {
  static const QStringList tabs = {
      QStringLiteral("Внутренние"),   QStringLiteral("Пользовательские"), QStringLiteral("Акты"),
      QStringLiteral("Счета"),        QStringLiteral("Счет-фактуры"),     QStringLiteral("УПД"),
      QStringLiteral("ТОРГ-12"),      QStringLiteral("КС"),               QStringLiteral("Спецификации"),
      QStringLiteral("Пользовательские спецификации"), QStringLiteral("Трудозатраты"),
      QStringLiteral("Путевые листы")};
  return tabs;
}

const QStringList& reportSubTabs() {
  static const QStringList tabs = {QStringLiteral("Отчёты"), QStringLiteral("Платежи"), QStringLiteral("Итоги по суммам"),
                                   QStringLiteral("Поиск по файлам"),
                                   QStringLiteral("Спецификации"), QStringLiteral("Диаграммы"),
                                   QStringLiteral("Аналитика")};
  return tabs;
}

void registerDockedList(DockSlot slot, DockFactory factory) {
  if (factory)
    factories().insert(int(slot), std::move(factory));
  else
    factories().remove(int(slot));
}

DockFactory dockFactory(DockSlot slot) { return factories().value(int(slot)); }

bool isDockRegistered(DockSlot slot) { return factories().contains(int(slot)); }

const QList<DockSlot>& dockOrder() {
  static const QList<DockSlot> order = [] {
    QList<DockSlot> o;
    o << DockSlot::MailIntake;
    for (int s = int(DockSlot::PowersOfAttorney); s <= int(DockSlot::UserSpecifications); ++s) o << DockSlot(s);
    for (int s = int(DockSlot::ContractRegister); s <= int(DockSlot::SumTotals); ++s) o << DockSlot(s);
    return o;
  }();
  return order;
}

}  // namespace kv::shell
