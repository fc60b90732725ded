#include "contract/ui/agreementwindows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "contract/contractsums.h"
#include "contract/ui/contractcard.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"
#include "core/util/dates.h"
#include "contractregister/ui/contractregisterwindow.h"

namespace kv::contract {

AgreementSpecifications& agreementSpecificationsMaker() {
  static AgreementSpecifications make;
  return make;
}

void setAgreementSpecifications(AgreementSpecifications make) { agreementSpecificationsMaker() = std::move(make); }

namespace {

QString awU(const char* s) { return QString::fromUtf8(s); }

const QStringList kJournalled{QStringLiteral("Name_Post"), QStringLiteral("Contact_post"), QStringLiteral("Dop1"),
                              QStringLiteral("DOP_STATUS"), QStringLiteral("DOP_START"),  QStringLiteral("DOP_END"),
                              QStringLiteral("DOP_COMMET")};

rec::ValueKind kindOf(const QString& column) {
  const rec::Field* f = agreementRecord().field(column);
  return f ? f->valueKind() : rec::ValueKind::Text;
}

QString contractNumberNow(const Session& s, const contracts::ContractContext& c) {
  const QVariant v = s.database().scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {c.id});
  return v.isValid() ? v.toString() : c.number;
}

QString moneyShown(const QVariant& v) {
  if (v.isNull() || v.toString().trimmed().isEmpty()) return {};
  return Money::fromDouble(v.toDouble()).toText();
}

QPushButton* button(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(awU(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// "Затраты план: …   Затраты факт: …" under a list of agreements.
void showTotals(ui::ListForm* list, QLabel* label) {
  list->readAggregates({QStringLiteral("SUM(SUMPLAN)"), QStringLiteral("SUM(SUMFACT)")}, [label](const QVariantList& v) {
    auto shown = [&](int i) { return shownMoney(Money::fromDouble(v.value(i).toDouble())); };
    label->setText(awU("Затраты план: ") + shown(0) + awU("     Затраты факт: ") + shown(1));
  });
}

}  // namespace

// ---------------------------------------------------------------- the choice window

TchangeSumDog::TchangeSumDog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TchangeSumDog"));
  setWindowTitle(awU("Изменение суммы договора"));
  auto* lay = new QVBoxLayout(this);
  auto* later = button("Добавить в список напоминаний изменения суммы в дату доп. соглашения", "btnRemind", this);
  auto* now = button("Обновить сумму договора в разделе \"Основные\"", "btnUpdateSum", this);
  lay->addWidget(later);
  lay->addWidget(now);
  connect(later, &QPushButton::clicked, this, [this] {
    answer = 2;
    accept();
  });
  connect(now, &QPushButton::clicked, this, [this] {
    answer = 1;
    accept();
  });
  ui::applyUiFont(this);
}

// ---------------------------------------------------------------- the card

TEDIT_DOP_SOG::TEDIT_DOP_SOG(Session& session, const contracts::ContractContext& contract, std::function<QString()> currentSum,
                             QWidget* parent)
    : CardForm(session, agreementRecord(), parent), contract_(contract), contractSum_(std::move(currentSum)) {
  setObjectName(QStringLiteral("TEDIT_DOP_SOG"));
  editBan = kAgreementBan;
  printKind = kAgreementPrintKind;
  addCommandBar(QStringLiteral("agreementToolBar"), QStringLiteral("dopsog.htm"), SaveClose | Save | Close | Print | Help);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("agreementPages"));
  pages_->addTab(buildMainPage(), awU("Основные"));
  pages_->addTab(buildSubContractsPage(), awU("Субподряды"));

  ui::CardFiles f;
  f.contractId = [this] { return contract_.id; };
  f.contractLinks = [this](qint64 key) {
    return files::ContractFileLinks{{}, QString::number(key), {},
                                    awU(" для доп. соглашения '") + storedValue(QStringLiteral("Name_Post")).toString() +
                                        awU("'. Для договора № : ") + QString::number(contract_.id) + QLatin1Char('.')};
  };
  f.readOnly = [this] { return readOnly() || this->session().rights.banned(QStringLiteral("IS_DOG_FILE")); };
  f.dropHint = awU("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел");
  QWidget* filesPage = makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(f));
  if (ui::fileTextLoadingOn()) {
    auto* hint = new QLabel(ui::fileTextHint(), filesPage);
    hint->setObjectName(QStringLiteral("labelFileText"));
    hint->setWordWrap(true);
    if (auto* l = qobject_cast<QVBoxLayout*>(filesPage->layout())) l->addWidget(hint);
  }
  pages_->addTab(filesPage, awU("Файлы"));
  pages_->addTab(buildCostsPage(), awU("Затраты"));

