#include "core/ui/shell/mainwindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/contracts/registercolours.h"
#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/db/upgrade.h"
#include "core/filestore/fbconnect.h"
#include "core/ui/journal/journalwindow.h"
#include "core/ui/shapes/listform.h"
#include "core/location.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/department.h"
#include "core/shell/doctabs.h"
#include "core/ui/shell/doctaborder.h"
#include "core/shell/loader.h"
#include "core/shell/maintabs.h"
#include "core/shell/sessionsave.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/cardpages.h"
#include "core/ui/shapes/pagedrag.h"
#include "core/ui/shell/settingstab.h"
#include "core/shell/shellservices.h"
#include "core/ui/shell/smtptestui.h"
#include "core/ui/shell/tablayout.h"
#include "core/ui/shell/tablayoutdialog.h"
#include "core/ui/aboutwindow.h"
#include "core/ui/commandbutton.h"
#include "core/ui/flowlayout.h"
#include "core/dialogs.h"
#include "core/ui/external.h"
#include "core/ui/skins.h"
#include "core/users/login.h"
#include "core/users/sessionkeeper.h"
#include "core/users/tabcatalog.h"
#include "core/ui/users/userwindows.h"

namespace kv::shell {

namespace {

// A notice label that opens its window on a click.
class NoticeClick : public QObject {
 public:
  NoticeClick(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      run_();
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> run_;
};

constexpr int kTaskTickMs = 1000;
constexpr int kReminderTickMs = 900000;
// How long after the window shows the lists out of view start to be made.
constexpr int kDockLaterMs = 150;
// A tick never waits long for another user's lock: the next tick comes soon enough.
constexpr int kTickWaitMs = 250;

QVBoxLayout* fillLayout(QWidget* page) {
  if (auto* l = qobject_cast<QVBoxLayout*>(page->layout())) return l;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// The context-help buttons of the module tabs, by tab.
struct TabHelp {
  const char* tab;
  const char* button;
  const char* topic;
};
const TabHelp kTabHelp[] = {
    {"TabSheet1", "ToolButton314", "reestr_dogovor_modul.htm"},
    {"TabSheet2", "Image13", "notifications_modul.htm"},
    {"TabSheet11", "RzToolButton18", "calendar_modul.htm"},
    {"TabSheet21", "ToolButton322", "dvizhenie_modul.htm"},
    {"TabSheet9", "ToolButton327", "licenzii_modules.htm"},
    {"TabSheet10", "ToolButton328", "notarial_docs_modul.htm"},
    {"TabSheet25", "ToolButton315", "propuska_modul.htm"},
    {"TabSheet20", "ToolButton91", "corporate_upravlenie_modul.htm"},
    {"TabSheet19", "ToolButton95", "upravlenie_imushest_modul.htm"},
    {"TabSheet27", "ToolButton329", "smeta_calculate_modul.htm"},
    {"TabSheet29", "ToolButton331", "naryad_zadanie_modul.htm"},
    {"TabSheet30", "ToolButton332", "defect_vedomost_modul.htm"},
    {"TabSheet3", "Image14", "Reports_modul.htm"},
};
// And of the document sub-tabs.
const TabHelp kSubTabHelp[] = {
    {"Внутренние", "ToolButton317", "topic30.htm"},
    {"Пользовательские", "ToolButton318", "topic31.htm"},
    {"Трудозатраты", "ToolButton321", "topic33.htm"},
};

// A strip at the top of a page with the help button on the right; the docked list goes below.
void addHelpStrip(QWidget* page, const char* name, const QString& topic) {
  auto* strip = new QWidget(page);
  strip->setObjectName(QStringLiteral("helpStrip"));
  auto* l = new QHBoxLayout(strip);
  l->setContentsMargins(2, 2, 2, 2);
  l->addStretch(1);
  l->addWidget(ui::helpButton(strip, name, topic));
  fillLayout(page)->addWidget(strip);
  page->setProperty(shell::kHostShowsHelp, true);
}

ShellCommand commandOf(QPushButton* b, const SettingsPage* s) {
  if (b == s->referenceBooks) return ShellCommand::ReferenceBooks;
  if (b == s->executors) return ShellCommand::ExecutorsApprovers;
  if (b == s->templates) return ShellCommand::Templates;
  if (b == s->cbRates) return ShellCommand::CentralBankRates;
  if (b == s->numberRepeat) return ShellCommand::NumberRepeat;
  if (b == s->loadLocalDb) return ShellCommand::LoadFromLocalDb;
  if (b == s->archive) return ShellCommand::Archive;
  if (b == s->refreshAgents) return ShellCommand::RefreshCounterparties;
  if (b == s->openReminders) return ShellCommand::OpenReminders;
  if (b == s->backup) return ShellCommand::Backup;
  if (b == s->synchronise) return ShellCommand::Synchronise;
  return ShellCommand::Exchange1C;
}

QList<QPushButton*> commandButtons(const SettingsPage* s) {
  return {s->referenceBooks, s->executors, s->templates, s->cbRates,       s->numberRepeat, s->loadLocalDb,
          s->archive,        s->refreshAgents, s->openReminders, s->backup, s->synchronise,  s->exchange1C};
}

// A legend caption: a click filters the register by its colour; under the mouse it turns blue.
class LegendLabel : public QLabel {
 public:
  LegendLabel(const QString& text, std::function<void()> clicked, QWidget* parent)
      : QLabel(text, parent), clicked_(std::move(clicked)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    if (clicked_) clicked_();
  }
  void enterEvent(QEnterEvent* e) override {
    QLabel::enterEvent(e);
    setStyleSheet(QStringLiteral("color:%1;").arg(contracts::colourFromBgr(0x149BF0).name()));
  }
  void leaveEvent(QEvent* e) override {
    QLabel::leaveEvent(e);
    setStyleSheet(QStringLiteral("color:black;"));
  }

 private:
  std::function<void()> clicked_;
};

const char* legendLabelName(contracts::RowMark mark) {
  switch (mark) {
    case contracts::RowMark::Expired: return "Label27";
    case contracts::RowMark::Ending: return "Label33";
    case contracts::RowMark::ApprovalsOpen: return "Label34";
    case contracts::RowMark::ApprovalsOverdue: return "Label29";
    case contracts::RowMark::WorkOverdue: return "Label87";
    case contracts::RowMark::None: break;
  }
  return "";
}

const QString kForbidSavePass = QStringLiteral("Запретить сохранение пароля");
const QString kAllowSavePass = QStringLiteral("Разрешить сохранение пароля");

}  // namespace

TForm1::TForm1(const QString& programFolder, const InstallSettings& install, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), install_(install) {
  setObjectName(QStringLiteral("TForm1"));
  setAcceptDrops(true);

  loginTimer_ = new QTimer(this);
  loginTimer_->setObjectName(QStringLiteral("loginControlTimer"));
  loginTimer_->setInterval(kHeartbeatIntervalMs);
  connect(loginTimer_, &QTimer::timeout, this, &TForm1::loginControlTick);
  timer3_ = new QTimer(this);
  timer3_->setObjectName(QStringLiteral("Timer3"));
  timer3_->setInterval(kReminderTickMs);
  connect(timer3_, &QTimer::timeout, this, &TForm1::reminderTick);
  timer3_->start();  // does nothing before the login
  taskTimer_ = new QTimer(this);
  taskTimer_->setObjectName(QStringLiteral("UpdateTaskTimer"));
  taskTimer_->setInterval(kTaskTickMs);
  connect(taskTimer_, &QTimer::timeout, this, &TForm1::taskTick);

  // The user card offers the tabs in the window's order.
  QPointer<TForm1> self(this);
  registerTabCatalog(TabCatalogKind::MainWindow, [self] {
    TabList list;
    if (self) {
      QTabWidget* tabs = self->mainTabs();
      for (int i = 0; i < tabs->count(); ++i) list << qMakePair(tabs->widget(i)->objectName(), tabs->tabText(i));
    } else {
      for (const MainTabDef& t : shell::mainTabs()) list << qMakePair(t.name, t.caption);
    }
    list.removeIf([](const QPair<QString, QString>& t) { return t.first == kCalendarTab; });
    return list;
  });

  // Commands that add or remove contracts anywhere keep "Всего договоров" true.
  setContractCountListener([self] {
    if (self && self->built_ && self->session_) self->updateStatusBar();
  });

  qApp->installEventFilter(this);

  // The size it takes where the desktop does not maximise it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->availableGeometry().size() * 9 / 10);
  setWindowState(windowState() | Qt::WindowMaximized);
}

TForm1::~TForm1() = default;

void TForm1::ensureBuilt() {
  if (built_) return;
  built_ = true;
  buildTabs();
  buildSettings();
  readIniFiles();
  connectSettings();
  tabs_->setCurrentIndex(0);
}

void TForm1::prepare() {
  ensureBuilt();
  ui::ApplySkin(ui::readSkinName(programFolder_), this);
}

void TForm1::buildTabs() {
  auto* central = new QWidget(this);
  auto* cl = new QVBoxLayout(central);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(0);

  // The strip above the tabs.
  auto* top = new QWidget(central);
  top->setObjectName(QStringLiteral("topStrip"));
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(4, 2, 4, 2);
  auto* about = new QToolButton(top);
  about->setObjectName(QStringLiteral("AboutButton"));
  about->setText(QStringLiteral("О программе"));
  about->setAutoRaise(true);
  connect(about, &QToolButton::clicked, this,
          [this] { ui::showAboutWindow(install_, session_ ? session_->skinName : ui::readSkinName(programFolder_), this); });
  auto* helpLink = new QLabel(QStringLiteral("<a href=\"help\">Справка</a>"), top);
  helpLink->setObjectName(QStringLiteral("Label1"));
  connect(helpLink, &QLabel::linkActivated, this, [] { ui::openHelpTopic(QString()); });
  tl->addStretch(1);
  tl->addWidget(about);
  tl->addWidget(helpLink);
  cl->addWidget(top);

  tabs_ = new QTabWidget(central);
  tabs_->setObjectName(QStringLiteral("RzPageControl1"));
  buildMainTabPages(tabs_);
  for (int i = 0; i < tabs_->count(); ++i) pages_.insert(tabs_->widget(i)->objectName(), tabs_->widget(i));
  cl->addWidget(tabs_, 1);
  setCentralWidget(central);

  for (const TabHelp& h : kTabHelp)
    if (QWidget* page = pages_.value(QString::fromLatin1(h.tab))) addHelpStrip(page, h.button, QString::fromLatin1(h.topic));

  // The register's tab: MainPage, whose first page holds the period, the notices and the
  // register; a contract card on another page has none of them above it.
  QWidget* reg = pages_.value(kRegisterTab);
  {
    cardPages_ = new ui::CardPages(reg);
    cardPages_->setObjectName(QStringLiteral("MainPage"));
    auto* first = new QWidget(cardPages_);
    first->setObjectName(QStringLiteral("registerPage"));
    cardPages_->setListPage(first, QStringLiteral("Все договоры"));
    fillLayout(reg)->addWidget(cardPages_, 1);
    periodPanel_ = new QWidget(reg);
    periodPanel_->setObjectName(QStringLiteral("periodPanel"));
    // The legend goes on a line of its own: beside the period it made the window wider than a
    // 1024-pixel screen.
    auto* rows = new QVBoxLayout(periodPanel_);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* pl = new QHBoxLayout;
    rows->addLayout(pl);
    checkAll_ = new QRadioButton(QStringLiteral("Все"), periodPanel_);
    checkAll_->setObjectName(QStringLiteral("CheckAll"));
    checkYear_ = new QRadioButton(QStringLiteral("За последний год"), periodPanel_);
    checkYear_->setObjectName(QStringLiteral("checkYear"));
    // The button has always meant the current calendar year.
    checkYear_->setToolTip(QStringLiteral("Договоры с датой заключения с 1 января по 31 декабря текущего года"));
    checkPeriod_ = new QRadioButton(QStringLiteral("За период с"), periodPanel_);
    checkPeriod_->setObjectName(QStringLiteral("checkPeriod"));
    startAll_ = ui::makeDateEdit(QStringLiteral("startAll"), periodPanel_);
    endAll_ = ui::makeDateEdit(QStringLiteral("endAll"), periodPanel_);
    // The register follows the period at once; a range needs both dates.
    for (QRadioButton* r : {checkAll_, checkYear_, checkPeriod_})
      connect(r, &QRadioButton::toggled, this, [this](bool on) {
        if (on) emit registerPeriodChanged();
      });
    for (QDateEdit* d : {startAll_, endAll_})
      connect(d, &QDateEdit::dateChanged, this, [this] {
        if (checkPeriod_->isChecked()) emit registerPeriodChanged();
      });
    checkAll_->setChecked(true);
    pl->addWidget(checkAll_);
    pl->addWidget(checkYear_);
    pl->addWidget(checkPeriod_);
    pl->addWidget(startAll_);
    pl->addWidget(new QLabel(QStringLiteral("по"), periodPanel_));
    pl->addWidget(endAll_);
    pl->addStretch(1);

    legend_ = new QWidget(periodPanel_);
    legend_->setObjectName(QStringLiteral("registerLegend"));
    // Wrapped onto a second line where the window is narrow.
    auto* ll = new ui::FlowLayout(legend_, 12);
    for (const contracts::LegendEntry& e : contracts::registerLegend()) {
      auto* entry = new QWidget(legend_);
      auto* el = new QHBoxLayout(entry);
      el->setContentsMargins(0, 0, 0, 0);
      auto* mark = new QLabel(entry);
      mark->setFixedSize(12, 12);
      mark->setStyleSheet(QStringLiteral("background:%1;border:1px solid gray;").arg(e.colour.name()));
      el->addWidget(mark);
      const contracts::RowMark m = e.mark;
      auto* caption = new LegendLabel(e.caption, [this, m] { emit registerLegendClicked(int(m)); }, entry);
      caption->setObjectName(QString::fromLatin1(legendLabelName(m)));
      caption->setToolTip(QStringLiteral("Показать такие договоры"));
      el->addWidget(caption);
      ll->addWidget(entry);
    }
    legendOff_ = new QCheckBox(QStringLiteral("отключить цветовую легенду"), legend_);
    legendOff_->setObjectName(QStringLiteral("checkLegendOff"));
    connect(legendOff_, &QCheckBox::toggled, this, &TForm1::registerLegendToggled);
    ll->addWidget(legendOff_);
    rows->addWidget(legend_);
    fillLayout(first)->addWidget(periodPanel_);

    label138_ = new QLabel(QStringLiteral("Внимание: есть доп. соглашения вступающие в силу и изменяющие сумму договора "
                                          "(для просмотра нажмите здесь)"),
                           reg);
    label138_->setObjectName(QStringLiteral("Label138"));
    label138_->setCursor(Qt::PointingHandCursor);
    label138_->installEventFilter(new NoticeClick(label138_, [this] {
      if (!session_ || !openPendingAgreements(*session_, this)) return;
      label138_->setVisible(hasPendingSupplementaryAgreements(*session_->db, session_->now().date()));
    }));
    label30_ = new QLabel(QStringLiteral("Внимание: в списке есть договоры с просроченными согласованиями (для "
                                         "просмотра нажмите здесь)"),
                          reg);
    label30_->setObjectName(QStringLiteral("Label30"));
    for (QLabel* l : {label138_, label30_}) {
      l->setStyleSheet(QStringLiteral("color:#b00000;font-weight:bold;padding:2px 6px;"));
      l->setWordWrap(true);
      l->setVisible(false);
      fillLayout(first)->addWidget(l);
    }

  }

  auto makeSubTabs = [this](const QString& tab, const char* name, const QStringList& captions) {
    QWidget* page = pages_.value(tab);
    auto* sub = new QTabWidget(page);
    sub->setObjectName(QString::fromLatin1(name));
    for (const QString& c : captions) {
      auto* p = new QWidget(sub);
      p->setObjectName(QStringLiteral("subTab"));
      p->setProperty("subTabCaption", c);
      sub->addTab(p, c);
      for (const TabHelp& h : kSubTabHelp)
        if (c == QString::fromUtf8(h.tab)) addHelpStrip(p, h.button, QString::fromLatin1(h.topic));
    }
    fillLayout(page)->addWidget(sub, 1);
    return sub;
  };
  docTabs_ = makeSubTabs(kDocumentsTab, "RzPageControl4", shell::documentSubTabs());
  docTabs_->setMovable(true);  // the order is kept per user
  connect(docTabs_->tabBar(), &QTabBar::tabMoved, this, [this] { saveDocTabOrder(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (session_ && tabs_->currentWidget() == pages_.value(kDocumentsTab)) {
      applyDocumentTabRights();
      loadDocTabOrder();
    }
  });
  reportTabs_ = makeSubTabs(kReportsTab, "ReportsPage", shell::reportSubTabs());
  for (QTabWidget* t : {tabs_, docTabs_, reportTabs_})
    connect(t, &QTabWidget::currentChanged, this, [this] { dockInView(false); });
  // A sub-tab shows once a list is docked on it.
  for (QTabWidget* sub : {docTabs_, reportTabs_})
    for (int i = 0; i < sub->count(); ++i) sub->setTabVisible(i, false);
}

void TForm1::buildSettings() {
  settings_ = new SettingsPage(pages_.value(kSettingsTab));
  fillLayout(pages_.value(kSettingsTab))->addWidget(settings_);
  interface_ = new InterfacePage(pages_.value(kInterfaceTab));
  fillLayout(pages_.value(kInterfaceTab))->addWidget(interface_);
  // Until the login fills them from the user's row, the reminders are off.
  settings_->remindersOff->setChecked(true);
  statusCount_ = new QLabel(this);
  statusCount_->setObjectName(QStringLiteral("StatusBarPanel1"));
  statusDate_ = new QLabel(this);
  statusDate_->setObjectName(QStringLiteral("StatusBarPanel2"));
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusBar()->addWidget(statusCount_, 1);
  statusBar()->addPermanentWidget(statusDate_);
}

void TForm1::readIniFiles() {
  serviceToken_ = readServiceToken(programFolder_);

  const MailIniSettings mail = readMailIni(programFolder_);
  settings_->mailServer->setText(mail.server);
  settings_->mailLogin->setText(mail.login);
  settings_->mailPassword->setText(mail.password);
  mailPasswordUnreadable_ = mail.passwordUnreadable;
  if (mail.passwordUnreadable)
    settings_->mailPassword->setPlaceholderText(QStringLiteral("пароль не прочитан: введите его заново"));
  bool portOk = false;
  const int port = mail.port.toInt(&portOk);
  settings_->mailPort->setValue(portOk && port > 0 && port <= 65535 ? port : 25);
  settings_->mailSsl->setChecked(mail.ssl);

  const QDate today = QDate::currentDate();
  RegisterPeriod period;
  period.choice = readDefaultPeriod(programFolder_);
  period.from = today.addDays(-365);
  period.to = today;
  setRegisterPeriod(period);

  const QString skin = ui::readSkinName(programFolder_);
  settings_->styleBlue->setChecked(skin == ui::kSkinOffice2007Blue);
  settings_->styleOrange->setChecked(skin != ui::kSkinOffice2007Blue);
  // The window is skinned once, when it is first shown.
  settings_->savePassword->setText(readSavePasswordForbidden(programFolder_) ? kAllowSavePass : kForbidSavePass);

  restoreTabOrder(tabs_, programFolder_);
  interface_->videoLessons->setEnabled(!install_.videoLessonsUrl.trimmed().isEmpty());
}

void TForm1::connectSettings() {
  SettingsPage* s = settings_;
  connect(s->styleOrange, &QRadioButton::clicked, this, [this] { switchSkin(ui::kSkinCaramel); });
  connect(s->styleBlue, &QRadioButton::clicked, this, [this] { switchSkin(ui::kSkinOffice2007Blue); });
  connect(s->saveSkin, &QPushButton::clicked, this, &TForm1::saveSkin);
  connect(s->comboFont, &QComboBox::activated, this,
          [this](int index) { setFontSize(settings_->comboFont->itemText(index).toInt()); });
  auto tabLayout = [this] {
    if (!session_) return;
    openTabLayoutDialog(*session_, tabs_, this);
    keepLastTabShown(tabs_);
  };
  connect(s->tabLayout, &QPushButton::clicked, this, tabLayout);
  connect(interface_->tabLayout, &QToolButton::clicked, this, tabLayout);
  connect(interface_->help, &QToolButton::clicked, this, [] { ui::openHelpTopic(QString()); });
  connect(interface_->videoLessons, &QToolButton::clicked, this, [this] { ui::openWebAddress(install_.videoLessonsUrl); });
  connect(s->journal, &QPushButton::clicked, this, [this] {
    if (session_) openJournalWindow(*session_, this);
  });
  connect(s->users, &QPushButton::clicked, this, [this] {
    if (session_) ui::openUsersWindow(*session_, this);
  });
  for (QPushButton* b : commandButtons(s)) {
    const ShellCommand command = commandOf(b, s);
    connect(b, &QPushButton::clicked, this, [this, command] {
      if (session_) runShellCommand(command, *session_, this);
    });
  }
  connect(s->saveOther, &QPushButton::clicked, this, &TForm1::saveOtherSettings);
  connect(s->saveSettings, &QPushButton::clicked, this, [this] { saveSessionSettings(); });
  connect(s->mailTest, &QPushButton::clicked, this, &TForm1::testMailConnection);
  connect(s->importExportInfo, &QPushButton::clicked, this,
          [this] { ui::showAboutWindow(install_, session_ ? session_->skinName : ui::kSkinCaramel, this); });
  connect(s->module, &QPushButton::clicked, this, [this] { ui::runImportExportModule(programFolder_, this); });
  connect(s->savePassword, &QPushButton::clicked, this, &TForm1::toggleSavePassword);
  connect(s->saveFiles, &QPushButton::clicked, this, &TForm1::saveFileSettings);
  updateCommandButtons();
}

void TForm1::updateCommandButtons() {
  // A window of a subsystem not in this program leaves its button disabled.
  for (QPushButton* b : commandButtons(settings_)) b->setEnabled(isShellCommandRegistered(commandOf(b, settings_)));
  settings_->contractState->setEnabled(false);
}

QWidget* TForm1::tabPage(const QString& name) const { return built()->pages_.value(name); }

QWidget* TForm1::dockHost(DockSlot slot) const {
  built();
  const DockPlace place = dockPlace(slot);
  if (slot == DockSlot::ContractRegister) return cardPages_->widget(0);
  QWidget* page = pages_.value(place.tab);
  if (!page || place.subTab.isEmpty()) return page;
  QTabWidget* sub = place.tab == kDocumentsTab ? docTabs_ : reportTabs_;
  for (int i = 0; i < sub->count(); ++i)
    if (sub->widget(i)->property("subTabCaption").toString() == place.subTab) return sub->widget(i);
  return nullptr;
}

QWidget* TForm1::dockedList(DockSlot slot) const {
  auto* self = const_cast<TForm1*>(built());
  if (self->pendingDocks_.contains(slot)) self->dockPending(slot);
  return self->docked_.value(int(slot)).data();
}

RegisterPeriod TForm1::registerPeriod() const {
  built();
  RegisterPeriod p;
  p.choice = checkYear_->isChecked()     ? PeriodChoice::CurrentYear
             : checkPeriod_->isChecked() ? PeriodChoice::Range
                                         : PeriodChoice::All;
  p.from = ui::dateOf(startAll_);
  p.to = ui::dateOf(endAll_);
  return p;
}

bool TForm1::registerLegendOff() const { return legendOff_->isChecked(); }

void TForm1::setRegisterPeriod(const RegisterPeriod& p) {
  ensureBuilt();
  checkAll_->setChecked(p.choice == PeriodChoice::All);
  checkYear_->setChecked(p.choice == PeriodChoice::CurrentYear);
  checkPeriod_->setChecked(p.choice == PeriodChoice::Range);
  startAll_->setDate(p.from.isValid() ? p.from : startAll_->minimumDate());
  endAll_->setDate(p.to.isValid() ? p.to : endAll_->minimumDate());
}

void TForm1::applyDepartment(const DepartmentChoice& choice) {
  ensureBuilt();
  departmentHidden_.clear();
  for (const QString& name : choice.hiddenTabs) departmentHidden_.insert(name);
  for (int i = 0; i < tabs_->count(); ++i) {
    const QString name = tabs_->widget(i)->objectName();
    if (departmentHidden_.contains(name)) tabs_->setTabVisible(i, false);
    if (choice.shownTabs.contains(name)) tabs_->setTabVisible(i, true);
  }
  legend_->setVisible(!choice.hideRegisterLegend);
  QStringList visible;
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->isTabVisible(i)) visible << tabs_->widget(i)->objectName();
  const QString active = departmentActiveTab(choice, visible);
  if (!active.isEmpty()) tabs_->setCurrentWidget(pages_.value(active));
  keepLastTabShown(tabs_);
}

// ---- the session ----

void TForm1::prepareSession(Session& session) {
  ensureBuilt();
  dropPreparedSession();
  session_ = &session;
  session_->serviceToken = serviceToken_;
  try {
    loadLists();
    prepared_ = PreparedFor{session.userId, session.rights};
  } catch (const db::DbError&) {
    // The login's own load tries again and says what failed.
    dropPreparedSession();
  }
}

void TForm1::dropPreparedSession() {
  if (!prepared_) return;
  prepared_.reset();
  clearDocked();
  session_ = nullptr;
}

void TForm1::beginSession(Session& session, SessionKeeper* keeper) {
  ensureBuilt();
  // The lists built while the password was checked serve when the login gave that session.
  const bool prepared = prepared_ && session_ == &session && prepared_->userId == session.userId &&
                        prepared_->rights == session.rights;
  if (!prepared) dropPreparedSession();
  prepared_.reset();
  session_ = &session;
  keeper_ = keeper;
  session_->serviceToken = serviceToken_;
  try {
    if (prepared)
      finishLoad();
    else
      postLoginLoad();
  } catch (...) {
    clearDocked();
    session_ = nullptr;
    keeper_ = nullptr;
    throw;
  }
  loginTimer_->start();
  taskTimer_->start();
}

void TForm1::clearDocked() {
  for (auto it = docked_.begin(); it != docked_.end(); ++it)
    if (QWidget* w = it.value().data()) delete w;
  docked_.clear();
  pendingDocks_.clear();
  // Cards on pages belong to the connection being replaced: left open they would save into the
  // next one.
  cardPages_->dropCards();
  for (QTabWidget* sub : {docTabs_, reportTabs_})
    for (int i = 0; i < sub->count(); ++i) sub->setTabVisible(i, false);
}

void TForm1::postLoginLoad() {
  loadLists();
  finishLoad();
}

void TForm1::loadLists() {
  ensureBuilt();
  Session& s = *session_;
  const db::Database& db = s.database();
  clearDocked();

  const ProgramSettings ps = readProgramSettings(db);
  settings_->ndsDefault->setValue(ps.ndsDefault);
  settings_->stavkaCb->setValue(ps.stavkaCb);
  settings_->kofNeust->setValue(int(ps.kofNeust));
  settings_->loadTextDoc->setChecked(ps.loadTextDoc);
  settings_->loadTextPdf->setChecked(ps.loadTextPdf);
  settings_->optimDog->setChecked(ps.optimDogList);
  ui::setFileTextSettings(ps.loadTextDoc, ps.loadTextPdf);
  mailIntakeServer_ = ps.serverMailDb;
  mailIntakePath_ = ps.pathMailDb;

  // Skinned before the lists come in: each is polished once, inside the skinned window, and not
  // again under the window's sheet at the first show.
  ui::ApplySkin(s.skinName, this);
  dockLists();
  // The lists that show with the window read meanwhile (while the password is checked, at the login).
  for (ui::ListForm* list : findChildren<ui::ListForm*>())
    if (list->isVisibleTo(this)) list->loadAhead();

  label30_->setVisible(false);
  label138_->setVisible(false);
  if (departmentComputesNotices(s.departmentFilter)) {
    label30_->setVisible(hasOverdueApprovals(db, s.now()));
    label138_->setVisible(hasPendingSupplementaryAgreements(db, s.now().date()));
  }
  updateStatusBar();
  // Looked for here, so the write after the login costs nothing when there is none.
  emptyPaidSums_ = hasEmptyPaidSums(db);
}

void TForm1::finishLoad() {
  Session& s = *session_;
  const db::Database& db = s.database();
  if (emptyPaidSums_) resetEmptyPaidSums(db);
  connectMailIntakeLater(mailIntakeServer_, mailIntakePath_);

  ensurePassFolders(db);
  refreshPassStates(db, s.now());

  // The user's own settings, from the user's row (by key: never another user's).
  const UserShellSettings us = readUserShellSettings(db, s.userId);
  fontSize_ = us.fontSize;
  s.fontSize = us.fontSize;
  settings_->comboFont->setCurrentText(QString::number(fontComboItem(us.fontSize)));
  ui::setUiFontSize(fontSize_);
  ui::setApplicationFontSize(fontSize_);
  for (int i = 0; i < settings_->contractHorizons.size() && i < us.contractHorizons.size(); ++i)
    settings_->contractHorizons.at(i)->setValue(us.contractHorizons.at(i));
  for (int i = 0; i < settings_->tenderHorizons.size() && i < us.tenderHorizons.size(); ++i)
    settings_->tenderHorizons.at(i)->setValue(us.tenderHorizons.at(i));
  settings_->remindersOff->setChecked(us.remindersOff);
  settings_->offerTask->setChecked(us.offerTask);

  if (shellHooks().afterLoad) shellHooks().afterLoad(s, this);
}

void TForm1::connectMailIntakeLater(const QString& server, const QString& path) {
  // The mail intake service's database, when the settings name one. A server that does not
  // answer can take long to refuse: the attempt is tried off the window's thread first, and the
  // connection (which belongs to this thread) is made only once the server answered.
  const int attempt = ++mailIntakeAttempt_;
  mailIntakeStatus_.clear();
  filestore::closeFirebird(filestore::mailIntakeConnectionName);
  if (server.trimmed().isEmpty()) return;
  const QString user = install_.firebirdUser, password = install_.firebirdPassword;
  auto* watcher = new QFutureWatcher<filestore::FbCheck>(this);
  connect(watcher, &QFutureWatcher<filestore::FbCheck>::finished, this, [=, this] {
    const filestore::FbCheck probe = watcher->result();
    watcher->deleteLater();
    if (attempt != mailIntakeAttempt_) return;  // a later load asked again
    if (probe.ok)
      mailIntakeStatus_ = filestore::connectMailIntake(server, path, user, password).statusText;
    else
      mailIntakeStatus_ = QStringLiteral(" Ошибка подключения к базе данных сервиса : ") + probe.message;
    emit mailIntakeStatusChanged();
  });
  watcher->setFuture(QtConcurrent::run([=] { return filestore::probeFirebird(server, path, user, password); }));
}

namespace {

// Whether `w` is on the pages its tab widgets show now (the window itself may be hidden).
bool onCurrentPages(const QWidget* w, const QWidget* top) {
  for (const QWidget* c = w; c && c != top; c = c->parentWidget())
    if (auto* stack = qobject_cast<const QStackedWidget*>(c->parentWidget()))
      if (stack->currentWidget() != c) return false;
  return true;
}

}  // namespace

void TForm1::dockLists() {
  // The lists on the pages in view are made now; the others once the window is up, one per turn
  // of the event loop, or at once when their page comes into view or someone asks for them, so the
  // login does not wait for every list of the program.
  periodPanel_->setVisible(false);
  for (DockSlot slot : dockOrder()) {
    if (!dockFactory(slot) || !dockHost(slot)) continue;
    pendingDocks_.append(slot);
    showDockPlace(slot, true);
  }
  // A list in view that cannot be made fails the load, as the whole load did.
  dockInView(true);
  applyDocumentTabRights();
  loadDocTabOrder();
  if (isVisible()) dockPendingLater(kDockLaterMs);
}

void TForm1::dockInView(bool failLoad) {
  const QList<DockSlot> pending = pendingDocks_;
  for (DockSlot slot : pending) {
    if (!onCurrentPages(dockHost(slot), this)) continue;
    if (failLoad)
      makeDocked(slot);
    else
      dockPending(slot);
  }
}

void TForm1::dockPendingLater(int afterMs) {
  if (pendingDocks_.isEmpty() || dockingLater_) return;
  dockingLater_ = true;
  QTimer::singleShot(afterMs, this, [this] {
    dockingLater_ = false;
    if (pendingDocks_.isEmpty()) return;
    dockPending(pendingDocks_.front());
    dockPendingLater(0);
  });
}

void TForm1::dockPending(DockSlot slot) {
  // Made after the load: a list that cannot be made says why and leaves its page empty.
  try {
    makeDocked(slot);
  } catch (const db::DbError& e) {
    showDockPlace(slot, false);
    ui::ShowRefusal(e);
  }
}

void TForm1::showDockPlace(DockSlot slot, bool shown) {
  const DockPlace place = dockPlace(slot);
  if (!place.subTab.isEmpty()) {
    QTabWidget* sub = place.tab == kDocumentsTab ? docTabs_ : reportTabs_;
    sub->setTabVisible(sub->indexOf(dockHost(slot)), shown);
  }
  if (slot == DockSlot::ContractRegister) periodPanel_->setVisible(shown);
}

void TForm1::makeDocked(DockSlot slot) {
  if (!pendingDocks_.removeOne(slot) || !session_) return;
  const DockFactory factory = dockFactory(slot);
  QWidget* host = dockHost(slot);
  QWidget* list = factory(*session_, host);
  if (!list) {
    showDockPlace(slot, false);
    return;
  }
  list->setWindowFlags(Qt::Widget);
  fillLayout(host)->addWidget(list, 1);
  list->show();
  docked_.insert(int(slot), list);
}

void TForm1::applyDocumentTabRights() {
  ensureBuilt();
  if (!session_) return;
  QHash<int, bool> hidden;
  try {
    hidden = hiddenDocumentTabs(session_->database(), session_->userId);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
    return;
  }
  QSet<QWidget*> dockedPages;
  for (const QPointer<QWidget>& w : std::as_const(docked_))
    if (w) dockedPages.insert(w->parentWidget());
  for (DockSlot slot : std::as_const(pendingDocks_)) dockedPages.insert(dockHost(slot));
  bool any = false;
  for (int i = 0; i < docTabs_->count(); ++i) {
    QWidget* page = docTabs_->widget(i);
    const QString hint = documentTabHint(page->property("subTabCaption").toString());
    int n = 0;
    for (const DocumentTab& t : documentTabList())
      if (t.hint == hint) n = t.n;
    const bool shown = dockedPages.contains(page) && !(n > 0 && hidden.value(n));
    docTabs_->setTabVisible(i, shown);
    any = any || shown;
  }
  docTabs_->setVisible(any);
}

namespace {
QString mainDocTabHint(QWidget* page) { return documentTabHint(page->property("subTabCaption").toString()); }
}  // namespace

void TForm1::loadDocTabOrder() {
  ensureBuilt();
  if (session_) ui::restoreDocumentTabOrder(docTabs_, session_->database(), session_->userId, mainDocTabHint);
}

void TForm1::saveDocTabOrder() {
  ensureBuilt();
  if (session_) ui::storeDocumentTabOrder(docTabs_, session_->database(), session_->userId, mainDocTabHint);
}

void TForm1::updateStatusBar() {
  const QDate today = session_ ? session_->now().date() : QDate::currentDate();
  statusDate_->setText(QStringLiteral("Дата : ") + today.toString(QStringLiteral("dd.MM.yyyy")));
  if (!session_ || !session_->db) return;
  // Counted on the session's read worker: over many contracts the count takes a while. Only the
  // latest count is shown, and a failed one leaves the line as it was.
  const int request = ++contractCountRequest_;
  auto* watcher = new QFutureWatcher<int>(this);
  connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    if (request != contractCountRequest_ || !session_ || !watcher->future().isResultReadyAt(0)) return;
    statusCount_->setText(QStringLiteral("Всего договоров : ") + QString::number(watcher->result()));
  });
  watcher->setFuture(session_->database().reader().run<int>([](const db::Database& db) { return countContracts(db); }));
}

bool TForm1::saveSessionSettings() {
  ensureBuilt();
  bool ok = true;
  if (shellHooks().saveMainGridLayouts) shellHooks().saveMainGridLayouts(this);
  QString error;
  // A password that could not be read stays as it was in the file until a new one is typed.
  MailIniSettings mail = mailFromEditors();
  if (!(mailPasswordUnreadable_ && mail.password.isEmpty())) {
    if (!writeMailIni(programFolder_, mail, &error)) {
      ui::ShowInfo(error);
      ok = false;
    } else {
      mailPasswordUnreadable_ = false;
      settings_->mailPassword->setPlaceholderText(QString());
    }
  }
  if (session_) {
    UserShellSettings us;
    us.contractHorizons.clear();
    us.tenderHorizons.clear();
    for (QSpinBox* sb : settings_->contractHorizons) us.contractHorizons << sb->value();
    for (QSpinBox* sb : settings_->tenderHorizons) us.tenderHorizons << sb->value();
    us.remindersOff = settings_->remindersOff->isChecked();
    us.offerTask = settings_->offerTask->isChecked();
    us.fontSize = fontSize_;
    try {
      saveUserShellSettings(*session_, us);
    } catch (const db::DbError& e) {
      ui::ShowInfo(QStringLiteral("Не удалось сохранить настройки пользователя: ") + e.message(), e.detail());
      ok = false;
    }
  }
  if (!writeDefaultPeriod(programFolder_, registerPeriod().choice)) ok = false;
  return ok;
}

MailIniSettings TForm1::mailFromEditors() const {
  MailIniSettings m;
  m.server = settings_->mailServer->text().trimmed();
  m.login = settings_->mailLogin->text().trimmed();
  m.password = settings_->mailPassword->text();
  m.port = QString::number(settings_->mailPort->value());
  m.ssl = settings_->mailSsl->isChecked();
  return m;
}

// ---- shown and closed ----

void TForm1::setVisible(bool visible) {
  // Built before it shows: children added to a shown window would stay hidden.
  if (visible) ensureBuilt();
  QMainWindow::setVisible(visible);
  // After the window's first paint.
  if (visible) dockPendingLater(kDockLaterMs);
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  referenceDataChanged = false;
  ui::ApplySkin(session_ ? session_->skinName : ui::readSkinName(programFolder_), this);
  if (session_ && session_->db && session_->db->isOpen()) {
    db::Database& db = *session_->db;
    try {
      if (db::checkSchemaVersion(db).state != db::VersionState::Current) {
        // Only another program can have changed the file since the start.
        const QString folder = QFileInfo(db.path()).absolutePath();
        if (connectMainDatabase(db, folder, install_.networkClientMode) == ConnectOutcome::ExitProgram) {
          QTimer::singleShot(0, qApp, &QCoreApplication::quit);
          return;
        }
      }
      applyVisibility();
    } catch (const db::DbError& ex) {
      ui::ShowRefusal(ex);
    }
  }
  applyRoleButtons();
}

void TForm1::applyVisibility() {
  applyTabVisibility(tabs_, programFolder_, hiddenTabsForUser(session_->database(), session_->userId),
                     departmentHidden_);
  keepLastTabShown(tabs_);
}

void TForm1::applyRoleButtons() {
  const QString role = session_ ? session_->role : kRoleAdmin;
  const bool admin = session_ ? session_->isAdmin() : false;
  updateCommandButtons();
  if (role == kRoleUser)
    for (QPushButton* b : {settings_->backup, settings_->synchronise, settings_->loadLocalDb, settings_->exchange1C})
      b->setEnabled(false);
  settings_->users->setEnabled(admin);
  settings_->savePassword->setEnabled(admin);
}

void TForm1::closeEvent(QCloseEvent* e) {
  ensureBuilt();
  if (ui::AskYesNo(QStringLiteral("Завершить работу с программой?")) != ui::kYes) {
    e->ignore();
    return;
  }
  // A card on a page asks its own question, so its edits are not lost unasked; "Отмена" or a
  // refused save keeps the program open.
  if (!cardPages_->closeCards()) {
    e->ignore();
    return;
  }
  loginTimer_->stop();
  timer3_->stop();
  taskTimer_->stop();
  saveSessionSettings();
  if (keeper_) keeper_->endSession();
  e->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  // One release reaches the filter once per receiver on its way up: only the widget's own counts.
  if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 && watched->isWidgetType() &&
      !static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
      watched == (QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow())) {
    ui::openHelpTopic(QString());
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  if (shellHooks().filesDropped && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  ensureBuilt();
  QStringList paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  if (shellHooks().filesDropped && !paths.isEmpty() && session_) {
    e->acceptProposedAction();
    shellHooks().filesDropped(*session_, paths, this);
  }
}

// ---- timers ----

void TForm1::loginControlTick() {
  ensureBuilt();
  if (!session_ || !session_->db || !session_->db->isOpen()) return;
  loginTick_.run([this] {
    db::ShortWaitScope wait(*session_->db, kTickWaitMs);
    heartbeat(*session_->db, session_->userId, session_->now());
  });
  reminderTick();
}

void TForm1::reminderTick() {
  ensureBuilt();
  if (!session_ || settings_->remindersOff->isChecked()) return;
  const ShellHooks& h = shellHooks();
  if (!h.reminderTick || (h.reminderWindowShowing && h.reminderWindowShowing())) return;
  reminderTick_.run([this, &h] { h.reminderTick(*session_); });
}

void TForm1::taskTick() {
  ensureBuilt();
  if (!session_ || !session_->db || !session_->db->isOpen()) return;
  taskTick_.run([this] {
    db::ShortWaitScope wait(*session_->db, kTickWaitMs);
    if (shellHooks().taskCount) {
      if (const auto count = shellHooks().taskCount(*session_)) {
        const int i = tabs_->indexOf(pages_.value(kTasksTab));
        // Only a changed caption is set: each setting lays the tab bar out again and scrolls it
        // back to the current tab, so the tabs past the edge could not be reached by its arrows.
        const QString text = QStringLiteral("Календарь/Задачи (%1)").arg(*count);
        if (tabs_->tabText(i) != text) tabs_->setTabText(i, text);
        // Red while there are open tasks.
        const QColor colour = *count > 0 ? QColor(Qt::red) : tabs_->palette().color(QPalette::WindowText);
        if (tabs_->tabBar()->tabTextColor(i) != colour) tabs_->tabBar()->setTabTextColor(i, colour);
      }
    }
    if (departmentComputesNotices(session_->departmentFilter))
      label138_->setVisible(hasPendingSupplementaryAgreements(*session_->db, session_->now().date()));
  });
}

// ---- cards on tabs ----

int TForm1::openCardOnTab(QWidget* card, const QString& caption) {
  ensureBuilt();
  // A card that closes itself frees its page at once; any other page goes by requestCloseCardTab.
  return cardPages_->addCardPage(card, caption, qobject_cast<QDialog*>(card));
}

void TForm1::requestCloseCardTab(QWidget* card) {
  ensureBuilt();
  cardPages_->closePage(card);
}

// ---- settings tab handlers ----

void TForm1::switchSkin(const QString& skinName) {
  ensureBuilt();
  const QString skin = ui::normalizedSkinName(skinName);
  if (session_) session_->skinName = skin;
  settings_->styleBlue->setChecked(skin == ui::kSkinOffice2007Blue);
  settings_->styleOrange->setChecked(skin != ui::kSkinOffice2007Blue);
  ui::ApplySkin(skin, this);
}

void TForm1::saveSkin() {
  ensureBuilt();
  const QString skin = settings_->styleBlue->isChecked() ? ui::kSkinOffice2007Blue : ui::kSkinCaramel;
  if (!writeSkinChoice(programFolder_, skin)) {
    ui::ShowInfo(QStringLiteral("Не удалось сохранить настройки стиля интерфейса в файл userset.ini."));
    return;
  }
  ui::ShowInfo(QStringLiteral("Настройки стиля интерфейса сохранены!"));
  saveSessionSettings();
}

void TForm1::setFontSize(int size) {
  ensureBuilt();
  if (size <= 0) return;
  fontSize_ = size;
  if (session_) session_->fontSize = size;
  ui::setUiFontSize(size);
  ui::setApplicationFontSize(size);
}

void TForm1::toggleSavePassword() {
  ensureBuilt();
  const bool forbid = settings_->savePassword->text() == kForbidSavePass;
  if (!writeSavePasswordForbidden(programFolder_, forbid)) {
    ui::ShowInfo(QStringLiteral("Не удалось записать файл userset.ini."));
    return;
  }
  settings_->savePassword->setText(forbid ? kAllowSavePass : kForbidSavePass);
}

void TForm1::testMailConnection() {
  ensureBuilt();
  SmtpTestSettings t;
  const MailIniSettings m = mailFromEditors();
  t.server = m.server;
  t.login = m.login;
  t.password = m.password;
  t.port = m.port;
  t.ssl = m.ssl;
  t.debug = settings_->mailDebug->isChecked();
  if (session_) {
    session_->smtpServer = t.server;
    session_->smtpLogin = t.login;
    session_->smtpPassword = t.password;
  }
  runSmtpTest(t, this);
}

void TForm1::saveOtherSettings() {
  ensureBuilt();
  if (!session_) return;
  try {
    ProgramSettings ps = readProgramSettings(session_->database());
    ps.ndsDefault = settings_->ndsDefault->value();
    ps.stavkaCb = settings_->stavkaCb->value();
    ps.kofNeust = settings_->kofNeust->value();
    ps.optimDogList = settings_->optimDog->isChecked();
    saveProgramSettings(*session_, ps);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
  }
}

void TForm1::saveFileSettings() {
  ensureBuilt();
  if (!session_) return;
  const bool doc = settings_->loadTextDoc->isChecked();
  const bool pdf = settings_->loadTextPdf->isChecked();
  try {
    saveFileTextSettings(*session_, doc, pdf);
    ui::setFileTextSettings(doc, pdf);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
  }
}

}  // namespace kv::shell
