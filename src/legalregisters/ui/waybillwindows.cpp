#include "legalregisters/ui/waybillwindows.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shapes/listquery.h"
#include "core/shapes/rowwriter.h"
#include "core/shell/docking.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/shapes/registerwindow.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "legalregisters/vehicles.h"
#include "legalregisters/waybills.h"

namespace kv::legal {

namespace {

// A header with a band over the captions of neighbouring columns that share it.
class WaybillBandHeader : public QHeaderView {
 public:
  WaybillBandHeader(QStringList bands, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), bands_(std::move(bands)) {
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
  }
  QSize sizeHint() const override {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(fontMetrics().height() * 2 + 12);
    return s;
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    if (bands_.value(logical).isEmpty()) return QHeaderView::paintSection(p, rect, logical);
    QRect lower = rect;
    lower.setTop(rect.top() + rect.height() / 2);
    QHeaderView::paintSection(p, lower, logical);
  }
  void paintEvent(QPaintEvent* e) override {
    QHeaderView::paintEvent(e);
    QPainter p(viewport());
    const int top = 0, half = height() / 2;
    for (int v = 0; v < count();) {
      const int logical = logicalIndex(v);
      const QString band = bands_.value(logical);
      int last = v;
      while (last + 1 < count() && !band.isEmpty() && bands_.value(logicalIndex(last + 1)) == band) ++last;
      if (!band.isEmpty() && !isSectionHidden(logical)) {
        const int x = sectionViewportPosition(logical);
        const int end = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
        const QRect r(x, top, end - x, half);
        p.fillRect(r, palette().button());
        p.setPen(palette().mid().color());
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().buttonText().color());
        p.drawText(r, Qt::AlignCenter, band);
      }
      v = last + 1;
    }
  }

 private:
  QStringList bands_;
};

// The cells of the departure and return grids: dates in a date editor, the grade and code with
// a "..." that picks a grade, the rest typed.
class WaybillLegDelegate : public QStyledItemDelegate {
 public:
  WaybillLegDelegate(WaybillCard* card, QList<rec::Editor> kinds, QList<bool> picksFuel)
      : QStyledItemDelegate(card), card_(card), kinds_(std::move(kinds)), picks_(std::move(picksFuel)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    const int c = i.column();
    if (kinds_.value(c) == rec::Editor::Date) return ui::makeDateEdit(QStringLiteral("legDate"), parent);
    if (picks_.value(c)) {
      auto* w = new QWidget(parent);
      auto* h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(0);
      auto* line = new QLineEdit(w);
      line->setObjectName(QStringLiteral("legText"));
      h->addWidget(line, 1);
      auto* b = new QToolButton(w);
      b->setText(QStringLiteral("..."));
      b->setObjectName(QStringLiteral("legFuelPick"));
      h->addWidget(b);
      w->setFocusProxy(line);
      const int row = i.row();
      QObject::connect(b, &QToolButton::clicked, card_, [this, row, w] {
        // The pick fills both cells of the row; the editor's own text would overwrite one.
        w->setProperty("picked", true);
        card_->pickFuel(row);
      });
      return w;
    }
    return QStyledItemDelegate::createEditor(parent, o, i);
  }
  void setEditorData(QWidget* e, const QModelIndex& i) const override {
    const QString text = i.data(Qt::EditRole).toString();
    if (auto* d = qobject_cast<QDateEdit*>(e)) return ui::setDateOf(d, parseDate(text).value_or(QDate()));
    if (auto* line = e->findChild<QLineEdit*>(QStringLiteral("legText"))) return line->setText(text);
    QStyledItemDelegate::setEditorData(e, i);
  }
  void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override {
    if (auto* d = qobject_cast<QDateEdit*>(e)) {
      const QDate date = ui::dateOf(d);
      m->setData(i, date.isValid() ? toShownDate(date) : QString());
      return;
    }
    if (auto* line = e->findChild<QLineEdit*>(QStringLiteral("legText"))) {
      if (!e->property("picked").toBool()) m->setData(i, line->text());
      return;
    }
    QStyledItemDelegate::setModelData(e, m, i);
  }

