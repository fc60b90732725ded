#include "goods/ui/specificationcard.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "accounting/documents.h"
#include "accounting/ui/goodspieces.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/screenfit.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/pickerfield.h"

namespace kv::goods {

namespace {

QString ct(const char* s) { return QString::fromUtf8(s); }

const QString kLayoutColumn = QStringLiteral("gSpecifGoodsDBTableView1");

TEDIT_SPECIF::LineImport& lineImport() {
  static TEDIT_SPECIF::LineImport f;
  return f;
}

int listColumnOf(const QString& column) {
  const QList<const rec::Field*> fields = specificationLineRecord().listFields();
  for (int c = 0; c < fields.size(); ++c)
    if (fields[c]->column == column) return c;
  return -1;
}

}  // namespace

// The goods lines; grouped, they stand in the order of their group.
class SpecificationLinesTab : public ui::ChildRowsTab {
 public:
  using ui::ChildRowsTab::ChildRowsTab;
  bool grouped = false;

 protected:
  // The group typed stays for the next line.
  void clearPanel() override {
    auto* group = editorAs<QLineEdit>(QStringLiteral("GROUPNAME"));
    const QString kept = group ? group->text() : QString();
    ui::ChildRowsTab::clearPanel();
    if (group) group->setText(kept);
  }
  QList<shapes::ChildRow> fetch() override {
    QList<shapes::ChildRow> rows = ui::ChildRowsTab::fetch();
    if (grouped)
      std::stable_sort(rows.begin(), rows.end(), [](const shapes::ChildRow& a, const shapes::ChildRow& b) {
        return QString::localeAwareCompare(a.text(QStringLiteral("GROUPNAME")), b.text(QStringLiteral("GROUPNAME"))) < 0;
      });
    return rows;
  }
};

void TEDIT_SPECIF::setLineImport(LineImport import) { lineImport() = std::move(import); }

TEDIT_SPECIF::TEDIT_SPECIF(Session& session, QWidget* parent) : CardForm(session, specificationRecord(), parent) {
  setObjectName(ct("TEDIT_SPECIF"));
  setWindowTitle(ct("Редактирование спецификации"));
  printKind = kSpecificationPrintKind;
  // The forms get the customer's parameters, never a counterparty keyed by the goods schedule.
  completePrint = [this](PrintRequest& r) { r.agentId = storedValue(ct("CLIENT_ID")).toLongLong(); };
  addCommandBar(ct("cardToolBar"), kSpecificationHelp, SaveClose | Save | Print | Close | Help);

  QVBoxLayout* headLay = nullptr;
  QWidget* head = accounting::makeHeaderPanel(*this, 34, &headLay);

  auto* marks = new QHBoxLayout;
  signed_ = new QCheckBox(ct("Подписан"), head);
  signed_->setObjectName(ct("POD_CHECK"));
  marks->addWidget(signed_);
  auto* sum = new QGroupBox(ct("Изменение суммы договора"), head);
  sum->setObjectName(ct("groupSumChange"));
  auto* sumLay = new QHBoxLayout(sum);
  const std::pair<SumMode, const char*> modes[] = {{SumMode::Decrease, "rbSumDecrease"},
                                                   {SumMode::Increase, "rbSumIncrease"},
                                                   {SumMode::Replace, "rbSumReplace"},
                                                   {SumMode::None, "rbSumNone"}};
  for (const auto& [m, name] : modes) {
    auto* b = new QRadioButton(sumModeCaption(m), sum);
    b->setObjectName(ct(name));
    sumModes_[int(m)] = b;
    sumLay->addWidget(b);
  }
  sumModes_[0]->setChecked(true);
  marks->addWidget(sum);
  kinds_ = accounting::makeKindGroups(session, head);
  marks->addStretch(1);
  headLay->addLayout(marks);
  // The kind and plan/fact on a row of their own, so the card fits a small screen.
  marks = new QHBoxLayout;
  marks->addWidget(kinds_.vid, 1);
  marks->addWidget(kinds_.plan);
  headLay->addLayout(marks);
  // Below the command bar the card scrolls on a screen too small for it.
  auto* page = new QWidget(this);
  page->setObjectName(ct("cardBody"));
  outerLayout()->addWidget(page, 1);
  auto* bodyLay = new QVBoxLayout(ui::scrollingBody(page));
  bodyLay->setContentsMargins(0, 0, 0, 0);
  head->setParent(bodyLay->parentWidget());
  bodyLay->addWidget(head);
  accounting::openContractFromEditor(referenceEditor(ct("DOG_ID")), session);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(ct("cardTabs"));
  ui::ChildTabOwner owner{[this] { return key(); }, [this] { return number(); },
                          [this] {
                            if (!loaded()) throw Refusal(shapes::kCardRowGone);
                          }};
  ui::ChildTabDeclaration g;
  g.objectName = ct("tabSpecification");
  g.rows = &specificationLines();
  g.deleteQuestion = ct("Удалить запись?");
  g.replaceCaption = ct("Заменить");
  g.panelOrder = {ct("GOOD_NAME"), ct("AMOUNT"), ct("PRICE_DEF"), ct("PERCENT_SALE"), ct("PECENT_NDS"), ct("GROUPNAME")};
  g.gridName = ct("GRID_SPECIF_GOODS");
  g.addName = ct("RzToolButton33");
  g.followsKeys = true;
  g.locatesAfterWrite = true;
  lines_ = new SpecificationLinesTab(session, g, owner, tabs_);
  if (QAction* excel = lines_->excelAction()) excel->setText(ct("Выгрузить в Excel"));
  auto* pickGood = new QPushButton(ct("Выбрать"), lines_);
  pickGood->setObjectName(ct("btnPickGood"));
  pickGood->setEnabled(pickerRegistered(ct("goods")));
  lines_->toolBar()->insertWidget(lines_->toolBar()->actions().value(0), pickGood);
  auto* import = new QPushButton(ct("Загрузить из Excel"), lines_);
  import->setObjectName(ct("btnImportExcel"));
  import->setEnabled(bool(lineImport()));
  if (!lineImport()) import->setToolTip(ct("Загрузка строк из Excel в этой сборке программы недоступна."));
  lines_->toolBar()->addWidget(import);
  manual_ = new QCheckBox(ct("Ручной ввод сумм"), lines_);
  manual_->setObjectName(ct("chkManualSums"));
  lines_->toolBar()->addWidget(manual_);
  group_ = new QCheckBox(ct("Отображать группировку"), lines_);
  group_->setObjectName(ct("chkGroupGoods"));
  lines_->toolBar()->addWidget(group_);
  // "№" is the grid's row header.
  lines_->grid()->verticalHeader()->show();
  footer_ = new QLabel(lines_);
  footer_->setObjectName(ct("goodsFooter"));
  footer_->setWordWrap(true);
  lines_->layout()->addWidget(footer_);
  tabs_->addTab(lines_, ct("Спецификация"));

  connect(pickGood, &QPushButton::clicked, this, [this] {
    const auto p = runPicker(ct("goods"), this->session(), {}, this);
    if (!p || p->key == 0) return;
    const PickedGood good = fromPicked(*p);
    auto setLine = [this](const char* column, const QString& text) {
      if (auto* e = lines_->editorAs<QLineEdit>(ct(column))) e->setText(text);
    };
    setLine("GOOD_NAME", good.name);
    lines_->setCarried(ct("GOOD_ID"), good.id);
    setLine("PRICE_DEF", good.price.toText());
    setLine("PERCENT_SALE", good.discount.toText());
    setLine("AMOUNT", ct("0"));
    if (auto* vat = lines_->editorAs<QSpinBox>(ct("PECENT_NDS"))) vat->setValue(int((good.vat.units() + 5000) / 10000));
    // A group already typed stays.
    if (auto* group = lines_->editorAs<QLineEdit>(ct("GROUPNAME")); group && group->text().trimmed().isEmpty())
      group->setText(good.categoryName);
  });
  connect(import, &QPushButton::clicked, this, [this] {
    if (!loaded() || !lineImport()) return;
    // The import writes the lines and the totals in its own transaction.
    lineImport()(this->session(), key(), this);
    lines_->reload();
    afterLinesChanged();
  });
  connect(lines_, &ui::ChildRowsTab::rowsChanged, this, [this] {
    afterLinesChanged();
    // After "Добавить" the VAT rate is 0, the group stays.
  });
  connect(manual_, &QCheckBox::toggled, this, [this] { applyManual(); });
  connect(group_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) setGrouped(on);
  });
  auto* model = qobject_cast<QStandardItemModel*>(lines_->grid()->model());
  connect(model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* it) {
    if (!filling_ && manual_->isChecked()) manualEdited(it->row(), it->column());
  });
  accounting::keepGridLayout(session, kLayoutColumn, lines_->grid(), [this] { return filling_ || !loaded(); });

  ui::CardFiles files{.fileKind = kSpecificationFileKind,
                      .objectKey = [](qint64 id) { return QString::number(id); },
                      .journalSuffix = [this] { return ct(" для спецификации '") + number() + ct("'"); },
                      .readOnly =
                          [this] {
                            const UserRights& r = this->session().rights;
                            return r.banned(ct("IS_DOC_FILE")) && r.banned(ct("IS_DOC"));
                          },
                      .dropHint = ct("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и "
                                     "перетаскивая в данный раздел")};
  tabs_->addTab(makeFilesPage(ct("filesPage"), std::move(files)), ct("Файлы"));
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded() && fileList()) fileList()->attachDroppedFiles(paths);
  });
  bodyLay->addWidget(tabs_, 1);
  ui::resizeWithinScreen(this, QSize(1240, 860));

  // The save: the three checks, then the question of the contract's sum, then one transaction.
  extraColumns = {ct("POD_CHECK"), ct("VIDDOC"), ct("VIDDOC_ID"), ct("PODVID"), ct("PODVID_ID"), ct("GROUP_GOODS"),
                  ct("EDIT_SUMM_USE"), ct("SUMM_SALE_STR")};
  validate = [this] {
    const QString refusal = specificationCheck(editorValue(ct("DOC_NUM")).toString(), ui::dateOf(qobject_cast<QDateEdit*>(editor(ct("DOC_DATE")))),
                                               signed_->isChecked(), ui::dateOf(qobject_cast<QDateEdit*>(editor(ct("DATE_CHECK")))));
    if (!refusal.isEmpty()) {
      ui::ShowInfo(refusal);
      return false;
    }
    sumConfirmed_ = false;
    const ui::PickerField* c = referenceEditor(ct("DOG_ID"));
    bool asks = false;
    if (!ui::runAndReport([&] { asks = sumChangeAsks(this->session().database(), c ? c->key() : 0, sumMode()); })) return false;
    if (asks) sumConfirmed_ = ui::AskYesNo(ct("Обновить сумму договора в разделе \"Основные\"?")) == ui::kYes;
    return true;
  };
  checkInTransaction = [this](const db::Database&) {
    requireSpecificationRight(this->session(), key());
    const ui::PickerField* c = referenceEditor(ct("DOG_ID"));
    if (c && c->key() > 0) requireRight(this->session(), ct("IS_DOG_DOC"));
    return true;
  };
  writeExtra = [this](const db::Database&) {
    SpecificationMarks m;
    m.isSigned = signed_->isChecked();
    m.vidId = kinds_.vidId();
    m.vidText = kinds_.vidText();
    m.planned = kinds_.isPlanned();
    m.grouped = group_->isChecked();
    m.sumMode = sumMode();
    if (finishSpecificationSave(this->session(), key(), m, sumConfirmed_)) contractSumChanged_ = true;
  };
  journalEntry = [](const QList<shapes::FieldChange>& changes) -> shapes::JournalEntry {
    QString value;
    for (const shapes::FieldChange& c : changes)
      if (c.journalled) value += c.caption.trimmed() + ct(" с '") + c.oldText + ct("' на '") + c.newText + ct("';\n");
    if (value.isEmpty()) return {};
    return {ct("Изменение спецификации"), value};
  };
  afterSave = [this] {
    // A change applied to the contract is applied once: the mode returns to "Без изменения".
    if (sumConfirmed_) sumModes_[0]->setChecked(true);
    sumConfirmed_ = false;
    const QVariant stored = this->session().database().scalar(ct("SELECT SUMM_SALE_NDS FROM DOC_SPECIF WHERE ID = ?"), {key()});
    if (auto* s = qobject_cast<QDoubleSpinBox*>(editor(ct("SUMM_SALE_NDS")))) s->setValue(storedMoney(stored).toDouble());
    ui::ShowInfo(ct("Данные сохранены!"));
  };
}

