#include "counterparties/ui/agentcard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/services.h"
#include "core/ui/screenfit.h"
#include "core/ui/shapes/listform.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/ui/skins.h"
#include "core/users/tabcatalog.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "counterparties/counterpartystore.h"
#include "counterparties/lookup/requisitesstore.h"
#include "counterparties/records.h"

namespace kv::counterparties {

using ui::ShowInfo;

namespace {

const QString kCardBan = QStringLiteral("IS_SPR_KONTR");
const QString kHelpTopic = QStringLiteral("partner_card.htm");
const QString kLoadFailed = QStringLiteral(
    "Карточка контрагента загружена с ошибкой, поэтому изменения в ней не сохраняются. "
    "Закройте карточку и откройте её снова.");

AgentCardServices& services() {
  static AgentCardServices s;
  return s;
}

// The pages in page order: objectName and caption.
const TabList& pageList() {
  static const TabList pages = {{QStringLiteral("TabSheet8"), QStringLiteral("Основные")},
                                {QStringLiteral("TabSheet9"), QStringLiteral("Банки")},
                                {QStringLiteral("TabSheet10"), QStringLiteral("Адреса")},
                                {QStringLiteral("TabSheet11"), QStringLiteral("Контакты")},
                                {QStringLiteral("TabSheet4"), QStringLiteral("Сотрудники")},
                                {QStringLiteral("TabSheet1"), QStringLiteral("Файлы")},
                                {QStringLiteral("TabSheet7"), QStringLiteral("Шаблоны Word")},
                                {QStringLiteral("TabSheet2"), QStringLiteral("Договоры")},
                                {QStringLiteral("TabSheet3"), QStringLiteral("Отношения")},
                                {QStringLiteral("TabSheet5"), QStringLiteral("Задачи")},
                                {QStringLiteral("TabSheet6"), QStringLiteral("Заявки")}};
  return pages;
}

QHash<QString, AgentPagePlugin>& pagePlugins() {
  static QHash<QString, AgentPagePlugin> plugins;
  return plugins;
}

// The card's own pages; the others exist only when a subsystem registered them.
bool ownPage(const QString& name) {
  static const QStringList own = {QStringLiteral("TabSheet8"),  QStringLiteral("TabSheet9"), QStringLiteral("TabSheet10"),
                                  QStringLiteral("TabSheet11"), QStringLiteral("TabSheet4"), QStringLiteral("TabSheet1"),
                                  QStringLiteral("TabSheet3")};
  return own.contains(name);
}

QString pageCaption(const QString& name) {
  for (const auto& p : pageList())
    if (p.first == name) return p.second;
  return {};
}

}  // namespace

void setAgentCardServices(AgentCardServices s) { services() = std::move(s); }
const AgentCardServices& agentCardServices() { return services(); }

void registerAgentPage(AgentPagePlugin plugin) {
  if (!plugin.create)
    pagePlugins().remove(plugin.name);
  else
    pagePlugins().insert(plugin.name, std::move(plugin));
}

TabList counterpartyCardTabs() {
  TabList out;
  for (const auto& p : pageList())
    if (ownPage(p.first) || pagePlugins().contains(p.first)) out << p;
  return out;
}

// ---------------------------------------------------------------- building

AgentCard::AgentCard(Session& session, QWidget* parent)
    : CardForm(session, counterpartyRecord(), parent), hooks_(services()) {
  setObjectName(QStringLiteral("TEDIT_AGENT"));
  setWindowTitle(QStringLiteral("Редактирование контрагента"));
  editBan = kCardBan;
  askOnClose = true;

  QVBoxLayout* outer = outerLayout();
  QToolBar* bar = addCommandBar(QStringLiteral("agentCardToolBar"), kHelpTopic);
  saveAct_ = bar->findChild<QAction*>(QStringLiteral("actSaveClose"));
  innLookup_ = new QPushButton(QStringLiteral("Загрузить по ИНН"), bar);
  innLookup_->setObjectName(QStringLiteral("innLookupButton"));
  connect(innLookup_, &QPushButton::clicked, this, [this] { lookupCompany(); });
  bar->addWidget(innLookup_);
  scanAct_ = bar->addAction(QStringLiteral("Сканирование реквизитов"), this, [this] { scanRequisites(); });
  scanAct_->setObjectName(QStringLiteral("actScanRequisites"));
  scanAct_->setEnabled(bool(hooks_.scan));
  // The counterparty's prints: its card from the form the program ships, and the print forms of
  // counterparties, which also get its user parameters.
  const auto printCommand = [&](const char* name, const char* caption, bool shipped) {
    QAction* a = bar->addAction(QString::fromUtf8(caption), this, [this, shipped] {
      if (key() == 0) return;
      PrintRequest request;
      request.kind = kPrintKindCounterparty;
      request.objectId = key();
      request.agentId = key();
      if (shipped) request.shippedForm = kShippedCounterpartyCard;
      printObject(this->session(), request, this);
    });
    a->setObjectName(QString::fromUtf8(name));
    a->setEnabled(printLayerWired());
    a->setToolTip(printLayerWired() ? QString() : kPrintLayerMissing);
  };
  printCommand("actAgentCardPrint", "Карточка", true);
  printCommand("actAgentPrintForms", "Шаблоны", false);
  QAction* editor = bar->addAction(QStringLiteral("Редактор документов"), this, [this] {
    if (key() != 0) openDocumentEditor(this->session(), kDocumentEditorCounterparty, key(), this);
  });
  editor->setObjectName(QStringLiteral("actDocumentEditor"));
  editor->setEnabled(documentEditorWired());

  outer->addWidget(buildTopPanel());
  outer->addWidget(buildDuplicatePanel());

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("agentPages"));
  QWidget* main = buildMainPage();
  banks_ = new BankPage(*this);
  addresses_ = new AddressPage(*this);
  contacts_ = new ContactPage(*this);
  employees_ = new EmployeePage(*this);
  relations_ = new RelationPage(*this);
  Session* s = &session;
  filesPage_ = makeFilesPage(
      QStringLiteral("TabSheet1"),
      {.fileKind = kCounterpartyFileKind,
       .objectKey = [](qint64 id) { return counterpartyFileKey(id); },
       .journalSuffix =
           [this] {
             return QStringLiteral(" для контрагента '") + storedValue(QStringLiteral("name_agent")).toString() +
                    QStringLiteral("'");
           },
       .readOnly = [s] { return s->rights.banned(QStringLiteral("IS_SPR_KONTR_FILE")); },
       .dropHint = QStringLiteral("Файлы можно перетащить мышью в эту часть карточки.")});
  connect(this, &CardForm::filesChanged, this, [this] { refreshCounts(); });
  QHash<QString, QWidget*> own;
  for (QWidget* page : std::initializer_list<QWidget*>{main, banks_, addresses_, contacts_, employees_, filesPage_, relations_})
    own.insert(page->objectName(), page);
  for (const auto& [name, caption] : pageList()) {
    if (QWidget* page = own.value(name)) {
      pages_->addTab(page, caption);
      continue;
    }
    const auto it = pagePlugins().constFind(name);
    if (it == pagePlugins().cend()) continue;
    // A registered page: made with the loaded counterparty when first shown.
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    pages_->addTab(page, caption);
    pluginPages_.insert(name, page);
    const auto create = it->create;
    addLazyTab(pages_, page, [this, page, create] { page->layout()->addWidget(create(*this, page)); });
  }
  outer->addWidget(pages_, 1);
  setHiddenTabs(pages_, TabCatalogKind::CounterpartyCard);
  for (ui::ChildRowsTab* page : std::initializer_list<ui::ChildRowsTab*>{banks_, addresses_, contacts_, employees_, relations_})
    addLazyTab(pages_, page, [page] { page->reload(); });
  connect(employees_, &ui::ChildRowsTab::rowsChanged, this, [this] {
    refreshCounts();
    relations_->refreshChoices();
  });
  connect(relations_, &ui::ChildRowsTab::rowsChanged, this, [this] { refreshCounts(); });
  connect(banks_->bikLookupButton(), &QPushButton::clicked, this, [this] { lookupBank(); });
  connect(addresses_->addressLookupButton(), &QPushButton::clicked, this, [this] { lookupAddress(); });
  connect(relations_->typeButton(), &QPushButton::clicked, this,
          [this] { pickDirectoryInto(QStringLiteral("Тип отношений"), relations_->typeEdit()); });
  connect(relations_->methodButton(), &QPushButton::clicked, this,
          [this] { pickDirectoryInto(QStringLiteral("Способ контакта"), relations_->methodEdit()); });

