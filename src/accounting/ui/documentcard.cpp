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
#include "accounting/ui/goodspieces.h"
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

  // The header: the declared fields, the counterparties, then the marks and the two groups.
  QVBoxLayout* headLay = nullptr;
  QWidget* head = makeHeaderPanel(*this, 48, &headLay);
  auto* marks = new QHBoxLayout;
  signed_ = new QCheckBox(ct("Подписан"), head);
  signed_->setObjectName(ct("CHECK_ACT"));
  paid_ = new QCheckBox(ct("Оплачен"), head);
  paid_->setObjectName(ct("PLAT_YES"));
  marks->addWidget(signed_);
  marks->addWidget(paid_);
  kinds_ = makeKindGroups(session, head);
  marks->addWidget(kinds_.vid, 1);
  marks->addWidget(kinds_.plan);
  headLay->addLayout(marks);
  outerLayout()->addWidget(head);
  connect(paid_, &QCheckBox::clicked, this, [this](bool on) {
    if (on && !filling_) paidTicked();
  });
  openContractFromEditor(referenceEditor(ct("DOC_ID")), session);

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
  keepGridLayout(session, k_.goodsLayout, goods_->grid(), [this] { return filling_ || !loaded(); });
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

  ui::CardFiles files{.fileKind = k_.fileKind,
                      .objectKey = [](qint64 id) { return QString::number(id); },
                      .journalSuffix = [this] { return k_.filesSuffix.arg(number()); },
                      .readOnly = [this] { return this->session().rights.banned(ct("IS_DOC_FILE")); },
                      .dropHint = kDropHint};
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
    const bool planned = kinds_.isPlanned();
    db.exec(QStringLiteral("UPDATE %1 SET CHECK_ACT = ?, VIDDOC = ?, VIDDOC_ID = ?, PODVID = ?, PODVID_ID = ? WHERE ID = ?")
                .arg(db::quoteName(k_.table)),
            {signed_->isChecked() ? kSigned : kUnsigned, kinds_.vidText(), kinds_.vidId(),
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
  kinds_.show(storedValue(ct("VIDDOC_ID")).toInt(), storedValue(ct("VIDDOC")).toString(),
              storedValue(ct("PODVID_ID")).toInt());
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

void DocumentCard::showQuantities() { accounting::showQuantities(goods_->grid(), goodsRecord(k_.kind)); }

void DocumentCard::applyManual() { setManualSums(goods_->grid(), goodsRecord(k_.kind), manual_->isChecked() && !readOnly()); }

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
