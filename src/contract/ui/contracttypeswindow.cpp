#include "contract/ui/contracttypeswindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "contract/ui/numbereditors.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/counterpartylistwindow.h"

namespace kv::contract {

namespace {

using C = shapes::ListColumn;

const QString kFilterHint = QStringLiteral(
    "Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без пробела "
    "укажите необходимый фрагмент для поиска.");

ui::ListDeclaration templateList(const QString& objectName, const QString& title, const QString& sql,
                                 const QString& key, QList<C> columns, const QString& helpTopic) {
  ui::ListDeclaration d;
  d.objectName = objectName;
  d.title = title;
  d.selectSql = sql;
  d.keyColumn = key;
  d.columns = std::move(columns);
  d.helpTopic = helpTopic;
  d.showAdd = d.showOpen = d.showDelete = false;
  d.showPrint = false;
  d.showHtml = false;
  return d;
}

QList<C> templateColumns() {
  return {{QStringLiteral("NOMER_SH"), QStringLiteral("Префикс")},
          {QStringLiteral("NOMER_PP"), QStringLiteral("Номер п/п"), C::Kind::Integer},
          {QStringLiteral("NOMER_RAZAD"), QStringLiteral("Разрядность"), C::Kind::Integer},
          {QStringLiteral("PNOMER_SH"), QStringLiteral("Пост префикс")},
          {QStringLiteral("N_GOD"), QStringLiteral("Год"), C::Kind::Bool}};
}

// A click on a row or a key released in the grid copies the row into the editors; the grid
// moving by itself (a reload) leaves them as they are.
class RowFollower : public QObject {
 public:
  RowFollower(ui::ListForm* list, std::function<void(qint64)> hold) : QObject(list), list_(list), hold_(std::move(hold)) {
    list->grid()->installEventFilter(this);
    connect(list->grid(), &QTableView::clicked, this, [this] { hold_(list_->currentKey()); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) hold_(list_->currentKey());
    return QObject::eventFilter(watched, e);
  }

 private:
  ui::ListForm* list_;
  std::function<void(qint64)> hold_;
};

}  // namespace

// ---------------------------------------------------------------- TTypeDogForm

TTypeDogForm::TTypeDogForm(Session& session, bool numberSource, QWidget* parent)
    : QDialog(parent), session_(session), numberSource_(numberSource) {
  setObjectName(QStringLiteral("TTypeDogForm"));
  setWindowTitle(QStringLiteral("Типы документов"));
  auto* lay = new QVBoxLayout(this);
  QList<C> cols{{QStringLiteral("TYPE_NAME"), QStringLiteral("Наименование")}};
  cols << templateColumns() << C{QStringLiteral("KAT_NAME"), QStringLiteral("Категория")};
  list_ = new ui::ListForm(session_, templateList(QStringLiteral("cxGrid1"), windowTitle(),
                                                  QStringLiteral("SELECT * FROM TYPE_DOG"), QStringLiteral("KOD"),
                                                  cols, QStringLiteral("auto_number_settings.htm")),
                           this);
  lay->addWidget(list_, 1);
  auto* hint = new QLabel(kFilterHint, this);
  hint->setWordWrap(true);
  lay->addWidget(hint);
  auto* about = new QLabel(QStringLiteral(
      "Номер составляется так: префикс, затем номер п/п, дополненный слева нулями до заданной разрядности, "
      "затем пост префикс и, если отмечено «Добавить год», текущий год. Номер п/п — последний выданный номер; "
      "следующий будет на единицу больше. Например: префикс «КР-», номер п/п 16, разрядность 5, пост префикс "
      "«/П-», с годом — следующий номер КР-00017/П-2024."), this);
  about->setObjectName(QStringLiteral("labelTemplate"));
  about->setWordWrap(true);
  lay->addWidget(about);

  auto* grid = new QGridLayout;
  ed_ = std::make_unique<TemplateEditors>(this, grid);
  agent_ = new QLineEdit(this);
  agent_->setObjectName(QStringLiteral("editCounterparty"));
  agent_->setReadOnly(true);
  auto* agentPick = commandButton(QStringLiteral("Выбрать"), QStringLiteral("btnCounterpartyPick"), this);
  auto* agentClear = commandButton(QStringLiteral("Очистить"), QStringLiteral("btnCounterpartyClear"), this);
  byCategory_ = new QCheckBox(QStringLiteral("Автонумерация по категории"), this);
  byCategory_->setObjectName(QStringLiteral("checkByCategory"));
  category_ = new QLineEdit(this);
  category_->setObjectName(QStringLiteral("editCategory"));
  category_->setReadOnly(true);
  pickCategory_ = commandButton(QStringLiteral("Выбрать"), QStringLiteral("btnCategoryPick"), this);
  grid->addWidget(new QLabel(QStringLiteral("Контрагент"), this), 3, 0);
  auto* agentRow = new QHBoxLayout;
  agentRow->addWidget(agent_, 1);
  agentRow->addWidget(agentPick);
  agentRow->addWidget(agentClear);
  grid->addLayout(agentRow, 3, 1, 1, 5);
  grid->addWidget(byCategory_, 4, 0, 1, 2);
  auto* catRow = new QHBoxLayout;
  catRow->addWidget(new QLabel(QStringLiteral("Категория"), this));
  catRow->addWidget(category_, 1);
  catRow->addWidget(pickCategory_);
  grid->addLayout(catRow, 4, 2, 1, 4);
  // "Добавить" and "Заменить" keep a category only for numbering by it: say so before the save.
  categoryNote_ = new QLabel(
      QStringLiteral("Категория сохраняется с типом только при отмеченной «Автонумерация по категории»."), this);
  categoryNote_->setObjectName(QStringLiteral("labelCategoryNotKept"));
  categoryNote_->setWordWrap(true);
  categoryNote_->setStyleSheet(QStringLiteral("color: #b00000;"));
  grid->addWidget(categoryNote_, 5, 0, 1, 6);
  connect(byCategory_, &QCheckBox::toggled, this, &TTypeDogForm::updateCategoryNote);
  lay->addLayout(grid);

  auto* row = new QHBoxLayout;
  auto* choose = commandButton(QStringLiteral("Выбрать"), QStringLiteral("btnChoose"), this);
  auto* chooseBare = commandButton(QStringLiteral("Выбрать без автонумерации"), QStringLiteral("btnChooseNoNumber"), this);
  add_ = commandButton(QStringLiteral("Добавить"), QStringLiteral("btnAdd"), this);
  replace_ = commandButton(QStringLiteral("Заменить"), QStringLiteral("btnReplace"), this);
  delete_ = commandButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
  for (QPushButton* b : {choose, chooseBare}) row->addWidget(b);
  row->addStretch(1);
  for (QPushButton* b : {add_, replace_, delete_}) row->addWidget(b);
  lay->addLayout(row);

  connect(choose, &QPushButton::clicked, this, [this] { this->choose(true); });
  connect(chooseBare, &QPushButton::clicked, this, [this] { this->choose(false); });
  connect(add_, &QPushButton::clicked, this, &TTypeDogForm::addType);
  connect(replace_, &QPushButton::clicked, this, &TTypeDogForm::replaceType);
  connect(delete_, &QPushButton::clicked, this, &TTypeDogForm::deleteType);
  connect(agentPick, &QPushButton::clicked, this, &TTypeDogForm::pickCounterparty);
  connect(agentClear, &QPushButton::clicked, this, &TTypeDogForm::clearCounterparty);
  connect(pickCategory_, &QPushButton::clicked, this, &TTypeDogForm::pickCategory);
  connect(list_, &ui::ListForm::rowActivated, this, [this] { this->choose(true); });
  new RowFollower(list_, [this](qint64 key) { holdRow(key); });
  resetEditors();
  resize(900, 640);
}

TTypeDogForm::~TTypeDogForm() = default;
QLineEdit* TTypeDogForm::nameEdit() const { return ed_->name; }
QSpinBox* TTypeDogForm::counterEdit() const { return ed_->counter; }

void TTypeDogForm::showEvent(QShowEvent* e) {
  dressWindow(session_, this);
  // The numbering right: choosing stays possible, editing the types does not.
  const bool mayEdit = session_.rights.may(kNumberingBan);
  for (QWidget* w : std::initializer_list<QWidget*>{add_, replace_, delete_, byCategory_, category_, pickCategory_})
    w->setEnabled(mayEdit);
  ed_->setEditable(mayEdit);
  clearCounterparty();
  choice_.reset();
  reload();
  QDialog::showEvent(e);
}

void TTypeDogForm::reload() { list_->reload(); }

void TTypeDogForm::holdRow(qint64 key) {
  std::optional<ContractTypeRow> row;
  if (key > 0) ui::runAndReport([&] { row = readContractType(session_.database(), key); });
  if (!row) return;
  held_ = row->key;
  heldCounter_ = row->counter;
  ed_->load(row->name, *row);
  setCategory(row->categoryId, row->categoryName);
  byCategory_->setChecked(row->categoryId > 0);
}

void TTypeDogForm::resetEditors(bool keepCategoryBox) {
  held_ = 0;
  heldCounter_ = 1;
  ed_->clear();
  if (!keepCategoryBox) byCategory_->setChecked(false);
  setCategory(0, {});
}

ContractTypeRow TTypeDogForm::editorValues() const {
  ContractTypeRow v;
  ed_->read(v.name, v);
  v.byCategory = byCategory_->isChecked();
  v.categoryId = categoryId_;
  v.categoryName = category_->text();
  return v;
}

void TTypeDogForm::addType() {
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = addContractType(session_, editorValues()); })) return;
  resetEditors();
  reload();
  list_->selectKey(key);
}