  auto* approvalsPage = new QWidget(pages_);
  approvalsPage->setObjectName(QStringLiteral("TabSheetApprovals"));
  new QVBoxLayout(approvalsPage);
  pages_->addTab(approvalsPage, awU("Список согласований"));
  addLazyTab(pages_, approvalsPage, [this, approvalsPage] {
    approvals_ = new ui::ListForm(this->session(), agreementApprovalsDeclaration(key()), approvalsPage);
    approvalsPage->layout()->addWidget(approvals_);
    approvals_->reload();
  });
  if (QWidget* tasks = addTasksTab(pages_, QStringLiteral("TabSheetTasks"), [this] {
        return TaskOwner{kAgreementTaskKind, storedValue(QStringLiteral("Name_Post")).toString(), key()};
      }))
    pages_->setTabText(pages_->indexOf(tasks), awU("Задача"));
  // "Спецификации": the agreement's goods schedules, once the goods schedule list is registered.
  if (const AgreementSpecifications& make = agreementSpecificationsMaker()) {
    auto* schedules = new QWidget(pages_);
    schedules->setObjectName(QStringLiteral("TabSheetSpecifications"));
    new QVBoxLayout(schedules);
    pages_->addTab(schedules, awU("Спецификации"));
    addLazyTab(pages_, schedules, [this, schedules, make] {
      schedules->layout()->addWidget(make(this->session(), contract_, key(), schedules));
    });
  }
  outerLayout()->addWidget(pages_, 1);

  journalEntry = [](const QList<shapes::FieldChange>&) { return shapes::JournalEntry(); };
  extraColumns = {QStringLiteral("edit_summ"), QStringLiteral("OLD_SUMM"), QStringLiteral("RAZ_SUMM"),
                  QStringLiteral("EDIT_SUMM_USE"), QStringLiteral("NOMER_SUB"), QStringLiteral("is_prolong"),
                  QStringLiteral("date_prolong")};
  validate = [this] {
    for (QLineEdit* e : {agreementSum_, currentSum_})
      if (!e->text().trimmed().isEmpty() && !readAmount(e->text())) {
        ui::ShowInfo(awU("Неверно указана сумма: ") + e->text());
        return false;
      }
    return true;
  };
  checkInTransaction = [this](const db::Database& db) {
    const QString number = editorValue(QStringLiteral("Name_Post")).toString();
    if (number != storedValue(QStringLiteral("Name_Post")).toString() &&
        agreementNumberTaken(db, contract_.id, key(), number))
      throw Refusal(kAgreementDuplicateMessage);
    return true;
  };
  writeExtra = [this](const db::Database& db) {
    const AgreementSave s = pendingSave();
    db.exec(QStringLiteral("UPDATE Postavshik SET edit_summ = ? WHERE \"Код\" = ?"),
            {s.agreementSum ? QVariant(s.agreementSum->toDouble()) : QVariant(), s.key});
    writeAgreementExtras(this->session(), s);
  };
  afterSave = [this] {
    storedSum_ = agreementSum_->text().trimmed();
    storedCurrent_ = currentSum_->text().trimmed();
    storedChoice_ = choiceShown();
    storedSubs_.clear();
    for (int i = 0; i < subList_->count(); ++i) storedSubs_ << subList_->item(i)->text();
    Session& s = this->session();
    const QDate end = QDate::fromString(editorValue(QStringLiteral("DOP_END")).toString().left(10), Qt::ISODate);
    if (end.isValid() && !ui::ReadUserFlag(s.database().connection(), s.userName, "TASK_DOPSOG"))
      offerTask(s,
                agreementTaskOffer(contractNumberNow(s, contract_), key(), editorValue(QStringLiteral("Name_Post")).toString(),
                                   end, editorValue(QStringLiteral("Dop1")).toString()),
                this);
  };
  discardRecord = [s = &session, id = contract.id](qint64 key) { discardNewAgreement(*s, id, key); };
  files::acceptFileDrops(this, [this](const QStringList& paths) { dropFiles(paths); });
  ui::resizeWithinScreen(this, QSize(820, 700));
}

