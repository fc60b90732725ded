#include "construction/ui/ksworks.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "construction/ui/ksimportdialog.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/session.h"
#include "core/ui/shapes/gridexport.h"

namespace kv::construction {

KsWorksDialog::KsWorksDialog(Session& session, const QString& kind, bool picking, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TSPR_JOB");
  setWindowTitle(u"Справочник работ и материалов"_s);
  auto* lay = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);

  kinds_ = new QTreeWidget(split);
  kinds_->setObjectName("treeKinds");
  kinds_->setHeaderLabel(u"Справочники"_s);
  for (const QString& k : ksDirectoryKinds()) new QTreeWidgetItem(kinds_, {k});
  split->addWidget(kinds_);

  auto* right = new QWidget(split);
  auto* rightLay = new QVBoxLayout(right);
  rightLay->setContentsMargins(0, 0, 0, 0);
  grid_ = new QTableView(right);
  grid_->setObjectName("gridEntries");
  model_ = new QStandardItemModel(0, 4, this);
  model_->setHorizontalHeaderLabels({u"Наименование"_s, u"Код"_s, u"Ед. измерения"_s, u"Цена"_s});
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  rightLay->addWidget(grid_, 1);

  auto* panel = new QGridLayout;
  auto line = [right](const char* name) {
    auto* e = new QLineEdit(right);
    e->setObjectName(QString::fromUtf8(name));
    return e;
  };
  value_ = line("edtValue");
  code_ = line("edtCode");
  unit_ = line("edtUnit");
  cost_ = line("edtCost");
  panel->addWidget(new QLabel(u"Наименование"_s, right), 0, 0);
  panel->addWidget(value_, 0, 1, 1, 3);
  panel->addWidget(new QLabel(u"Код"_s, right), 1, 0);
  panel->addWidget(code_, 1, 1);
  panel->addWidget(new QLabel(u"Ед. измерения"_s, right), 1, 2);
  auto* unitRow = new QHBoxLayout;
  unitRow->addWidget(unit_, 1);
  auto* unitPick = new QPushButton("...", right);
  unitPick->setObjectName("btnUnit");
  unitPick->setEnabled(pickerRegistered("directory"));
  connect(unitPick, &QPushButton::clicked, this, [this] {
    PickContext c;
    c.kind = u"Единицы измерения"_s;
    if (const auto p = runPicker("directory", session_, c, this)) unit_->setText(p->text);
  });
  unitRow->addWidget(unitPick);
  panel->addLayout(unitRow, 1, 3);
  panel->addWidget(new QLabel(u"Цена"_s, right), 2, 0);
  panel->addWidget(cost_, 2, 1);
  rightLay->addLayout(panel);
  split->addWidget(right);
  split->setStretchFactor(1, 3);
  lay->addWidget(split, 1);

  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* text, const char* name, bool writes, auto run) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromUtf8(name));
    connect(b, &QPushButton::clicked, this, run);
    buttons->addWidget(b);
    if (writes) writing_ << b;
    return b;
  };
  QPushButton* choose = button("Выбрать", "btnChoose", false, [this] { this->choose(); });
  choose->setVisible(picking);
  button("Добавить", "btnAdd", true, [this] { addEntry(); });
  button("Заменить", "btnReplace", true, [this] { replaceEntry(); });
  button("Удалить", "btnDelete", true, [this] { deleteEntry(); });
  button("Excel", "btnExcel", false, [this] { ui::ExportGridToExcel(grid_, this); });
  button("Загрузить из Excel", "btnImport", true, [this] {
    if (runDirectoryImport(session_, kind_, this)) reload();
  });
  button("Обновить", "btnRefresh", false, [this] { reload(); });
  buttons->addStretch(1);
  button("Закрыть", "btnClose", false, [this] { reject(); });
  lay->addLayout(buttons);
  // The directory is written under the documents' right.
  const bool mayWrite = !session_.rights.banned("IS_DOC");
  for (QPushButton* b : writing_) b->setEnabled(mayWrite);

  connect(kinds_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
    if (now) setKind(now->text(0));
  });
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { showRow(i.row()); });
  connect(grid_, &QTableView::doubleClicked, this, [this, picking](const QModelIndex& i) {
    showRow(i.row());
    if (picking) this->choose();
  });
  const int at = std::max(0, int(ksDirectoryKinds().indexOf(kind)));
  kinds_->setCurrentItem(kinds_->topLevelItem(at));
  resize(900, 600);
}