  extraColumns = {QStringLiteral("PAPKA"), QStringLiteral("NALOG_CODE_ID")};
  validate = [this] { return runChecks(); };
  checkInTransaction = [this](const db::Database& db) { return checkDuplicate(db); };
  writeExtra = [this](const db::Database&) { writeOwn(); };
  // The save's journal entries are written with the row (writeCounterpartyExtras).
  journalEntry = [](const QList<ui::FieldChange>&) { return std::pair<QString, QString>(); };
  discardRecord = [s](qint64 id) {
    const QList<qint64> files = deleteCounterpartyRows(*s, id);
    // The rows are gone; a body the file store keeps after a failure is only unused space.
    files::removeObjectFileBodies(*s, files);
  };

  const AgentCardServices& hooks = hooks_;
  roleButton_->setEnabled(bool(hooks.pickRole));
  osnButton_->setEnabled(bool(hooks.pickDirectoryValue));
  taxButton_->setEnabled(bool(hooks.pickDirectoryValue));
  relations_->typeButton()->setEnabled(bool(hooks.pickDirectoryValue));
  relations_->methodButton()->setEnabled(bool(hooks.pickDirectoryValue));
  resize(1120, 720);  // the tool bar shows whole, "Редактор документов" included
}

AgentCard::~AgentCard() = default;