QWidget* TEDIT_DOP_SOG::buildMainPage() {
  auto* main = new QWidget(pages_);
  main->setObjectName(QStringLiteral("TabSheetMain"));
  auto* lay = new QVBoxLayout(main);
  lay->addLayout(formRows(QStringList{"Name_Post", "Contact_post", "VIDDOPSOG", "Dop1", "DOP_COMMET", "DOP_START", "DOP_END",
                                      "DOP_STATUS", "CLIENT_ID", "ISPOL_ID"}));
  fieldWidget(QStringLiteral("DOG_ID"))->hide();  // held for "Из договора" only
  auto* sums = new QGroupBox(awU("Изменение суммы договора"), main);
  sums->setObjectName(QStringLiteral("groupSumChange"));
  auto* sl = new QFormLayout(sums);
  agreementSum_ = new QLineEdit(sums);
  agreementSum_->setObjectName(QStringLiteral("edit_summ"));
  currentSum_ = new QLineEdit(sums);
  currentSum_->setObjectName(QStringLiteral("currentSum"));
  sl->addRow(awU("Сумма доп. соглашения"), agreementSum_);
  sl->addRow(awU("Текущая сумма договора"), currentSum_);
  auto* row = new QHBoxLayout;
  for (SumChange c : {SumChange::None, SumChange::Replace, SumChange::Increase, SumChange::Decrease}) {
    auto* r = new QRadioButton(sumChangeCaption(c), sums);
    r->setObjectName(QStringLiteral("choice%1").arg(int(c)));
    choices_ << r;
    row->addWidget(r);
  }
  row->addStretch(1);
  sl->addRow(row);
  choices_.first()->setChecked(true);
  lay->addWidget(sums);
  lay->addStretch(1);
  return main;
}

QWidget* TEDIT_DOP_SOG::buildSubContractsPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("TabSheetSub"));
  auto* lay = new QVBoxLayout(page);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(awU("Договор субподряда"), page));
  subChoice_ = new QComboBox(page);
  subChoice_->setObjectName(QStringLiteral("cbSubContract"));
  subChoice_->setEditable(true);
  subChoice_->setMinimumWidth(220);
  bar->addWidget(subChoice_, 1);
  auto* add = button("Добавить", "btnSubAdd", page);
  auto* del = button("Удалить", "btnSubDelete", page);
  bar->addWidget(add);
  bar->addWidget(del);
  lay->addLayout(bar);
  subList_ = new QListWidget(page);
  subList_->setObjectName(QStringLiteral("listSubContracts"));
  lay->addWidget(subList_, 1);
  auto* hint = new QLabel(awU("Договоры субподряда оформляются в отдельной вкладке \"Субподряды\".  После чего они доступны "
                              "для выбора в данном разделе."),
                          page);
  hint->setWordWrap(true);
  lay->addWidget(hint);
  connect(add, &QPushButton::clicked, this, &TEDIT_DOP_SOG::addSubContract);
  connect(del, &QPushButton::clicked, this, &TEDIT_DOP_SOG::removeSubContract);
  subControls_ = {subChoice_, add, del};
  return page;
}