void TTypeDogForm::replaceType() {
  if (list_->rowCount() == 0) return;
  const qint64 key = held_ > 0 ? held_ : list_->currentKey();
  if (!ui::runAndReport([&] { replaceContractType(session_, key, editorValues(), heldCounter_); })) return;
  resetEditors();
  reload();
}

void TTypeDogForm::deleteType() {
  if (list_->rowCount() == 0) return;
  const qint64 key = list_->currentKey();
  if (ui::AskYesNo(QStringLiteral("Удалить тип договора ?")) != ui::kYes) return;
  if (!ui::runAndReport([&] { deleteContractType(session_, key); })) return;
  resetEditors(true);
  reload();
}

void TTypeDogForm::choose(bool numbering) {
  if (list_->rowCount() == 0 || list_->currentKey() <= 0) return;
  const qint64 key = list_->currentKey();
  std::optional<ContractTypeRow> row;
  if (!ui::runAndReport([&] { row = readContractType(session_.database(), key); }) || !row) return;
  TypeChoice c{row->name, row->prefix, std::nullopt, std::nullopt};
  if (numberSource_ && numbering) {
    if (byCategory_->isChecked() && categoryId_ <= 0) {
      ui::ShowInfo(kNoCategoryMessage);
      return;
    }
    const NumberIssue issue{key, row->name, byCategory_->isChecked() ? categoryId_ : 0, agentPrefix_};
    QString number;
    if (!ui::runAndReport([&] { number = previewNumber(session_.database(), issue); })) return;
    c.number = number;
    c.issue = issue;
  }
  choice_ = c;
  clearCounterparty();
  accept();
}