QWidget* AgentCard::buildTopPanel() {
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("topPanel"));
  auto* g = new QGridLayout(top);
  nameLabel_ = new QLabel(top);
  nameLabel_->setObjectName(QStringLiteral("nameLabel"));
  shortNameLabel_ = new QLabel(top);
  shortNameLabel_->setObjectName(QStringLiteral("shortNameLabel"));
  g->addWidget(nameLabel_, 0, 0);
  g->addWidget(editor(QStringLiteral("name_agent")), 0, 1, 1, 5);
  g->addWidget(shortNameLabel_, 1, 0);
  g->addWidget(editor(QStringLiteral("NAME_SHORT")), 1, 1, 1, 5);

  type_ = qobject_cast<QComboBox*>(editor(QStringLiteral("Tip")));
  connect(type_, &QComboBox::currentTextChanged, this, [this] { updateCaptions(); });
  g->addWidget(new QLabel(QStringLiteral("Тип"), top), 2, 0);
  g->addWidget(type_, 2, 1);
  folder_ = new QComboBox(top);
  folder_->setObjectName(QStringLiteral("PAPKA"));
  addEditor(QStringLiteral("PAPKA"), folder_);
  g->addWidget(new QLabel(QStringLiteral("Папка"), top), 2, 2);
  g->addWidget(folder_, 2, 3, 1, 3);

  g->addWidget(editor(QStringLiteral("MYORG")), 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Префикс "), top), 3, 2);
  g->addWidget(editor(QStringLiteral("PREFIXDOC")), 3, 3);

  auto* role = new QGroupBox(QStringLiteral("Роль по умолчанию"), top);
  role->setObjectName(QStringLiteral("defaultRoleGroup"));
  auto* roleLay = new QHBoxLayout(role);
  roleLay->addWidget(fieldWidget(QStringLiteral("DEFROL")), 1);
  roleButton_ = pickButton(QStringLiteral("DEFROL"));
  connect(roleButton_, &QPushButton::clicked, this, [this] { pickRole(); });
  g->addWidget(role, 4, 0, 1, 3);

  auto* taxLay = new QHBoxLayout;
  taxLay->addWidget(new QLabel(QStringLiteral("Налогообл."), top));
  taxLay->addWidget(fieldWidget(QStringLiteral("NALOG_CODE")), 1);
  taxButton_ = pickButton(QStringLiteral("NALOG_CODE"));
  connect(taxButton_, &QPushButton::clicked, this, [this] { pickTaxSystem(); });
  g->addLayout(taxLay, 4, 3, 1, 3);
  return top;
}