QWidget* TEDIT_DOP_SOG::buildCostsPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("TabSheetCosts"));
  auto* lay = new QVBoxLayout(page);
  costs_ = new ui::ListForm(session(), agreementCostsDeclaration(0), page);
  lay->addWidget(costs_, 1);
  auto* editors = new QWidget(page);
  auto* form = new QFormLayout(editors);
  auto* kindRow = new QHBoxLayout;
  costKind_ = new QLineEdit(editors);
  costKind_->setObjectName(QStringLiteral("VID_TRAT"));
  auto* pick = button("Выбрать", "btnCostKind", editors);
  kindRow->addWidget(costKind_, 1);
  kindRow->addWidget(pick);
  form->addRow(awU("Вид затрат"), kindRow);
  costPlan_ = new QLineEdit(editors);
  costPlan_->setObjectName(QStringLiteral("SUMMA_PLAN"));
  costFact_ = new QLineEdit(editors);
  costFact_->setObjectName(QStringLiteral("SUMMA_FACT"));
  form->addRow(awU("Сумма (план.)"), costPlan_);
  form->addRow(awU("Сумма (факт)"), costFact_);
  lay->addWidget(editors);
  auto* bar = new QHBoxLayout;
  auto* add = button("Добавить", "btnCostAdd", page);
  auto* replace = button("Сохранить/Заменить", "btnCostReplace", page);
  auto* del = button("Удалить", "btnCostDelete", page);
  bar->addWidget(add);
  bar->addWidget(replace);
  bar->addWidget(del);
  bar->addStretch(1);
  lay->addLayout(bar);
  connect(pick, &QPushButton::clicked, this, [this] {
    std::optional<Picked> p;
    if (ui::runAndReport([&] { p = runPicker(QStringLiteral("directory"), session(), {awU("Виды затрат"), contract_.id}, this); }))
      costKind_->setText(p ? p->text : QString());
  });
  connect(add, &QPushButton::clicked, this, &TEDIT_DOP_SOG::addCost);
  connect(replace, &QPushButton::clicked, this, &TEDIT_DOP_SOG::replaceCost);
  connect(del, &QPushButton::clicked, this, &TEDIT_DOP_SOG::deleteCost);
  connect(costs_, &ui::ListForm::currentChanged, this, [this](qint64) { fillCostEditors(); });
  costControls_ = {editors, add, replace, del};
  return page;
}

bool TEDIT_DOP_SOG::open(qint64 key, bool isNew) {
  if (!load(key, isNew)) return false;
  const db::Database& db = session().database();
  QVariant sum, old, use, subs;
  {
    QSqlQuery q = db.exec(QStringLiteral("SELECT edit_summ, OLD_SUMM, EDIT_SUMM_USE, NOMER_SUB FROM Postavshik WHERE \"Код\" = ?"),
                          {key});
    if (q.next()) {
      sum = q.value(0);
      old = q.value(1);
      use = q.value(2);
      subs = q.value(3);
    }
  }
  storedSum_ = moneyShown(sum);
  storedCurrent_ = isNew ? (contractSum_ ? contractSum_().trimmed() : QString()) : moneyShown(old);
  storedChoice_ = sumChangeOf(use.toString());
  storedSubs_ = subContractNumbers(subs.toString());
  agreementSum_->setText(storedSum_);
  currentSum_->setText(storedCurrent_);
  choices_.at(int(storedChoice_))->setChecked(true);
  subList_->clear();
  subList_->addItems(storedSubs_);
  subChoice_->clear();
  QStringList offered;
  ui::runAndReport([&] { offered = subContractChoices(db, contract_.id); });
  subChoice_->addItems(offered);
  subChoice_->setCurrentText(QString());
  costs_->setQuery(agreementCostsDeclaration(key).selectSql, {key});
  costs_->reload();
  const bool ro = readOnly();
  for (QWidget* w : subControls_) w->setVisible(!ro);
  for (QWidget* w : costControls_) w->setVisible(!ro);
  for (QLineEdit* e : {agreementSum_, currentSum_}) e->setReadOnly(ro);
  for (QRadioButton* r : choices_) r->setEnabled(!ro);
  pages_->setCurrentIndex(0);
  return true;
}

QRadioButton* TEDIT_DOP_SOG::choiceButton(SumChange c) const { return choices_.at(int(c)); }

SumChange TEDIT_DOP_SOG::choiceShown() const {
  for (int i = 0; i < choices_.size(); ++i)
    if (choices_.at(i)->isChecked()) return SumChange(i);
  return SumChange::None;
}

