#include "userdocs/ui/userspecwindows.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/skins.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "counterparties/ui/directorywindows.h"
#include "templates/report/layout.h"
#include "templates/report/templatefile.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/reportview.h"
#include "userdocs/userdocs.h"
#include "userdocs/ui/windowbits.h"
#include "userdocs/userspecprint.h"
#include "core/ui/filedialogs.h"

namespace kv::userdocs {

using namespace ui;

namespace {

QString itemKey(const QTreeWidgetItem* i) { return i ? i->data(0, Qt::UserRole).toString() : QString(); }

void selectItem(QTreeWidget* t, const QString& key) {
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (itemKey(t->topLevelItem(i)) == key) {
      t->setCurrentItem(t->topLevelItem(i));
      return;
    }
  if (t->topLevelItemCount() > 0 && !t->currentItem()) t->setCurrentItem(t->topLevelItem(0));
}

// The built-in directory kinds the parameter dialog offers, in their order.
const QStringList& builtinKinds() {
  static const QStringList k = {
      "Характер спора", "Организации", "Должности", "Тип пропуска", "Статус претензии", "Статус доп соглашения", "Виды работ",
      "Тип объекта", "Виды затрат", "Основание (выпол. работ)", "Примечание", "Предмет договора", "Согласование с собственником",
      "Основание для заключения", "Основания закрытия", "Описание этапа", "Предмет претензии", "Комментарий согласования",
      "Прочее. Значение", "Прочее. Описание", "Доп. соглашение описание", "Доп. соглашение примечание", "Договор. Объект",
      "Стадии судебных дел", "Вид судебного заседания", "Предмет спора", "Описание или решение", "Описание этапов судебных дел",
      "Орган выдавший лицензию", "Наименование лицензии", "Наименование наториал. документа", "Отправители и получатели",
      "Название письма", "Описание письма", "Примечание письма", "Результат рассмотрения письма", "Тип документа",
      "Название документа", "Подразделение", "Должность", "Документ. Описание", "Тип события", "Тип ОСА",
      "Состояние материалов для проведения ОСА", "Состояние распоряжения Росимущества о решениях ОСА",
      "Состояние протокола заседания Совета директоров", "Способ раскрытия информации", "Исполнители",
      "Тип корпоративного мероприятия", "Состояние материалов для проведения корпоративного мероприятия",
      "Тип движения документа", "Описание полномочий", "Доверености. Основание"};
  return k;
}

QString shownValue(const QString& kind, const QVariant& v) {
  if (v.isNull()) return {};
  if (kind == QLatin1String("DATE")) {
    const std::optional<QDate> d = parseDate(v.toString());
    return d ? toShownDate(*d) : v.toString();
  }
  if (kind == QLatin1String("FLOAT")) return Money::fromDouble(v.toDouble()).toText(true);
  return v.toString();
}

// The stored form of a typed cell or field; nullopt when it cannot be read.
std::optional<QVariant> typedValue(const QString& kind, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  if (kind == QLatin1String("DATE")) {
    const std::optional<QDate> d = parseDate(t);
    if (!d) return std::nullopt;
    return QVariant(*d);
  }
  if (kind == QLatin1String("FLOAT")) {
    const std::optional<Money> m = Money::parse(t);
    if (!m) return std::nullopt;
    return QVariant(m->toDouble());
  }
  if (kind == QLatin1String("INT")) {
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return QVariant(n);
  }
  return QVariant(text);
}

}  // namespace

// ---------------------------------------------------------------- "Пользовательский параметр"

TADD_USER_PARAM::TADD_USER_PARAM(Session& session, std::function<void(const SpecParamInput&)> accept, QWidget* parent)
    : QDialog(parent), session_(session), accept_(std::move(accept)) {
  setObjectName(QStringLiteral("TADD_USER_PARAM"));
  setWindowTitle(QStringLiteral("Пользовательский параметр"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("NAMEPARAM"));
  name_->setMaxLength(255);
  form->addRow(QStringLiteral("Наименование"), name_);
  lay->addLayout(form);
  auto* rule = new QLabel(QStringLiteral("В наименовании допустимо использовать только буквы, цифры и пробелы!"), this);
  rule->setWordWrap(true);
  lay->addWidget(rule);
  auto* group = new QGroupBox(QStringLiteral("Тип параметра"), this);
  auto* g = new QGridLayout(group);
  const char* names[] = {"TEXTPARAM", "MEMOPARAM", "CURPARAM", "INTPARAM", "DATEPARAM", "SPRPARAM", "GOODPARAM", "KONTRPARAM",
                         "OBJECTPARAM", "SOTRPARAM"};
  int row = 0;
  for (int i = 0; i < specKindCodes().size(); ++i) {
    auto* r = new QRadioButton(specKindCaption(specKindCodes()[i]), group);
    r->setObjectName(QString::fromLatin1(names[i]));
    kinds_ << r;
    g->addWidget(r, row, 0);
    if (specKindCodes()[i] == QLatin1String("FLOAT")) {
      sumCur_ = new QCheckBox(QStringLiteral("сумма в итоге"), group);
      sumCur_->setObjectName(QStringLiteral("SUM_CURPARAM"));
      g->addWidget(sumCur_, row, 1);
    } else if (specKindCodes()[i] == QLatin1String("INT")) {
      sumInt_ = new QCheckBox(QStringLiteral("сумма в итоге"), group);
      sumInt_->setObjectName(QStringLiteral("SUM_INTPARAM"));
      g->addWidget(sumInt_, row, 1);
    } else if (specKindCodes()[i] == QLatin1String("SPR")) {
      auto* h = new QHBoxLayout;
      spr_ = new QLineEdit(group);
      spr_->setObjectName(QStringLiteral("SELECTSPR"));
      spr_->setReadOnly(true);
      auto* b = new QPushButton(QStringLiteral("…"), group);
      b->setObjectName(QStringLiteral("btnSelectSpr"));
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, &TADD_USER_PARAM::chooseDirectory);
      h->addWidget(spr_, 1);
      h->addWidget(b);
      g->addLayout(h, row, 1);
    }
    ++row;
  }
  kinds_.first()->setChecked(true);
  lay->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnChoose"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(ok, &QPushButton::clicked, this, &TADD_USER_PARAM::choose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(buttons);
  applyWindowFont(session_, this);
}

QRadioButton* TADD_USER_PARAM::kindChoice(const QString& code) const {
  const qsizetype i = specKindCodes().indexOf(code);
  return i < 0 ? nullptr : kinds_.value(int(i));
}

SpecParamInput TADD_USER_PARAM::input() const {
  SpecParamInput in;
  in.name = name_->text();
  for (int i = 0; i < kinds_.size(); ++i)
    if (kinds_[i]->isChecked()) in.kind = specKindCodes()[i];
  in.sum = in.kind == QLatin1String("FLOAT") ? sumCur_->isChecked() : in.kind == QLatin1String("INT") && sumInt_->isChecked();
  in.selectSpr = spr_->text();
  return in;
}

void TADD_USER_PARAM::choose() {
  if (name_->text().trimmed().isEmpty()) {
    ShowInfo(kEmptyParamName);
    return;
  }
  const SpecParamInput in = input();
  if (in.kind == QLatin1String("SPR") && in.selectSpr.trimmed().isEmpty()) {
    ShowInfo(QStringLiteral("Не выбран справочник!"));
    return;
  }
  if (!runAndReport([&] { accept_(in); })) return;  // refused: the dialog stays open
  name_->setText(NormaliseParamName(in.name));
  accept();
}

QStringList TADD_USER_PARAM::offeredKinds(const db::Database& db) {
  QStringList out = builtinKinds();
  QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT SPR_TYPE FROM SPR WHERE COALESCE(SPR_TYPE, '') <> ''"));
  while (q.next())
    if (!out.contains(q.value(0).toString())) out << q.value(0).toString();
  out.removeDuplicates();
  return out;
}

void TADD_USER_PARAM::chooseDirectory() {
  QDialog d(this);
  d.setWindowTitle(QStringLiteral("Справочник"));
  auto* lay = new QVBoxLayout(&d);
  auto* list = new QListWidget(&d);
  list->setObjectName(QStringLiteral("listKinds"));
  list->addItems(offeredKinds(session_.database()));
  lay->addWidget(list);
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  b->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
  b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
  lay->addWidget(b);
  d.resize(360, 480);
  if (d.exec() == QDialog::Accepted && list->currentItem()) spr_->setText(list->currentItem()->text());
}

// ---------------------------------------------------------------- the type editor

std::function<void(TADD_USER_PARAM&)>& TEDIT_SPECIF_USER_TYPE::runParamDialog() {
  static std::function<void(TADD_USER_PARAM&)> run = [](TADD_USER_PARAM& d) { d.exec(); };
  return run;
}

TEDIT_SPECIF_USER_TYPE::TEDIT_SPECIF_USER_TYPE(Session& session, const QString& typeId, QWidget* parent)
    : QDialog(parent), session_(session), typeId_(typeId) {
  setObjectName(QStringLiteral("TEDIT_SPECIF_USER_TYPE"));
  setWindowTitle(QStringLiteral("Редактирование типа пользовательской спецификации"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new ActionBar(this);
  bar->setObjectName(QStringLiteral("barType"));
  barAction(bar, QStringLiteral("Сохранить и закрыть"), QStringLiteral("actSaveClose"), [this] { accept(); });
  barAction(bar, QStringLiteral("Сохранить"), QStringLiteral("actSave"), [this] { saveType(); });
  barAction(bar, QStringLiteral("Закрыть"), QStringLiteral("actClose"), [this] { reject(); });
  barAction(bar, QStringLiteral("Справка"), QStringLiteral("actHelp"), [] { openHelpTopic(kSpecHelpTopic); });
  lay->addWidget(bar);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(specTypeName(session_.database(), typeId_), this);
  name_->setObjectName(QStringLiteral("editTypeName"));
  name_->setMaxLength(255);
  form->addRow(QStringLiteral("Наименование"), name_);
  lay->addLayout(form);
  auto* tabs = new QTabWidget(this);
  for (const bool header : {true, false}) {
    auto* page = new QWidget(tabs);
    auto* pl = new QVBoxLayout(page);
    auto* pbar = new ActionBar(page);
    pbar->setObjectName(header ? QStringLiteral("barHeader") : QStringLiteral("barLines"));
    barAction(pbar, QStringLiteral("Добавить"), QStringLiteral("actAdd"), [this, header] { addParam(header); });
    barAction(pbar, QStringLiteral("Переименовать"), QStringLiteral("actRename"), [this, header] { renameParam(header); });
    barAction(pbar, QStringLiteral("Удалить"), QStringLiteral("actDelete"), [this, header] { deleteParam(header); });
    barAction(pbar, QStringLiteral("Выше"), QStringLiteral("actUp"), [this, header] { moveParam(header, true); });
    barAction(pbar, QStringLiteral("Ниже"), QStringLiteral("actDown"), [this, header] { moveParam(header, false); });
    pl->addWidget(pbar);
    auto* t = new QTreeWidget(page);
    t->setObjectName(header ? QStringLiteral("gridHeaderParams") : QStringLiteral("gridLineParams"));
    t->setRootIsDecorated(false);
    t->setHeaderLabels({header ? QStringLiteral("Наименование") : QStringLiteral("Наименование столбца (заголовок)"),
                        QStringLiteral("Тип"), QStringLiteral("Справочник"), QStringLiteral("Позиция"),
                        QStringLiteral("Выводить сумму в итоге")});
    // The name takes the room; the other columns keep to their captions, so none is cut.
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c) t->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    connect(t, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i, int column) {
      if (loading_ || column != 4) return;
      runAndReport([&] { setSpecParamSum(session_, itemKey(i), i->checkState(4) == Qt::Checked); });
    });
    pl->addWidget(t, 1);
    (header ? header_ : lines_) = t;
    tabs->addTab(page, header ? QStringLiteral("Основные параметры (реквизиты спецификации)")
                              : QStringLiteral("Параметры спецификации (столбцы таблицы)"));
  }
  lay->addWidget(tabs, 1);
  const bool may = session_.rights.may(kDocsBan);
  for (ActionBar* b : findChildren<ActionBar*>())
    for (QAction* a : b->actions())
      if (a->objectName() != QLatin1String("actClose") && a->objectName() != QLatin1String("actHelp")) a->setEnabled(may);
  name_->setReadOnly(!may);
  reload(true);
  reload(false);
  applyWindowFont(session_, this);
  resize(820, 520);
}

void TEDIT_SPECIF_USER_TYPE::reload(bool header, const QString& select) {
  QTreeWidget* t = list(header);
  const QString keep = select.isEmpty() ? currentId(header) : select;
  loading_ = true;
  t->clear();
  for (const SpecParam& p : specParams(session_.database(), typeId_, header)) {
    auto* i = new QTreeWidgetItem(t, {p.name, specKindShown(p.kind), p.selectSpr, QString::number(p.pos), QString()});
    i->setData(0, Qt::UserRole, p.id);
    if (p.kind == QLatin1String("FLOAT") || p.kind == QLatin1String("INT")) {
      i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
      i->setCheckState(4, p.sum ? Qt::Checked : Qt::Unchecked);
    }
  }
  loading_ = false;
  selectItem(t, keep);
}

QString TEDIT_SPECIF_USER_TYPE::currentId(bool header) const { return itemKey(list(header)->currentItem()); }

void TEDIT_SPECIF_USER_TYPE::addParam(bool header) {
  const QString after = currentId(header);
  QString added;
  TADD_USER_PARAM d(session_, [&](const SpecParamInput& in) { added = addSpecParam(session_, typeId_, header, in, after); }, this);
  runParamDialog()(d);
  if (!added.isEmpty()) reload(header, added);
}

void TEDIT_SPECIF_USER_TYPE::renameParam(bool header) {
  const QTreeWidgetItem* i = list(header)->currentItem();
  if (!i) return;
  QString name;
  if (InputText(QStringLiteral("Задайте наименование параметра"), QStringLiteral("Наименование параметра"), name, i->text(0)) != kYes ||
      name.trimmed().isEmpty())
    return;
  const QString id = itemKey(i);
  if (runAndReport([&] { renameSpecParam(session_, id, name); })) reload(header, id);
}

void TEDIT_SPECIF_USER_TYPE::deleteParam(bool header) {
  const QTreeWidgetItem* i = list(header)->currentItem();
  if (!i) return;
  const QString q = header ? QStringLiteral("При удалении параметра он удаляется для всех документов! Удалить параметр ")
                           : QStringLiteral("Удалить параметр ");
  if (AskYesNo(q + i->text(0) + QStringLiteral("?")) != kYes) return;
  const QString id = itemKey(i);
  if (runAndReport([&] { deleteSpecParam(session_, id); })) reload(header);
}

void TEDIT_SPECIF_USER_TYPE::moveParam(bool header, bool up) {
  const QString id = currentId(header);
  if (id.isEmpty()) return;
  if (runAndReport([&] { moveSpecParam(session_, id, up); })) reload(header, id);
}

bool TEDIT_SPECIF_USER_TYPE::saveType() {
  if (!session_.rights.may(kDocsBan)) return true;  // nothing of the type could change
  return runAndReport([&] { saveSpecType(session_, typeId_, name_->text()); });
}

void TEDIT_SPECIF_USER_TYPE::done(int r) {
  saveType();  // every closing saves the type
  QDialog::done(r);
}

// ---------------------------------------------------------------- the card

TEDIT_SPECIF_USER::ReferencePicker& TEDIT_SPECIF_USER::referencePicker() {
  static ReferencePicker pick = [](Session& s, const SpecParam& p, qint64 contractId, QWidget* parent) -> std::optional<Picked> {
    if (p.kind == QLatin1String("SPR")) return runPicker(QStringLiteral("directory"), s, {p.selectSpr, 0}, parent);
    if (p.kind == QLatin1String("OBJECT")) {
      const auto v = counterparties::pickDirectoryValue(s, kObjectsKind, true, parent);
      if (!v) return std::nullopt;
      return Picked{v->id, v->value, {}};
    }
    if (p.kind == QLatin1String("KONTR")) return runPicker(QStringLiteral("counterparty"), s, {{}, contractId}, parent);
    if (p.kind == QLatin1String("SOTR")) return runPicker(QStringLiteral("person"), s, {}, parent);
    if (p.kind == QLatin1String("GOOD")) return runPicker(QStringLiteral("goods"), s, {}, parent);
    return std::nullopt;
  };
  return pick;
}

TEDIT_SPECIF_USER::TEDIT_SPECIF_USER(Session& session, qint64 specificationId, QWidget* parent)
    : CardForm(session, QStringLiteral("SPECIF_USER"), QStringLiteral("ID"), parent), session_(session), id_(specificationId) {
  setObjectName(QStringLiteral("TEDIT_SPECIF_USER"));
  setWindowTitle(QStringLiteral("Редактирование пользователькой спецификации"));
  const db::Database& db = session.database();
  const std::optional<SpecData> d = readSpecification(db, id_);
  if (!d) {
    ShowInfo(shapes::kCardRowGone);
    return;
  }
  data_ = *d;
  header_ = specParams(db, data_.typeId, true);
  lines_ = specParams(db, data_.typeId, false);
  editBan = data_.contractId > 0 && !session.rights.may(kContractDocsBan) ? kContractDocsBan : kDocsBan;
  QToolBar* bar = addCommandBar(QStringLiteral("cardToolBar"), kSpecHelpTopic, Close | Help);
  QAction* first = bar->actions().value(0);
  QAction* saveClose = addCommand(QStringLiteral("Сохранить и закрыть"), QStringLiteral("actSaveClose"), [this] { saveAndCloseSpecification(); }, true);
  QAction* save = addCommand(QStringLiteral("Сохранить"), QStringLiteral("actSave"), [this] { saveSpecification(); }, true);
  QAction* print = addCommand(QStringLiteral("Печать"), QStringLiteral("actPrint"), [this] {
    // What is stored is printed.
    printObject(session_, {kPrintKindUserSpecification, id_, 0, {}}, this);
  }, false);
  for (QAction* a : {saveClose, save, print}) {
    bar->removeAction(a);
    bar->insertAction(first, a);
  }

  auto* top = new QFormLayout;
  contract_ = new PickerField(this);
  contract_->setObjectName(QStringLiteral("DOG_NAME"));
  contract_->setPicker([this](QWidget* parent) { return runPicker(QStringLiteral("contract"), session_, {}, parent); });
  contract_->setOpener([this](const PickedRef& held, QWidget* parent) { openContractCard(session_, held.key, held.text, parent); });
  contract_->setValue({data_.contractId, data_.contractNumber, {}});
  top->addRow(QStringLiteral("Договор"), contract_);
  number_ = new QLineEdit(data_.number, this);
  number_->setObjectName(QStringLiteral("DOC_NUM"));
  number_->setMaxLength(255);
  top->addRow(QStringLiteral("Номер "), number_);
  date_ = makeDateEdit(QStringLiteral("DOC_DATE"), this);
  setDateOf(date_, data_.date);
  top->addRow(QStringLiteral("Дата "), date_);
  outerLayout()->addLayout(top);

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("cardTabs"));
  auto* main = new QScrollArea(tabs);
  main->setWidgetResizable(true);
  auto* box = new QGroupBox(QStringLiteral("Основные параметры (реквизиты спецификации)"), main);
  auto* hf = new QFormLayout(box);
  for (const SpecParam& p : std::as_const(header_)) {
    QWidget* e = makeHeaderEditor(p, data_.header.value(p.id), box);
    auto* label = new QLabel(p.name, box);
    label->setWordWrap(true);
    hf->addRow(label, e);
  }
  main->setWidget(box);
  tabs->addTab(main, QStringLiteral("Основные параметры"));

