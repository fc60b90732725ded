#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "core/db/database.h"
#include "counterparties/ui/counterparties.h"
#include "references/ui/references.h"
#include "contract/ui/addgroupwindow.h"
#include "contract/ui/agentcontractspage.h"
#include "contract/ui/agreementwindows.h"
#include "contract/ui/calcdopparam.h"
#include "contract/ui/contractcard.h"
#include "contract/ui/numberdialogs.h"
#include "contract/ui/partiestab.h"
#include "contract/ui/contractliststabs.h"
#include "contract/ui/paymentstab.h"
#include "contract/ui/approvalstab.h"
#include "contract/approvalviews.h"
#include "core/ui/backupwindow.h"
#include "core/ui/syncwindow.h"
#include "contractregister/ui/archivewindow.h"
#include "contractregister/ui/penaltywindows.h"
#include "contract/ui/partyrefreshcommand.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "contractregister/ui/filesearchwindow.h"
#include "contractregister/ui/registerreportswindow.h"
#include "contract/ui/filespages.h"
#include "contract/ui/subcontractstab.h"
#include "templates/ui/templates.h"
#include "legalregisters/licences.h"
#include "legalregisters/powersofattorney.h"
#include "legalregisters/claims.h"
#include "legalregisters/ui/legalregistersui.h"
#include "legalregisters/vehicles.h"
#include "legalregisters/waybills.h"
#include "accounting/documents.h"
#include "accounting/ui/accountingui.h"
#include "goods/goods.h"
#include "goods/specifications.h"
#include "goods/ui/goodswindows.h"
#include "construction/kskinds.h"
#include "construction/ui/constructionui.h"
#include "workflow/ui/letterwindows.h"
#include "workflow/ui/mailintakewindow.h"
#include "workflow/ui/movementwindows.h"
#include "workflow/ui/analyticswindow.h"
#include "workflow/ui/taskwindows.h"
#include "workflow/letters.h"
#include "userdocs/ui/userdocwindows.h"
#include "contract/contractlists.h"
#include "contract/numbers.h"
#include "contractregister/contractcommands.h"
#include "contractregister/ui/contractcommandsui.h"
#include "reminders/ui/notifications.h"
#include "reminders/ui/reminderwindow.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/filestore/fbconnectdialog.h"
#include "core/installsettings.h"
#include "core/session.h"
#include "core/ui/shell/departmentdialog.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/startup.h"
#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/screenfit.h"
#include "core/ui/skins.h"
#include "core/ui/users/loginwindow.h"
#include "core/records/record.h"
#include "core/users/sessionkeeper.h"
#include "core/users/userrecord.h"
#include "counterparties/records.h"
#include "references/records.h"
#include "core/util/qttranslation.h"

namespace {

// The one session of this run, filled by the login.
kv::Session g_session;
QPointer<kv::SessionKeeper> g_keeper;
QPointer<kv::shell::TForm1> g_main;
QString g_department;

// How long after the login window comes up the main window is built behind it.
constexpr int kPrepareAfterMs = 300;

kv::InstallSettings install() { return kv::InstallSettings::load(kv::programFolder()); }

QMainWindow* createMainWindow() {
  g_main = new kv::shell::TForm1(kv::programFolder(), install());
  return g_main;
}

void chooseDepartment() {
  if (const auto choice = kv::shell::runDepartmentDialog(g_main)) {
    g_department = choice->filter;
    if (g_main) g_main->applyDepartment(*choice);
  }
}

bool login(kv::db::Database& db, QMainWindow* main) {
  kv::ui::TForm6 form(db, kv::programFolder(), main);
  const QString prefix = main->windowTitle();
  // The one session as the program fills it, for the lists built while the password is checked
  // and for the login's end alike.
  auto take = [&db](const kv::Session& s) {
    g_session = s;
    g_session.dbFolder = QFileInfo(db.path()).absolutePath() + QLatin1Char('/');
    g_session.skinName = kv::ui::readSkinName(g_session.programFolder);
    g_session.departmentFilter = g_department;
    kv::ui::setUiFontSize(g_session.fontSize);
  };
  form.setWhileChecking(
      [&](kv::Session& candidate) {
        take(candidate);
        if (g_main) g_main->prepareSession(g_session);
      },
      [] {
        if (g_main) g_main->dropPreparedSession();
        g_session = kv::Session();
      });
  form.setAfterLogin([&](kv::Session& s) {
    take(s);
    main->setWindowTitle(prefix + QStringLiteral(" . Пользователь : ") + g_session.userName);
    auto* keeper = new kv::SessionKeeper(db, g_session.userId, main);
    try {
      g_main->beginSession(g_session, keeper);
    } catch (const kv::db::DbError& e) {
      delete keeper;
      main->setWindowTitle(prefix);
      kv::ui::ShowInfo(QStringLiteral("Не удалось загрузить данные после входа: ") + e.message(), e.detail());
      return false;
    }
    g_keeper = keeper;
    return true;
  });
  // Once the login window is up, while the user types.
  QTimer::singleShot(kPrepareAfterMs, main, [] {
    if (g_main) g_main->prepare();
  });
  return form.exec() == QDialog::Accepted;
}

void atExit() {
  if (g_keeper) g_keeper->endSession();
  g_session.active = false;
  g_session.db = nullptr;  // the connection closes when start-up's result goes
}

}  // namespace