bool TEDIT_DOP_SOG::hasUnsavedChanges() const {
  QStringList subs;
  for (int i = 0; i < subList_->count(); ++i) subs << subList_->item(i)->text();
  return CardForm::hasUnsavedChanges() || agreementSum_->text().trimmed() != storedSum_ ||
         currentSum_->text().trimmed() != storedCurrent_ || choiceShown() != storedChoice_ || subs != storedSubs_;
}

AgreementSave TEDIT_DOP_SOG::pendingSave() const {
  AgreementSave s;
  s.key = key();
  s.contractId = contract_.id;
  s.isNew = isNew();
  s.currentSum = readAmount(currentSum_->text()).value_or(Money());
  if (!agreementSum_->text().trimmed().isEmpty()) s.agreementSum = readAmount(agreementSum_->text());
  s.change = choiceShown();
  for (int i = 0; i < subList_->count(); ++i) s.subContracts << subList_->item(i)->text();
  for (const QString& c : kJournalled) {
    s.before.insert(c, shapes::journalText(kindOf(c), storedValue(c)));
    s.after.insert(c, shapes::journalText(kindOf(c), editorValue(c)));
  }
  return s;
}

void TEDIT_DOP_SOG::addSubContract() {
  const QString text = subChoice_->currentText().trimmed();
  QStringList offered;
  for (int i = 0; i < subChoice_->count(); ++i) offered << subChoice_->itemText(i);
  QStringList listed;
  for (int i = 0; i < subList_->count(); ++i) listed << subList_->item(i)->text();
  if (offered.isEmpty()) return ui::ShowInfo(awU("Для данного договора не указано ни одного субподряда!"));
  if (listed.contains(text)) return ui::ShowInfo(awU("Выбранный субподряд уже указан для данного доп. соглашения!"));
  if (!offered.contains(text)) return ui::ShowInfo(awU("Указан не существующий субподряд!"));
  subList_->addItem(text);
  subChoice_->setCurrentText(QString());
}

void TEDIT_DOP_SOG::removeSubContract() {
  if (subList_->count() == 0) return;
  if (ui::AskYesNo(awU("Удалить субподряд из доп. соглашения?")) != ui::kYes) return;
  const int row = subList_->currentRow() >= 0 ? subList_->currentRow() : 0;
  delete subList_->takeItem(row);
  subChoice_->setCurrentText(QString());
}

void TEDIT_DOP_SOG::fillCostEditors() {
  if (costs_->currentKey() == 0) return;
  costKind_->setText(costs_->currentValue(QStringLiteral("VID_TRAT")).toString());
  costPlan_->setText(moneyShown(costs_->currentValue(QStringLiteral("SUMMA_PLAN"))));
  costFact_->setText(moneyShown(costs_->currentValue(QStringLiteral("SUMMA_FACT"))));
}

namespace {

// The cost editors as a row; nullopt (and the message shown) when a sum is no amount.
std::optional<QVariantMap> costRow(QLineEdit* kind, QLineEdit* plan, QLineEdit* fact) {
  QVariantMap row{{QStringLiteral("VID_TRAT"), kind->text()}};
  for (auto [column, e] : {std::pair{"SUMMA_PLAN", plan}, std::pair{"SUMMA_FACT", fact}}) {
    if (e->text().trimmed().isEmpty()) {
      row.insert(QString::fromLatin1(column), QVariant());
      continue;
    }
    const std::optional<Money> m = readAmount(e->text());
    if (!m) {
      ui::ShowInfo(awU("Неверно указана сумма: ") + e->text());
      return std::nullopt;
    }
    row.insert(QString::fromLatin1(column), m->toDouble());
  }
  return row;
}

}  // namespace

void TEDIT_DOP_SOG::addCost() {
  if (readOnly()) return;
  std::optional<QVariantMap> row = costRow(costKind_, costPlan_, costFact_);
  if (!row) return;
  row->insert(QStringLiteral("IDDOPSOG"), key());
  row->insert(QStringLiteral("DOG_ID"), contract_.id);
  qint64 added = 0;
  if (!ui::runAndReport([&] {
        requireRight(session(), kAgreementBan);
        added = session().database().insert(QStringLiteral("TRAT"), *row);
      }))
    return;
  for (QLineEdit* e : {costKind_, costPlan_, costFact_}) e->clear();
  costs_->reload();
  costs_->selectKey(added);
}

