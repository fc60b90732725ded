#include "counterparties/ui/lookup/lookupdialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/skins.h"
#include "core/rights.h"
#include "counterparties/lookup/requisitesclient.h"

namespace kv::counterparties::lookup {

namespace {

const QString kLoadedMessage = QStringLiteral("Данные загружены!");
const QString kFilterNote = QStringLiteral(
    "Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без "
    "пробела укажите необходимый фрагмент для поиска.");
const QString kServiceNote = QStringLiteral(
    "Реквизиты загружаются из сервиса подсказок DaData. Ключ собственной учётной записи сервиса "
    "можно указать в файле apidata.ini в папке программы, в параметре DadataAPIKey.");

// The address dialog's three boxes keep their state from one showing to the next.
AddressKinds& rememberedAddressKinds() {
  static AddressKinds kinds;
  return kinds;
}

class ColumnFilterProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setColumnFilter(int column, const QString& text) {
    if (filters_.size() <= column) filters_.resize(column + 1);
    filters_[column] = text;
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    for (int c = 0; c < filters_.size(); ++c) {
      if (filters_[c].isEmpty()) continue;
      const QString v = sourceModel()->index(row, c, parent).data().toString();
      if (!matchesColumnFilter(v, filters_[c])) return false;
    }
    return true;
  }

 private:
  QList<QString> filters_;
};

}  // namespace

// A result grid with its filter row and the note under it; each row keeps the index of its
// suggestion, so filtering never mixes rows up.
class SuggestionTable : public QWidget {
 public:
  SuggestionTable(const QStringList& captions, QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    filterBar_ = new QWidget(this);
    filterBar_->setObjectName(QStringLiteral("filterRow"));
    filterBar_->setFixedHeight(QLineEdit().sizeHint().height());
    model_ = new QStandardItemModel(0, int(captions.size()), this);
    model_->setHorizontalHeaderLabels(captions);
    proxy_ = new ColumnFilterProxy(this);
    proxy_->setSourceModel(model_);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("resultGrid"));
    view_->setModel(proxy_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    ui::fitColumnsOnFirstShow(view_);
    for (int c = 0; c < captions.size(); ++c) {
      auto* e = new QLineEdit(filterBar_);
      e->setObjectName(QStringLiteral("filter_%1").arg(c));
      e->setPlaceholderText(captions.at(c));
      connect(e, &QLineEdit::textChanged, this, [this, c](const QString& t) {
        proxy_->setColumnFilter(c, t);
        keepCurrent();
      });
      edits_ << e;
    }
    auto place = [this] { QTimer::singleShot(0, this, [this] { placeFilters(); }); };
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, place);
    connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, this, place);
    connect(view_->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, place);
    auto* note = new QLabel(kFilterNote, this);
    note->setObjectName(QStringLiteral("filterNote"));
    note->setWordWrap(true);
    lay->addWidget(filterBar_);
    lay->addWidget(view_, 1);
    lay->addWidget(note);
  }

  QTableView* view() const { return view_; }

  void clear() { model_->removeRows(0, model_->rowCount()); }

  void addRow(const QStringList& values, int index) {
    QList<QStandardItem*> items;
    for (const QString& v : values) items << new QStandardItem(v);
    items.first()->setData(index, Qt::UserRole);
    model_->appendRow(items);
  }

  // Puts the cursor on the first row shown when it is on none.
  void keepCurrent() {
    if (!view_->currentIndex().isValid() && proxy_->rowCount() > 0)
      view_->setCurrentIndex(proxy_->index(0, 0));
  }

  // The index of the suggestion under the cursor; -1 when none.
  int currentIndex() const {
    const QModelIndex at = view_->currentIndex();
    if (!at.isValid()) return -1;
    const QModelIndex src = proxy_->mapToSource(at.siblingAtColumn(0));
    return src.isValid() ? model_->item(src.row(), 0)->data(Qt::UserRole).toInt() : -1;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    placeFilters();
  }

 private:
  void placeFilters() {
    QHeaderView* h = view_->horizontalHeader();
    const int offset = view_->x() + view_->viewport()->geometry().left();
    for (int i = 0; i < edits_.size(); ++i) {
      if (i >= h->count() || h->isSectionHidden(i)) {
        edits_[i]->hide();
        continue;
      }
      edits_[i]->setGeometry(h->sectionViewportPosition(i) + offset, 0, h->sectionSize(i),
                             filterBar_->height());
      edits_[i]->show();
    }
  }

  QWidget* filterBar_;
  QStandardItemModel* model_;
  ColumnFilterProxy* proxy_;
  QTableView* view_;
  QList<QLineEdit*> edits_;
};