  auto* linesPage = new QWidget(tabs);
  auto* ll = new QVBoxLayout(linesPage);
  auto* lbar = new ActionBar(linesPage);
  lbar->setObjectName(QStringLiteral("barLines"));
  const bool writable = mayChangeDocument(session_, data_.contractId, data_.contractId);
  barAction(lbar, QStringLiteral("Добавить строку"), QStringLiteral("actAddLine"), [this] { addLine(); })->setEnabled(writable);
  barAction(lbar, QStringLiteral("Удалить"), QStringLiteral("actDeleteLine"), [this] { deleteLine(); })->setEnabled(writable);
  barAction(lbar, QStringLiteral("Выгрузить в Excel"), QStringLiteral("actExcel"), [this] { ExportGridToExcel(grid_, this); });
  ll->addWidget(lbar);
  grid_ = new QTableWidget(0, int(lines_.size()), linesPage);
  grid_->setObjectName(QStringLiteral("GRID_SPECIF"));
  QStringList captions;
  for (int c = 0; c < lines_.size(); ++c) {
    captions << lines_[c].name;
    const bool narrow = lines_[c].kind == QLatin1String("DATE") || lines_[c].kind == QLatin1String("FLOAT") ||
                        lines_[c].kind == QLatin1String("INT");
    // Wide enough for the caption in bold, as the header shows the current column.
    QFont bold = grid_->horizontalHeader()->font();
    bold.setBold(true);
    grid_->setColumnWidth(c, std::max(narrow ? 90 : 150, QFontMetrics(bold).horizontalAdvance(lines_[c].name) + 24));
  }
  grid_->setHorizontalHeaderLabels(captions);
  if (!writable) grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
    if (isReferenceKind(lines_.value(c).kind) || lines_.value(c).kind == QLatin1String("SPR")) pickCell(r, c);
  });
  connect(grid_, &QTableWidget::cellChanged, this, [this] { updateSums(); });
  grid_->setUpdatesEnabled(false);
  grid_->setRowCount(int(data_.lines.size()));
  {
    const QSignalBlocker block(grid_);
    for (int r = 0; r < data_.lines.size(); ++r) fillLine(r, data_.lines[r]);
  }
  grid_->setUpdatesEnabled(true);
  ll->addWidget(grid_, 1);
  sums_ = new QLabel(linesPage);
  sums_->setObjectName(QStringLiteral("labelSums"));
  ll->addWidget(sums_);
  tabs->addTab(linesPage, QStringLiteral("Спецификация"));

  CardFiles files{.fileKind = kSpecFileKind,
                  .objectKey = [](qint64 key) { return QString::number(key); },
                  .journalSuffix = [this] { return QStringLiteral(" для пользовательской спецификации '%1'").arg(data_.number); },
                  .readOnly = [this] { return !session_.rights.may(kDocsBan) && !session_.rights.may(kDocFilesBan); }};
  tabs->addTab(makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(files)), QStringLiteral("Файлы"));
  outerLayout()->addWidget(tabs, 1);
  opened_ = load(id_, false);
  setWindowTitle(QStringLiteral("Спецификация № ") + data_.number);
  contract_->setReadOnly(!writable);
  updateSums();
  resize(900, 640);
}