void TEDIT_DOP_SOG::replaceCost() {
  const qint64 cost = costs_->currentKey();
  if (readOnly() || cost == 0) return;
  const std::optional<QVariantMap> row = costRow(costKind_, costPlan_, costFact_);
  if (!row) return;
  if (!ui::runAndReport([&] {
        requireRight(session(), kAgreementBan);
        session().database().exec(
            QStringLiteral("UPDATE TRAT SET VID_TRAT = ?, SUMMA_PLAN = ?, SUMMA_FACT = ? WHERE KOD = ? AND IDDOPSOG = ?"),
            {row->value(QStringLiteral("VID_TRAT")), row->value(QStringLiteral("SUMMA_PLAN")),
             row->value(QStringLiteral("SUMMA_FACT")), cost, key()});
      }))
    return;
  for (QLineEdit* e : {costKind_, costPlan_, costFact_}) e->clear();
  costs_->reload();
}

void TEDIT_DOP_SOG::deleteCost() {
  const qint64 cost = costs_->currentKey();
  if (readOnly() || cost == 0) return;
  if (ui::AskYesNo(awU("Удалить затрату?")) != ui::kYes) return;
  if (!ui::runAndReport([&] {
        requireRight(session(), kAgreementBan);
        session().database().exec(QStringLiteral("DELETE FROM TRAT WHERE KOD = ? AND IDDOPSOG = ?"), {cost, key()});
      }))
    return;
  for (QLineEdit* e : {costKind_, costPlan_, costFact_}) e->clear();
  costs_->reload();
}

int TEDIT_DOP_SOG::dropFiles(const QStringList& paths) {
  if (!loaded() || readOnly() || !fileList() || fileList()->readOnly) return 0;
  const int added = fileList()->attachDroppedFiles(paths);
  if (added > 0) emit filesChanged();
  return added;
}

// ---------------------------------------------------------------- the tab

namespace {

// The contract card the tab sits in, modal or on a page.
TForm2* cardOf(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* card = qobject_cast<TForm2*>(p)) return card;
  return nullptr;
}

}  // namespace


AgreementsTab::AgreementsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* views = new QTabWidget(this);
  views->setObjectName(QStringLiteral("agreementViews"));
  list_ = new ui::ListForm(session_, contractAgreementsDeclaration(contract_.id), views);
  list_->deleteQuestion = awU("Удалить значение из списка?");
  list_->onAdd = [this] { addAgreement(false); };
  list_->onOpen = [this](qint64) { editCurrent(); };
  list_->onDelete = [this](qint64 key) {
    deleteAgreement(session_, contract_.id, key);
    if (TForm2* card = cardOf(this)) card->markCardModified();
    if (contract_.countsChanged) contract_.countsChanged();
  };
  QAction* addChild = list_->addCommand(awU("Добавить к текущему"), QStringLiteral("actAddChild"),
                                        [this] { addAgreement(true); }, ui::ListForm::Place::End, true);
  // It adds under the current agreement, so it waits for one.
  auto updateAddChild = [this, addChild] { addChild->setEnabled(list_->mayEdit() && list_->currentKey() != 0); };
  connect(list_, &ui::ListForm::currentChanged, addChild, updateAddChild);
  updateAddChild();
  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("labelCostTotals"));
  list_->addPanel(totals_, ui::ListForm::Place::End);
  views->addTab(list_, awU("Список"));
  tree_ = new QTreeWidget(views);
  tree_->setObjectName(QStringLiteral("agreementTree"));
  tree_->setHeaderLabels({awU("Номер"), awU("Вид"), awU("Предыдущая сумма договора"), awU("Сумма доп соглашения"),
                          awU("Новая сумма договора"), awU("Изменение суммы"), awU("Дата"), awU("Дата начала"),
                          awU("Дата окончания"), awU("Статус"), awU("Описание")});
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item) edit(item->data(0, Qt::UserRole).toLongLong());
  });
  views->addTab(tree_, awU("Дерево"));
  lay->addWidget(views);
  connect(list_, &ui::ListForm::reloaded, this, [this] {
    fillTree();
    showTotals(list_, totals_);
  });
  showCard = [](TEDIT_DOP_SOG& card) { card.exec(); };
  askSumChange = [this] {
    TchangeSumDog dlg(this);
    dlg.exec();
    return dlg.answer;
  };
  list_->reload();
}