void TTypeDogForm::setCategory(qint64 id, const QString& name) {
  categoryId_ = id;
  category_->setText(name);
  updateCategoryNote();
}

void TTypeDogForm::updateCategoryNote() { categoryNote_->setVisible(categoryId_ > 0 && !byCategory_->isChecked()); }

void TTypeDogForm::pickCategory() {
  TKatDogForm dlg(session_, this);
  dlg.exec();
  if (dlg.pickedCategoryId != 0) setCategory(dlg.pickedCategoryId, dlg.pickedCategoryName);
}

void TTypeDogForm::setCounterparty(qint64 id, const QString& name, const QString& prefix) {
  agentId_ = id;
  agentPrefix_ = prefix;
  agent_->setText(name);
}

void TTypeDogForm::pickCounterparty() {
  counterparties::PickCounterpartyOptions o;
  o.multiSelect = false;
  const auto p = counterparties::pickCounterparty(session_, o, this);
  if (!p) return;
  setCounterparty(p->id, p->name, p->prefix);
  ed_->prefix->setText(p->prefix);
}

void TTypeDogForm::clearCounterparty() { setCounterparty(0, {}, {}); }

std::optional<QString> pickContractType(Session& session, QWidget* parent) {
  TTypeDogForm dlg(session, false, parent);
  dlg.exec();
  if (!dlg.choice()) return std::nullopt;
  return dlg.choice()->typeName;
}

std::optional<TypeChoice> chooseTypeForNumber(Session& session, QWidget* parent) {
  TTypeDogForm dlg(session, true, parent);
  dlg.exec();
  return dlg.choice();
}