 private:
  WaybillCard* card_;
  QList<rec::Editor> kinds_;
  QList<bool> picks_;
};

// A money cell as typed: empty is none; a text that is no amount is refused naming the field.
std::optional<QVariant> typedFigure(const QString& text, const QString& caption, QString* refusal) {
  if (text.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::Double));
  const std::optional<Money> m = Money::parse(text);
  if (!m) {
    *refusal = u"Значение «%1» в поле «%2» не распознано. Введите число, например 12,5."_s.arg(text.trimmed(), caption);
    return std::nullopt;
  }
  return m->toDouble();
}

bool typedTime(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() || QTime::fromString(t, u"H:mm"_s).isValid() || QTime::fromString(t, u"H:mm:ss"_s).isValid();
}

QString storedLegText(rec::Editor kind, const QVariant& v) {
  if (v.isNull()) return {};
  if (kind == rec::Editor::Date) {
    const QDate d = dateOfValue(v);
    return d.isValid() ? toShownDate(d) : QString();
  }
  if (kind == rec::Editor::Money) return Money::fromDouble(v.toDouble()).toText(true);
  return v.toString();
}

const QList<const char*>& columnsOfFields() {
  static const QList<const char*> fields = {
      "NOMER_SHET", "NOMER_ACT", "DATE_ACT", "DOC_ID", "CLIENT_ACT_ID", "PATH_REGIM", "PATH_COLON", "PATH_BRIG"};
  return fields;
}

QStringList names(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* n : list) out << QString::fromUtf8(n);
  return out;
}

// The driver task grid's columns, in the grid's order.
const QStringList& taskColumns() {
  static const QStringList c = names({"ORG_NAME", "ADRES_ORG", "TIME_OUT", "TIME_IN", "ADRES_IN", "ADRES_OUT",
                                      "NAME_GRUZ", "COUNT_EZ", "DISTANCE_KM", "COUNT_TONN"});
  return c;
}

QString taskCaption(const QString& column) {
  if (column == u"ORG_NAME"_s) return u"В чье распоряжение"_s;
  const rec::Field* f = driverTaskRecord().field(column);
  return f ? f->caption : column;
}

// The "Выбрать" of the customer's cell.
class WaybillCustomerDelegate : public QStyledItemDelegate {
 public:
  explicit WaybillCustomerDelegate(DriverTasksPage* page) : QStyledItemDelegate(page), page_(page) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& i) const override {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* line = new QLineEdit(w);
    line->setReadOnly(true);
    h->addWidget(line, 1);
    auto* b = new QToolButton(w);
    b->setText(u"Выбрать"_s);
    b->setObjectName(QStringLiteral("btnTaskCustomer"));
    h->addWidget(b);
    const int row = i.row();
    QObject::connect(b, &QToolButton::clicked, page_, [this, row] { page_->pickCustomer(row); });
    return w;
  }
  void setEditorData(QWidget* e, const QModelIndex& i) const override {
    if (auto* line = e->findChild<QLineEdit*>()) line->setText(i.data().toString());
  }
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

 private:
  DriverTasksPage* page_;
};

}  // namespace

// ---------------------------------------------------------------- the list

WaybillList::WaybillList(Session& session, contracts::ContractContext contract, QWidget* parent)
    : QWidget(parent), session_(session), decl_(waybillRegister(session, contract.id)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  window_ = new ui::RegisterWindow(session_, decl_, contract, this);
  lay->addWidget(window_, 1);
  window_->openCard = [this](qint64 key) {
    WaybillCard card(session_, this);
    if (card.open(key)) card.exec();
  };
  sums_ = new QLabel(this);
  sums_->setObjectName(QStringLiteral("labelPathSums"));
  sums_->setWordWrap(true);
  sums_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  window_->list()->addPanel(sums_, ui::ListForm::Place::End);
  connect(window_->list(), &ui::ListForm::readFinished, this, [this] { readSums(); });
}

ui::ListForm* WaybillList::list() const { return window_->list(); }

void WaybillList::readSums() {
  // Each column summed in ten-thousandths, so the line is kv::Money's exact sum of what is shown.
  QStringList sums, captions;
  for (const QString& column : waybillMoneyColumns()) {
    sums << u"SUM(CAST(ROUND(COALESCE(%1, 0) * 10000) AS INTEGER))"_s.arg(shapes::resultField(column));
    captions << waybillRecord().field(column)->listCaption();
  }
  list()->readAggregates(sums, [this, captions](const QVariantList& values) {
    QStringList parts;
    for (int i = 0; i < captions.size() && i < values.size(); ++i)
      parts << captions[i].trimmed() + u": "_s + Money::fromUnits(values[i].toLongLong()).toText(true);
    sums_->setText(parts.isEmpty() ? QString() : u"Итого: "_s + parts.join(u"; "_s));
  });
}

