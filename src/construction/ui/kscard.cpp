#include "construction/ui/kscard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "accounting/documentkinds.h"
#include "accounting/documents.h"
#include "accounting/ui/goodspieces.h"
#include "construction/ksdocuments.h"
#include "construction/ui/ksimportdialog.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/refusal.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/pickerfield.h"

namespace kv::construction {

namespace {

const QString kDropHint =
    u"Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел"_s;
const QString kSignDateMissing = u"Не указана дата подписания документа!"_s;

ui::ChildTabDeclaration linesDeclaration(const KsKind& k) {
  ui::ChildTabDeclaration d;
  d.objectName = "tabLines";
  d.rows = &ksLineRows(k.type);
  d.deleteQuestion = k.lineDeleteQuestion;
  d.replaceCaption = u"Заменить"_s;
  d.panelOrder = k.panelOrder;
  d.gridName = "GRID_JOB";
  d.followsKeys = true;
  d.locatesAfterWrite = true;
  return d;
}

}  // namespace

// ---------------------------------------------------------------- the lines

KsLinesTab::KsLinesTab(Session& session, const KsKind& kind, ui::ChildTabOwner owner, QWidget* parent)
    : ChildRowsTab(session, linesDeclaration(kind), std::move(owner), parent), k_(kind) {
  footer_ = new QLabel(this);
  footer_->setObjectName("linesFooter");
  footer_->setWordWrap(true);
  layout()->addWidget(footer_);
  if (QAction* excel = excelAction()) excel->setText(u"Выгрузить в Excel"_s);
  if (!k_.importRows.isEmpty()) {
    import_ = toolBar()->addAction(u"Загрузить из Excel"_s);
    import_->setObjectName("actImportExcel");
    connect(import_, &QAction::triggered, this, [this] { runImport(); });
  }
  if (QPushButton* b = pickButton("NAME_JOB")) {
    b->setEnabled(!k_.directoryKind.isEmpty() && pickerRegistered("ksWorks"));
    connect(b, &QPushButton::clicked, this, [this] { pickName(); });
  }
  auto* model = qobject_cast<QStandardItemModel*>(grid()->model());
  connect(model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* it) {
    if (!filling_) cellTyped(it->row(), it->column());
  });
  // A typed row is written as soon as the cursor leaves it.
  connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (typedLine_ != 0 && keyAt(now.row()) != typedLine_) flushTyped();
          });
  connect(this, &ChildRowsTab::rowsChanged, this, [this] { afterReload(); });
}

QList<shapes::ChildRow> KsLinesTab::fetch() {
  typedLine_ = 0;
  typed_.clear();
  return ChildRowsTab::fetch();
}

void KsLinesTab::refresh() {
  filling_ = true;
  reload();
  filling_ = false;
  afterReload();
}

void KsLinesTab::afterReload() {
  auto* model = qobject_cast<QStandardItemModel*>(grid()->model());
  const QList<const rec::Field*> columns = ksLineRecord(k_.type).listFields();
  const bool edits = !readOnly_ && !k_.gridEdited.isEmpty();
  {
    const QSignalBlocker quiet(model);
    for (int c = 0; c < columns.size() && c < model->columnCount(); ++c) {
      const bool editable = edits && k_.gridEdited.contains(columns[c]->column);
      for (int r = 0; r < model->rowCount(); ++r)
        if (QStandardItem* it = model->item(r, c)) it->setEditable(editable);
    }
  }
  grid()->setEditTriggers(edits ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
  showFooter();
}

void KsLinesTab::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setEditorsShown(!readOnly);
  if (import_) import_->setEnabled(!readOnly);
  afterReload();
}

QHash<QString, Money> KsLinesTab::footerSums() const {
  QHash<QString, Money> sums;
  for (const QString& c : k_.footerSums) sums.insert(c, Money());
  for (const shapes::ChildRow& r : rows())
    for (const QString& c : k_.footerSums) sums[c] += Money::parse(r.text(c)).value_or(Money());
  return sums;
}

void KsLinesTab::showFooter() {
  const QHash<QString, Money> sums = footerSums();
  QStringList parts{u"Всего строк: "_s + QString::number(rowCount())};
  const rec::Record& r = ksLineRecord(k_.type);
  for (const QString& c : k_.footerSums) {
    const rec::Field* f = r.field(c);
    parts << (f ? f->caption : c) + ": " + sums.value(c).toText(true);
  }
  footer_->setText(parts.join(";  "));
}

