#include "construction/ui/ksimportdialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/literals.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/ui/filedialogs.h"
#include "core/ui/progresswindow.h"

namespace kv::construction {

namespace {

constexpr int kPreviewRows = 50;

}  // namespace

KsImportDialog::KsImportDialog(Session& session, QList<ImportTarget> targets, qint64 actId, const QString& directoryKind,
                               QWidget* parent)
    : QDialog(parent), session_(session), targets_(std::move(targets)), actId_(actId), kind_(directoryKind) {
  setObjectName(kind_.isEmpty() ? "TKS2_IMPORT_EXCEL" : "TKS_IMPORT_SPR");
  setWindowTitle(kind_.isEmpty() ? u"Загрузка строк из Excel"_s : u"Загрузка справочника из Excel"_s);
  auto* lay = new QVBoxLayout(this);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(u"Файл:"_s, this));
  path_ = new QLineEdit(this);
  path_->setObjectName("edtFile");
  path_->setReadOnly(true);
  fileRow->addWidget(path_, 1);
  auto* browse = new QPushButton(u"Обзор..."_s, this);
  browse->setObjectName("btnBrowse");
  connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
  fileRow->addWidget(browse);
  lay->addLayout(fileRow);

  auto* body = new QHBoxLayout;
  // The targets with the sheet column each takes; one left at "не загружать" is not written.
  auto* mapPage = new QWidget(this);
  auto* form = new QFormLayout(mapPage);
  for (const ImportTarget& t : targets_) {
    auto* combo = new QComboBox(mapPage);
    combo->setObjectName("map_" + t.column);
    combo->addItem(u"<не загружать>"_s, -1);
    combo->setMinimumContentsLength(16);
    form->addRow(t.caption, combo);
    combos_ << combo;
  }
  auto* mapScroll = new QScrollArea(this);
  mapScroll->setObjectName("mappingScroll");
  mapScroll->setWidgetResizable(true);
  mapScroll->setWidget(mapPage);
  body->addWidget(mapScroll, 2);

  preview_ = new QTableView(this);
  preview_->setObjectName("gridPreview");
  previewModel_ = new QStandardItemModel(this);
  preview_->setModel(previewModel_);
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  body->addWidget(preview_, 3);
  lay->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* load = new QPushButton(u"Загрузить"_s, this);
  load->setObjectName("btnLoad");
  connect(load, &QPushButton::clicked, this, [this] {
    if (this->load()) accept();
  });
  auto* close = new QPushButton(u"Закрыть"_s, this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(load);
  buttons->addWidget(close);
  lay->addLayout(buttons);
  resize(900, 600);
}

void KsImportDialog::browse() {
  const QString path = ui::openFileName(this, u"Выберите файл"_s, {}, "MS Excel (*.xlsx *.xls)");
  if (!path.isEmpty()) openWorkbook(path);
}

bool KsImportDialog::openWorkbook(const QString& path) {
  QString error;
  const std::optional<ImportSheet> sheet = readImportSheet(path, &error);
  if (!sheet) {
    ui::ShowInfo(error);
    return false;
  }
  sheet_ = *sheet;
  path_->setText(QFileInfo(path).fileName());
  path_->setToolTip(path);
  for (QComboBox* c : combos_) {
    c->clear();
    c->addItem(u"<не загружать>"_s, -1);
    for (int i = 0; i < sheet_.names.size(); ++i) c->addItem(sheet_.names[i], i);
  }
  previewModel_->clear();
  previewModel_->setHorizontalHeaderLabels(sheet_.names);
  for (int r = 0; r < sheet_.rows.size() && r < kPreviewRows; ++r) {
    QList<QStandardItem*> items;
    for (const QString& v : sheet_.rows[r]) items << new QStandardItem(v);
    previewModel_->appendRow(items);
  }
  return true;
}

QComboBox* KsImportDialog::mapping(const QString& column) const { return findChild<QComboBox*>("map_" + column); }

ImportMapping KsImportDialog::currentMapping() const {
  ImportMapping m;
  for (int i = 0; i < targets_.size(); ++i) {
    const int col = combos_[i]->currentData().toInt();
    if (col >= 0) m.insert(targets_[i].column, col);
  }
  return m;
}

bool KsImportDialog::load() {
  const ImportMapping m = currentMapping();
  if (sheet_.rows.isEmpty() || m.isEmpty()) {
    ui::ShowInfo(kImportNothing);
    return false;
  }
  QList<QVariantMap> rows;
  if (!ui::runAndReport([&] { rows = planImport(targets_, sheet_, m); })) return false;
  int written = 0;
  const bool ok = ui::runWithProgress(this, u"Загрузка данных..."_s, int(rows.size()), [&](const ui::ProgressStep& step) {
    const ImportProgress progress = [&step](int done, int) { return step(done); };
    written = kind_.isEmpty() ? importLines(session_, actId_, rows, progress)
                              : importDirectory(session_, kind_, rows, progress);
  });
  if (!ok) return false;
  loaded_ = written;
  ui::ShowInfo(u"Данные загружены!"_s);
  return true;
}

bool runLineImport(Session& session, const KsKind& k, qint64 actId, QWidget* parent) {
  KsImportDialog d(session, lineImportTargets(k), actId, {}, parent);
  return d.exec() == QDialog::Accepted && d.loaded() > 0;
}

bool runDirectoryImport(Session& session, const QString& kind, QWidget* parent) {
  KsImportDialog d(session, directoryImportTargets(), 0, kind, parent);
  return d.exec() == QDialog::Accepted && d.loaded() > 0;
}

}  // namespace kv::construction
