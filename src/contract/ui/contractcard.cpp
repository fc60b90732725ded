#include "contract/ui/contractcard.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "contract/ui/contracttypeswindow.h"
#include "contract/ui/filespages.h"
#include "contract/ui/tabsettings.h"
#include "contract/ui/userparamgrid.h"
#include "core/ui/shell/doctaborder.h"
#include "core/contracts/cardtabs.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "contract/cardreports.h"
#include "core/html/htmlreport.h"
#include "core/ui/cardviewer.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/shapes/dateedit.h"
#include "contractregister/ui/chartwindows.h"

namespace kv::contract {

TForm2::TForm2(Session& session, QWidget* parent) : ui::CardForm(session, QStringLiteral("Dogovor"), QStringLiteral("Код"), parent) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("Договор"));
  editBan = QStringLiteral("IS_DOG");
  QToolBar* bar = addCommandBar(QStringLiteral("RzToolbar1"), QStringLiteral("topic3.htm"));
  // The card's own save: it asks its own questions and ends with the closing question.
  saveAct_ = new QAction(QStringLiteral("Сохранить"), bar);
  saveAct_->setObjectName(QStringLiteral("actSave"));
  connect(saveAct_, &QAction::triggered, this, [this] { saveContractCard(); });
  const QList<QAction*> acts = bar->actions();
  bar->insertAction(acts.isEmpty() ? nullptr : acts.first(), saveAct_);
  if (QAction* saveClose = bar->findChild<QAction*>(QStringLiteral("actSaveClose"))) saveClose->setVisible(false);
  QAction* tabsAct = new QAction(QStringLiteral("Настройка вкладок"), bar);
  tabsAct->setObjectName(QStringLiteral("actTabSettings"));
  connect(tabsAct, &QAction::triggered, this, &TForm2::openTabSettings);
  bar->insertAction(acts.size() > 1 ? acts.at(1) : nullptr, tabsAct);
  QAction* paramAct = new QAction(QStringLiteral("Добавить польз. параметр"), bar);
  paramAct->setObjectName(QStringLiteral("actAddUserParam"));
  connect(paramAct, &QAction::triggered, this, [this] { userParams_->addParameter(); });
  bar->addAction(paramAct);
  QAction* editorAct = bar->addAction(QStringLiteral("Редактор документов"), this,
                                      [this] { openDocumentEditor(this->session(), kDocumentEditorContract, contractId, this); });
  editorAct->setObjectName(QStringLiteral("actDocumentEditor"));
  editorAct->setEnabled(documentEditorWired());
  addHtmlReportActions(bar);
  topLine_ = new QLabel(this);
  topLine_->setObjectName(QStringLiteral("Label73"));
  outerLayout()->addWidget(topLine_);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("RzPageControl1"));
  tabs_->setTabPosition(QTabWidget::West);
  outerLayout()->addWidget(tabs_, 1);
  buildMainTab();
  // Files dropped anywhere on the card go to the contract.
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded_ && dropOnContractCard(this->session(), contractId, paths, this) > 0) updateTabCounts();
  });
  ui::resizeWithinScreen(this, QSize(1483, 843));
}

void TForm2::addHtmlReportActions(QToolBar* bar) {
  const auto report = [this](bool profitability) {
    if (!loaded_) return;
    QString path;
    const ContractForm form = currentForm();
    ui::runAndReport([&] {
      html::HtmlReport r;
      if (profitability)
        profitabilityReport(session(), contractId, form, r);
      else
        contractCardReport(session(), contractId, form, r);
      QString error;
      path = html::writeReport(r, &error);
      if (path.isEmpty()) throw Refusal(error);
    });
    if (!path.isEmpty()) ui::showHtmlReport(session(), path, this);
  };
  // One drop-down for both, so the bar fits a 1024-pixel screen.
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("Карточка договора"), this, [report] { report(false); })
      ->setObjectName(QStringLiteral("actCardReport"));
  QAction* profit = menu->addAction(QStringLiteral("Рентабельность"), this, [report] { report(true); });
  profit->setObjectName(QStringLiteral("actProfitReport"));
  profit->setEnabled(!session().hideContractSums);
  // The contract's own charts: the document pies of this contract from its creation date.
  menu->addAction(QStringLiteral("Диаграммы"), this, [this] {
        if (loaded_) contractreg::showContractDiagrams(session(), contractId, contractNumber, ui::dateOf(created_), this);
      })
      ->setObjectName(QStringLiteral("actDiagrams"));
  QAction* reports = bar->addAction(QStringLiteral("Отчёты"));
  reports->setObjectName(QStringLiteral("actHtmlReports"));
  reports->setMenu(menu);
  if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(reports))) b->setPopupMode(QToolButton::InstantPopup);
}