QWidget* AgentCard::buildDuplicatePanel() {
  duplicate_ = new QFrame(this);
  duplicate_->setObjectName(QStringLiteral("DoubleAgent"));
  duplicate_->setFrameShape(QFrame::StyledPanel);
  auto* lay = new QHBoxLayout(duplicate_);
  duplicateText_ = new QLabel(duplicate_);
  duplicateText_->setObjectName(QStringLiteral("duplicateText"));
  openDuplicate_ = new QPushButton(QStringLiteral("ОТКРЫТЬ  "), duplicate_);
  openDuplicate_->setObjectName(QStringLiteral("openDuplicateButton"));
  saveAnyway_ = new QPushButton(QStringLiteral("Всё равно сохранить и закрыть"), duplicate_);
  saveAnyway_->setObjectName(QStringLiteral("saveAnywayButton"));
  lay->addWidget(duplicateText_, 1);
  lay->addWidget(openDuplicate_);
  lay->addWidget(saveAnyway_);
  connect(openDuplicate_, &QPushButton::clicked, this, [this] {
    if (duplicateId_ != 0) openCounterpartyCard(session(), duplicateId_, false, this);
  });
  connect(saveAnyway_, &QPushButton::clicked, this, [this] { saveAnyway(); });
  duplicate_->hide();
  return duplicate_;
}

QWidget* AgentCard::buildMainPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet8"));
  // Scrolls on a small screen: with the fields above the pages it is taller than 768 pixels.
  QWidget* body = ui::scrollingBody(page);
  auto* lay = new QHBoxLayout(body);
  auto* left = new QVBoxLayout;
  left->addLayout(formRows(QStringList{"FIO_DIR", "FIO_DIR_ROD", "FAMILY_INIC", "FAMILY_INIC_ROD", "DOLJN_DIR",
                                       "DOLJN_DIR_ROD", "OSN_ACTION", "NAME_OBRASH"}));
  osnButton_ = pickButton(QStringLiteral("OSN_ACTION"));
  connect(osnButton_, &QPushButton::clicked, this, [this] {
    pickDirectoryInto(QStringLiteral("Основание действия"), lineEditor(QStringLiteral("OSN_ACTION")));
  });

  auto* sub = new QTabWidget(body);
  sub->setObjectName(QStringLiteral("mainSubPages"));
  auto* req = new QWidget;
  req->setObjectName(QStringLiteral("requisitesPage"));
  req->setLayout(gridRows(QStringLiteral("Реквизиты"), 3));
  sub->addTab(req, QStringLiteral("Реквизиты"));

  auto* pass = new QWidget;
  pass->setObjectName(QStringLiteral("passportPage"));
  pass->setLayout(formRows(QStringList{"passSeries", "passNumber", "passDate", "dateB", "passWho", "areaB", "MESTO_REG"}));
  sub->addTab(pass, QStringLiteral("Паспортные данные"));
  left->addWidget(sub, 1);
  lay->addLayout(left, 3);

  params_ = new QTreeWidget(body);
  params_->setObjectName(QStringLiteral("paramGrid"));
  params_->setColumnCount(2);
  params_->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
  params_->header()->setStretchLastSection(true);
  auto* paramBox = new QVBoxLayout;
  paramBox->addWidget(params_, 1);
  paramsButton_ = new QPushButton(QStringLiteral("Добавить польз. параметры"), body);
  paramsButton_->setObjectName(QStringLiteral("btnAddParams"));
  paramsButton_->setAutoDefault(false);
  paramsButton_->setEnabled(bool(hooks_.editParams));
  connect(paramsButton_, &QPushButton::clicked, this, [this] {
    if (!hooks_.editParams) return;
    hooks_.editParams(session(), this);
    ui::runAndReport([&] { buildParamGrid(readCounterpartyParams(session().database(), key())); });
  });
  paramBox->addWidget(paramsButton_);
  lay->addLayout(paramBox, 2);
  return page;
}