void AgreementsTab::fillTree() {
  tree_->clear();
  QHash<qint64, QTreeWidgetItem*> items;
  QList<std::pair<qint64, QTreeWidgetItem*>> children;
  ui::runAndReport([&] {
    QSqlQuery q = session_.database().exec(
        QStringLiteral("SELECT \"Код\", IS_PARENT, Name_Post, VIDDOPSOG, OLD_SUMM, edit_summ, RAZ_SUMM, EDIT_SUMM_USE,"
                       " Contact_post, DOP_START, DOP_END, DOP_STATUS, Dop1 FROM Postavshik WHERE DOG_ID = ? ORDER BY \"Код\""),
        {contract_.id});
    while (q.next()) {
      auto* item = new QTreeWidgetItem;
      item->setData(0, Qt::UserRole, q.value(0));
      auto date = [&](int i) {
        const QDate d = QDate::fromString(q.value(i).toString().left(10), Qt::ISODate);
        return d.isValid() ? toShownDate(d) : QString();
      };
      auto money = [&](int i) { return q.value(i).isNull() ? QString() : shownMoney(Money::fromDouble(q.value(i).toDouble())); };
      const QStringList texts{q.value(2).toString(), q.value(3).toString(),  money(4), money(5),
                              money(6),              q.value(7).toString(),  date(8),  date(9),
                              date(10),              q.value(11).toString(), q.value(12).toString()};
      for (int i = 0; i < texts.size(); ++i) item->setText(i, texts.at(i));
      for (int i : {2, 3, 4}) item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
      items.insert(q.value(0).toLongLong(), item);
      children.append({q.value(1).toLongLong(), item});
    }
  });
  for (const auto& [parent, item] : children) {
    if (QTreeWidgetItem* p = items.value(parent); p && p != item)
      p->addChild(item);
    else
      tree_->addTopLevelItem(item);
  }
  tree_->expandAll();
}

QString AgreementsTab::cardSum() const {
  if (const TForm2* card = cardOf(this); card && card->sumEditor()) return card->sumEditor()->text();
  return session_.database()
      .scalar(QStringLiteral("SELECT Summa FROM Dogovor WHERE \"Код\" = ?"), {contract_.id})
      .toString();
}

void AgreementsTab::openCard(qint64 key, bool isNew) {
  const SumStepState before = isNew ? SumStepState() : readSumStep(session_.database(), key);
  {
    TEDIT_DOP_SOG card(session_, contract_, [this] { return cardSum(); }, this);
    if (!card.open(key, isNew)) return;
    showCard(card);
    card.discardNew();  // a new agreement closed without a save goes, whatever closed the card
  }
  ui::runAndReport([&] { sumStep(key, before); });
  list_->reload();
  list_->selectKey(key);
  if (contract_.countsChanged) contract_.countsChanged();
}

void AgreementsTab::sumStep(qint64 key, const SumStepState& before) {
  const SumStepState after = readSumStep(session_.database(), key);
  if (!after.exists) return;
  if (!sumStepAsks(before, after)) {
    // "Без изменения" or no sum: nothing waits any more; an applied change stays applied.
    if (after.change == SumChange::None || !after.hasSum) writeSumStepMark(session_, key, after, 0);
    return;
  }
  const int answer = askSumChange();
  if (answer == 1) {
    // The card's sum takes the agreement's resulting sum: set, not added, so a change is never
    // applied twice. The contract row follows when the card is saved.
    if (TForm2* card = cardOf(this); card && card->sumEditor()) {
      card->sumEditor()->setText(after.resulting.toText());
      card->recalcContractVat();
      card->markCardModified();  // the new sum waits for the card's save
    }
  }
  writeSumStepMark(session_, key, after, answer);
}