// ---------------------------------------------------------------- TKatDogForm

TKatDogForm::TKatDogForm(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TKatDogForm"));
  setWindowTitle(QStringLiteral("Категории типов докумнтов"));
  auto* lay = new QVBoxLayout(this);
  QList<C> cols{{QStringLiteral("KAT_NAME"), QStringLiteral("Наименование")}};
  cols << templateColumns();
  list_ = new ui::ListForm(session_, templateList(QStringLiteral("cxGrid1"), windowTitle(),
                                                  QStringLiteral("SELECT * FROM KAT_DOG ORDER BY KAT_NAME"),
                                                  QStringLiteral("ID"), cols,
                                                  QStringLiteral("dobavlenie_redaktirovanie_dogovor.htm")),
                           this);
  lay->addWidget(list_, 1);

  auto* form = new QGridLayout;
  ed_ = std::make_unique<TemplateEditors>(this, form);
  lay->addLayout(form);

  auto* row = new QHBoxLayout;
  auto* choose = commandButton(QStringLiteral("Выбрать"), QStringLiteral("btnChoose"), this);
  auto* add = commandButton(QStringLiteral("Добавить"), QStringLiteral("btnAdd"), this);
  auto* del = commandButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
  auto* replace = commandButton(QStringLiteral("Заменить"), QStringLiteral("btnReplace"), this);
  row->addWidget(choose);
  row->addStretch(1);
  for (QPushButton* b : {add, del, replace}) row->addWidget(b);
  lay->addLayout(row);
  connect(choose, &QPushButton::clicked, this, &TKatDogForm::choose);
  connect(add, &QPushButton::clicked, this, &TKatDogForm::addCategory);
  connect(del, &QPushButton::clicked, this, &TKatDogForm::deleteCategory);
  connect(replace, &QPushButton::clicked, this, &TKatDogForm::replaceCategory);
  connect(list_, &ui::ListForm::rowActivated, this, &TKatDogForm::choose);
  new RowFollower(list_, [this](qint64 key) { holdRow(key); });
  resetEditors();
  resize(760, 560);
}

TKatDogForm::~TKatDogForm() = default;
QLineEdit* TKatDogForm::nameEdit() const { return ed_->name; }
QSpinBox* TKatDogForm::counterEdit() const { return ed_->counter; }

void TKatDogForm::showEvent(QShowEvent* e) {
  dressWindow(session_, this);
  pickedCategoryId = 0;
  pickedCategoryName.clear();
  reload();
  QDialog::showEvent(e);
}

void TKatDogForm::reload() { list_->reload(); }

void TKatDogForm::holdRow(qint64 key) {
  std::optional<CategoryRow> row;
  if (key > 0) ui::runAndReport([&] { row = readCategory(session_.database(), key); });
  if (!row) return;
  held_ = row->id;
  heldCounter_ = row->counter;
  ed_->load(row->name, *row);
}

void TKatDogForm::resetEditors() {
  held_ = 0;
  heldCounter_ = 1;
  ed_->clear();
}

CategoryRow TKatDogForm::editorValues() const {
  CategoryRow v;
  ed_->read(v.name, v);
  return v;
}

void TKatDogForm::addCategory() {
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = contract::addCategory(session_, editorValues()); })) return;
  resetEditors();
  reload();
  list_->selectKey(id);
}

void TKatDogForm::replaceCategory() {
  if (list_->rowCount() == 0) return;
  const qint64 id = held_ > 0 ? held_ : list_->currentKey();
  if (!ui::runAndReport([&] { contract::replaceCategory(session_, id, editorValues(), heldCounter_); })) return;
  resetEditors();
  reload();
}

void TKatDogForm::deleteCategory() {
  if (list_->rowCount() == 0) return;
  const qint64 id = list_->currentKey();
  if (ui::AskYesNo(QStringLiteral("Удалить категорию договора ?")) != ui::kYes) return;
  if (!ui::runAndReport([&] { contract::deleteCategory(session_, id); })) return;
  reload();
}

void TKatDogForm::choose() {
  if (list_->rowCount() == 0 || list_->currentKey() <= 0) return;
  pickedCategoryId = list_->currentKey();
  pickedCategoryName = list_->currentValue(QStringLiteral("KAT_NAME")).toString();
  accept();
}

}  // namespace kv::contract