// ---------------------------------------------------------------- loading

bool AgentCard::open(qint64 agentId, bool isNew) {
  loadComplete_ = false;
  hideDuplicate();
  pages_->setCurrentIndex(0);
  applyRights();
  for (ui::ChildRowsTab* p : std::initializer_list<ui::ChildRowsTab*>{banks_, addresses_, contacts_, employees_, relations_})
    p->resetPanel();
  if (pendingLegal_) {
    pendingLegal_.reset();
    addresses_->setPendingLegalAddress(pendingLegal_);
  }
  if (!load(agentId, isNew)) return false;
  if (!ui::runAndReport([&] {
        const db::Database& db = session().database();
        buildParamGrid(readCounterpartyParams(db, agentId));
        fillFolders(storedValue(QStringLiteral("PAPKA")).toLongLong());
        refreshCounts();
      }))
    return false;
  taxSystemId_ = storedValue(QStringLiteral("NALOG_CODE_ID"));
  loadedFolder_ = folder_->currentData();
  // A new counterparty always starts as a legal entity, whatever the caller put into Tip.
  if (isNew) type_->setCurrentText(kTypeLegal);
  updateCaptions();
  loadComplete_ = true;
  return true;
}

bool AgentCard::reload() { return open(key(), isNew()); }

void AgentCard::applyRights() {
  const UserRights& r = session().rights;
  const bool editable = r.may(kCardBan);
  const AgentCardServices& hooks = hooks_;
  saveAct_->setEnabled(editable);
  // Each page's commands follow the bans its rows declare.
  for (ui::ChildRowsTab* p : std::initializer_list<ui::ChildRowsTab*>{banks_, addresses_, contacts_, employees_, relations_}) {
    p->setEditorsShown(editable);
    p->applyRights();
  }
  params_->setEnabled(r.may(QStringLiteral("IS_SPR_KONTR_PARAM")));
  // The lookups write into the counterparty: never from a read-only card.
  innLookup_->setEnabled(editable && bool(hooks.lookupCompany));
  banks_->bikLookupButton()->setEnabled(banks_->writer().mayWrite(r) && bool(hooks.lookupBank));
  addresses_->addressLookupButton()->setEnabled(addresses_->writer().mayWrite(r) && bool(hooks.lookupAddress));
}

void AgentCard::buildParamGrid(const QList<AgentParam>& params) {
  params_->clear();
  paramRows_.clear();
  auto* category = new QTreeWidgetItem(params_, {QStringLiteral("Пользовательские параметры")});
  category->setFirstColumnSpanned(true);
  for (const AgentParam& p : params) {
    auto* item = new QTreeWidgetItem(category, {p.name});
    const int index = int(paramRows_.size());
    ParamRow row{p, nullptr, false};
    const auto markDirty = [this, index] { paramRows_[index].dirty = true; };
    if (p.type == QLatin1String("DATE")) {
      QDateEdit* d = makeDateEdit(QStringLiteral("param_%1").arg(p.id), params_);
      setDateOf(d, parseDate(p.value).value_or(QDate()));
      connect(d, &QDateEdit::dateChanged, this, markDirty);
      row.editor = d;
      params_->setItemWidget(item, 1, d);
    } else {
      auto* line = new QLineEdit(params_);
      line->setObjectName(QStringLiteral("param_%1").arg(p.id));
      line->setMaxLength(255);
      QString shown = p.value;
      if (p.type == QLatin1String("FLOAT")) {
        if (const auto m = Money::parse(p.value)) shown = m->toText(true);
      }
      line->setText(shown);
      connect(line, &QLineEdit::textEdited, this, markDirty);
      row.editor = line;
      if (p.type == QLatin1String("SPR")) {
        auto* holder = new QWidget(params_);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(line, 1);
        auto* pick = new QPushButton(QStringLiteral("..."), holder);
        pick->setObjectName(QStringLiteral("param_%1_pick").arg(p.id));
        pick->setToolTip(p.kind);
        pick->setEnabled(bool(hooks_.pickDirectoryValue));
        connect(pick, &QPushButton::clicked, this, [this, index, line] {
          const QString before = line->text();
          pickDirectoryInto(paramRows_[index].def.kind, line);
          if (line->text() != before) paramRows_[index].dirty = true;
        });
        h->addWidget(pick);
        params_->setItemWidget(item, 1, holder);
      } else {
        params_->setItemWidget(item, 1, line);
      }
    }
    paramRows_ << row;
  }
  params_->expandAll();
}

