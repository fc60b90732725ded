#include "goods/ui/specificationlist.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounting/documents.h"
#include "accounting/ui/documentcard.h"
#include "accounting/ui/documentlist.h"
#include "contract/ui/agreementwindows.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "goods/goodsimport.h"
#include "goods/ui/goodsimportwindow.h"
#include "goods/ui/goodswindows.h"
#include "goods/ui/specificationcard.h"

namespace kv::goods {

namespace {

QString lt(const char* s) { return QString::fromUtf8(s); }

const QString kNumberPrompt = QStringLiteral("Введите номер спецификации ");
const QString kNumberEmpty = QStringLiteral("Для продолжения необходимо указать номер спецификации.");

QString contractNumberOf(const Session& s, qint64 contractId) {
  if (contractId <= 0) return {};
  return s.database().scalar(lt("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString();
}

// The number of a copy: asked until given (apostrophes out), nullopt when cancelled.
std::optional<QString> askCopyNumber() {
  for (;;) {
    QString number;
    if (ui::InputText(lt("Копирование"), kNumberPrompt, number, {}) != ui::kYes) return std::nullopt;
    number.remove(QLatin1Char('\''));
    if (!number.trimmed().isEmpty()) return number;
    ui::ShowInfo(kNumberEmpty);
  }
}

shapes::ListDeclaration listDeclaration(const Session& s, const SpecificationSetting& st) {
  using shapes::ListColumn;
  using shapes::ListCommand;
  using Kind = ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = lt("cxGridDB_SPECIF");
  l.title = lt("Спецификации");
  l.keyColumn = lt("ID");
  const db::SqlPiece sql = specificationListSql(s, st.filters);
  l.selectSql = sql.sql;
  l.selectBinds = sql.binds;
  auto col = [](const char* f, const char* caption, Kind kind = Kind::Text) {
    return ListColumn{QString::fromUtf8(f), QString::fromUtf8(caption), kind};
  };
  if (st.filters.stageMode)
    l.columns = {col("IS_TYPE_ITAP_Plateg", "Тип (план, этап, работы)"), col("Dop2_Plateg", "Наименование (план, этап, работы)"),
                 col("ITAP_NOMER_Plateg", "Номер (план, этап, работы)"),
                 col("data_plat_Plateg", "Дата начала (план, этап, работы)", Kind::Date),
                 col("data_plat_e_Plateg", "Дата окончания (план, этап, работы)", Kind::Date),
                 col("OBJECT_NAME_Plateg", "Объект (план, этап, работы)"), col("STATUS_WORK_Plateg", "Статус (план, этап, работы)"),
                 col("Summa_plat_Plateg", "Сумма (план, этап, работы)", Kind::Money)};
  l.columns += {col("DOC_NUM", "Номер спецификации"), col("DOC_DATE", "Дата", Kind::Date),
                col("DOC_NAME", "Наименование спецификации"), col("NDOC", "Номер договора"),
                col("ISPOLN_NAME", "Исполнитель"), col("CLIENT_NAME", "Заказчик"), col("VIDDOC", "Вид"),
                col("TYPE_SERV", "Тип"), col("PODVID", "План/Факт"), col("DOC_STATUS", "Статус"),
                col("POD_CHECK", "Подписан"), col("TYPE_SIGN", "Способ подписания"),
                col("DATE_CHECK", "Дата подписания", Kind::Date), col("SUMM_DEF", "Сумма без скидки", Kind::Money),
                col("SUMM_SALE_NO_NDS", "Сумма со скидкой без НДС", Kind::Money),
                col("SUMM_NO_SALE_NDS", "Сумма без скидки с НДС", Kind::Money),
                col("NDS_NO_SALE", "Сумма НДС без скидки", Kind::Money), col("NDS_SALE", "Сумма НДС со скидкой", Kind::Money),
                col("SUMM_SALE_NDS", "Сумма", Kind::Money), col("DOC_COMMENT", "Комментарий"), col("KSOBJECT", "Объект"),
                col("KSADRESS", "Адрес объекта")};
  l.layoutName = lt("cxGridDB_SPECIF");
  l.editBan = (st.filters.contractId > 0 && !s.rights.may(lt("IS_DOG_DOC"))) ? lt("IS_DOG_DOC") : lt("IS_DOC");
  l.helpTopic = kSpecificationHelp;
  // "Печать" hands the customer as the counterparty: the window's own command.
  l.commands = {{ListCommand::Add, lt("Добавить новую")}, {ListCommand::Open, lt("Редактировать")},
                {ListCommand::Delete, {}}, {ListCommand::Refresh, {}}, {ListCommand::Excel, {}}, {ListCommand::Help, {}}};
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = lt("<Нет данных для отображения>");
  l.hiddenFields = {lt("DOG_ID"), lt("ITAP_ID"), lt("CLIENT_ID")};
  return l;
}

}  // namespace

std::function<void(Session&, accounting::DocKind, qint64, QWidget*)>& documentCardOpener() {
  static std::function<void(Session&, accounting::DocKind, qint64, QWidget*)> open =
      [](Session& s, accounting::DocKind kind, qint64 id, QWidget* parent) {
        accounting::DocumentCard card(s, kind, parent);
        if (card.open(id)) card.exec();
      };
  return open;
}

qint64 createDocumentAsked(Session& session, accounting::DocKind kind, qint64 scheduleId, qint64 contractId, QWidget* parent) {
  accounting::DocumentKind asked = accounting::documentKind(kind);
  asked.numberPrompt = lt("Введите номер ");
  asked.numberEmpty = lt("Для продолжения необходимо указать номер.");
  QString contractNumber;
  if (!ui::runAndReport([&] { contractNumber = contractNumberOf(session, contractId); })) return 0;
  const std::optional<QString> number = accounting::askDocumentNumber(asked, contractNumber);
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = createDocumentFromSpecification(session, kind, scheduleId, *number); })) return 0;
  documentCardOpener()(session, kind, id, parent);
  return id;
}