// ---- the shared part ----

LookupDialog::LookupDialog(const Session& session, LookupKind kind, const QString& objectName,
                           const QString& title, const QString& searchCaption, const QString& helpTopic,
                           QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind), searchCaption_(searchCaption), helpTopic_(helpTopic),
      client_(new RequisitesClient(lookupSettings(session), this)) {
  setObjectName(objectName);
  setWindowTitle(title);
  auto* lay = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  auto* caption = new QLabel(searchCaption, this);
  caption->setObjectName(QStringLiteral("searchCaption"));
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("searchEdit"));
  caption->setBuddy(search_);
  find_ = new QPushButton(QStringLiteral("Найти"), this);
  find_->setObjectName(QStringLiteral("findButton"));
  help_ = new QToolButton(this);
  help_->setObjectName(QStringLiteral("helpButton"));
  help_->setText(QStringLiteral("?"));
  help_->setToolTip(QStringLiteral("Справка"));
  top->addWidget(caption);
  top->addWidget(search_, 1);
  top->addWidget(find_);
  top->addWidget(help_);
  lay->addLayout(top);

  content_ = new QVBoxLayout;
  lay->addLayout(content_, 1);

  raw_ = new QPlainTextEdit(this);
  raw_->setObjectName(QStringLiteral("rawAnswer"));
  raw_->setReadOnly(true);
  raw_->setMaximumHeight(120);
  raw_->hide();
  lay->addWidget(raw_);

  auto* note = new QLabel(kServiceNote, this);
  note->setObjectName(QStringLiteral("serviceNote"));
  note->setWordWrap(true);
  note->hide();
  lay->addWidget(note);

  wait_ = new QLabel(QStringLiteral("Идёт запрос к сервису…"), this);
  wait_->setObjectName(QStringLiteral("waitLabel"));
  wait_->hide();
  lay->addWidget(wait_);

  auto* bottom = new QHBoxLayout;
  load_ = new QPushButton(QStringLiteral("Загрузить"), this);
  load_->setObjectName(QStringLiteral("loadButton"));
  close_ = new QPushButton(QStringLiteral("Закрыть"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  bottom->addStretch(1);
  bottom->addWidget(load_);
  bottom->addWidget(close_);
  lay->addLayout(bottom);

  // Enter in the search field runs "Найти", never a default button.
  for (QPushButton* b : {find_, load_, close_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(search_, &QLineEdit::returnPressed, this, &LookupDialog::find);
  connect(find_, &QPushButton::clicked, this, &LookupDialog::find);
  connect(load_, &QPushButton::clicked, this, [this] { loadCurrent(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QToolButton::clicked, this, [this] { ui::openHelpTopic(helpTopic_); });
  connect(client_, &RequisitesClient::finished, this, &LookupDialog::onFinished);
  resize(820, 460);
}

bool LookupDialog::busy() const { return client_->busy(); }

QString LookupDialog::activeToken() const { return client_->settings().token; }

void LookupDialog::find() {
  if (busy()) return;
  const QString query = search_->text().trimmed();
  raw_->hide();
  clearResults();
  if (query.isEmpty()) {
    ui::ShowInfo(searchCaption_ + u'.');
    updateButtons();
    return;
  }
  client_->setSettings(settingsOverride_ ? *settingsOverride_ : lookupSettings(session_));
  setBusy(true);
  client_->start(kind_, query);
}

void LookupDialog::onFinished(const LookupReply& reply) {
  setBusy(false);
  bool showRaw = false;
  const QString message = showAnswer(reply, &showRaw);
  updateButtons();
  if (showRaw && !reply.body.isEmpty()) {
    raw_->setPlainText(withoutToken(QString::fromUtf8(reply.body), activeToken()));
    raw_->show();
  }
  if (!message.isEmpty()) ui::ShowInfo(message);
  emit searchFinished();
}

void LookupDialog::setBusy(bool on) {
  wait_->setVisible(on);
  search_->setReadOnly(on);
  find_->setEnabled(!on);
  updateButtons();
}

void LookupDialog::updateButtons() { load_->setEnabled(!busy() && mayLoad() && hasCurrent()); }

void LookupDialog::showEvent(QShowEvent* e) {
  ui::applyUiFont(this);
  ui::ApplySkin(session_.skinName, this);
  raw_->hide();
  QDialog::showEvent(e);
  updateButtons();
  search_->setFocus();
}

void LookupDialog::done(int r) {
  client_->cancel();
  setBusy(false);
  QDialog::done(r);
}

// ---- company ----

TLoadAgentINN::TLoadAgentINN(const Session& session, QWidget* parent)
    : LookupDialog(session, LookupKind::Company, QStringLiteral("TLoadAgentINN"), QStringLiteral("Загрузка по ИНН"),
                   QStringLiteral("Введите ИНН"), QStringLiteral("zagruzka_inn.htm"), parent) {
  table_ = new SuggestionTable({QStringLiteral("Наименование"), QStringLiteral("Краткое наименование"),
                                QStringLiteral("ИНН"), QStringLiteral("КПП"), QStringLiteral("Адрес"),
                                QStringLiteral("ОГРН"), QStringLiteral("ОКАТО"), QStringLiteral("ОКПО"),
                                QStringLiteral("ОКФС")},
                               this);
  contentLayout()->addWidget(table_);
  connect(table_->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { updateButtons(); });
}

TLoadAgentINN::~TLoadAgentINN() = default;

QTableView* TLoadAgentINN::resultGrid() const { return table_->view(); }

void TLoadAgentINN::showEvent(QShowEvent* e) {
  clearResults();
  loaded_.reset();
  chosen_.reset();
  searchEdit()->setText(initialInn);
  LookupDialog::showEvent(e);
}

bool TLoadAgentINN::mayLoad() const {
  return session().rights.may(QStringLiteral("IS_SPR_KONTR")) &&
         session().rights.may(QStringLiteral("IS_SPR_KONTR_ADRESS"));
}

void TLoadAgentINN::clearResults() {
  results_.clear();
  table_->clear();
}

bool TLoadAgentINN::hasCurrent() const { return table_->currentIndex() >= 0; }

QString TLoadAgentINN::showAnswer(const LookupReply& reply, bool* showRaw) {
  const auto r = readCompanyAnswer(reply, activeToken());
  *showRaw = r.status == LookupResult<CompanySuggestion>::Status::Failed;
  results_ = r.items;
  for (int i = 0; i < results_.size(); ++i) {
    const CompanySuggestion& c = results_.at(i);
    table_->addRow({c.fullName, c.shortName, c.inn, c.kpp, c.address, c.ogrn, c.okato, c.okpo, c.okfs}, i);
  }
  table_->keepCurrent();
  return r.message;
}

void TLoadAgentINN::loadCurrent() {
  const int at = table_->currentIndex();
  if (busy() || at < 0 || at >= results_.size()) return;
  if (!mayLoad()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  const CompanySuggestion c = results_.at(at);
  if (const QString q = c.stateQuestion(); !q.isEmpty() && ui::AskYesNo(q) != ui::kYes) return;
  if (chooseOnly) {
    chosen_ = c;
    accept();
    return;
  }
  bool cancelled = false;
  if (!ui::runAndReport([&] {
        if (companyDuplicateExists(session().database(), c.fullName, c.inn) &&
            ui::AskYesNo(QStringLiteral("Контрагент с таким наименованием и ИНН уже есть! Продолжить?")) != ui::kYes) {
          cancelled = true;
          return;
        }
        CompanyTarget target;
        target.updateExisting = updateExisting;
        target.agentId = agentCode;
        target.folderId = folderId;
        const qint64 id = saveLoadedCompany(session(), target, c);
        agentCode = id;
        loaded_ = LoadedCompany{id, !updateExisting, c};
      }) ||
      cancelled)
    return;
  ui::ShowInfo(kLoadedMessage);
}

// ---- bank ----

TLoadBankBIK::TLoadBankBIK(const Session& session, QWidget* parent)
    : LookupDialog(session, LookupKind::Bank, QStringLiteral("TLoadBankBIK"),
                   QStringLiteral("Загрузка банка по БИК"), QStringLiteral("Введите БИК"),
                   QStringLiteral("zagruzka_bik.htm"), parent) {
  grid_ = new QTableWidget(4, 0, this);
  grid_->setObjectName(QStringLiteral("resultGrid"));
  grid_->setVerticalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Город"), QStringLiteral("БИК"),
                                  QStringLiteral("Кор. счет")});
  grid_->setSelectionBehavior(QAbstractItemView::SelectColumns);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setDefaultSectionSize(320);
  contentLayout()->addWidget(grid_);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
  resize(620, 300);
}

void TLoadBankBIK::showEvent(QShowEvent* e) {
  clearResults();
  loaded_.clear();
  searchEdit()->setText(initialBik);
  LookupDialog::showEvent(e);
}

bool TLoadBankBIK::mayLoad() const {
  return session().rights.may(QStringLiteral("IS_SPR_KONTR")) &&
         session().rights.may(QStringLiteral("IS_SPR_KONTR_BANK"));
}

void TLoadBankBIK::clearResults() {
  results_.clear();
  grid_->setColumnCount(0);
}

bool TLoadBankBIK::hasCurrent() const {
  const int c = grid_->currentColumn();
  return c >= 0 && c < results_.size();
}

QString TLoadBankBIK::showAnswer(const LookupReply& reply, bool* showRaw) {
  const auto r = readBankAnswer(reply, activeToken());
  *showRaw = r.status == LookupResult<BankSuggestion>::Status::Failed;
  results_ = r.items;
  grid_->setColumnCount(int(results_.size()));
  for (int i = 0; i < results_.size(); ++i) {
    const BankSuggestion& b = results_.at(i);
    const QString values[] = {b.name, b.city, b.bik, b.correspondentAccount};
    for (int row = 0; row < 4; ++row) grid_->setItem(row, i, new QTableWidgetItem(values[row]));
    grid_->setHorizontalHeaderItem(i, new QTableWidgetItem(QString::number(i + 1)));
  }
  if (!results_.isEmpty()) grid_->setCurrentCell(0, 0);
  return r.message;
}

void TLoadBankBIK::loadCurrent() {
  if (busy() || !hasCurrent()) return;
  if (!mayLoad()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  const BankSuggestion b = results_.at(grid_->currentColumn());
  if (!ui::runAndReport([&] { loaded_ << LoadedBank{saveLoadedBank(session(), agentId, b), b}; })) return;
  ui::ShowInfo(kLoadedMessage);
  // Emptied, so that a second "Загрузить" without a new search adds nothing.
  clearResults();
  updateButtons();
}

// ---- address ----

TLoadAdress::TLoadAdress(const Session& session, QWidget* parent)
    : LookupDialog(session, LookupKind::Address, QStringLiteral("TLoadAdress"), QStringLiteral("Загрузка адреса"),
                   QStringLiteral("Введите часть адреса (например: Москва Ленина 1)"),
                   QStringLiteral("zagruzka_adres.htm"), parent) {
  table_ = new SuggestionTable({QStringLiteral("Индекс"), QStringLiteral("Адрес")}, this);
  table_->view()->setColumnWidth(0, 90);
  table_->view()->horizontalHeader()->setStretchLastSection(true);
  contentLayout()->addWidget(table_);
  auto* boxes = new QHBoxLayout;
  legal_ = new QCheckBox(QStringLiteral("Загрузить как юридический"), this);
  legal_->setObjectName(QStringLiteral("legalBox"));
  actual_ = new QCheckBox(QStringLiteral("Загрузить как фактический"), this);
  actual_->setObjectName(QStringLiteral("actualBox"));
  correspondence_ = new QCheckBox(QStringLiteral("Загрузить как адрес корреспонденции"), this);
  correspondence_->setObjectName(QStringLiteral("correspondenceBox"));
  const AddressKinds& kept = rememberedAddressKinds();
  legal_->setChecked(kept.legal);
  actual_->setChecked(kept.actual);
  correspondence_->setChecked(kept.correspondence);
  connect(legal_, &QCheckBox::toggled, this, [](bool on) { rememberedAddressKinds().legal = on; });
  connect(actual_, &QCheckBox::toggled, this, [](bool on) { rememberedAddressKinds().actual = on; });
  connect(correspondence_, &QCheckBox::toggled, this,
          [](bool on) { rememberedAddressKinds().correspondence = on; });
  boxes->addWidget(legal_);
  boxes->addWidget(actual_);
  boxes->addWidget(correspondence_);
  boxes->addStretch(1);
  contentLayout()->addLayout(boxes);
  connect(table_->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { updateButtons(); });
}

TLoadAdress::~TLoadAdress() = default;

QTableView* TLoadAdress::resultGrid() const { return table_->view(); }

void TLoadAdress::showEvent(QShowEvent* e) {
  clearResults();
  loaded_.clear();
  searchEdit()->clear();
  LookupDialog::showEvent(e);
}

bool TLoadAdress::mayLoad() const {
  return session().rights.may(QStringLiteral("IS_SPR_KONTR")) &&
         session().rights.may(QStringLiteral("IS_SPR_KONTR_ADRESS"));
}

void TLoadAdress::clearResults() {
  results_.clear();
  table_->clear();
}

bool TLoadAdress::hasCurrent() const { return table_->currentIndex() >= 0; }

QString TLoadAdress::showAnswer(const LookupReply& reply, bool* showRaw) {
  const auto r = readAddressAnswer(reply, activeToken());
  *showRaw = r.status == LookupResult<AddressSuggestion>::Status::Failed;
  results_ = r.items;
  for (int i = 0; i < results_.size(); ++i) table_->addRow({results_[i].postalCode, results_[i].address}, i);
  table_->keepCurrent();
  return r.message;
}

void TLoadAdress::loadCurrent() {
  const int at = table_->currentIndex();
  if (busy() || at < 0 || at >= results_.size()) return;
  if (!mayLoad()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  AddressKinds kinds;
  kinds.legal = legal_->isChecked();
  kinds.actual = actual_->isChecked();
  kinds.correspondence = correspondence_->isChecked();
  const AddressSuggestion a = results_.at(at);
  if (!ui::runAndReport([&] { loaded_ << LoadedAddress{saveSuggestedAddress(session(), agentId, a, kinds), a, kinds}; }))
    return;
  ui::ShowInfo(kLoadedMessage);
}

// ---- callers ----

std::optional<CompanySuggestion> chooseCompany(const Session& session, const QString& initialInn, QWidget* parent) {
  TLoadAgentINN d(session, parent);
  d.initialInn = initialInn;
  d.chooseOnly = true;
  d.exec();
  return d.chosen();
}

std::optional<LoadedCompany> runCompanyLookup(const Session& session, const QString& initialInn,
                                              const CompanyTarget& target, QWidget* parent) {
  TLoadAgentINN d(session, parent);
  d.initialInn = initialInn;
  d.updateExisting = target.updateExisting;
  d.agentCode = target.agentId;
  d.folderId = target.folderId;
  d.exec();
  return d.loaded();
}

QList<LoadedBank> runBankLookup(const Session& session, qint64 agentId, const QString& initialBik,
                                QWidget* parent) {
  TLoadBankBIK d(session, parent);
  d.agentId = agentId;
  d.initialBik = initialBik;
  d.exec();
  return d.loaded();
}

QList<LoadedAddress> runAddressLookup(const Session& session, qint64 agentId, QWidget* parent) {
  TLoadAdress d(session, parent);
  d.agentId = agentId;
  d.exec();
  return d.loaded();
}

}  // namespace kv::counterparties::lookup
