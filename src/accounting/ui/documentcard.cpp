#include "accounting/ui/documentcard.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLocale>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "accounting/documents.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/pickerfield.h"

namespace kv::accounting {

namespace {

QString ct(const char* s) { return QString::fromUtf8(s); }

const QString kDropHint =
    QStringLiteral("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел");

}  // namespace

DocumentCard::DocumentCard(Session& session, DocKind kind, QWidget* parent)
    : CardForm(session, headerRecord(kind), parent), k_(documentKind(kind)) {
  setObjectName(k_.cardObjectName);
  printKind = k_.printKind;
  addCommandBar(ct("cardToolBar"), k_.helpTopic, SaveClose | Save | Print | Close | Help);

  // The header: the declared fields three a row, then the counterparties, whose fields carry a
  // button per source, two a row (in a third of a small screen their names had no room), then
  // the marks and the two groups.
  auto* head = new QWidget(this);
  head->setObjectName(ct("headerPanel"));
  auto* headLay = new QVBoxLayout(head);
  headLay->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  auto* parties = new QGridLayout;
  int placed = 0, partiesPlaced = 0;
  for (const rec::Field* f : headerRecord(kind).inGroup(QString())) {
    QWidget* field = fieldWidget(f->column);
    if (!field) continue;
    const bool party = f->sources.size() > 1;
    QGridLayout* into = party ? parties : grid;
    int& n = party ? partiesPlaced : placed;
    const int perRow = party ? 2 : 3;
    into->addWidget(new QLabel(f->caption, head), n / perRow, n % perRow * 2);
    into->addWidget(field, n / perRow, n % perRow * 2 + 1);
    ++n;
  }
  for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);
  for (int c : {1, 3}) parties->setColumnStretch(c, 1);
  if (auto* memo = editor(ct("DOC_COMMENT"))) memo->setMaximumHeight(48);
  headLay->addLayout(grid);
  headLay->addLayout(parties);
  auto* marks = new QHBoxLayout;
  signed_ = new QCheckBox(ct("Подписан"), head);
  signed_->setObjectName(ct("CHECK_ACT"));
  paid_ = new QCheckBox(ct("Оплачен"), head);
  paid_->setObjectName(ct("PLAT_YES"));
  marks->addWidget(signed_);
  marks->addWidget(paid_);
  auto* vid = new QGroupBox(ct("Вид"), head);
  vid->setObjectName(ct("groupVid"));
  auto* vidLay = new QHBoxLayout(vid);
  income_ = new QRadioButton(ct("Доходная"), vid);
  expense_ = new QRadioButton(ct("Расходная"), vid);
  other_ = new QRadioButton(ct("Другая"), vid);
  income_->setObjectName(ct("VID_INCOME"));
  expense_->setObjectName(ct("VID_EXPENSE"));
  other_->setObjectName(ct("VID_OTHER"));
  otherText_ = new QLineEdit(vid);
  otherText_->setObjectName(ct("VIDDOC"));
  otherText_->setMaxLength(255);
  auto* pickVid = new QPushButton(ct("Выбрать"), vid);
  pickVid->setObjectName(ct("btnVidDoc"));
  for (QWidget* w : std::initializer_list<QWidget*>{income_, expense_, other_, otherText_, pickVid}) vidLay->addWidget(w);
  auto* plan = new QGroupBox(ct("План/Факт"), head);
  plan->setObjectName(ct("groupPodvid"));
  auto* planLay = new QHBoxLayout(plan);
  fact_ = new QRadioButton(ct("Факт."), plan);
  plan_ = new QRadioButton(ct("План."), plan);
  fact_->setObjectName(ct("PODVID_FACT"));
  plan_->setObjectName(ct("PODVID_PLAN"));
  planLay->addWidget(fact_);
  planLay->addWidget(plan_);
  marks->addWidget(vid, 1);
  marks->addWidget(plan);
  headLay->addLayout(marks);
  outerLayout()->addWidget(head);
  connect(pickVid, &QPushButton::clicked, this, [this] {
    if (const auto p = runPicker(ct("directory"), this->session(), {ct("Вид первичного документа"), 0}, this))
      otherText_->setText(p->text);
  });
  connect(paid_, &QCheckBox::clicked, this, [this](bool on) {
    if (on && !filling_) paidTicked();
  });
  if (ui::PickerField* c = referenceEditor(ct("DOC_ID")))
    c->setOpener([s = &session](const ui::PickedRef& held, QWidget* parent) {
      if (!held.text.isEmpty() && !openContractCard(*s, held.key, held.text, parent))
        ui::ShowInfo(ct("Карточка договора недоступна в этой сборке программы."));
    });

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(ct("cardTabs"));
  ui::ChildTabOwner owner{[this] { return key(); }, [this] { return k_.jobDeleteJournalled ? number() : QString(); },
                          [this] {
                            if (!loaded()) throw Refusal(shapes::kCardRowGone);
                          }};