TLIST_SPECIF::TLIST_SPECIF(Session& session, SpecificationSetting setting, QWidget* parent)
    : QWidget(parent), session_(session), setting_(std::move(setting)) {
  setObjectName(lt("TLIST_SPECIF"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);

  // The search bar: "Сформировать", "Открыть", "MS Excel" and the period.
  searchBar_ = new QWidget(this);
  searchBar_->setObjectName(lt("searchBar"));
  auto* sb = new QHBoxLayout(searchBar_);
  sb->setContentsMargins(0, 0, 0, 0);
  auto* buildButton = new QPushButton(lt("Сформировать"), searchBar_);
  buildButton->setObjectName(lt("btnBuild"));
  auto* openButton = new QPushButton(lt("Открыть"), searchBar_);
  openButton->setObjectName(lt("btnOpen"));
  auto* openMenu = new QMenu(openButton);
  QAction* openStage = openMenu->addAction(lt("План/Этап/Работа"));
  openStage->setObjectName(lt("actOpenStage"));
  // The stage card is not part of this program yet.
  openStage->setEnabled(false);
  QAction* openSpec = openMenu->addAction(lt("Спецификация"));
  openSpec->setObjectName(lt("actOpenSpecification"));
  openButton->setMenu(openMenu);
  auto* excelButton = new QPushButton(lt("MS Excel"), searchBar_);
  excelButton->setObjectName(lt("btnExcel"));
  from_ = ui::makeDateEdit(lt("dateFrom"), searchBar_);
  to_ = ui::makeDateEdit(lt("dateTo"), searchBar_);
  const QDate today = session_.now().date();
  ui::setDateOf(from_, today.addDays(-30));
  ui::setDateOf(to_, today);
  sb->addWidget(buildButton);
  sb->addWidget(openButton);
  sb->addWidget(excelButton);
  auto* helpButton = new QPushButton(lt("Справка"), searchBar_);
  helpButton->setObjectName(lt("btnHelp"));
  connect(helpButton, &QPushButton::clicked, this, [] { ui::openHelpTopic(kSpecificationHelp); });
  sb->addWidget(helpButton);
  sb->addSpacing(12);
  sb->addWidget(new QLabel(lt("Период с"), searchBar_));
  sb->addWidget(from_);
  sb->addWidget(new QLabel(lt("по"), searchBar_));
  sb->addWidget(to_);
  sb->addStretch(1);
  lay->addWidget(searchBar_);
  searchBar_->setVisible(setting_.searchMode);

  list_ = new ui::ListForm(session_, listDeclaration(session_, setting_), this);
  lay->addWidget(list_, 1);
  connect(buildButton, &QPushButton::clicked, this, [this] { build(); });
  connect(openSpec, &QAction::triggered, this, [this] { editCurrent(); });
  connect(excelButton, &QPushButton::clicked, this, [this] { ui::ExportGridToExcel(list_->grid(), this); });

  using Place = ui::ListForm::Place;
  if (setting_.selectMode) {
    QAction* choose = list_->addCommand(lt("Выбрать"), lt("btnSelect"), [this] { pick(); });
    connect(list_, &ui::ListForm::reloaded, choose, [this, choose] { choose->setEnabled(list_->rowCount() > 0); });
  }
  // "Добавить уже существующую" under "Добавить новую", where the list has an owner to bind to.
  if (setting_.filters.any() && list_->addAction()) {
    auto* addMenu = new QMenu(this);
    QAction* existing = addMenu->addAction(lt("Добавить уже существующую"));
    existing->setObjectName(lt("actAttachExisting"));
    connect(existing, &QAction::triggered, this, [this] { attachExisting(); });
    list_->setDropDown(list_->addAction(), addMenu);
  }
  list_->addCommand(lt("Копировать"), lt("actCopy"), [this] { copyCurrent(); }, Place::End, true);
  QAction* create = list_->addCommand(lt("Создать на основании"), lt("actCreateFrom"), [] {}, Place::End, true);
  auto* createMenu = new QMenu(this);
  const std::pair<const char*, accounting::DocKind> kinds[] = {{"Акт", accounting::DocKind::Act},
                                                               {"Счет", accounting::DocKind::Bill},
                                                               {"УПД", accounting::DocKind::Upd},
                                                               {"Счет-фактура", accounting::DocKind::InvoiceFacture},
                                                               {"ТОРГ-12", accounting::DocKind::Torg12}};
  for (const auto& [text, kind] : kinds) {
    QAction* a = createMenu->addAction(lt(text));
    a->setObjectName(lt("actCreate_") + QString::number(int(kind)));
    connect(a, &QAction::triggered, this, [this, k = kind] { createFrom(k); });
  }
  list_->setDropDown(create, createMenu);
  connect(create, &QAction::triggered, this, [this] { createFrom(accounting::DocKind::Act); });
  list_->addCommand(lt("Сравнить"), lt("actCompare"), [this] { compare(); }, Place::End);
  list_->addCommand(lt("Номенклатура"), lt("actGoods"), [this] {
    QDialog d(this);
    d.setWindowTitle(lt("Номенклатура"));
    auto* l = new QVBoxLayout(&d);
    l->addWidget(new TLIST_GOODS(session_, false, &d));
    ui::resizeWithinScreen(&d, QSize(1000, 600));
    d.exec();
  }, Place::End);
  QAction* printAct = list_->addCommand(lt("Печать"), lt("actPrint"), [this] { print(); }, Place::End);
  printAct->setEnabled(printLayerWired());
  if (!printLayerWired()) printAct->setToolTip(kPrintLayerMissing);
  list_->toolBar()->setVisible(!setting_.searchMode);

  list_->onAdd = [this] { addNew(); };
  list_->onOpen = [this](qint64) { editCurrent(); };
  list_->beforeDelete = [this](qint64) {
    list_->deleteQuestion = lt("Удалить спецификацию ") + list_->currentValue(lt("DOC_NUM")).toString() + lt("?");
    return true;
  };
  list_->onDelete = [this](qint64 id) {
    const QList<qint64> files = deleteSpecification(session_, id);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ui::ShowInfo(error);
    if (setting_.contract.countsChanged) setting_.contract.countsChanged();
  };

  ui::runAndReport([&] { lastMaxId_ = maxSpecificationId(session_.database()); });
  watch_ = new QTimer(this);
  watch_->setObjectName(lt("timerWatch"));
  watch_->setInterval(1000);
  connect(watch_, &QTimer::timeout, this, [this] { watchTick(); });
  if (!setting_.searchMode) watch_->start();
  list_->reload();
}

void TLIST_SPECIF::reloadList(qint64 locate) {
  list_->reload();
  if (locate > 0) list_->selectKey(locate);
}

void TLIST_SPECIF::runCard(qint64 id, bool refreshContract) {
  bool sumChanged = false;
  {
    TEDIT_SPECIF card(session_, this);
    if (!card.open(id)) return;
    if (showCard)
      showCard(card);
    else
      card.exec();
    sumChanged = card.contractSumChanged();
  }
  // The contract card shows the stored sum again once a save here changed it.
  if (refreshContract && sumChanged && setting_.contract.sumChanged) setting_.contract.sumChanged();
  reloadList(id);
  if (setting_.contract.countsChanged) setting_.contract.countsChanged();
}

qint64 TLIST_SPECIF::addNew() {
  if (!list_->mayEdit()) return 0;
  accounting::DocumentKind asked = accounting::documentKind(accounting::DocKind::Act);
  asked.numberPrompt = kNumberPrompt;
  asked.numberEmpty = kNumberEmpty;
  QString contractNumber;
  if (!ui::runAndReport([&] { contractNumber = contractNumberOf(session_, setting_.filters.contractId); })) return 0;
  const std::optional<QString> number = accounting::askDocumentNumber(asked, contractNumber);
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addSpecification(session_, *number, setting_.filters, session_.now().date()); }))
    return 0;
  runCard(id, true);
  return id;
}