ui::ChildRowsTab* TEDIT_SPECIF::linesTab() const { return lines_; }

QRadioButton* TEDIT_SPECIF::sumModeButton(SumMode m) const { return sumModes_[int(m)]; }

SumMode TEDIT_SPECIF::sumMode() const {
  for (SumMode m : {SumMode::Replace, SumMode::Increase, SumMode::Decrease})
    if (sumModes_[int(m)]->isChecked()) return m;
  return SumMode::None;
}

QString TEDIT_SPECIF::number() const {
  const QLineEdit* e = lineEditor(ct("DOC_NUM"));
  return e ? e->text() : storedValue(ct("DOC_NUM")).toString();
}

bool TEDIT_SPECIF::open(qint64 id) {
  qint64 contract = 0;
  if (!ui::runAndReport([&] { contract = specificationContract(session().database(), id); })) return false;
  editBan = mayEditSpecification(session().rights, 0) ? (contract > 0 ? ct("IS_DOG_DOC") : QString()) : ct("IS_DOC");
  if (!load(id, false)) return false;
  // The contract's current number, as the list shows it.
  const QVariant n = session().database().scalar(ct("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contract});
  if (ui::PickerField* c = referenceEditor(ct("DOG_ID")); c && contract > 0 && n.isValid()) c->setText(n.toString());
  setWindowTitle(ct("Спецификация № ") + storedValue(ct("DOC_NUM")).toString());
  filling_ = true;
  signed_->setChecked(storedValue(ct("POD_CHECK")).toString() == accounting::kSigned);
  kinds_.show(storedValue(ct("VIDDOC_ID")).toInt(), storedValue(ct("VIDDOC")).toString(),
              storedValue(ct("PODVID_ID")).toInt());
  sumModes_[0]->setChecked(true);
  group_->setChecked(storedValue(ct("GROUP_GOODS")).toInt() != 0);
  ui::runAndReport([&] { ui::LoadGridLayout(session(), kLayoutColumn, lines_->grid()); });
  filling_ = false;
  const bool editable = !readOnly();
  lines_->resetPanel();
  // "НДС %" starts at 20; "Добавить" and the other line commands leave it at 0.
  if (auto* vat = lines_->editorAs<QSpinBox>(ct("PECENT_NDS"))) vat->setValue(20);
  lines_->setEditorsShown(editable);
  manual_->setEnabled(editable);
  signed_->setEnabled(editable);
  tabs_->setCurrentIndex(0);
  setGrouped(group_->isChecked());
  return true;
}

void TEDIT_SPECIF::setGrouped(bool on) {
  lines_->grouped = on;
  const int groupColumn = listColumnOf(ct("GROUPNAME"));
  if (groupColumn >= 0) lines_->grid()->setColumnHidden(groupColumn, !on);
  lines_->grid()->verticalHeader()->setVisible(!on);
  lines_->reload();
  afterLinesChanged();
}

void TEDIT_SPECIF::afterLinesChanged() {
  if (manual_->isChecked()) applyManual();
  accounting::showQuantities(lines_->grid(), specificationLineRecord());
  // The stored totals: the sum editor and the footer, with the groups' totals when grouped.
  const QVariant stored = session().database().scalar(ct("SELECT SUMM_SALE_NDS FROM DOC_SPECIF WHERE ID = ?"), {key()});
  if (auto* s = qobject_cast<QDoubleSpinBox*>(editor(ct("SUMM_SALE_NDS"))); s && lines_->rowCount() > 0) {
    filling_ = true;
    s->setValue(storedMoney(stored).toDouble());
    filling_ = false;
  }
  Money total;
  QList<std::pair<QString, Money>> groups;
  for (const shapes::ChildRow& r : lines_->rows()) {
    const Money m = Money::parse(r.text(ct("SUMM_SALE_NDS"))).value_or(Money());
    total += m;
    const QString g = r.text(ct("GROUPNAME"));
    if (groups.isEmpty() || groups.last().first != g) groups.append({g, Money()});
    groups.last().second += m;
  }
  QString text = ct("Всего-") + QString::number(lines_->rowCount()) + ct(";  Сумма итого: ") + total.toText(true);
  if (lines_->grouped)
    for (const auto& [g, m] : groups)
      text += ct("\n") + (g.isEmpty() ? ct("(без группы)") : g) + ct(": ") + m.toText(true);
  footer_->setText(text);
}

void TEDIT_SPECIF::applyManual() {
  accounting::setManualSums(lines_->grid(), specificationLineRecord(), manual_->isChecked() && !readOnly());
}

void TEDIT_SPECIF::manualEdited(int row, int column) {
  const QList<const rec::Field*> columns = specificationLineRecord().listFields();
  if (column < 0 || column >= columns.size()) return;
  const qint64 line = lines_->keyAt(row);
  auto* model = qobject_cast<QStandardItemModel*>(lines_->grid()->model());
  const QString text = model->item(row, column)->text();
  const QString name = columns[column]->column;
  ui::runAndReport([&] { setSpecificationLineAmount(session(), key(), line, name, text); });
  QTimer::singleShot(0, this, [this, line] {
    lines_->reload();
    lines_->selectKey(line);
    afterLinesChanged();
  });
}

}  // namespace kv::goods