  // Goods and services.
  ui::ChildTabDeclaration g;
  g.objectName = ct("tabGoods");
  g.rows = &goodsRows(kind);
  g.deleteQuestion = ct("Удалить запись?");
  g.replaceCaption = ct("Заменить");
  g.panelOrder = {ct("GOOD_NAME"), ct("AMOUNT"), ct("PRICE_DEF"), ct("PERCENT_SALE"), ct("PECENT_NDS")};
  g.gridName = ct("GRID_GOODS");
  g.followsKeys = true;
  g.locatesAfterWrite = true;
  goods_ = new ui::ChildRowsTab(session, g, owner, tabs_);
  if (QAction* excel = goods_->excelAction()) excel->setText(ct("Выгрузить в Excel"));
  manual_ = new QCheckBox(ct("Ручной ввод сумм"), goods_);
  manual_->setObjectName(ct("chkManualSums"));
  goods_->toolBar()->addWidget(manual_);
  // The goods catalogue as a picker: name, price, discount and VAT rate into the panel,
  // the quantity back to 0.
  auto* pickGood = new QPushButton(ct("Выбрать"), goods_);
  pickGood->setObjectName(ct("btnPickGood"));
  pickGood->setEnabled(pickerRegistered(ct("goods")));
  connect(pickGood, &QPushButton::clicked, this, [this] {
    const auto p = runPicker(ct("goods"), this->session(), {}, this);
    if (!p || p->key == 0) return;
    auto setLine = [this](const char* column, const QString& text) {
      if (auto* e = goods_->editorAs<QLineEdit>(ct(column))) e->setText(text);
    };
    auto money = [&p](const char* column) {
      return Money::parse(p->extra.value(ct(column)).toString()).value_or(Money());
    };
    setLine("GOOD_NAME", p->text);
    goods_->setCarried(ct("GOOD_ID"), p->key);
    setLine("PRICE_DEF", money("PRICE").toText());
    setLine("PERCENT_SALE", money("PERCENT_SALE").toText());
    setLine("AMOUNT", ct("0"));
    if (auto* vat = goods_->editorAs<QSpinBox>(ct("PECENT_NDS")))
      vat->setValue(int((money("PECENT_NDS").units() + 5000) / 10000));
  });
  goods_->toolBar()->insertWidget(goods_->toolBar()->actions().value(0), pickGood);
  goodsFooter_ = new QLabel(goods_);
  goodsFooter_->setObjectName(ct("goodsFooter"));
  goods_->layout()->addWidget(goodsFooter_);
  tabs_->addTab(goods_, ct("Товары и услуги"));
  connect(goods_, &ui::ChildRowsTab::rowsChanged, this, [this] { afterRowsChanged(false); });
  connect(manual_, &QCheckBox::toggled, this, [this] { applyManual(); });
  auto* model = qobject_cast<QStandardItemModel*>(goods_->grid()->model());
  // The goods grid's layout is the user's, under the kind's column.
  auto* saveLayout = new QTimer(this);
  saveLayout->setSingleShot(true);
  saveLayout->setInterval(400);
  connect(saveLayout, &QTimer::timeout, this, [this] {
    ui::runAndReport([&] { ui::SaveGridLayout(this->session(), k_.goodsLayout, goods_->grid()); });
  });
  QHeaderView* header = goods_->grid()->horizontalHeader();
  header->setSectionsMovable(true);
  // Columns are fitted to the first rows, not to all of a long act's lines.
  header->setResizeContentsPrecision(200);
  auto userChanged = [this, header, saveLayout] {
    if (!filling_ && loaded() && !ui::columnsBeingFitted(header)) saveLayout->start();
  };
  connect(header, &QHeaderView::sectionMoved, this, userChanged);
  connect(header, &QHeaderView::sectionResized, this, userChanged);
  connect(model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* it) {
    if (!filling_ && manual_->isChecked()) manualEdited(it->row(), it->column());
  });

  // Payments.
  ui::ChildTabDeclaration p;
  p.objectName = ct("tabPayments");
  p.rows = &paymentRows(kind);
  p.deleteQuestion = ct("Удалить оплату из списка?");
  p.replaceCaption = ct("Сохранить");
  p.panelOrder = {ct("SUMM_OPLAT"), ct("DATE_OPLAT"), ct("TYPE_OPLAT"), ct("COMMENT")};
  p.gridName = ct("GRID_PAY");
  p.followsKeys = true;
  payments_ = new ui::ChildRowsTab(session, p, owner, tabs_);
  payments_->grid()->setProperty("emptyText", ct("<Нет данных для отображения>"));
  tabs_->addTab(payments_, ct("Оплаты"));
  connect(payments_, &ui::ChildRowsTab::rowsChanged, this, [this] { afterRowsChanged(true); });

  // Works.
  ui::ChildTabDeclaration w;
  w.objectName = ct("tabWorks");
  w.rows = &workRows(kind);
  w.deleteQuestion = ct("Удалить работу из списка?");
  w.replaceCaption = ct("Заменить");
  w.gridName = ct("GRID_JOB");
  w.followsKeys = true;
  works_ = new ui::ChildRowsTab(session, w, owner, tabs_);
  tabs_->addTab(works_, ct("Список работ"));

  ui::CardFiles files{k_.fileKind, [](qint64 id) { return QString::number(id); },
                      [this] { return k_.filesSuffix.arg(number()); },
                      [this] {
                        const UserRights& r = this->session().rights;
                        return r.banned(ct("IS_DOC_FILE"));
                      },
                      kDropHint};
  tabs_->addTab(makeFilesPage(ct("filesPage"), std::move(files)), ct("Файлы"));
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded() && fileList() && !this->session().rights.banned(ct("IS_DOC_FILE"))) fileList()->attachDroppedFiles(paths);
  });
  outerLayout()->addWidget(tabs_, 1);
  resize(1240, 900);

  // The save: the marks and groups beside the bound fields, then the contract's lists, the
  // totals and the paid state, all in the save's transaction.
  extraColumns = {ct("CHECK_ACT"), ct("VIDDOC"), ct("VIDDOC_ID"), ct("PODVID"), ct("PODVID_ID"), ct("PLAT_YES")};
  checkInTransaction = [this](const db::Database&) {
    requireDocumentRight(this->session(), k_, key());
    const ui::PickerField* c = referenceEditor(ct("DOC_ID"));
    if (c && c->key() > 0) requireRight(this->session(), ct("IS_DOG_DOC"));
    return true;
  };
  writeExtra = [this](const db::Database& db) {
    QString vidText = otherText_->text();
    int vidId = 0;
    if (income_->isChecked()) vidText = ct("Доходная"), vidId = 1;
    if (expense_->isChecked()) vidText = ct("Расходная"), vidId = 2;
    const bool planned = plan_->isChecked();
    db.exec(QStringLiteral("UPDATE %1 SET CHECK_ACT = ?, VIDDOC = ?, VIDDOC_ID = ?, PODVID = ?, PODVID_ID = ? WHERE ID = ?")
                .arg(db::quoteName(k_.table)),
            {signed_->isChecked() ? kSigned : kUnsigned, vidText.isNull() ? QStringLiteral("") : vidText, vidId,
             planned ? ct("План.") : ct("Факт."), planned ? 1 : 0, key()});
    finishHeaderSave(db, k_, key(), storedContract_);
  };
  journalEntry = [this](const QList<shapes::FieldChange>& changes) {
    shapes::JournalEntry e = defaultJournalEntry(changes);
    QString extra;
    if (k_.isAct()) {
      const bool was = storedValue(ct("CHECK_ACT")).toString() == kSigned;
      if (was != signed_->isChecked()) extra = was ? ct("Подписан с 'Да' на 'Нет';") : ct("Подписан с 'Нет' на 'Да';");
    } else {
      const bool was = storedValue(ct("PLAT_YES")).toString() == kYes;
      if (was != paid_->isChecked()) extra = was ? ct("Оплачен с 'Да' на 'Нет';") : ct("Оплачен с 'Нет' на 'Да';");
    }
    if (extra.isEmpty()) return e;
    if (e.first.isEmpty()) return shapes::JournalEntry{k_.changeType, k_.changeHeader.arg(number()) + QLatin1Char('\n') + extra};
    e.second += QLatin1Char('\n') + extra;
    return e;
  };
  afterSave = [this] {
    const bool wasTicked = paid_->isChecked();
    showStoredState();
    storedContract_ = referenceEditor(ct("DOC_ID")) ? referenceEditor(ct("DOC_ID"))->key() : storedContract_;
    tellPaidState(wasTicked);
    ui::ShowInfo(ct("Данные сохранены!"));
  };
}