// ---------------------------------------------------------------- the card

WaybillCard::WaybillCard(Session& session, QWidget* parent) : ui::CardForm(session, waybillRecord(), parent) {
  using C = shapes::CardCommand;
  setObjectName(QStringLiteral("TEDIT_PATH"));
  setWindowTitle(u"Путевой лист"_s);
  editBan = u"IS_DOC"_s;
  printKind = kWaybillPrintKind;
  captionTemplate = u"Путевой лист №: %NOMER_ACT"_s;
  addCommandBar(QStringLiteral("cardToolBar"), QStringLiteral("putevie_list.htm"),
                {{C::SaveClose, {}}, {C::Save, {}}, {C::Print, {}}, {C::Close, {}}, {C::Help, {}}});
  // The contract's button opens its card.
  if (ui::PickerField* contract = referenceEditor(u"DOC_ID"_s))
    contract->setOpener([this](const ui::PickedRef& held, QWidget* parent) {
      openContractCard(this->session(), held.key, held.text, parent);
    });

  legs_ = new QStandardItemModel(2, 1 + int(waybillPairs().size()), this);
  auto* upper = new QWidget(this);
  auto* upperLay = new QVBoxLayout(upper);
  upperLay->setContentsMargins(0, 0, 0, 0);
  upperLay->addWidget(buildFields());
  auto* workBox = new QGroupBox(u"Работа водителя и автомобиля"_s, upper);
  (new QVBoxLayout(workBox))->addWidget(workGrid_ = buildGrid(WaybillPair::Grid::Work, u"gridWork"_s));
  auto* fuelBox = new QGroupBox(u"Движение горючего"_s, upper);
  (new QVBoxLayout(fuelBox))->addWidget(fuelGrid_ = buildGrid(WaybillPair::Grid::Fuel, u"gridFuel"_s));
  upperLay->addWidget(workBox);
  upperLay->addWidget(fuelBox);
  upperLay->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrollPathFields"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(upper);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("cardTabs"));
  tasks_ = new DriverTasksPage(session, [this] { return key(); }, [this] { return editorValue(u"DOC_ID"_s).toLongLong(); },
                               pages_);
  pages_->addTab(tasks_, u"Задания водителю"_s);
  ui::CardFiles files;
  files.fileKind = kWaybillFileKind;
  files.objectKey = [](qint64 key) { return QString::number(key); };
  files.journalSuffix = [this] { return u" для путевого листа '%1'"_s.arg(storedValue(u"NOMER_ACT"_s).toString()); };
  // The file service refuses the files under IS_DOC_FILE: the list says so before.
  files.readOnly = [this] { return this->session().rights.banned(u"IS_DOC_FILE"_s); };
  files.dropHint = u"Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в "
                   u"данный раздел"_s;
  pages_->addTab(makeFilesPage(QStringLiteral("filesPage"), std::move(files)), u"Файлы"_s);
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded() && fileList() && !fileList()->readOnly) fileList()->attachDroppedFiles(paths);
  });

  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("splitPath"));
  split->setChildrenCollapsible(false);
  split->addWidget(scroll);
  split->addWidget(pages_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  outerLayout()->addWidget(split, 1);

  extraColumns.clear();
  for (const WaybillPair& p : waybillPairs()) extraColumns << p.departureColumn() << p.returnColumn();
  validate = [this] {
    if (!legsValid() || !tasks_->pendingValid()) return false;
    return true;
  };
  checkInTransaction = [this](const db::Database&) {
    // By the record as stored and as it is to be saved: a contract's waybill answers to its ban.
    requireWaybillRight(this->session(), key());
    if (editorValue(u"DOC_ID"_s).toLongLong() > 0) requireRight(this->session(), u"IS_DOG_DOC"_s);
    return true;
  };
  writeExtra = [this](const db::Database& db) {
    writeLegs(db);
    tasks_->writePending(db);
  };
  afterSave = [] { ui::ShowInfo(u"Данные сохранены!"_s); };
  resize(1180, 760);
}