void TLIST_SPECIF::editCurrent() {
  const qint64 id = list_->currentKey();
  if (id > 0) runCard(id, true);
}

qint64 TLIST_SPECIF::copyCurrent() {
  const qint64 source = list_->currentKey();
  if (source <= 0 || !list_->mayEdit()) return 0;
  const std::optional<QString> number = askCopyNumber();
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = copySpecification(session_, source, *number, session_.now().date()); })) return 0;
  runCard(id, false);
  return id;
}

void TLIST_SPECIF::deleteCurrent() { list_->runDelete(); }

void TLIST_SPECIF::attachExisting() {
  if (!list_->mayEdit() || !setting_.filters.any()) return;
  const std::optional<qint64> chosen =
      pickOther ? pickOther(session_, 0, this) : pickSpecification(session_, 0, this);
  if (!chosen || *chosen <= 0) return;
  bool attached = false;
  if (!ui::runAndReport([&] { attached = attachSpecification(session_, *chosen, setting_.filters); })) return;
  reloadList(attached ? *chosen : 0);
  if (setting_.contract.countsChanged) setting_.contract.countsChanged();
}

bool TLIST_SPECIF::pick() {
  const qint64 id = list_->currentKey();
  if (id <= 0) return false;
  pickedId_ = id;
  emit picked_done();
  return true;
}