QWidget* TEDIT_SPECIF_USER::makeHeaderEditor(const SpecParam& p, const SpecValue& v, QWidget* parent) {
  QWidget* e = nullptr;
  const QString name = QStringLiteral("VAL_") + p.id;
  if (p.kind == QLatin1String("MEMO")) {
    auto* m = new QPlainTextEdit(v.value.toString(), parent);
    m->setMaximumHeight(90);
    e = m;
  } else if (p.kind == QLatin1String("DATE")) {
    auto* d = makeDateEdit(name, parent);
    setDateOf(d, parseDate(v.value.toString()).value_or(QDate()));
    e = d;
  } else if (isReferenceKind(p.kind) || p.kind == QLatin1String("SPR")) {
    auto* f = new PickerField(parent);
    f->setValue({v.ref, v.value.toString(), {}});
    f->setPicker([this, p](QWidget* parent) -> std::optional<PickedRef> {
      return referencePicker()(session_, p, contract_->key(), parent);
    });
    e = f;
  } else {
    auto* l = new QLineEdit(shownValue(p.kind, v.value), parent);
    l->setMaxLength(255);
    if (p.kind == QLatin1String("FLOAT") || p.kind == QLatin1String("INT")) {
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      l->setMaximumWidth(180);
    }
    e = l;
  }
  e->setObjectName(name);
  headerEditors_.insert(p.id, e);
  return e;
}