QString DocumentCard::number() const {
  const QLineEdit* e = lineEditor(k_.numberColumn);
  return e ? e->text() : storedValue(k_.numberColumn).toString();
}

bool DocumentCard::open(qint64 id) {
  qint64 contract = 0;
  if (!ui::runAndReport([&] { contract = documentContract(session().database(), k_, id); })) return false;
  storedContract_ = contract;
  editBan = mayEditDocument(session().rights, 0) ? (contract > 0 ? ct("IS_DOG_DOC") : QString()) : ct("IS_DOC");
  if (!load(id, false)) return false;
  if (k_.isAct()) {
    // The contract's current number, as the list shows it.
    const QVariant n = session().database().scalar(ct("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contract});
    if (ui::PickerField* c = referenceEditor(ct("DOC_ID")); c && contract > 0 && n.isValid()) c->setText(n.toString());
  }
  setWindowTitle(k_.cardTitle.contains(QLatin1String("%1")) ? k_.cardTitle.arg(storedValue(k_.numberColumn).toString())
                                                             : k_.cardTitle);
  filling_ = true;
  signed_->setChecked(storedValue(ct("CHECK_ACT")).toString() == kSigned);
  paid_->setChecked(storedValue(ct("PLAT_YES")).toString() == kYes);
  const int vidId = storedValue(ct("VIDDOC_ID")).toInt();
  income_->setChecked(vidId == 1);
  expense_->setChecked(vidId == 2);
  other_->setChecked(vidId != 1 && vidId != 2);
  otherText_->setText(vidId == 1 || vidId == 2 ? QString() : storedValue(ct("VIDDOC")).toString());
  plan_->setChecked(storedValue(ct("PODVID_ID")).toInt() == 1);
  fact_->setChecked(!plan_->isChecked());
  filling_ = false;
  filling_ = true;
  ui::runAndReport([&] { ui::LoadGridLayout(session(), k_.goodsLayout, goods_->grid()); });
  filling_ = false;
  const bool editable = !readOnly();
  for (ui::ChildRowsTab* t : {goods_, payments_, works_}) {
    t->resetPanel();
    t->reload();
    t->setEditorsShown(editable);
  }
  manual_->setEnabled(editable);
  signed_->setEnabled(editable);
  paid_->setEnabled(editable);
  tabs_->setCurrentIndex(0);
  afterRowsChanged(false);
  return true;
}

Money DocumentCard::sumShown() const {
  if (auto* s = qobject_cast<QDoubleSpinBox*>(editor(k_.sumColumn))) return Money::fromDouble(s->value());
  return {};
}

void DocumentCard::showStoredState() {
  QSqlQuery q = session().database().exec(
      QStringLiteral("SELECT %1, PLAT_YES FROM %2 WHERE ID = ?").arg(db::quoteName(k_.sumColumn), db::quoteName(k_.table)),
      {key()});
  if (!q.next()) return;
  filling_ = true;
  if (auto* s = qobject_cast<QDoubleSpinBox*>(editor(k_.sumColumn))) s->setValue(q.value(0).toDouble());
  paid_->setChecked(q.value(1).toString() == kYes);
  filling_ = false;
}

void DocumentCard::tellPaidState(bool wasTicked) {
  PaidState p;
  if (!ui::runAndReport([&] { p = readPaymentState(session().database(), k_, key()); })) return;
  if (p.debt < Money())
    ui::ShowInfo(ct("Сумма оплаты больше суммы") + k_.paidWord + ct("! Переплата составила ") + (p.paid - p.sum).toText(true));
  if (p.isPaid && !wasTicked)
    ui::ShowInfo(ct("Сумма оплаты больше или равна сумме") + k_.paidWord + ct("! Статус счета изменен на \"Оплачен\"!"));
}

void DocumentCard::afterRowsChanged(bool payments) {
  // The grid was read again: quantities shown to three decimals, the new items following
  // "Ручной ввод сумм".
  showQuantities();
  if (manual_->isChecked()) applyManual();
  const bool wasTicked = paid_->isChecked();
  showStoredState();
  if (payments) tellPaidState(wasTicked);
  Money total;
  for (const shapes::ChildRow& r : goods_->rows())
    total += Money::parse(r.text(ct("SUMM_SALE_NDS"))).value_or(Money());
  goodsFooter_->setText(ct("Всего-") + QString::number(goods_->rowCount()) + ct(";  Сумма итого: ") + total.toText(true));
}

void DocumentCard::paidTicked() {
  const Money sum = sumShown();
  if (sum <= Money() || !loaded()) return;
  PaidState p;
  if (!ui::runAndReport([&] { p = readPaymentState(session().database(), k_, key()); })) return;
  if (sum <= p.paid) return;
  ui::ShowInfo(ct("При установке \"Оплачен\" автоматически добавляется запись в \"Оплаты\"!"));
  if (!ui::runAndReport([&] { addAutoPayment(session(), k_, key(), sum, QDate::currentDate()); })) {
    filling_ = true;
    paid_->setChecked(false);
    filling_ = false;
    return;
  }
  payments_->reload();
  showStoredState();
}

void DocumentCard::showQuantities() {
  const QList<const rec::Field*> columns = goodsRecord(k_.kind).listFields();
  int column = -1;
  for (int c = 0; c < columns.size(); ++c)
    if (columns[c]->column == QLatin1String("AMOUNT")) column = c;
  auto* model = qobject_cast<QStandardItemModel*>(goods_->grid()->model());
  if (column < 0 || !model) return;
  // One repaint for the whole column, not a signal per item.
  const QLocale russian(QLocale::Russian);
  const QSignalBlocker quiet(model);
  for (int r = 0; r < model->rowCount(); ++r)
    if (QStandardItem* it = model->item(r, column)) {
      const std::optional<Money> q = parseQuantity(it->text());
      if (q) it->setText(russian.toString(q->toDouble(), 'f', 3));
    }
  goods_->grid()->viewport()->update();
}

void DocumentCard::applyManual() {
  const bool on = manual_->isChecked() && !readOnly();
  auto* model = qobject_cast<QStandardItemModel*>(goods_->grid()->model());
  const QList<const rec::Field*> columns = goodsRecord(k_.kind).listFields();
  filling_ = true;
  for (int c = 0; c < columns.size() && c < model->columnCount(); ++c) {
    const bool editable = on && manualGoodsColumns().contains(columns[c]->column);
    for (int r = 0; r < model->rowCount(); ++r)
      if (QStandardItem* it = model->item(r, c)) it->setEditable(editable);
  }
  filling_ = false;
  goods_->grid()->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

void DocumentCard::manualEdited(int row, int column) {
  const QList<const rec::Field*> columns = goodsRecord(k_.kind).listFields();
  if (column < 0 || column >= columns.size()) return;
  const qint64 line = goods_->keyAt(row);
  auto* model = qobject_cast<QStandardItemModel*>(goods_->grid()->model());
  const QString text = model->item(row, column)->text();
  const QString name = columns[column]->column;
  ui::runAndReport([&] { setLineAmount(session(), k_, key(), line, name, text); });
  // Read again outside the model's own signal: a refused text shows the stored value.
  QTimer::singleShot(0, this, [this, line] {
    goods_->reload();
    goods_->selectKey(line);
    afterRowsChanged(false);
  });
}

}  // namespace kv::accounting