QWidget* AgentCard::paramEditor(qint64 paramId) const {
  for (const ParamRow& r : paramRows_)
    if (r.def.id == paramId) return r.editor;
  return nullptr;
}

QList<std::pair<qint64, QString>> AgentCard::changedParams() const {
  QList<std::pair<qint64, QString>> out;
  for (const ParamRow& r : paramRows_) {
    if (!r.dirty) continue;
    QString value;
    if (auto* d = qobject_cast<QDateEdit*>(r.editor)) {
      const QDate date = dateOf(d);
      value = date.isValid() ? toShownDate(date) : QString();
    } else {
      value = static_cast<QLineEdit*>(r.editor)->text();
      if (r.def.type == QLatin1String("FLOAT") && !value.trimmed().isEmpty()) {
        const auto m = Money::parse(value);
        if (!m) throw AgentError(QStringLiteral("В параметре «%1» должно быть число.").arg(r.def.name));
        value = m->toText();
      }
    }
    out.append({r.def.id, value});
  }
  return out;
}

void AgentCard::fillFolders(qint64 rowFolder) {
  folder_->clear();
  for (const AgentFolder& f : readCounterpartyFolders(session().database()))
    folder_->addItem(QString(f.depth * 4, QLatin1Char(' ')) + f.name, f.id);
  int at = -1;
  for (int i = 0; i < folder_->count() && at < 0; ++i)
    if (folder_->itemText(i) == kRootFolderName) at = i;
  for (const qint64 id : {folderId_, rowFolder})
    if (id > 0 && folder_->findData(id) >= 0) at = folder_->findData(id);
  folder_->setCurrentIndex(at);
}

void AgentCard::updateCaptions() {
  nameLabel_->setText(nameCaption(type_->currentText()));
  shortNameLabel_->setText(shortNameCaption(type_->currentText()));
}

void AgentCard::refreshCounts() {
  const auto caption = [](const QString& name, int n) { return QStringLiteral("%1 (%2)").arg(pageCaption(name)).arg(n); };
  ui::runAndReport([&] {
    const db::Database& db = session().database();
    pages_->setTabText(pages_->indexOf(filesPage_),
                       caption(filesPage_->objectName(), counterpartyFileCount(db, key())));
    pages_->setTabText(pages_->indexOf(employees_), caption(employees_->objectName(), countEmployees(db, key())));
    pages_->setTabText(pages_->indexOf(relations_), caption(relations_->objectName(), countRelations(db, key())));
    for (auto it = pluginPages_.cbegin(); it != pluginPages_.cend(); ++it) {
      const auto p = pagePlugins().constFind(it.key());
      if (p != pagePlugins().cend() && p->count)
        pages_->setTabText(pages_->indexOf(it.value()), caption(it.key(), p->count(session(), key())));
    }
  });
}

// ---------------------------------------------------------------- saving

QString AgentCard::pageAgentName() const { return lineEditor(QStringLiteral("name_agent"))->text(); }
QString AgentCard::pageDefaultRole() const { return lineEditor(QStringLiteral("DEFROL"))->text(); }