QWidget* WaybillCard::buildFields() {
  auto* w = new QWidget(this);
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(4, 4, 4, 4);
  auto box = [this, w](const QString& title, const QStringList& columns) {
    auto* b = new QGroupBox(title, w);
    b->setLayout(formRows(columns));
    return b;
  };
  QStringList first;
  for (const char* c : columnsOfFields()) first << QString::fromUtf8(c);
  grid->addWidget(box(u"Путевой лист"_s, first), 0, 0, 2, 1);
  grid->addWidget(box(u"Автомобиль и водитель"_s,
                      names({"PATH_AUTO_ID", "PATH_PRICEP_1_ID", "PATH_PRICEP_2_ID", "PATH_DRIVE_ID", "PATH_LK",
                             "PATH_LK_NOMER", "PATH_LK_SERIA", "PATH_LK_N"})),
                  0, 1, 2, 1);
  grid->addWidget(box(u"Выпуск и приём"_s, names({"PATH_DISPETCH_ID", "PATH_MEH_OUT_ID", "PATH_MEH_IN_ID", "PATH_L"})),
                  0, 2);
  QStringList talon, fill;
  for (const rec::Field* f : waybillRecord().inGroup(u"ТАЛОН"_s)) talon << f->column;
  for (const rec::Field* f : waybillRecord().inGroup(u"Заправочный лист "_s)) fill << f->column;
  auto* fuel = new QWidget(w);
  auto* fuelLay = new QHBoxLayout(fuel);
  fuelLay->setContentsMargins(0, 0, 0, 0);
  fuelLay->addWidget(box(u"ТАЛОН"_s, talon));
  fuelLay->addWidget(box(u"Заправочный лист "_s, fill));
  grid->addWidget(fuel, 1, 2);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  return w;
}

QTableView* WaybillCard::buildGrid(WaybillPair::Grid which, const QString& objectName) {
  auto* view = new QTableView(this);
  view->setObjectName(objectName);
  view->setModel(legs_);
  QStringList bands{QString()};
  QList<rec::Editor> kinds{rec::Editor::Line};
  QList<bool> picks{false};
  legs_->setHeaderData(0, Qt::Horizontal, u"операция"_s);
  for (int i = 0; i < waybillPairs().size(); ++i) {
    const WaybillPair& p = waybillPairs()[i];
    bands << QString::fromUtf8(p.band);
    kinds << p.editor;
    picks << (p.grid == WaybillPair::Grid::Fuel &&
              (p.departureColumn() == u"PATH_GSM_VID"_s || p.departureColumn() == u"PATH_GSM_KOD"_s));
    legs_->setHeaderData(1 + i, Qt::Horizontal, QString::fromUtf8(p.caption));
    view->setColumnHidden(1 + i, p.grid != which);
  }
  view->setHorizontalHeader(new WaybillBandHeader(bands, view));
  view->setItemDelegate(new WaybillLegDelegate(this, kinds, picks));
  view->verticalHeader()->hide();
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setEditTriggers(QAbstractItemView::AllEditTriggers);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->resizeColumnsToContents();
  const int rows = view->horizontalHeader()->sizeHint().height() + 2 * (view->fontMetrics().height() + 10) + 6;
  view->setMinimumHeight(rows);
  view->setMaximumHeight(rows + view->horizontalScrollBar()->sizeHint().height());
  return view;
}

int WaybillCard::legColumn(const QString& departureColumn) const {
  for (int i = 0; i < waybillPairs().size(); ++i)
    if (waybillPairs()[i].departureColumn() == departureColumn) return 1 + i;
  return -1;
}

bool WaybillCard::open(qint64 id) {
  // The ban is known before the card reads the row: a contract's waybill answers to its ban too.
  qint64 contract = 0;
  if (!ui::runAndReport([&] { contract = waybillContract(session().database(), id); })) return false;
  editBan = mayEditWaybill(session().rights, contract) ? u"IS_DOC"_s
            : session().rights.banned(u"IS_DOC"_s) ? u"IS_DOC"_s
                                                   : u"IS_DOG_DOC"_s;
  if (!load(id, false)) return false;
  // The contract as it is numbered now.
  if (ui::PickerField* f = referenceEditor(u"DOC_ID"_s); f && f->key() > 0) {
    const QVariant number =
        session().database().scalar(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {f->key()});
    if (number.isValid()) f->setText(number.toString());
  }
  fillLegs();
  tasks_->setEditable(!readOnly());
  tasks_->reload();
  return true;
}

