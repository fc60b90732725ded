#include "goods/ui/goodsimportwindow.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/progresswindow.h"
#include "core/ui/skins.h"
#include "references/ui/importdialog.h"

namespace kv::goods {

namespace {

QString wi(const char* s) { return QString::fromUtf8(s); }

struct MappingRow {
  const char* name;
  const char* caption;
};
const MappingRow kMappingRows[] = {
    {"CODE", "*Код"},
    {"PRODUCT", "*Наименование"},
    {"PRICE", "Цена за единицу (0,00)"},
    {"AMOUNT", "Количество (0,00)"},
    {"AMOUNTNAME", "Единица измерения"},
};

}  // namespace

// The rows of the chosen sheet as the grid shows them, the first row's names as its columns.
class ImportRowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setTable(const ImportTable* t) {
    beginResetModel();
    table_ = t;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !table_ ? 0 : int(table_->rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !table_ ? 0 : int(table_->headers.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!table_ || role != Qt::DisplayRole) return {};
    return table_->rows.value(index.row()).value(index.column());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (!table_ || role != Qt::DisplayRole) return {};
    if (o == Qt::Vertical) return section + 2;  // the sheet's row number
    const QString h = table_->headers.value(section);
    return h.isEmpty() ? wi("Колонка %1").arg(section + 1) : h;
  }

 private:
  const ImportTable* table_ = nullptr;
};

TSPECIF_IMPORT::TSPECIF_IMPORT(Session& session, const ImportTarget& target, QWidget* parent)
    : QDialog(parent), session_(session), target_(target) {
  setObjectName(wi("TSPECIF_IMPORT"));
  setWindowTitle(wi("Загрузка спецификации"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  settings_ = ui::commandButton(wi("Настройки импорта данных"), wi("btnSettings"), this);
  import_ = ui::commandButton(wi("Импортировать данные"), wi("btnImport"), this);
  auto* close = ui::commandButton(wi("Закрыть"), wi("btnClose"), this);
  bar->addWidget(settings_);
  bar->addWidget(import_);
  bar->addWidget(close);
  bar->addStretch(1);
  QWidget* help = ui::helpButton(this, "btnHelp", wi("specif_excel.htm"));
  help->setToolTip(wi("Загрузка спецификации из MS Excel"));
  bar->addWidget(help);
  lay->addLayout(bar);

  auto* params = new QGroupBox(wi("Параметры загрузки"), this);
  params->setObjectName(wi("groupParams"));
  auto* form = new QFormLayout(params);
  file_ = new QLabel(params);
  file_->setObjectName(wi("fileName"));
  form->addRow(wi("Файл"), file_);
  sheet_ = new QComboBox(params);
  sheet_->setObjectName(wi("comboSheet"));
  form->addRow(wi("Лист"), sheet_);
  for (const MappingRow& r : kMappingRows) {
    auto* box = new QComboBox(params);
    box->setObjectName(wi(r.name));
    form->addRow(wi(r.caption), box);
    mapping_ << box;
  }
  lay->addWidget(params);

  auto* rows = new QGroupBox(wi("Данные загрузки"), this);
  rows->setObjectName(wi("groupRows"));
  auto* rowsLay = new QVBoxLayout(rows);
  grid_ = new QTableView(rows);
  grid_->setObjectName(wi("gridData"));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setDefaultSectionSize(100);
  grid_->horizontalHeader()->setResizeContentsPrecision(200);
  model_ = new ImportRowsModel(this);
  grid_->setModel(model_);
  rowsLay->addWidget(grid_);
  lay->addWidget(rows, 1);

  connect(settings_, &QPushButton::clicked, this, [this] { openWorkbook(); });
  connect(import_, &QPushButton::clicked, this, [this] { runImport(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(sheet_, &QComboBox::currentIndexChanged, this, &TSPECIF_IMPORT::chooseSheet);
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(760, 600);
}

TSPECIF_IMPORT::~TSPECIF_IMPORT() = default;

QComboBox* TSPECIF_IMPORT::mappingBox(const QString& name) const {
  for (QComboBox* b : mapping_)
    if (b->objectName() == name) return b;
  return nullptr;
}

ImportMapping TSPECIF_IMPORT::mapping() const {
  const auto column = [this](const char* name) {
    const QComboBox* b = mappingBox(wi(name));
    return b && b->currentData().isValid() ? b->currentData().toInt() : -1;
  };
  return {column("CODE"), column("PRODUCT"), column("PRICE"), column("AMOUNT"), column("AMOUNTNAME")};
}

bool TSPECIF_IMPORT::openWorkbook(const QString& given) {
  if (running_) return false;
  model_->setTable(nullptr);
  const bool read = references::openImportWorkbook(this, given, tables_, file_, sheet_);
  chooseSheet(tables_.isEmpty() ? -1 : sheet_->currentIndex());
  if (read) grid_->setFocus();
  return read;
}

void TSPECIF_IMPORT::chooseSheet(int index) {
  const ImportTable* t = index >= 0 && index < tables_.size() ? &tables_[index] : nullptr;
  for (QComboBox* b : mapping_) {
    b->clear();
    b->addItem(QString());  // not set
    if (!t) continue;
    for (int c = 0; c < t->headers.size(); ++c)
      b->addItem(t->headers[c].isEmpty() ? wi("Колонка %1").arg(c + 1) : t->headers[c], c);
  }
  model_->setTable(t);
  // Columns as wide as their headers and first rows, within bounds: a long name reads whole.
  grid_->resizeColumnsToContents();
  for (int c = 0; c < model_->columnCount(); ++c) grid_->setColumnWidth(c, qBound(100, grid_->columnWidth(c), 320));
}

bool TSPECIF_IMPORT::runImport() {
  if (running_) return false;
  grid_->setFocus();
  const int s = sheet_->currentIndex();
  static const ImportTable kNone;
  const ImportTable& t = s >= 0 && s < tables_.size() ? tables_[s] : kNone;
  const ImportMapping m = mapping();
  if (const auto refusal = importRefusal(t, m)) {
    ui::ShowInfo(*refusal);
    return false;
  }
  running_ = true;
  settings_->setEnabled(false);
  import_->setEnabled(false);
  const bool ok = ui::runWithProgress(this, wi("Загрузка данных..."), int(t.rows.size()), [&](const ui::ProgressStep& step) {
    result_ = importGoods(session_.database(), t, m, target_, step);
  });
  running_ = false;
  settings_->setEnabled(true);
  import_->setEnabled(true);
  if (!ok) return false;
  if (result_.cancelled) {
    ui::ShowInfo(wi("Загрузка прервана. Данные не загружены."));
    return false;
  }
  if (result_.skipped.isEmpty())
    ui::ShowInfo(kGoodsImportDone);
  else
    ui::ShowInfo(kGoodsImportDone + wi("\nПропущено строк: %1.").arg(result_.skipped.size()),
                 result_.skipped.join(QLatin1Char('\n')));
  accept();
  return true;
}

bool runSpecificationImport(Session& session, const SpecificationLines& lines, QWidget* parent) {
  ImportTarget target;
  target.schedule = &lines;
  TSPECIF_IMPORT window(session, target, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace kv::goods