void TLIST_SPECIF::build() {
  const QDate from = ui::dateOf(from_), to = ui::dateOf(to_);
  if (!from.isValid() || !to.isValid()) {
    ui::ShowInfo(lt("Не выбран период!"));
    return;
  }
  searched_ = PeriodRange{from, to};
  const db::SqlPiece sql = specificationListSql(session_, setting_.filters, searched_);
  list_->setQuery(sql.sql, sql.binds);
  list_->reload();
}

void TLIST_SPECIF::createFrom(accounting::DocKind kind) {
  const qint64 id = list_->currentKey();
  if (id <= 0 || !list_->mayEdit()) return;
  // The contract's document tabs count the new document.
  if (createDocumentAsked(session_, kind, id, 0, this) > 0 && setting_.contract.countsChanged) setting_.contract.countsChanged();
}

void TLIST_SPECIF::print() {
  const qint64 id = list_->currentKey();
  // The customer's parameters go with the forms, never a counterparty keyed by the goods schedule.
  PrintRequest r{kSpecificationPrintKind, id, 0, {}};
  r.agentId = list_->currentValue(lt("CLIENT_ID")).toLongLong();
  printObject(session_, r, this);
}

void TLIST_SPECIF::compare() {
  TCOMPARISON_SPECIF window(session_, setting_.filters.contractId, this);
  window.pickOther = pickOther;
  window.exec();
}

void TLIST_SPECIF::watchTick() {
  if (setting_.searchMode || !isVisible()) return;
  // A modal window elsewhere holds the connection: the next tick tries again.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && !modal->isAncestorOf(this)) return;
  tick_.run([this] {
    db::ShortWaitScope wait(session_.database(), 200);
    const qint64 max = maxSpecificationId(session_.database());
    if (max <= lastMaxId_) return;
    const qint64 current = list_->currentKey();
    list_->reload();
    if (current > 0) list_->selectKey(current);
    lastMaxId_ = max;
  });
}