void WaybillCard::fillLegs() {
  legs_->setItem(0, 0, new QStandardItem(kDepartureRow));
  legs_->setItem(1, 0, new QStandardItem(kReturnRow));
  for (int r = 0; r < 2; ++r) legs_->item(r, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  for (int i = 0; i < waybillPairs().size(); ++i) {
    const WaybillPair& p = waybillPairs()[i];
    legs_->setItem(0, 1 + i, new QStandardItem(storedLegText(p.editor, storedValue(p.departureColumn()))));
    legs_->setItem(1, 1 + i, new QStandardItem(storedLegText(p.editor, storedValue(p.returnColumn()))));
  }
  const bool editable = !readOnly();
  for (QTableView* v : {workGrid_, fuelGrid_})
    v->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

bool WaybillCard::legsValid() const {
  for (int i = 0; i < waybillPairs().size(); ++i) {
    const WaybillPair& p = waybillPairs()[i];
    for (int r = 0; r < 2; ++r) {
      const QString text = legs_->index(r, 1 + i).data().toString();
      const QString caption = QString::fromUtf8(r == 0 ? p.departureCaption : p.returnCaption).trimmed();
      QString why;
      if (p.editor == rec::Editor::Money) typedFigure(text, caption, &why);
      else if (p.editor == rec::Editor::Date && !text.trimmed().isEmpty() && !parseDate(text.trimmed()))
        why = u"Дата «%1» в поле «%2» не распознана. Введите дату в виде ДД.ММ.ГГГГ."_s.arg(text.trimmed(), caption);
      else if (p.editor == rec::Editor::Time && !typedTime(text))
        why = u"Время «%1» в поле «%2» не распознано. Введите время в виде ЧЧ:ММ."_s.arg(text.trimmed(), caption);
      if (!why.isEmpty()) {
        ui::ShowInfo(why);
        return false;
      }
    }
  }
  return true;
}

void WaybillCard::writeLegs(const db::Database& db) const {
  QStringList sets;
  QVariantList binds;
  for (int i = 0; i < waybillPairs().size(); ++i) {
    const WaybillPair& p = waybillPairs()[i];
    for (int r = 0; r < 2; ++r) {
      const QString text = legs_->index(r, 1 + i).data().toString();
      QVariant v;
      QString why;
      switch (p.editor) {
        case rec::Editor::Money: v = *typedFigure(text, {}, &why); break;
        case rec::Editor::Date: {
          const std::optional<QDate> d = parseDate(text.trimmed());
          v = d ? QVariant(toDbDate(*d)) : QVariant(QMetaType(QMetaType::QString));
          break;
        }
        default: v = text.trimmed(); break;
      }
      sets << db::quoteName(r == 0 ? p.departureColumn() : p.returnColumn()) + u" = ?"_s;
      binds << v;
    }
  }
  binds << key();
  db.exec(u"UPDATE ACT SET %1 WHERE ID = ?"_s.arg(sets.join(u", "_s)), binds);
}

bool WaybillCard::pickFuel(int row) {
  if (row < 0 || row > 1 || readOnly()) return false;
  const std::optional<Picked> p = runPicker(u"fuel"_s, session(), {}, this);
  if (!p) return false;
  legs_->setData(legs_->index(row, legColumn(u"PATH_GSM_VID"_s)), p->text);
  legs_->setData(legs_->index(row, legColumn(u"PATH_GSM_KOD"_s)), p->extra.value(u"KOD"_s).toString());
  // The number field next.
  const QModelIndex next = legs_->index(row, legColumn(u"PATH_OUT_L"_s));
  fuelGrid_->setCurrentIndex(next);
  return true;
}

// ---------------------------------------------------------------- driver tasks

DriverTasksPage::DriverTasksPage(Session& session, std::function<qint64()> waybill, std::function<qint64()> contract,
                                 QWidget* parent)
    : QWidget(parent), session_(session), waybill_(std::move(waybill)), contract_(std::move(contract)) {
  setObjectName(QStringLiteral("tabDriverTasks"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("barDriverTasks"));
  add_ = bar->addAction(u"Добавить"_s, this, [this] { runAdd(); });
  add_->setObjectName(QStringLiteral("actTaskAdd"));
  delete_ = bar->addAction(u"Удалить"_s, this, [this] { runDelete(); });
  delete_->setObjectName(QStringLiteral("actTaskDelete"));
  excel_ = bar->addAction(u"Выгрузить в Excel"_s, this, [this] { ui::ExportGridToExcel(grid_, this, u"Задания водителю"_s); });
  excel_->setObjectName(QStringLiteral("actTaskExcel"));
  lay->addWidget(bar);
  model_ = new QStandardItemModel(0, int(taskColumns().size()), this);
  for (int c = 0; c < taskColumns().size(); ++c) model_->setHeaderData(c, Qt::Horizontal, taskCaption(taskColumns()[c]));
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("GRID_GOODS_PATH"));
  grid_->setModel(model_);
  grid_->setItemDelegateForColumn(0, new WaybillCustomerDelegate(this));
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(grid_, 1);
  ui::LoadGridLayout(session_, u"GRID_GOODS_PATH"_s, grid_);
  for (auto signal : {&QHeaderView::sectionMoved, &QHeaderView::sectionResized})
    connect(grid_->horizontalHeader(), signal, this, [this] { ui::SaveGridLayout(session_, u"GRID_GOODS_PATH"_s, grid_); });
  connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    if (!filling_) markDirty(item->row());
  });
  // A row is written when the cursor leaves it.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            if (before.isValid() && now.row() != before.row() && dirty_.contains(before.row())) writeRow(before.row());
          });
}