void TEDIT_SPECIF_USER::fillLine(int row, const SpecValues& values) {
  for (int c = 0; c < lines_.size(); ++c) {
    const SpecParam& p = lines_[c];
    const SpecValue v = values.value(p.id);
    auto* item = new QTableWidgetItem(shownValue(p.kind, v.value));
    item->setData(Qt::UserRole, v.ref);
    if (isReferenceKind(p.kind) || p.kind == QLatin1String("SPR")) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (p.kind == QLatin1String("FLOAT") || p.kind == QLatin1String("INT"))
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->setItem(row, c, item);
  }
}

void TEDIT_SPECIF_USER::updateSums() {
  QStringList parts;
  for (int c = 0; c < lines_.size(); ++c) {
    if (!lines_[c].sum) continue;
    Money total;
    for (int r = 0; r < grid_->rowCount(); ++r)
      if (const QTableWidgetItem* i = grid_->item(r, c))
        if (const std::optional<Money> m = Money::parse(i->text())) total = total + *m;
    const bool whole = lines_[c].kind == QLatin1String("INT");
    parts << lines_[c].name + QStringLiteral(": ") + (whole ? QString::number(total.toDouble(), 'f', 0) : total.toText(true));
  }
  sums_->setText(parts.isEmpty() ? QString() : QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
}

SpecData TEDIT_SPECIF_USER::collect() const {
  SpecData d = data_;
  d.number = number_->text();
  d.date = dateOf(date_);
  d.contractId = contract_->key();
  d.header.clear();
  for (const SpecParam& p : header_) {
    QWidget* e = headerEditors_.value(p.id);
    SpecValue v;
    if (auto* m = qobject_cast<QPlainTextEdit*>(e)) v.value = m->toPlainText();
    else if (auto* de = qobject_cast<QDateEdit*>(e)) {
      const QDate date = dateOf(de);
      if (date.isValid()) v.value = date;
    } else if (auto* f = qobject_cast<PickerField*>(e)) {
      v.value = f->text();
      v.ref = f->key();
    } else if (auto* l = qobject_cast<QLineEdit*>(e)) {
      const std::optional<QVariant> t = typedValue(p.kind, l->text());
      if (!t) throw Refusal(QStringLiteral("Значение параметра \"%1\" не распознано: %2").arg(p.name, l->text()));
      v.value = *t;
    }
    d.header.insert(p.id, v);
  }
  d.lines.clear();
  for (int r = 0; r < grid_->rowCount(); ++r) {
    SpecValues line;
    for (int c = 0; c < lines_.size(); ++c) {
      const QTableWidgetItem* i = grid_->item(r, c);
      const QString text = i ? i->text() : QString();
      const std::optional<QVariant> t = typedValue(lines_[c].kind, text);
      if (!t) throw Refusal(QStringLiteral("Строка %1, столбец \"%2\": значение не распознано: %3").arg(r + 1).arg(lines_[c].name, text));
      line.insert(lines_[c].id, {*t, i ? i->data(Qt::UserRole).toLongLong() : 0});
    }
    d.lines << line;
  }
  return d;
}

bool TEDIT_SPECIF_USER::saveSpecification() {
  if (!opened_) return false;
  // The tool bar takes no focus: a date still typed wrong in the card is refused, not replaced.
  if (refuseUnreadDate(this)) return false;
  if (number_->text().trimmed().isEmpty()) {
    ShowInfo(kNoSpecNumber);
    return false;
  }
  if (!dateOf(date_).isValid()) {
    ShowInfo(kNoSpecDate);
    return false;
  }
  number_->setFocus();  // a cell being edited is taken over
  SpecData d;
  if (!runAndReport([&] {
        d = collect();
        userdocs::saveSpecification(session_, id_, d);
      }))
    return false;
  data_ = d;
  return true;
}

void TEDIT_SPECIF_USER::saveAndCloseSpecification() {
  // A refused save keeps the card and its edits.
  if (saveSpecification()) accept();
}

void TEDIT_SPECIF_USER::addLine() {
  const int at = grid_->currentRow() < 0 ? 0 : grid_->currentRow();
  const QSignalBlocker block(grid_);
  grid_->insertRow(at);
  fillLine(at, {});
  grid_->setCurrentCell(at, 0);
}

void TEDIT_SPECIF_USER::deleteLine() {
  if (grid_->currentRow() >= 0) grid_->removeRow(grid_->currentRow());
  updateSums();
}

void TEDIT_SPECIF_USER::pickHeader(const SpecParam& p) {
  if (auto* f = qobject_cast<PickerField*>(headerEditors_.value(p.id))) f->pick();
}

void TEDIT_SPECIF_USER::pickCell(int row, int column) {
  if (row < 0 || column < 0 || column >= lines_.size() || !grid_->isEnabled() ||
      grid_->editTriggers() == QAbstractItemView::NoEditTriggers)
    return;
  const std::optional<Picked> p = referencePicker()(session_, lines_[column], 0, this);
  if (!p) return;  // nothing chosen: the cell stays
  QTableWidgetItem* i = grid_->item(row, column);
  i->setText(p->text);
  i->setData(Qt::UserRole, p->key);
}

// ---------------------------------------------------------------- the print

UserSpecPrintDialog::UserSpecPrintDialog(Session& session, qint64 specificationId, QWidget* parent)
    : QDialog(parent), session_(session), id_(specificationId) {
  setObjectName(QStringLiteral("TPRINTDOC"));
  setWindowTitle(QStringLiteral("Печать документов"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("barPrint"));
  lay->addWidget(bar);
  auto* split = new QSplitter(this);
  tree_ = new QTreeWidget(split);
  tree_->setObjectName(QStringLiteral("treeForms"));
  tree_->setHeaderHidden(true);
  preview_ = new report::ReportView(split);
  preview_->setObjectName(QStringLiteral("preview"));
  split->setSizes({240, 760});
  lay->addWidget(split, 1);
  barAction(bar, QStringLiteral("Печать"), QStringLiteral("actPrint"), [this] {
    if (preview_->report()) report::ReportCommands::print(*preview_->report(), this);
  });
  report::ReportCommands::addExportMenu(bar, this, [this] { return preview_->report(); },
                                        [this] { return tree_->currentItem() ? tree_->currentItem()->text(0) : QStringLiteral("Спецификация"); });
  barAction(bar, QStringLiteral("Предварительный просмотр"), QStringLiteral("actPreview"), [this] {
    if (!preview_->report()) return;
    report::PreviewWindow w(preview_->report(), windowTitle(), this);
    w.exec();
  });
  const QString typeId = session_.database().scalar(QStringLiteral("SELECT TYPE_ID FROM SPECIF_USER WHERE ID = ?"), {id_}).toString();
  auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("Основные")});
  for (const SpecPrint& p : specPrints(session_.database(), typeId)) {
    auto* i = new QTreeWidgetItem(root, {p.name});
    i->setData(0, Qt::UserRole, p.id);
  }
  tree_->expandAll();
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* i) {
    if (i && !itemKey(i).isEmpty()) runForm(itemKey(i));  // the root runs nothing
  });
  if (root->childCount() > 0) tree_->setCurrentItem(root->child(0));
  applyWindowFont(session_, this);
  resize(1000, 700);
}