void AgentCard::requireWritable() const {
  if (!loaded() || !loadComplete_) throw AgentError(kLoadFailed);
}

bool AgentCard::runChecks() {
  if (!loaded() || !loadComplete_) {
    ShowInfo(kLoadFailed);
    return false;
  }
  hideDuplicate();
  requireRight(session(), kCardBan);
  pendingParams_ = changedParams();
  return true;
}

bool AgentCard::checkDuplicate(const db::Database& db) {
  if (skipDuplicate_) return true;
  const auto text = [this](const char* column) {
    return lineEditor(QLatin1String(column))->text();
  };
  const auto hit = findDuplicateCounterparty(
      db, {key(), type_->currentText(), text("name_agent"), text("INN"), text("passSeries"), text("passNumber")});
  if (!hit) return true;
  duplicateId_ = hit->agentId;
  duplicateText_->setText(hit->message);
  duplicate_->show();
  return false;
}

void AgentCard::writeOwn() {
  CounterpartyExtras x;
  for (const QString& c : joinedRequisiteColumns()) x.requisites << lineEditor(c)->text();
  x.folderId = folder_->currentData().toLongLong();
  x.taxSystemId = taxSystemId_;
  x.oldName = storedValue(QStringLiteral("name_agent")).toString();
  x.newName = pageAgentName();
  x.oldType = storedValue(QStringLiteral("Tip")).toString();
  x.newType = type_->currentText();
  writeCounterpartyExtras(session(), key(), x);
  if (!pendingParams_.isEmpty()) writeCounterpartyParams(session(), key(), pendingParams_);
  if (pendingLegal_) writeLegalAddress(session(), key(), x.newName, pendingLegal_->first, pendingLegal_->second);
}

bool AgentCard::hasUnsavedChanges() const {
  if (!changes().isEmpty() || pendingLegal_) return true;
  if (folder_->currentData() != loadedFolder_) return true;
  if (taxSystemId_.toLongLong() != storedValue(QStringLiteral("NALOG_CODE_ID")).toLongLong()) return true;
  for (const ParamRow& r : paramRows_)
    if (r.dirty) return true;
  return false;
}

void AgentCard::hideDuplicate() {
  duplicate_->hide();
  duplicateId_ = 0;
}

void AgentCard::saveAnyway() {
  skipDuplicate_ = true;
  saveAndClose();
  skipDuplicate_ = false;
}

// ---------------------------------------------------------------- pickers and lookups

void AgentCard::pickDirectoryInto(const QString& kind, QLineEdit* target) {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.pickDirectoryValue || !target) return;
  std::optional<DirectoryValue> v;
  if (ui::runAndReport([&] { v = hooks.pickDirectoryValue(session(), kind, this); }) && v) target->setText(v->value);
}

void AgentCard::pickTaxSystem() {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.pickDirectoryValue) return;
  // Cancelling keeps the tax system shown.
  std::optional<DirectoryValue> v;
  if (ui::runAndReport([&] { v = hooks.pickDirectoryValue(session(), QStringLiteral("Систем налогообложения"), this); }) && v) {
    // The entry's code; an entry without one shows its value, so the choice can be seen.
    lineEditor(QStringLiteral("NALOG_CODE"))->setText(v->code.isEmpty() ? v->value : v->code);
    taxSystemId_ = v->id;
  }
}

void AgentCard::pickRole() {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.pickRole) return;
  std::optional<QString> name;
  if (ui::runAndReport([&] { name = hooks.pickRole(session(), this); }) && name)
    lineEditor(QStringLiteral("DEFROL"))->setText(*name);
}