std::optional<qint64> pickSpecification(Session& session, qint64 contractId, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(lt("Спецификации"));
  auto* layout = new QVBoxLayout(&dialog);
  SpecificationSetting s;
  s.filters.contractId = contractId;
  s.selectMode = true;
  auto* list = new TLIST_SPECIF(session, s, &dialog);
  layout->addWidget(list);
  QObject::connect(list, &TLIST_SPECIF::picked_done, &dialog, &QDialog::accept);
  ui::resizeWithinScreen(&dialog, QSize(1100, 640));
  if (dialog.exec() != QDialog::Accepted || list->pickedId() <= 0) return std::nullopt;
  return list->pickedId();
}

// ---------------------------------------------------------------- comparison

TCOMPARISON_SPECIF::TCOMPARISON_SPECIF(Session& session, qint64 contractId, QWidget* parent)
    : QDialog(parent), session_(session), contractId_(contractId) {
  setObjectName(lt("TCOMPARISON_SPECIF"));
  setWindowTitle(lt("Сравнение спецификаций"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(lt("toolBar"));
  QAction* compareAct = bar->addAction(lt("Сравнить"), this, [this] { runCompare(); });
  compareAct->setObjectName(lt("actCompare"));
  bar->addAction(lt("Сброс"), this, [this] { reset(); })->setObjectName(lt("actReset"));
  bar->addAction(lt("Excel"), this, [this] { ui::ExportGridToExcel(grid_, this); })->setObjectName(lt("actExcel"));
  bar->addAction(lt("Закрыть"), this, [this] { reject(); })->setObjectName(lt("actClose"));
  bar->addAction(lt("Справка"), this, [] { ui::openHelpTopic(lt("specification_compare.htm")); })
      ->setObjectName(lt("actHelp"));
  lay->addWidget(bar);
  auto* group = new QGroupBox(lt("Выбор спецификаций для сравнения"), this);
  auto* form = new QFormLayout(group);
  for (int side = 0; side < 2; ++side) {
    auto* row = new QHBoxLayout;
    auto* e = new QLineEdit(group);
    e->setReadOnly(true);
    e->setObjectName(side == 0 ? lt("edSpecification1") : lt("edSpecification2"));
    auto* b = new QPushButton(lt("Выбрать"), group);
    b->setObjectName(side == 0 ? lt("btnPick1") : lt("btnPick2"));
    connect(b, &QPushButton::clicked, this, [this, side] { chooseSide(side); });
    row->addWidget(e, 1);
    row->addWidget(b);
    form->addRow(side == 0 ? lt("Спецификация") : lt("Сравниваемая спецификация"), row);
    (side == 0 ? first_ : second_) = e;
  }
  lay->addWidget(group);
  model_ = new QStandardItemModel(0, 8, this);
  grid_ = new QTableView(this);
  grid_->setObjectName(lt("gridCompare"));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  lay->addWidget(grid_, 1);
  footer_ = new QLabel(this);
  footer_->setObjectName(lt("compareFooter"));
  lay->addWidget(footer_);
  ui::resizeWithinScreen(this, QSize(1000, 600));
  reset();
}

void TCOMPARISON_SPECIF::reset() {
  keys_[0] = keys_[1] = 0;
  first_->clear();
  second_->clear();
  model_->removeRows(0, model_->rowCount());
  model_->setHorizontalHeaderLabels({lt("Наименование"), lt("Кол-во"), lt("Сумма"), lt("Наименование"), lt("Кол-во"),
                                     lt("Сумма"), lt("Разница кол-во"), lt("Разница суммы")});
  footer_->clear();
}

void TCOMPARISON_SPECIF::setSides(qint64 first, qint64 second) {
  keys_[0] = first;
  keys_[1] = second;
  first_->setText(first > 0 ? specificationTitle(session_.database(), first) : QString());
  second_->setText(second > 0 ? specificationTitle(session_.database(), second) : QString());
}

void TCOMPARISON_SPECIF::chooseSide(int side) {
  const std::optional<qint64> chosen =
      pickOther ? pickOther(session_, contractId_, this) : pickSpecification(session_, contractId_, this);
  if (!chosen || *chosen <= 0) return;
  keys_[side] = *chosen;
  sideEditor(side)->setText(specificationTitle(session_.database(), *chosen));
}

void TCOMPARISON_SPECIF::runCompare() {
  if (keys_[0] <= 0 || keys_[1] <= 0) {
    ui::ShowInfo(lt("Не выбраны спецификации для сравнения!"));
    return;
  }
  QList<ComparisonRow> rows;
  if (!ui::runAndReport([&] { rows = compareSpecifications(session_.database(), keys_[0], keys_[1]); })) return;
  model_->removeRows(0, model_->rowCount());
  const QLocale russian(QLocale::Russian);
  auto quantity = [&russian](Money m) { return russian.toString(m.toDouble(), 'f', 3); };
  Money totals[6];
  for (const ComparisonRow& r : rows) {
    const Money values[6] = {r.amount1, r.sum1, r.amount2, r.sum2, r.amountDiff(), r.sumDiff()};
    for (int i = 0; i < 6; ++i) totals[i] += values[i];
    QList<QStandardItem*> items{new QStandardItem(r.name1), new QStandardItem(quantity(r.amount1)),
                                new QStandardItem(r.sum1.toText(true)), new QStandardItem(r.name2),
                                new QStandardItem(quantity(r.amount2)), new QStandardItem(r.sum2.toText(true)),
                                new QStandardItem(quantity(r.amountDiff())), new QStandardItem(r.sumDiff().toText(true))};
    for (int i : {1, 2, 4, 5, 6, 7}) items[i]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model_->appendRow(items);
  }
  const QString a = first_->text(), b = second_->text();
  model_->setHorizontalHeaderLabels({lt("Наименование (") + a + lt(")"), lt("Кол-во (") + a + lt(")"),
                                     lt("Сумма (") + a + lt(")"), lt("Наименование (") + b + lt(")"),
                                     lt("Кол-во (") + b + lt(")"), lt("Сумма (") + b + lt(")"), lt("Разница кол-во"),
                                     lt("Разница суммы")});
  footer_->setText(lt("Итого: кол-во ") + quantity(totals[0]) + lt(" / ") + quantity(totals[2]) + lt("; сумма ") +
                   totals[1].toText(true) + lt(" / ") + totals[3].toText(true) + lt("; разница кол-во ") +
                   quantity(totals[4]) + lt(", суммы ") + totals[5].toText(true));
}

// ---------------------------------------------------------------- registration

void registerSpecificationWindows() {
  // The card's "Загрузить из Excel": the import's lines through the goods schedule's line logic,
  // the totals once at the end, all in the import's transaction.
  TEDIT_SPECIF::setLineImport([](Session& s, qint64 id, QWidget* parent) {
    return runSpecificationImport(s, specificationImportLines(id), parent);
  });
  shell::registerDockedList(shell::DockSlot::Specifications,
                            [](Session& s, QWidget* host) -> QWidget* { return new TLIST_SPECIF(s, {}, host); });
  shell::registerDockedList(shell::DockSlot::SpecificationSearch, [](Session& s, QWidget* host) -> QWidget* {
    SpecificationSetting st;
    st.searchMode = true;
    return new TLIST_SPECIF(s, st, host);
  });
  contracts::registerCardTab(
      {QStringLiteral("tabSPECF"),
       [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
         SpecificationSetting st;
         st.filters.contractId = c.id;
         st.contract = c;
         return new TLIST_SPECIF(s, st, parent);
       },
       [](const db::Database& db, const contracts::ContractContext& c) {
         return db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_SPECIF WHERE DOG_ID = ?"), {c.id}).toInt();
       }});
  contract::setAgreementSpecifications(
      [](Session& s, const contracts::ContractContext& c, qint64 agreementId, QWidget* parent) -> QWidget* {
        SpecificationSetting st;
        st.filters.contractId = c.id;
        st.filters.agreementId = agreementId;
        st.contract = c;
        return new TLIST_SPECIF(s, st, parent);
      });
  registerPicker(QStringLiteral("specification"), [](Session& s, const PickContext& c, QWidget* parent) -> std::optional<Picked> {
    const auto id = pickSpecification(s, c.contractId, parent);
    if (!id) return std::nullopt;
    return Picked{*id, specificationTitle(s.database(), *id), {}};
  });
  accounting::setDocumentFromSpecification([](Session& s, accounting::DocKind kind, qint64 contractId, QWidget* parent) -> qint64 {
    const auto id = pickSpecification(s, contractId, parent);
    if (!id) return 0;
    return createDocumentAsked(s, kind, *id, contractId, parent);
  });
}

}  // namespace kv::goods
