#pragma once
// The list forms other subsystems dock into the main window's module tabs. A subsystem registers
// one factory per place at start-up; the post-login loader creates each registered list anew on
// its tab (or sub-tab), in the order below. A place nobody registered stays empty.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace kv {
struct Session;
}

namespace kv::shell {

enum class DockSlot {
  // The loader's docking order.
  PowersOfAttorney,     // TLIST_DOVER, contract filter 0
  Acts,                 // TLIST_ACT, contract filter 0
  InvoiceFactures,      // TLIST_SHETF, contract filter 0
  Permits,              // TLIST_PERMITS, contract filter 0
  FileSearch,           // TReportFiles
  Counterparties,       // TLIST_AGENTS
  Bills,                // TLIST_SHET, contract 0, type 2, name "Cчет" (Latin C)
  Upd,                  // TLIST_SHET, contract 0, type 11, name "УПД"
  Letters,              // TLIST_LETERS, contract filter 0, number empty
  CalendarPlan,         // TLIST_ITAP, contract 0, number empty
  ConstructionForms,    // TLIST_KS, contract filter 0
  Requests,             // TLIST_REQUEST, agent filter 0
  Specifications,       // TLIST_SPECIF, contract 0, select mode off
  SpecificationSearch,  // TLIST_SPECIF in search mode, on the reports tab
  CourtCases,           // TLIST_SUDDELO, contract filter 0
  Tasks,                // TLIST_TASK, calendar mode
  Goods,                // TLIST_GOODS
  Charts,               // TFormDiargamm
  Analytics,            // TFormAnalitic
  Torg12,               // TLIST_SHET, contract 0, type 12, name "ТОРГ-12"
  WaybillsMain,         // TLIST_PATH, contract 0, type 13, caption "Путевые листы"
  WaybillsDocuments,    // the same on the document sub-tabs
  Tenders,              // TLIST_TENDER
  UserSpecifications,   // TLIST_SPECIF_USER, contract filter 0
  // The main window's own registers, filled by the subsystems that own them.
  MailIntake,         // TLETTER_AGENT, docked before the others
  ContractRegister,   // the register's first page of MainPage
  Notifications,
  Movements,
  Licences,
  NotarialCopies,
  Corporate,
  Property,
  Estimates,
  JobOrders,
  DefectSheets,
  InternalDocuments,
  UserDocuments,
  LabourCosts,
  PaymentReport,  // the reports tab's default report
  Payments,       // the payments report of the reports tab
  Calendar,
  SumTotals,      // "Итоги по суммам" of the reports tab
};

struct DockPlace {
  QString tab;     // main tab name
  QString subTab;  // caption of the sub-tab on that tab, empty = the tab itself
};
DockPlace dockPlace(DockSlot slot);

// The sub-tabs of "Документы/Спецификации " (RzPageControl4) and of "Отчёты / Аналитика", in
// their designed order.
const QStringList& documentSubTabs();
const QStringList& reportSubTabs();

// Creates the list on `host` (the tab page; the list fills it). Returns the list, or nullptr when
// it could not be made (it then reports why itself).
using DockFactory = std::function<QWidget*(Session& session, QWidget* host)>;

// A dynamic property set (true) on a host whose page shows a help button of its own: a list
// docked there shows none beside it.
inline constexpr char kHostShowsHelp[] = "hostShowsHelp";

// Replaces the factory of the slot; an empty one unregisters it.
void registerDockedList(DockSlot slot, DockFactory factory);
DockFactory dockFactory(DockSlot slot);
bool isDockRegistered(DockSlot slot);

// Every slot in the order the loader docks them (the mail window first).
const QList<DockSlot>& dockOrder();

}  // namespace kv::shell