bool AgentCard::applyCompanyRequisites(const lookup::CompanySuggestion& r) {
  if (!ui::runAndReport([&] {
        requireWritable();
        requireRight(session(), kCardBan);
      }))
    return false;
  QVariantMap current;
  for (const char* c : {"FIO_DIR", "FIO_DIR_ROD", "FAMILY_INIC", "FAMILY_INIC_ROD", "DOLJN_DIR", "DOLJN_DIR_ROD"})
    current.insert(QLatin1String(c), editorValue(QLatin1String(c)));
  // The same rules as a lookup that writes the row itself.
  for (const auto& [column, v] : lookup::companyColumnValues(r, current)) {
    const QString value = v.toString();
    QWidget* w = editor(column);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(value);
    else if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(value == QLatin1String("1"));
    else if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(value);
  }
  updateCaptions();
  // The address waits for the card's save, in its transaction; only shown on its page till then.
  if (!r.address.trimmed().isEmpty() &&
      ui::runAndReport([&] { requireRight(session(), QStringLiteral("IS_SPR_KONTR_ADRESS")); })) {
    pendingLegal_ = std::make_pair(r.address, r.postalCode);
    addresses_->setPendingLegalAddress(pendingLegal_);
  }
  return true;
}

void AgentCard::lookupCompany() {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.lookupCompany || !innLookup_->isEnabled()) return;
  const QString inn = lineEditor(QStringLiteral("INN"))->text();
  std::optional<lookup::CompanySuggestion> found;
  if (ui::runAndReport([&] { found = hooks.lookupCompany(session(), inn, this); }) && found) applyCompanyRequisites(*found);
}

void AgentCard::scanRequisites() {
  if (!loadComplete_ || !hooks_.scan) return;
  const qint64 id = hooks_.scan(session(), key(), lineEditor(QStringLiteral("name_agent"))->text(),
                                storedValue(QStringLiteral("PAPKA")).toLongLong(), this);
  if (id != 0 && id != key()) {
    if (isNew()) discardNew();
    open(id, false);
  } else {
    reload();
  }
}

void AgentCard::lookupBank() {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.lookupBank || !banks_->bikLookupButton()->isEnabled()) return;
  ui::runAndReport([&] {
    requireWritable();
    requireRight(session(), kCardBan);
    requireRight(session(), QStringLiteral("IS_SPR_KONTR_BANK"));
    hooks.lookupBank(session(), key(), banks_->bikEdit()->text(), this);
  });
  banks_->reload();
}

void AgentCard::lookupAddress() {
  const AgentCardServices& hooks = hooks_;
  if (!hooks.lookupAddress || !addresses_->addressLookupButton()->isEnabled()) return;
  ui::runAndReport([&] {
    requireWritable();
    requireRight(session(), kCardBan);
    requireRight(session(), QStringLiteral("IS_SPR_KONTR_ADRESS"));
    hooks.lookupAddress(session(), key(), this);
  });
  addresses_->reload();
}

// ---------------------------------------------------------------- opening

AgentCard* AgentCard::openDocked(Session& session, qint64 agentId, QWidget* host,
                                 std::function<void(bool saved)> onClosed) {
  auto* card = new AgentCard(session, host);
  card->setWindowFlags(Qt::Widget);
  if (!card->open(agentId, false)) {
    delete card;
    return nullptr;
  }
  if (!host->layout()) {
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
  }
  host->layout()->addWidget(card);
  QPointer<QWidget> where(host);
  connect(card, &QDialog::finished, card, [card, where, onClosed](int) {
    const bool saved = card->saved();
    card->deleteLater();
    // From the event loop, so the host may close its tab (and the card with it) safely.
    if (onClosed && where) QTimer::singleShot(0, where.data(), [onClosed, saved] { onClosed(saved); });
  });
  card->show();
  return card;
}

void registerCounterpartyCard() {
  setCounterpartyCardOpener([](Session& session, qint64 id, bool isNew, QWidget* parent) {
    AgentCard card(session, parent);
    // A new row whose card cannot load is removed by the card's destructor.
    if (!card.open(id, isNew)) return false;
    card.exec();
    return card.saved();
  });
  registerTabCatalog(TabCatalogKind::CounterpartyCard, [] { return counterpartyCardTabs(); });
}

}  // namespace kv::counterparties