void UserSpecPrintDialog::runForm(const QString& printId) {
  runAndReport([&] {
    const QByteArray bytes = specPrintTemplate(session_.database(), printId);
    if (bytes.isEmpty()) return;
    QString error;
    const std::optional<report::ReportTemplate> tpl = report::readTemplate(bytes, &error);
    if (!tpl) throw Refusal(QStringLiteral("Печатная форма не может быть прочитана."), error);
    preview_->setReport(report::prepareReport(*tpl, userSpecDataSets(session_.database(), id_)));
  });
}

void designUserSpecPrintForm(Session& session, qint64 specificationId, const QString& printId, QWidget* parent) {
  const auto& editor = report::TPRINTDOC::templateEditor();
  if (!editor) {
    ShowInfo(QStringLiteral("Редактор печатных форм в этой версии программы не подключен."));
    return;
  }
  QByteArray bytes;
  report::DataSets sets;
  if (!runAndReport([&] {
        requireRight(session, kDocsBan);
        bytes = specPrintTemplate(session.database(), printId);
        if (bytes.isEmpty()) bytes = blankSpecTemplate(QStringLiteral("Спецификация"));
        if (specificationId > 0) sets = userSpecDataSets(session.database(), specificationId);
      }))
    return;
  const std::optional<QByteArray> edited = editor(parent, bytes, sets);
  if (!edited) return;
  if (AskYesNo(QStringLiteral("Сохранить измененную печатную форму?")) != kYes) return;
  runAndReport([&] { storeSpecPrint(session, printId, *edited); });
}