int DriverTasksPage::column(const QString& name) const { return int(taskColumns().indexOf(name)); }

qint64 DriverTasksPage::keyAt(int row) const {
  const QStandardItem* i = model_->item(row, 0);
  return i ? i->data(Qt::UserRole).toLongLong() : 0;
}

void DriverTasksPage::setEditable(bool on) {
  editable_ = on;
  add_->setEnabled(on);
  delete_->setEnabled(on);
  grid_->setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void DriverTasksPage::reload() {
  filling_ = true;
  dirty_.clear();
  model_->removeRows(0, model_->rowCount());
  ui::runAndReport([&] {
    const shapes::RowWriter writer(driverTaskRows());
    for (const shapes::ChildRow& r : writer.read(session_.database(), waybill_())) {
      QList<QStandardItem*> items;
      for (const QString& c : taskColumns()) {
        const QVariant v = r.values.value(c);
        QString text = v.toString();
        if ((c == u"DISTANCE_KM"_s || c == u"COUNT_TONN"_s) && !v.isNull() && !text.isEmpty())
          text = QLocale(QLocale::Russian).toString(v.toDouble(), 'f', 3);
        if (c == u"COUNT_EZ"_s && v.toLongLong() == 0) text.clear();
        items << new QStandardItem(text);
      }
      items[0]->setData(r.key, Qt::UserRole);
      items[0]->setData(r.values.value(u"ORG_ID"_s), Qt::UserRole + 1);
      model_->appendRow(items);
    }
  });
  filling_ = false;
}

void DriverTasksPage::markDirty(int row) {
  if (!dirty_.contains(row)) dirty_ << row;
}

int DriverTasksPage::pendingRow() const { return dirty_.isEmpty() ? -1 : dirty_.first(); }

shapes::RowValues DriverTasksPage::rowValues(int row, QString* refusal) const {
  shapes::RowValues v;
  for (int c = 0; c < taskColumns().size(); ++c) {
    const QString name = taskColumns()[c];
    const QString text = model_->index(row, c).data().toString().trimmed();
    const QString where = u"%1 (строка %2)"_s.arg(taskCaption(name)).arg(row + 1);
    if (name == u"ORG_NAME"_s) {
      v.insert(u"ORG_ID"_s, model_->item(row, 0)->data(Qt::UserRole + 1).toLongLong());
      v.insert(name, text);
    } else if (name == u"COUNT_EZ"_s) {
      bool ok = true;
      const qint64 n = text.isEmpty() ? 0 : text.toLongLong(&ok);
      if (!ok || n < 0) {
        *refusal = u"Количество «%1» в поле «%2» не распознано. Введите целое число."_s.arg(text, where);
        return {};
      }
      v.insert(name, n);
    } else if (name == u"DISTANCE_KM"_s || name == u"COUNT_TONN"_s) {
      const std::optional<QVariant> d = typedFigure(text, where, refusal);
      if (!d) return {};
      v.insert(name, *d);
    } else if (name == u"TIME_OUT"_s || name == u"TIME_IN"_s) {
      if (!typedTime(text)) {
        *refusal = u"Время «%1» в поле «%2» не распознано. Введите время в виде ЧЧ:ММ."_s.arg(text, where);
        return {};
      }
      v.insert(name, text);
    } else {
      v.insert(name, text);
    }
  }
  return v;
}

bool DriverTasksPage::pendingValid() {
  for (int row : dirty_) {
    QString why;
    rowValues(row, &why);
    if (!why.isEmpty()) {
      ui::ShowInfo(why);
      return false;
    }
  }
  return true;
}

void DriverTasksPage::writePending(const db::Database&) {
  // Inside the card's transaction: the writer's own joins it.
  const shapes::RowWriter writer(driverTaskRows());
  for (int row : dirty_) {
    QString why;
    const shapes::RowValues v = rowValues(row, &why);
    if (!why.isEmpty()) throw Refusal(why);
    writer.update(session_, waybill_(), keyAt(row), v);
  }
  dirty_.clear();
}

bool DriverTasksPage::writeRow(int row) {
  if (!editable_ || row < 0 || row >= model_->rowCount()) return false;
  QString why;
  const shapes::RowValues v = rowValues(row, &why);
  if (!why.isEmpty()) {
    ui::ShowInfo(why);
    return false;
  }
  const bool ok = ui::runAndReport([&] { shapes::RowWriter(driverTaskRows()).update(session_, waybill_(), keyAt(row), v); });
  if (ok) dirty_.removeAll(row);
  return ok;
}

void DriverTasksPage::runAdd() {
  if (!editable_ || waybill_() == 0) return;
  if (const int pending = pendingRow(); pending >= 0 && !writeRow(pending)) return;
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = shapes::RowWriter(driverTaskRows()).add(session_, waybill_(), {}); })) return;
  reload();
  for (int r = 0; r < model_->rowCount(); ++r)
    if (keyAt(r) == key) grid_->setCurrentIndex(model_->index(r, 0));
}