void KsWorksDialog::setKind(const QString& kind) {
  if (kind == kind_) return;
  kind_ = kind;
  const int at = int(ksDirectoryKinds().indexOf(kind));
  if (at >= 0 && kinds_->currentItem() != kinds_->topLevelItem(at)) kinds_->setCurrentItem(kinds_->topLevelItem(at));
  clearEditors();
  reload();
}

void KsWorksDialog::reload() {
  entries_.clear();
  model_->removeRows(0, model_->rowCount());
  if (!ui::runAndReport([&] { entries_ = directoryEntries(session_, kind_); })) return;
  for (const DirectoryEntry& e : entries_)
    model_->appendRow({new QStandardItem(e.value), new QStandardItem(e.code), new QStandardItem(e.unit),
                       new QStandardItem(e.cost == Money() ? QString() : e.cost.toText())});
}

void KsWorksDialog::showRow(int row) {
  if (row < 0 || row >= entries_.size()) return;
  const DirectoryEntry& e = entries_[row];
  heldId_ = e.id;
  value_->setText(e.value);
  code_->setText(e.code);
  unit_->setText(e.unit);
  cost_->setText(e.cost == Money() ? QString() : e.cost.toText());
}

void KsWorksDialog::clearEditors() {
  heldId_ = 0;
  for (QLineEdit* e : {value_, code_, unit_, cost_}) e->clear();
}

DirectoryInput KsWorksDialog::input() const {
  return {value_->text().trimmed(), code_->text().trimmed(), unit_->text().trimmed(), cost_->text().trimmed()};
}

void KsWorksDialog::afterWrite(qint64 locate) {
  clearEditors();
  reload();
  for (int r = 0; r < entries_.size(); ++r)
    if (entries_[r].id == locate) grid_->selectRow(r);
}

void KsWorksDialog::addEntry() {
  const DirectoryInput in = input();
  if (in.value.isEmpty()) {
    ui::ShowInfo(u"Не указано наименование!"_s);
    return;
  }
  qint64 id = 0;
  if (ui::runAndReport([&] { id = addDirectoryEntry(session_, kind_, in); })) afterWrite(id);
}

void KsWorksDialog::replaceEntry() {
  if (heldId_ == 0) {
    ui::ShowInfo(u"Не выбрана запись!"_s);
    return;
  }
  const DirectoryInput in = input();
  if (in.value.isEmpty()) {
    ui::ShowInfo(u"Не указано наименование!"_s);
    return;
  }
  const qint64 id = heldId_;
  if (ui::runAndReport([&] { replaceDirectoryEntry(session_, id, in); })) afterWrite(id);
}

void KsWorksDialog::deleteEntry() {
  if (heldId_ == 0) {
    ui::ShowInfo(u"Не выбрана запись!"_s);
    return;
  }
  if (ui::AskYesNo(u"Удалить запись?"_s) != ui::kYes) return;
  const qint64 id = heldId_;
  if (ui::runAndReport([&] { deleteDirectoryEntry(session_, id); })) afterWrite(0);
}

void KsWorksDialog::choose() {
  const int row = grid_->currentIndex().row();
  if (row < 0 || row >= entries_.size()) return;
  const DirectoryEntry& e = entries_[row];
  chosen_ =
      Picked{e.id,
             e.value,
             {{"CODE", e.code}, {"NAME_UNIT", e.unit}, {"SUMM_UNIT", e.cost == Money() ? QString() : e.cost.toText()}}};
  accept();
}

std::optional<Picked> pickKsWork(Session& session, const QString& kind, QWidget* parent) {
  KsWorksDialog d(session, kind, true, parent);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.chosen();
}

}  // namespace kv::construction