bool TForm2::openContract() {
  // The access check runs before any of the contract's data is read.
  bool ok = ui::runAndReport([&] { loaded_ = openContractTarget(session(), {contractId, contractNumber}); });
  if (!ok) return false;
  if (!loaded_) {
    ui::ShowInfo(QStringLiteral("Договор не найден!"));
    return false;
  }
  contractId = loaded_->id;
  contractNumber = loaded_->number;
  if (!load(contractId, false)) return false;
  std::optional<QVariantMap> row;
  if (!ui::runAndReport([&] { row = loadContractRow(session().database(), contractId); }) || !row) return false;
  stored_ = baseline_ = *row;
  cardModified_ = false;
  setWindowTitle(QStringLiteral("Договор номер ") + stored_.value(QStringLiteral("Noner_doc")).toString() +
                 QStringLiteral(" | Пользователь : ") + stored_.value(QStringLiteral("Dop2")).toString() +
                 QStringLiteral(" | Дата изменения : ") + shownText(QStringLiteral("Dop1"), stored_.value(QStringLiteral("Dop1"))) +
                 QStringLiteral(" | ID договора ") + stored_.value(QStringLiteral("ID_DOC")).toString());
  fillMainTab(stored_);
  userParams_->load(session(), contractId);
  contracts::ContractContext ctx{contractId, contractNumber, [this] { updateTabCounts(); }, [this] { showStoredSum(); }};
  // The tabs other subsystems provide, made when first shown.
  for (const CardTabDef& t : cardTabs()) {
    if (t.name == QLatin1String("TabSheet1")) continue;
    // Two tabs are pages of sub-tabs, each sub-tab provided by some subsystem.
    if (t.name == QLatin1String("TabSheet25") || t.name == QLatin1String("TabSheet6")) {
      const bool docs = t.name == QLatin1String("TabSheet25");
      QList<const DocTabDef*> subs;
      for (const DocTabDef& d : docs ? documentTabs() : fileTabs())
        if (contracts::cardTab(d.hint)) subs << &d;
      if (subs.isEmpty()) continue;
      auto* page = new QWidget(tabs_);
      page->setObjectName(t.name);
      auto* l = new QVBoxLayout(page);
      auto* subTabs = new QTabWidget(page);
      subTabs->setObjectName(docs ? QStringLiteral("RzPageControl4") : QStringLiteral("RzPageControl3"));
      if (docs) docTabs_ = subTabs;
      l->addWidget(subTabs);
      for (const DocTabDef* d : subs) {
        auto* sub = new QWidget(subTabs);
        sub->setObjectName(d->hint);
        new QVBoxLayout(sub);
        subTabs->addTab(sub, d->caption.trimmed());
        const contracts::CardTabPlugin* p = contracts::cardTab(d->hint);
        addLazyTab(subTabs, sub, [this, sub, p, ctx] { sub->layout()->addWidget(p->create(session(), ctx, sub)); });
      }
      if (docs) {
        // The user's order of the document tabs, shared with the main window's.
        const auto hintOf = [](QWidget* sub) { return sub->objectName(); };
        ui::restoreDocumentTabOrder(subTabs, session().database(), session().userId, hintOf);
        subTabs->setMovable(true);
        connect(subTabs->tabBar(), &QTabBar::tabMoved, this,
                [this, subTabs, hintOf] { ui::storeDocumentTabOrder(subTabs, session().database(), session().userId, hintOf); });
      }
      pages_.insert(t.name, page);
      tabs_->addTab(page, t.caption);
      continue;
    }
    const contracts::CardTabPlugin* p = contracts::cardTab(t.name);
    if (!p) continue;
    auto* page = new QWidget(tabs_);
    page->setObjectName(t.name);
    new QVBoxLayout(page);
    pages_.insert(t.name, page);
    tabs_->addTab(page, t.caption);
    addLazyTab(tabs_, page, [this, page, p, ctx] { page->layout()->addWidget(p->create(session(), ctx, page)); });
  }
  applyTabVisibility();
  applyMainRights();
  updateTabCounts();
  if (QWidget* start = pages_.value(startTab); start && tabs_->isTabVisible(tabs_->indexOf(start)))
    tabs_->setCurrentWidget(start);
  else
    tabs_->setCurrentIndex(0);
  return true;
}