void KsLinesTab::cellTyped(int row, int column) {
  const QList<const rec::Field*> columns = ksLineRecord(k_.type).listFields();
  if (column < 0 || column >= columns.size()) return;
  const qint64 line = keyAt(row);
  if (line == 0) return;
  if (typedLine_ != 0 && typedLine_ != line && !flushTyped()) return;
  auto* model = qobject_cast<QStandardItemModel*>(grid()->model());
  typedLine_ = line;
  typed_.insert(columns[column]->column, model->item(row, column)->text());
}

void KsLinesTab::commitOpenCell() {
  // A cell still open in its editor is what the user typed last.
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != grid() && grid()->isAncestorOf(focus))
    QMetaObject::invokeMethod(grid(), "commitData", Qt::DirectConnection, Q_ARG(QWidget*, focus));
}

bool KsLinesTab::flushTyped() {
  commitOpenCell();
  if (typedLine_ == 0 || readOnly_) return true;
  const qint64 line = typedLine_;
  const QHash<QString, QString> cells = typed_;
  if (!ui::runAndReport([&] { writeLineCells(session(), k_, ownerKey(), line, cells); })) return false;
  typedLine_ = 0;
  typed_.clear();
  const qint64 current = keyAt(grid()->currentIndex().row());
  refresh();
  if (current != 0) selectKey(current);
  return true;
}

void KsLinesTab::pickName() {
  PickContext c;
  c.kind = k_.directoryKind;
  const std::optional<Picked> p = runPicker("ksWorks", session(), c, this);
  if (!p) return;
  if (auto* e = editorAs<QLineEdit>("NAME_JOB")) e->setText(p->text);
  setCarried("NAME_JOB_ID", p->key);
  // The entry's unit, price and code go where the line has them.
  auto fill = [this, &p](const char* column, const char* from) {
    const QString v = p->extra.value(QString::fromUtf8(from)).toString();
    if (auto* e = editorAs<QLineEdit>(QString::fromUtf8(column)); e && !v.isEmpty()) e->setText(v);
  };
  fill("NAME_UNIT", "NAME_UNIT");
  fill("SUMM_UNIT", "SUMM_UNIT");
  fill("CODE", "CODE");
}

void KsLinesTab::runImport() {
  if (readOnly_ || !flushTyped()) return;
  if (runLineImport(session(), k_, ownerKey(), this)) refresh();
}

// ---------------------------------------------------------------- the card

