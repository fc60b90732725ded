#pragma once
// The main window TForm1: one tab per module, the settings pages, the status bar, the session's
// timers and the closing question. Created once at start (before the login) and shown when the
// login succeeds; the post-login loader docks the other subsystems' lists into its tabs.
#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "core/installsettings.h"
#include "core/rights.h"
#include "core/shell/docking.h"
#include "core/shell/shellsettings.h"
#include "core/shell/ticks.h"
#include "core/ui/shapes/cardpages.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace kv {
struct Session;
class SessionKeeper;
}  // namespace kv

namespace kv::shell {

class SettingsPage;
class InterfacePage;
struct DepartmentChoice;

// The register's period radio buttons as the loader and the session save read them.
struct RegisterPeriod {
  PeriodChoice choice = PeriodChoice::All;
  QDate from, to;  // startAll, endAll; invalid when empty
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // The tabs, the settings pages and what the ini files of the program folder give them
  // (FormCreate) are built on first use: at the login's end, the first show or the first call
  // that needs them, so the login window comes up without waiting for them.
  TForm1(const QString& programFolder, const InstallSettings& install, QWidget* parent = nullptr);
  ~TForm1() override;
  void setVisible(bool visible) override;

  // Builds the tabs and skins them ahead of a session: the program calls it while the login
  // window waits for the user, so the login does not wait for it.
  void prepare();

  // The department chosen at start, before the login: narrows the register and the tabs.
  void applyDepartment(const DepartmentChoice& choice);

  // The login succeeded: takes the session (not owned; it outlives the window's use of it),
  // runs the post-login loader and starts the session's timers. On a loader failure the docked
  // lists are removed again and the error is thrown (DbError), so the login can stay open.
  void beginSession(Session& session, SessionKeeper* keeper);
  // While the password is checked: the lists of the session the login will give, built and
  // reading (nothing written, no timer started), so beginSession with that session and the same
  // rights only finishes the load. dropPreparedSession removes them when the login did not go
  // through. It returns once the lists are built; their rows come in the event loop's turns.
  void prepareSession(Session& session);
  void dropPreparedSession();
  // PostLoginLoad: can run again (an archive opened, a 1C import), replacing every docked list.
  void postLoginLoad();
  Session* session() const { return session_; }

  // SaveSessionSettings. False when something could not be saved (the reason was shown).
  bool saveSessionSettings();

  // The document sub-tabs: shown when a list is docked there and the user's row neither hides
  // nor denies them (ApplyDocumentTabRights); their order as the user last dragged it, kept in
  // the user's row (LoadDocTabOrder, SaveDocTabOrder).
  void applyDocumentTabRights();
  void loadDocTabOrder();
  void saveDocTabOrder();

  // Module tabs (RzPageControl1) and their pages by name.
  QTabWidget* mainTabs() const { return built()->tabs_; }
  QWidget* tabPage(const QString& name) const;
  // The page a slot docks into (a module tab or one of its sub-tabs), and what is docked there.
  QWidget* dockHost(DockSlot slot) const;
  QWidget* dockedList(DockSlot slot) const;
  QTabWidget* documentSubTabs() const { return built()->docTabs_; }  // RzPageControl4
  QTabWidget* reportSubTabs() const { return built()->reportTabs_; }

  // MainPage on the register's tab (ui::CardPages): cards opened "На новой вкладке". A card page
  // goes as soon as its card closes, or asks to (requestCloseCardTab): that card's page, whichever
  // page is current.
  ui::CardPages* cardPages() const { return built()->cardPages_; }
  int openCardOnTab(QWidget* card, const QString& caption);
  void requestCloseCardTab(QWidget* card);

  SettingsPage* settingsPage() const { return built()->settings_; }
  InterfacePage* interfacePage() const { return built()->interface_; }
  RegisterPeriod registerPeriod() const;
  bool registerLegendOff() const;
  void setRegisterPeriod(const RegisterPeriod& p);

  // What the mail intake connection of the loader left: empty when it was not tried, is still
  // under way or succeeded (mailIntakeStatusChanged tells when it is known).
  QString mailIntakeStatus() const { return mailIntakeStatus_; }
  QString suggestionServiceToken() const { return built()->serviceToken_; }
  const InstallSettings& install() const { return install_; }
  QString programFolder() const { return programFolder_; }
  bool referenceDataChanged = false;