void TForm2::applyTabVisibility() {
  TabVisibility v;
  if (!ui::runAndReport([&] { v = computeTabVisibility(session(), session().programFolder); })) return;
  for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
    tabs_->setTabVisible(tabs_->indexOf(it.value()), it.key() == QLatin1String("TabSheet1") || v.tabs.value(it.key(), true));
  if (docTabs_) {
    bool any = false;
    for (int i = 0; i < docTabs_->count(); ++i) {
      const bool shown = v.docTabs.value(docTabs_->widget(i)->objectName(), true);
      docTabs_->setTabVisible(i, shown);
      any = any || shown;
    }
    docTabs_->setVisible(any);
  }
}

void TForm2::updateTabCounts() {
  if (!loaded_) return;
  QHash<QString, int> counts;
  if (!ui::runAndReport([&] { counts = tabCounts(session(), contractId); })) return;
  for (const CardTabDef& t : cardTabs()) {
    QWidget* page = pages_.value(t.name);
    if (!page) continue;
    const int i = tabs_->indexOf(page);
    const contracts::CardTabPlugin* p = contracts::cardTab(t.name);
    if (p && p->count)
      tabs_->setTabText(i, countedCaption(t.caption, p->count(session().database(), {contractId, contractNumber})));
    else if (counts.contains(t.name))
      tabs_->setTabText(i, countedCaption(t.caption, counts.value(t.name)));
  }
}

void TForm2::openTabSettings() {
  TFormDOGTAB dlg(session(), session().programFolder, this);
  dlg.exec();
  applyTabVisibility();
}

void TForm2::done(int r) {
  ui::CardForm::done(r);
  if (docked) emit closeRequested();
}

contracts::ContractContext cardContract(const QWidget* inside, const contracts::ContractContext& given) {
  contracts::ContractContext c = given;
  if (const auto* card = qobject_cast<const TForm2*>(inside ? inside->window() : nullptr); card && card->contract())
    c.number = card->storedRow().value(QStringLiteral("Noner_doc")).toString();
  return c;
}

bool showContractCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                      const QString& startTab) {
  TForm2 card(session, parent);
  card.contractId = contractId;
  card.contractNumber = contractNumber;
  card.startTab = startTab;
  if (!card.openContract()) return false;
  card.exec();
  return card.contractSaved();
}

namespace {

// A card for a page: docked, so closing it frees its page instead of ending a modal loop.
TForm2* makePageCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                     std::function<void()> closed, const QString& startTab) {
  auto* card = new TForm2(session, parent);
  card->docked = true;
  card->contractId = contractId;
  card->contractNumber = contractNumber;
  card->startTab = startTab;
  if (!card->openContract()) {
    delete card;
    return nullptr;
  }
  if (closed) QObject::connect(card, &TForm2::closeRequested, card, std::move(closed));
  return card;
}

}  // namespace

void registerContractCard() {
  registerPicker(QStringLiteral("contractType"), [](Session& s, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const std::optional<QString> name = pickContractType(s, parent);
    if (!name || name->isEmpty()) return std::nullopt;
    return Picked{0, *name, {}};
  });
  setContractCardOpener([](Session& s, qint64 id, const QString& number, QWidget* parent, const QString& startTab) {
    showContractCard(s, id, number, parent, startTab);
  });
  setContractPageCardMaker([](Session& s, qint64 id, const QString& number, QWidget* parent, std::function<void()> closed,
                              const QString& startTab) { return makePageCard(s, id, number, parent, std::move(closed), startTab); });
}

}  // namespace kv::contract