KsCard::KsCard(Session& session, KsType type, QWidget* parent)
    : CardForm(session, ksHeaderRecord(type), parent), k_(ksKind(type)) {
  setObjectName(k_.cardName);
  printKind = k_.typeAct;
  askOnClose = true;
  addCommandBar("cardToolBar", k_.helpTopic, SaveClose | Save | Print | Close | Help);
  // "Сохранить" tells that it went through; the save-and-close closes instead.
  if (auto* save = findChild<QAction*>("actSave")) {
    disconnect(save, &QAction::triggered, nullptr, nullptr);
    connect(save, &QAction::triggered, this, [this] { saveShown(); });
  }

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("cardTabs");
  QWidget* head = makeHeader(this);
  ui::ChildTabOwner owner{[this] { return key(); }, [this] { return number(); },
                          [this] {
                            if (!loaded()) throw Refusal(shapes::kCardRowGone);
                          }};
  if (k_.type == KsType::Ks6) {
    // The KS-6 is a journal: its header is the first page, then its six lists.
    auto* scroll = new QScrollArea(tabs_);
    scroll->setObjectName("tabMain");
    scroll->setWidgetResizable(true);
    scroll->setWidget(head);
    tabs_->addTab(scroll, u"Основные"_s);
    for (Ks6List l : allKs6Lists()) {
      const Ks6ListKind& lk = ks6ListKind(l);
      ui::ChildTabDeclaration d;
      d.objectName = lk.objectName;
      d.rows = &ks6ListRows(l);
      d.deleteQuestion = lk.deleteQuestion;
      d.replaceCaption = u"Заменить"_s;
      d.followsKeys = true;
      auto* t = new ui::ChildRowsTab(session, d, owner, tabs_);
      if (QAction* excel = t->excelAction()) excel->setText(u"Выгрузить в Excel"_s);
      if (QPushButton* b = t->pickButton("NAME_SOTR")) {
        b->setEnabled(pickerRegistered("person"));
        connect(b, &QPushButton::clicked, t, [this, t] {
          const std::optional<Picked> p = runPicker("person", this->session(), {}, this);
          if (!p) return;
          if (auto* e = t->editorAs<QLineEdit>("NAME_SOTR")) e->setText(p->text);
          t->setCarried("ID_SOTR", p->key);
        });
      }
      tabs_->addTab(t, lk.tabCaption);
      lists_ << t;
    }
  } else if (!k_.linesTab.isEmpty()) {
    lines_ = new KsLinesTab(session, k_, owner, tabs_);
    tabs_->addTab(lines_, k_.linesTab);
    if (!k_.linesLayout.isEmpty())
      accounting::keepGridLayout(session, k_.linesLayout, lines_->grid(), [this] { return !loaded(); });
  }

  ui::CardFiles files{.fileKind = "33",
                      .objectKey = [](qint64 id) { return QString::number(id); },
                      .journalSuffix = [this] { return k_.filesSuffix.arg(number()); },
                      .readOnly = [this] { return this->session().rights.banned("IS_DOC_FILE"); },
                      .dropHint = kDropHint};
  tabs_->addTab(makeFilesPage("filesPage", std::move(files)), u"Файлы"_s);
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded() && fileList() && !this->session().rights.banned("IS_DOC_FILE")) fileList()->attachDroppedFiles(paths);
  });

  if (k_.type == KsType::Ks6) {
    outerLayout()->addWidget(tabs_, 1);
  } else {
    // The header scrolls on a small screen; the user moves the border to the lines.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("cardSplitter");
    auto* scroll = new QScrollArea(split);
    scroll->setObjectName("headerScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(head);
    split->addWidget(scroll);
    split->addWidget(tabs_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    outerLayout()->addWidget(split, 1);
  }
  resize(1240, 900);

  extraColumns = {"OKDP_CODE"};
  if (k_.hasSigning) extraColumns << "CHECK_ACT";
  validate = [this] {
    if (lines_ && !lines_->flushTyped()) return false;
    if (signed_ && signed_->isChecked() && editorValue("DATE_PODPIS").toString().isEmpty()) {
      ui::ShowInfo(kSignDateMissing);
      return false;
    }
    return true;
  };
  checkInTransaction = [this](const db::Database&) {
    accounting::requireDocumentRight(this->session(), accounting::documentKind(accounting::DocKind::Act), key());
    const ui::PickerField* c = referenceEditor("DOC_ID");
    if (c && c->key() > 0) requireRight(this->session(), "IS_DOG_DOC");
    return true;
  };
  writeExtra = [this](const db::Database& db) {
    db.exec("UPDATE ACT SET OKDP_CODE = ? WHERE ID = ?", {okdpCode_, key()});
    if (signed_)
      db.exec("UPDATE ACT SET CHECK_ACT = ? WHERE ID = ?",
              {signed_->isChecked() ? accounting::kSigned : accounting::kUnsigned, key()});
  };
  journalEntry = [this](const QList<shapes::FieldChange>& changes) {
    shapes::JournalEntry e = defaultJournalEntry(changes);
    QStringList extra;
    if (signed_) {
      const bool was = storedSigned_;
      if (was != signed_->isChecked()) extra << (was ? u"Подписан с 'Да' на 'Нет';"_s : u"Подписан с 'Нет' на 'Да';"_s);
    }
    const QString oldOkdp = storedValue("OKDP_STR").toString(), newOkdp = editorValue("OKDP_STR").toString();
    if (oldOkdp != newOkdp) extra << u"Вид по ОКДП с '%1' на '%2';"_s.arg(oldOkdp, newOkdp);
    if (extra.isEmpty()) return e;
    if (e.first.isEmpty())
      return shapes::JournalEntry{journalType, record()->journalHeader.arg(number()) + QLatin1Char('\n') + extra.join(QLatin1Char('\n'))};
    e.second += QLatin1Char('\n') + extra.join(QLatin1Char('\n'));
    return e;
  };
  afterSave = [this] {
    // The columns written beside the bound ones are what is stored now.
    storedSigned_ = signed_ && signed_->isChecked();
    storedOkdpCode_ = okdpCode_;
    setWindowTitle(k_.name + u" № "_s + number());
  };
}

QWidget* KsCard::makeHeader(QWidget* parent) {
  Q_UNUSED(parent);
  QVBoxLayout* headLay = nullptr;
  QWidget* head = accounting::makeHeaderPanel(*this, 60, &headLay);
  // The long texts keep to a few lines so the header stays in view.
  for (QPlainTextEdit* memo : head->findChildren<QPlainTextEdit*>()) memo->setMaximumHeight(60);
  // A long caption wraps rather than squeezing its editor off a small screen.
  for (QLabel* l : head->findChildren<QLabel*>()) {
    l->setWordWrap(true);
    l->setMaximumWidth(230);
  }
  if (k_.hasSigning) {
    auto* marks = new QHBoxLayout;
    signed_ = new QCheckBox(u"Подписан"_s, head);
    signed_->setObjectName("CHECK_ACT");
    marks->addWidget(signed_);
    marks->addStretch(1);
    headLay->addLayout(marks);
  }
  headLay->addStretch(1);
  if (QPushButton* b = pickButton("OKDP_STR")) {
    b->setEnabled(pickerRegistered("okpd"));
    connect(b, &QPushButton::clicked, this, [this] { pickOkdp(); });
  }
  if (ui::PickerField* c = referenceEditor("DOC_ID")) accounting::openContractFromEditor(c, session());
  if (ui::PickerField* o = referenceEditor("KSOBJECT_ID"); o && k_.objectFillsAddress) {
    // The object's address is where the building stands.
    connect(o, &ui::PickerField::picked, this, [this](const Picked& p) {
      const QString address = p.extra.value("ADRESS_SPR").toString();
      if (address.isEmpty()) return;
      if (auto* memo = qobject_cast<QPlainTextEdit*>(editor("NAME_ACT"))) memo->setPlainText(address);
    });
  }
  return head;
}

QString KsCard::number() const {
  const QLineEdit* e = lineEditor("NOMER_ACT");
  return e ? e->text() : storedValue("NOMER_ACT").toString();
}

bool KsCard::open(qint64 id) {
  qint64 contract = 0;
  if (!ui::runAndReport(
          [&] { contract = session().database().scalar("SELECT DOC_ID FROM ACT WHERE ID = ?", {id}).toLongLong(); }))
    return false;
  editBan = accounting::mayEditDocument(session().rights, 0) ? (contract > 0 ? "IS_DOG_DOC" : QString()) : "IS_DOC";
  if (!load(id, false)) return false;
  if (ui::PickerField* c = referenceEditor("DOC_ID"); c && contract > 0) {
    // The contract's current number, as the list shows it.
    const QVariant n = session().database().scalar(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {contract});
    if (n.isValid() && !n.isNull()) c->setText(n.toString());
  }
  setWindowTitle(k_.name + u" № "_s + storedValue("NOMER_ACT").toString());
  okdpCode_ = storedOkdpCode_ = storedValue("OKDP_CODE").toString();
  storedSigned_ = storedValue("CHECK_ACT").toString() == accounting::kSigned;
  if (QLineEdit* o = lineEditor("OKDP_STR")) o->setToolTip(okdpCode_);
  const bool editable = !readOnly();
  if (signed_) {
    signed_->setChecked(storedSigned_);
    signed_->setEnabled(editable);
  }
  if (lines_) {
    if (!k_.linesLayout.isEmpty()) ui::runAndReport([&] { ui::LoadGridLayout(session(), k_.linesLayout, lines_->grid()); });
    lines_->resetPanel();
    lines_->setReadOnly(!editable);
    lines_->refresh();
  }
  for (ui::ChildRowsTab* t : lists_) {
    t->resetPanel();
    t->reload();
    t->setEditorsShown(editable);
  }
  tabs_->setCurrentIndex(0);
  return true;
}

void KsCard::setOkdp(const QString& name, const QString& code) {
  if (QLineEdit* o = lineEditor("OKDP_STR")) {
    o->setText(name);
    o->setToolTip(code);
  }
  okdpCode_ = code;
}

void KsCard::pickOkdp() {
  const std::optional<Picked> p = runPicker("okpd", session(), {}, this);
  if (p) setOkdp(p->text, p->extra.value("CODE").toString());
}

bool KsCard::saveShown() {
  if (!save()) return false;
  ui::ShowInfo(u"Данные сохранены!"_s);
  return true;
}

void KsCard::reject() {
  // The typed cells are written whatever the header's answer; a refused one keeps the card.
  if (lines_ && loaded() && !readOnly() && !lines_->flushTyped()) return;
  CardForm::reject();
}

bool KsCard::hasUnsavedChanges() const {
  if (CardForm::hasUnsavedChanges()) return true;
  if (signed_ && signed_->isChecked() != storedSigned_) return true;
  if (okdpCode_ != storedOkdpCode_) return true;
  return lines_ && lines_->hasTyped();
}

}  // namespace kv::construction