qint64 AgreementsTab::addAgreement(bool toCurrent) {
  const qint64 parent = toCurrent ? list_->currentKey() : 0;
  if (toCurrent && parent == 0) return 0;
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = contract::addAgreement(session_, contract_.id, parent); })) return 0;
  openCard(key, true);
  const bool kept = session_.database().hasRows(QStringLiteral("SELECT 1 FROM Postavshik WHERE \"Код\" = ?"), {key});
  if (toCurrent) list_->selectKey(parent);
  return kept ? key : 0;
}

void AgreementsTab::editCurrent() { edit(list_->currentKey()); }

void AgreementsTab::edit(qint64 key) {
  if (key != 0) openCard(key, false);
}

// ---------------------------------------------------------------- applying waiting agreements

TdopSoglashCheck::TdopSoglashCheck(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TdopSoglashCheck"));
  setWindowTitle(awU("Применение доп. соглашений"));
  auto* lay = new QVBoxLayout(this);
  list_ = new ui::ListForm(session_, pendingAgreementsDeclaration(session_, session_.now().date()), this);
  QAction* applyOne = list_->addCommand(awU("Применить изменения по текущему"), QStringLiteral("actApplyCurrent"),
                                        [this] { applyCurrent(); }, ui::ListForm::Place::Start, true);
  QAction* applyEvery = list_->addCommand(awU("Применить изменения по всем"), QStringLiteral("actApplyAll"),
                                          [this] { applyAll(); }, ui::ListForm::Place::Start, true);
  QAction* open = list_->addCommand(awU("Открыть договор"), QStringLiteral("actOpenContract"), [this] { openContract(); });
  // An emptied list (everything applied) leaves nothing for them to do.
  auto updateCommands = [this, applyOne, applyEvery, open] {
    const bool hasRow = list_->currentKey() != 0;
    applyOne->setEnabled(list_->mayEdit() && hasRow);
    applyEvery->setEnabled(list_->mayEdit() && list_->rowCount() > 0);
    open->setEnabled(hasRow);
  };
  connect(list_, &ui::ListForm::currentChanged, this, updateCommands);
  connect(list_, &ui::ListForm::reloaded, this, updateCommands);
  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("labelCostTotals"));
  list_->addPanel(totals_, ui::ListForm::Place::End);
  connect(list_, &ui::ListForm::reloaded, this, [this] { showTotals(list_, totals_); });
  connect(list_, &ui::ListForm::rowActivated, this, [this](qint64) { openContract(); });
  lay->addWidget(list_);
  ui::applyUiFont(this);
  ui::resizeWithinScreen(this, QSize(1100, 560));
  list_->reload();
}

void TdopSoglashCheck::applyCurrent() {
  const qint64 key = list_->currentKey();
  if (key == 0 || ui::AskYesNo(awU("Обновить сумму для договора?")) != ui::kYes) return;
  bool applied = false;
  // A refusal (no right) is told by runAndReport itself.
  if (ui::runAndReport([&] { applied = applyAgreement(session_, key); }) && !applied)
    ui::ShowInfo(awU("Договор доп. соглашения не найден: соглашение убрано из списка."));
  list_->reload();
}

void TdopSoglashCheck::applyAll() {
  if (list_->rowCount() == 0 || ui::AskYesNo(awU("Обновить сумму для договоров?")) != ui::kYes) return;
  ui::runAndReport([&] { applyPendingAgreements(session_, session_.now().date()); });
  list_->reload();
}

void TdopSoglashCheck::openContract() {
  const qint64 contractId = list_->currentValue(QStringLiteral("DOG_ID")).toLongLong();
  if (contractId == 0) return;
  openContractCard(session_, contractId, list_->currentValue(QStringLiteral("DOG_NUMBER")).toString(), this);
  list_->reload();
}

// ---------------------------------------------------------------- registration

void registerAgreements() {
  contracts::registerCardTab({QStringLiteral("TabSheet8"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new AgreementsTab(s, c, parent);
                              },
                              {}});
  setPendingAgreementsOpener([](Session& s, QWidget* parent) {
    TdopSoglashCheck w(s, parent);
    w.exec();
    // The register shows the contract sums the window may have changed.
    if (parent)
      for (auto* reg : parent->window()->findChildren<contractreg::ContractRegisterWindow*>()) reg->list()->reload();
  });
}

}  // namespace kv::contract