// ---------------------------------------------------------------- the list

std::function<void(Session&, qint64, QWidget*)>& TLIST_SPECIF_USER::cardOpener() {
  static std::function<void(Session&, qint64, QWidget*)> open = [](Session& s, qint64 id, QWidget* parent) {
    TEDIT_SPECIF_USER card(s, id, parent);
    if (card.opened()) card.exec();
  };
  return open;
}

std::function<void(Session&, const QString&, QWidget*)>& TLIST_SPECIF_USER::typeEditorOpener() {
  static std::function<void(Session&, const QString&, QWidget*)> open = [](Session& s, const QString& id, QWidget* parent) {
    TEDIT_SPECIF_USER_TYPE w(s, id, parent);
    w.exec();
  };
  return open;
}

TLIST_SPECIF_USER::TLIST_SPECIF_USER(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  setObjectName(QStringLiteral("TLIST_SPECIF_USER"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(this);
  lay->addWidget(split);
  auto* left = new QGroupBox(QStringLiteral("Типы спецификаций"), split);
  auto* l = new QVBoxLayout(left);
  auto* bar = new ActionBar(left);
  bar->setObjectName(QStringLiteral("barTypes"));
  typeWriting_ << barAction(bar, QStringLiteral("Добавить"), QStringLiteral("actAddType"), [this] { addType(); });
  typeWriting_ << barAction(bar, QStringLiteral("Редактировать"), QStringLiteral("actEditType"), [this] { editType(); });
  typeWriting_ << barAction(bar, QStringLiteral("Удалить"), QStringLiteral("actDeleteType"), [this] { deleteType(); });
  barAction(bar, QStringLiteral("Обновить"), QStringLiteral("actRefreshTypes"), [this] { reloadTypes(type_); });
  auto* exchange = new QToolButton(bar);
  exchange->setObjectName(QStringLiteral("btnExchange"));
  exchange->setText(QStringLiteral("Экспорт/Импорт"));
  exchange->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(exchange);
  menu->addAction(QStringLiteral("Экспорт"), this, [this] { exportType(); })->setObjectName(QStringLiteral("actExport"));
  typeWriting_ << menu->addAction(QStringLiteral("Импорт"), this, [this] { importType(); });
  typeWriting_.last()->setObjectName(QStringLiteral("actImport"));
  exchange->setMenu(menu);
  bar->addWidget(exchange);
  l->addWidget(bar);
  types_ = new QListWidget(left);
  types_->setObjectName(QStringLiteral("treeTypes"));
  connect(types_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* i) {
    if (i && i->data(Qt::UserRole).toString() != type_) LoadSpecificationsOfType(i->data(Qt::UserRole).toString());
  });
  connect(types_, &QListWidget::itemDoubleClicked, this, [this] { editType(); });
  l->addWidget(types_, 1);
  left->setMinimumWidth(260);

  auto* right = new QWidget(split);
  docsLayout_ = new QVBoxLayout(right);
  docsLayout_->setContentsMargins(0, 0, 0, 0);
  docsHost_ = right;
  title_ = new QLabel(right);
  title_->setObjectName(QStringLiteral("labelType"));
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  docsLayout_->addWidget(title_);
  footer_ = new QLabel(right);
  footer_->setObjectName(QStringLiteral("labelSums"));
  docsLayout_->addWidget(footer_);
  printsBox_ = new QGroupBox(QStringLiteral("Шаблоны печатных форм"), right);
  auto* pl = new QVBoxLayout(printsBox_);
  auto* pbar = new ActionBar(printsBox_);
  pbar->setObjectName(QStringLiteral("barPrints"));
  barAction(pbar, QStringLiteral("Создать новую"), QStringLiteral("actCreatePrint"), [this] { createPrint(); });
  barAction(pbar, QStringLiteral("Копировать"), QStringLiteral("actCopyPrint"), [this] { copyPrint(); });
  barAction(pbar, QStringLiteral("Переименовать"), QStringLiteral("actRenamePrint"), [this] { renamePrint(); });
  barAction(pbar, QStringLiteral("Редактировать"), QStringLiteral("actEditPrint"), [this] { editPrint(); });
  barAction(pbar, QStringLiteral("Удалить"), QStringLiteral("actDeletePrint"), [this] { deletePrint(); });
  barAction(pbar, QStringLiteral("Выше"), QStringLiteral("actPrintUp"), [this] { movePrint(true); });
  barAction(pbar, QStringLiteral("Ниже"), QStringLiteral("actPrintDown"), [this] { movePrint(false); });
  for (QAction* a : pbar->actions()) a->setEnabled(session_.rights.may(kDocsBan));
  pl->addWidget(pbar);
  prints_ = new QTreeWidget(printsBox_);
  prints_->setObjectName(QStringLiteral("gridPrints"));
  prints_->setRootIsDecorated(false);
  prints_->setHeaderLabels({QStringLiteral("Наименование печатной формы"), QStringLiteral("Позиция")});
  prints_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  pl->addWidget(prints_);
  printsBox_->setMaximumHeight(220);
  printsBox_->hide();
  docsLayout_->addWidget(printsBox_);
  split->setSizes({left->minimumWidth(), 900});
  for (QAction* a : std::as_const(typeWriting_)) a->setEnabled(session_.rights.may(kDocsBan));
  reloadTypes();
}

void TLIST_SPECIF_USER::reloadTypes(const QString& select) {
  {
    const QSignalBlocker block(types_);
    types_->clear();
    runAndReport([&] {
      for (const SpecType& t : specTypes(session_.database())) {
        auto* i = new QListWidgetItem(t.name, types_);
        i->setData(Qt::UserRole, t.id);
      }
    });
    for (int i = 0; i < types_->count(); ++i)
      if (types_->item(i)->data(Qt::UserRole).toString() == select) types_->setCurrentRow(i);
    if (!types_->currentItem() && types_->count() > 0) types_->setCurrentRow(0);
  }
  LoadSpecificationsOfType(types_->currentItem() ? types_->currentItem()->data(Qt::UserRole).toString() : QString());
}

void TLIST_SPECIF_USER::LoadSpecificationsOfType(const QString& typeId) {
  type_ = typeId;
  if (list_) {
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
  }
  footer_->clear();
  title_->setText(typeId.isEmpty() ? QString() : specTypeName(session_.database(), typeId));
  if (typeId.isEmpty()) {
    printsBox_->hide();
    prints_->clear();
    return;
  }
  db::SqlPiece q;
  QList<SpecParam> params;
  if (!runAndReport([&] {
        q = specListQuery(session_.database(), typeId, contract_.id);
        params = specParams(session_.database(), typeId, true);
      }))
    return;
  using shapes::ListColumn;
  shapes::ListDeclaration d;
  d.objectName = QStringLiteral("GRID_SPECIF_USER");
  d.title = title_->text();
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  d.keyColumn = QStringLiteral("ID");
  d.columns << ListColumn{QStringLiteral("DOC_NUM"), QStringLiteral("Номер"), ListColumn::Kind::Text, 80}
            << ListColumn{QStringLiteral("DOC_DATE"), QStringLiteral("Дата"), ListColumn::Kind::Date, 80}
            << ListColumn{QStringLiteral("NDOC"), QStringLiteral("Номер договора"), ListColumn::Kind::Text, 80};
  for (const SpecParam& p : std::as_const(params)) {
    const ListColumn::Kind k = p.kind == QLatin1String("FLOAT") ? ListColumn::Kind::Money
                               : p.kind == QLatin1String("INT") ? ListColumn::Kind::Integer
                               : p.kind == QLatin1String("DATE") ? ListColumn::Kind::Date
                                                                 : ListColumn::Kind::Text;
    d.columns << ListColumn{QStringLiteral("VAL_") + p.id, p.name, k, k == ListColumn::Kind::Text ? 150 : 80};
  }
  d.hiddenFields = {QStringLiteral("DOG_ID"), QStringLiteral("TYPE_ID")};
  d.editBan = contract_.id > 0 && !session_.rights.may(kContractDocsBan) ? kContractDocsBan : kDocsBan;
  d.helpTopic = kSpecHelpTopic;
  d.filterHint = shapes::kFilterRowHint;
  d.emptyText = QStringLiteral("<Нет данных для отображения>");
  using shapes::ListCommand;
  d.commands = {{ListCommand::Add, QStringLiteral("Добавить новую")}, {ListCommand::Open, QStringLiteral("Редактировать")},
                {ListCommand::Delete, {}}, {ListCommand::Refresh, {}}, {ListCommand::Excel, {}}, {ListCommand::Help, {}}};
  list_ = new ListForm(session_, d, docsHost_);
  docsLayout_->insertWidget(1, list_, 1);
  list_->onAdd = [this] { addSpecification(); };
  list_->onOpen = [this](qint64) { openSpecification(); };
  list_->beforeDelete = [this](qint64) {
    list_->deleteQuestion = QStringLiteral("Удалить спецификацию ") + list_->currentValue(QStringLiteral("DOC_NUM")).toString() +
                            QStringLiteral("?");
    return true;
  };
  list_->onDelete = [this](qint64 key) {
    const QList<qint64> files = deleteSpecification(session_, key);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ShowInfo(error);
    list_->reload();
    if (contract_.countsChanged) contract_.countsChanged();
  };
  list_->addCommand(QStringLiteral("Печать"), QStringLiteral("actPrint"), [this] { printSpecification(); }, ListForm::Place::End);
  list_->addCommand(QStringLiteral("Шаблоны печатных форм"), QStringLiteral("actPrints"), [this] { togglePrints(); }, ListForm::Place::End);
  connect(list_, &ListForm::reloaded, this, [this] { updateFooter(); });
  list_->reload();
  reloadPrints();
}

void TLIST_SPECIF_USER::updateFooter() {
  if (!list_) return;
  QStringList sums, names;
  for (const SpecParam& p : specParams(session_.database(), type_, true))
    if (p.sum) {
      sums << QStringLiteral("SUM(q.VAL_%1)").arg(p.id);
      names << p.name;
    }
  if (sums.isEmpty()) return;
  list_->readAggregates(sums, [this, names](const QVariantList& values) {
    if (values.size() != names.size()) return;
    QStringList parts;
    for (int i = 0; i < names.size(); ++i) parts << names[i] + QStringLiteral(": ") + Money::fromDouble(values[i].toDouble()).toText(true);
    footer_->setText(QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
  });
}

void TLIST_SPECIF_USER::addType() {
  QString name;
  if (InputText(QStringLiteral("Задайте наименование типа спецификации"), QStringLiteral("Наименование нового типа"), name) != kYes ||
      name.trimmed().isEmpty())
    return;
  QString id;
  if (!runAndReport([&] { id = addSpecType(session_, name); })) return;
  typeEditorOpener()(session_, id, this);
  reloadTypes(id);
}

void TLIST_SPECIF_USER::editType() {
  if (type_.isEmpty()) return;
  const QString id = type_;
  typeEditorOpener()(session_, id, this);
  type_.clear();
  reloadTypes(id);
}

void TLIST_SPECIF_USER::deleteType() {
  if (type_.isEmpty()) return;
  if (AskYesNo(QStringLiteral("При удалении типа спецификации удаляются все спецификации данного типа!  Удалить тип спецификации ") +
               specTypeName(session_.database(), type_) + QStringLiteral("?")) != kYes)
    return;
  QList<qint64> files;
  if (!runAndReport([&] { files = deleteSpecType(session_, type_); })) return;
  QString error;
  if (!files::removeObjectFileBodies(session_, files, &error)) ShowInfo(error);
  type_.clear();
  reloadTypes();
}

void TLIST_SPECIF_USER::addSpecification() {
  if (type_.isEmpty()) return;
  QString number;
  if (InputText(QStringLiteral("Создание"), QStringLiteral("Введите номер спецификации "), number) != kYes) return;
  qint64 id = 0;
  if (!runAndReport([&] { id = userdocs::addSpecification(session_, type_, number, contract_.id); })) return;
  if (contract_.countsChanged) contract_.countsChanged();
  cardOpener()(session_, id, this);
  if (list_) {
    list_->reload();
    list_->selectKey(id);
  }
}

void TLIST_SPECIF_USER::openSpecification() {
  if (!list_ || list_->currentKey() == 0) return;
  const qint64 id = list_->currentKey();
  cardOpener()(session_, id, this);
  if (list_) {
    list_->reload();
    list_->selectKey(id);
  }
}

void TLIST_SPECIF_USER::printSpecification() {
  if (!list_ || list_->currentKey() == 0) return;
  printObject(session_, {kPrintKindUserSpecification, list_->currentKey(), 0, {}}, this);
}

void TLIST_SPECIF_USER::exportType(const QString& given) {
  if (type_.isEmpty()) return;
  QString path = given;
  if (path.isEmpty())
    path = kv::ui::saveFileName(this, QStringLiteral("Экспорт"), specTypeName(session_.database(), type_),
                                        QStringLiteral("Пользовательские спецификации (*.kv)"));
  if (path.isEmpty()) return;
  path = exchangeFilePath(path);
  if (runAndReport([&] { exportSpecType(session_.database(), type_, path); }))
    ShowInfo(QStringLiteral("\"%1\" - экспорт завершен!").arg(path));
}

void TLIST_SPECIF_USER::importType(const QString& given) {
  QString path = given;
  if (path.isEmpty())
    path = kv::ui::openFileName(this, QStringLiteral("Импорт"), {}, QStringLiteral("Пользовательские спецификации (*.kv)"));
  if (path.isEmpty()) return;
  QString id;
  if (!runAndReport([&] { id = importSpecType(session_, path); })) return;
  ShowInfo(QStringLiteral("Импорт завершен!"));
  type_.clear();
  reloadTypes(id);
}

void TLIST_SPECIF_USER::togglePrints() { printsBox_->setVisible(!printsBox_->isVisible() && !type_.isEmpty()); }

void TLIST_SPECIF_USER::reloadPrints(const QString& select) {
  const QString keep = select.isEmpty() ? currentPrint() : select;
  prints_->clear();
  for (const SpecPrint& p : specPrints(session_.database(), type_)) {
    auto* i = new QTreeWidgetItem(prints_, {p.name, QString::number(p.sorts)});
    i->setData(0, Qt::UserRole, p.id);
  }
  selectItem(prints_, keep);
}

QString TLIST_SPECIF_USER::currentPrint() const { return itemKey(prints_->currentItem()); }

void TLIST_SPECIF_USER::createPrint() {
  if (type_.isEmpty()) return;
  QString name;
  if (InputText(QStringLiteral("Задайте наименование печатной формы"), QStringLiteral("Наименование печатной формы"), name,
                specTypeName(session_.database(), type_)) != kYes ||
      name.trimmed().isEmpty())
    return;
  QString id;
  if (runAndReport([&] { id = addSpecPrint(session_, type_, name, currentPrint(), blankSpecTemplate(name)); })) reloadPrints(id);
}

void TLIST_SPECIF_USER::copyPrint() {
  const QTreeWidgetItem* cur = prints_->currentItem();
  if (!cur) return;
  QString name;
  if (InputText(QStringLiteral("Копирование печатной формы"), QStringLiteral("Наименование новой печатной формы"), name,
                cur->text(0)) != kYes ||
      name.trimmed().isEmpty())
    return;
  const QString source = itemKey(cur);
  QString id;
  if (runAndReport([&] { id = addSpecPrint(session_, type_, name, source, specPrintTemplate(session_.database(), source)); }))
    reloadPrints(id);
}

void TLIST_SPECIF_USER::renamePrint() {
  const QTreeWidgetItem* cur = prints_->currentItem();
  if (!cur) return;
  QString name;
  if (InputText(QStringLiteral("Задайте наименование печатной формы"), QStringLiteral("Наименование печатной формы"), name,
                cur->text(0)) != kYes ||
      name.trimmed().isEmpty())
    return;
  const QString id = itemKey(cur);
  if (runAndReport([&] { renameSpecPrint(session_, id, name); })) reloadPrints(id);
}

void TLIST_SPECIF_USER::editPrint() {
  const QString id = currentPrint();
  if (id.isEmpty()) return;
  designUserSpecPrintForm(session_, list_ ? list_->currentKey() : 0, id, this);
}

void TLIST_SPECIF_USER::deletePrint() {
  const QTreeWidgetItem* cur = prints_->currentItem();
  if (!cur) return;
  if (AskYesNo(QStringLiteral("Удалить печатную форму ") + cur->text(0) + QStringLiteral("?")) != kYes) return;
  const QString id = itemKey(cur);
  if (runAndReport([&] { deleteSpecPrint(session_, id); })) reloadPrints();
}

void TLIST_SPECIF_USER::movePrint(bool up) {
  const QString id = currentPrint();
  if (id.isEmpty()) return;
  if (runAndReport([&] { moveSpecPrint(session_, id, up); })) reloadPrints(id);
}

void registerUserSpecifications() {
  registerPrintRoute(kPrintKindUserSpecification, [](Session& s, const PrintRequest& r, QWidget* parent) {
    UserSpecPrintDialog d(s, r.objectId, parent);
    d.exec();
  });
  shell::registerDockedList(shell::DockSlot::UserSpecifications, [](Session& s, QWidget* host) -> QWidget* {
    return new TLIST_SPECIF_USER(s, {}, host);
  });
  contracts::registerCardTab({QStringLiteral("tabSPECFUSER"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new TLIST_SPECIF_USER(s, c, parent);
                              },
                              [](const db::Database& db, const contracts::ContractContext& c) {
                                return db.scalar(QStringLiteral("SELECT COUNT(*) FROM SPECIF_USER WHERE DOG_ID = ?"), {c.id}).toInt();
                              }});
}

}  // namespace kv::userdocs