  // The timers' work, one tick each (tests call them directly).
  void loginControlTick();  // 15 s: session mark, then the reminders
  void reminderTick();      // 15 min
  void taskTick();          // 1 s: task count, pending supplementary agreements
  QTimer* loginControlTimer() const { return loginTimer_; }
  QTimer* reminderTimer() const { return timer3_; }
  QTimer* taskTimer() const { return taskTimer_; }

  QLabel* pendingAgreementsNotice() const { return built()->label138_; }  // Label138
  QLabel* overdueApprovalsNotice() const { return built()->label30_; }    // Label30

  // The settings tab's handlers.
  void switchSkin(const QString& skinName);
  void saveSkin();
  void setFontSize(int size);
  void toggleSavePassword();
  void testMailConnection();
  void saveOtherSettings();
  void saveFileSettings();

 signals:
  void mailIntakeStatusChanged();
  // The register's period choice or one of its dates changed.
  void registerPeriodChanged();
  // "отключить цветовую легенду" ticked or unticked.
  void registerLegendToggled(bool off);
  // A caption of the legend was clicked: the register shows the contracts of that colour
  // (contracts::RowMark).
  void registerLegendClicked(int mark);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  // F1 released anywhere in the program, a modal card included: the help's contents.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Builds the tabs and pages once; every entry that needs them calls it.
  void ensureBuilt();
  TForm1* built() const {
    const_cast<TForm1*>(this)->ensureBuilt();
    return const_cast<TForm1*>(this);
  }
  void buildTabs();
  void buildSettings();
  void readIniFiles();
  void connectSettings();
  void fillFromSettingsRow();
  void fillFromUserRow();
  void clearDocked();
  // The loader in two halves: the lists (reads only) and the rest.
  void loadLists();
  void finishLoad();
  // The pending lists on the pages in view; `failLoad`: a failure is thrown, else told.
  void dockInView(bool failLoad);
  void dockPendingLater(int afterMs);
  void dockPending(DockSlot slot);
  void makeDocked(DockSlot slot);
  void showDockPlace(DockSlot slot, bool shown);
  void dockLists();
  void applyVisibility();
  void applyRoleButtons();
  void updateStatusBar();
  void updateCommandButtons();
  void connectMailIntakeLater(const QString& server, const QString& path);
  MailIniSettings mailFromEditors() const;

  QString programFolder_;
  bool built_ = false;
  InstallSettings install_;
  Session* session_ = nullptr;
  struct PreparedFor {
    int userId = 0;
    UserRights rights;
  };
  std::optional<PreparedFor> prepared_;
  QString mailIntakeServer_, mailIntakePath_;
  bool emptyPaidSums_ = false;
  SessionKeeper* keeper_ = nullptr;
  QString serviceToken_;
  QString mailIntakeStatus_;
  bool mailPasswordUnreadable_ = false;
  int mailIntakeAttempt_ = 0;
  int contractCountRequest_ = 0;  // the newest count of "Всего договоров"
  int fontSize_ = 10;  // uiFontSize: what FONT_SIZE holds, 10 or 12 or another stored size
  QSet<QString> departmentHidden_;

  QTabWidget* tabs_ = nullptr;
  QHash<QString, QWidget*> pages_;
  QTabWidget* docTabs_ = nullptr;
  QTabWidget* reportTabs_ = nullptr;
  ui::CardPages* cardPages_ = nullptr;
  QHash<int, QPointer<QWidget>> docked_;
  QList<DockSlot> pendingDocks_;  // registered, not made yet (in the docking order)
  bool dockingLater_ = false;
  SettingsPage* settings_ = nullptr;
  InterfacePage* interface_ = nullptr;

  QWidget* periodPanel_ = nullptr;
  QRadioButton* checkAll_ = nullptr;
  QRadioButton* checkYear_ = nullptr;
  QRadioButton* checkPeriod_ = nullptr;
  QDateEdit* startAll_ = nullptr;
  QDateEdit* endAll_ = nullptr;
  QWidget* legend_ = nullptr;
  QCheckBox* legendOff_ = nullptr;
  QLabel* label138_ = nullptr;
  QLabel* label30_ = nullptr;
  QLabel* statusCount_ = nullptr;
  QLabel* statusDate_ = nullptr;

  QTimer* loginTimer_ = nullptr;
  QTimer* timer3_ = nullptr;
  QTimer* taskTimer_ = nullptr;
  TickRunner loginTick_{QStringLiteral("Не удалось обновить отметку сеанса")};
  TickRunner reminderTick_{QStringLiteral("Не удалось проверить напоминания")};
  TickRunner taskTick_{QStringLiteral("Не удалось обновить счётчики")};
};

}  // namespace kv::shell