int main(int argc, char** argv) {
  // Before any database is opened: damage is noticed wherever the engine meets it.
  kv::db::watchForDamage();
  QApplication app(argc, argv);
  kv::installQtTranslation();
  kv::setRussianLocale();
  QApplication::setApplicationName(QStringLiteral("tessaly"));
  QApplication::setOrganizationName(QStringLiteral("Kalvero"));
  kv::ui::installWidgetDialogs();
  kv::ui::keepWindowsOnScreen();
  kv::counterparties::registerCounterpartyServices();
  kv::references::registerReferenceServices();
  kv::contractreg::registerContractRegister();
  kv::contractreg::registerPenaltyWindows();
  kv::contractreg::registerArchiveWindows();
  kv::ui::registerBackupWindow();
  kv::ui::registerSyncWindow();
  kv::contractreg::registerFileSearch();
  kv::contractreg::registerRegisterReports();
  kv::contractreg::setNumberFreeCheck([](const kv::db::Database& db, int kind, const QString& value) {
    return kv::contract::isContractNumberFree(db, kind, 0, value);
  });
  kv::contractreg::setContractNumberAsker(
      [](kv::Session& session, QWidget* parent) -> std::optional<kv::contractreg::ContractNumberAnswer> {
        const auto n = kv::contract::askContractNumber(session, parent);
        if (!n) return std::nullopt;
        return kv::contractreg::ContractNumberAnswer{n->number, n->typeName};
      });
  kv::contract::registerContractCard();
  kv::contract::registerContractNumbers();
  kv::contract::registerFormulaEditor();
  kv::contract::registerPartiesTab();
  kv::contract::registerContractListTabs();
  kv::contract::registerContractFilePages();
  kv::contract::registerSubContractsTab();
  kv::contract::registerAgreements();
  kv::contract::registerPaymentsTab();
  kv::contract::registerApprovalsTab();
  kv::contract::registerPartyNameRefresh();
  kv::contract::registerAgentContractsPage();
  kv::contract::registerAddGroupWindow();
  kv::templates::registerTemplateWindows();
  kv::legal::registerLegalRegisters();
  kv::accounting::registerAccountingWindows();
  kv::goods::registerGoodsWindows();
  kv::construction::registerConstructionWindows();
  kv::workflow::registerTaskWindows();
  kv::workflow::registerLetterWindows();
  kv::workflow::registerMovementWindows();
  kv::workflow::registerAnalytics();
  kv::workflow::mail::registerMailIntake();
  kv::reminders::registerReminders();
  kv::reminders::registerNotifications();
  kv::userdocs::registerUserDocuments();
  kv::files::installFileServices();
#ifndef NDEBUG
  // A declaration that does not match the schema is a programming fault: stop at once.
  kv::users::usersRecord();
  kv::counterparties::declareCounterpartyRecords();
  kv::references::declareReferenceRecords();
  kv::contract::declareContractListRecords();
  kv::contract::declareApprovalRecords();
  kv::legal::powerOfAttorneyRecord();
  kv::legal::licenceRecord();
  kv::legal::claimRecord();
  kv::legal::waybillRecord();
  kv::legal::driverTaskRecord();
  kv::legal::vehicleRecord();
  kv::legal::fuelRecord();
  kv::contract::agreementRecord();
  kv::accounting::declareAccountingRecords();
  kv::goods::goodsRecord();
  kv::goods::specificationRecord();
  kv::goods::specificationLineRecord();
  kv::construction::declareConstructionRecords();
  kv::workflow::letterRecord();
  for (const kv::rec::Record* r : kv::rec::allRecords())
    if (const QStringList errors = kv::rec::checkRecord(*r); !errors.isEmpty()) qFatal("%s", qPrintable(errors.join('\n')));
#endif
  kv::StartupHooks hooks;
  hooks.createMainWindow = createMainWindow;
  hooks.fileStoreDialog = [] { return kv::filestore::runFileStoreDialog(kv::programFolder(), install(), g_main); };
  hooks.chooseDepartment = chooseDepartment;
  hooks.login = login;
  hooks.atExit = atExit;
  return kv::ProgramMain(hooks);
}