void DriverTasksPage::runDelete() {
  const int row = grid_->currentIndex().row();
  if (!editable_ || row < 0) return;
  if (ui::AskYesNo(u"Удалить значение из списка?"_s) != ui::kYes) return;
  if (ui::runAndReport([&] { shapes::RowWriter(driverTaskRows()).remove(session_, waybill_(), keyAt(row)); })) {
    dirty_.removeAll(row);
    reload();
  }
}

bool DriverTasksPage::pickCustomer(int row) {
  if (!editable_ || row < 0 || row >= model_->rowCount()) return false;
  const std::optional<Picked> p = runPicker(u"counterparty"_s, session_, {{}, contract_()}, this);
  if (!p) return false;
  filling_ = true;
  model_->item(row, 0)->setText(p->text);
  model_->item(row, 0)->setData(p->key, Qt::UserRole + 1);
  model_->item(row, column(u"ADRES_ORG"_s))->setText(p->extra.value(u"fact_adr_str"_s).toString());
  filling_ = false;
  markDirty(row);
  const bool written = writeRow(row);
  grid_->setCurrentIndex(model_->index(row, column(u"COUNT_EZ"_s)));
  return written;
}

// ---------------------------------------------------------------- the vehicles

std::optional<Picked> pickVehicle(Session& session, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("TLIST_AVTO"));
  dialog.setWindowTitle(vehicles().list.title);
  auto* lay = new QVBoxLayout(&dialog);
  auto* window = new ui::RegisterWindow(session, vehicles(), {}, &dialog);
  lay->addWidget(window);
  std::optional<Picked> chosen;
  ui::ListForm* list = window->list();
  list->addCommand(u"Выбрать"_s, QStringLiteral("actChoose"), [&] {
    if (list->currentKey() == 0) return;
    chosen = Picked{list->currentKey(),
                    vehicleText(list->currentValue(u"MARKA"_s).toString(), list->currentValue(u"REGNUM"_s).toString()),
                    {}};
    dialog.accept();
  });
  list->reload();
  dialog.resize(760, 480);
  dialog.exec();
  return chosen;
}

void registerWaybills() {
  for (const shell::DockSlot slot : {shell::DockSlot::WaybillsMain, shell::DockSlot::WaybillsDocuments})
    shell::registerDockedList(slot, [](Session& s, QWidget* host) -> QWidget* { return new WaybillList(s, {}, host); });
  contracts::registerCardTab({u"tabPATH"_s, [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
    return new WaybillList(s, c, parent);
  }, {}});
  registerPicker(u"vehicle"_s, [](Session& s, const PickContext&, QWidget* parent) { return pickVehicle(s, parent); });
}

}  // namespace kv::legal
