#include "counterparties/ui/bulkwidgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/dialogs.h"

namespace kv::counterparties {

BulkFolderBrowser::BulkFolderBrowser(QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  pathRow_ = new QHBoxLayout;
  pathRow_->addWidget(new QLabel(QStringLiteral("Папка:"), this));
  path_ = new QComboBox(this);
  path_->setObjectName(QStringLiteral("comboPath"));
  path_->setEditable(true);
  path_->setInsertPolicy(QComboBox::NoInsert);
  pathRow_->addWidget(path_, 1);
  lay->addLayout(pathRow_);
  auto* upBtn = new QPushButton(QStringLiteral("< Назад / Вверх"), this);
  upBtn->setObjectName(QStringLiteral("btnUp"));
  upBtn->setAutoDefault(false);
  auto* upRow = new QHBoxLayout;
  upRow->addWidget(upBtn);
  upRow->addStretch(1);
  lay->addLayout(upRow);
  lay->addWidget(new QLabel(QStringLiteral("Файлы:"), this));
  entries_ = new QListWidget(this);
  entries_->setObjectName(QStringLiteral("listFiles"));
  lay->addWidget(entries_, 1);

  connect(upBtn, &QPushButton::clicked, this, &BulkFolderBrowser::up);
  connect(path_, &QComboBox::activated, this, [this](int i) { browse(path_->itemData(i).toString()); });
  connect(path_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const QString typed = path_->currentText().trimmed();
    if (QFileInfo(QDir::fromNativeSeparators(typed)).isDir())
      browse(QDir::fromNativeSeparators(typed));
    else
      ui::ShowInfo(QStringLiteral("Папка «%1» не найдена.").arg(typed));
  });
  connect(entries_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString p = item->data(Qt::UserRole).toString();
    if (QFileInfo(p).isDir()) browse(p);
  });
}

void BulkFolderBrowser::addToPathRow(QWidget* w) { pathRow_->addWidget(w); }

void BulkFolderBrowser::browse(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isDir()) return;
  folder_ = QDir::cleanPath(info.absoluteFilePath());
  // The folder and every folder above it, so any of them is one choice away.
  path_->clear();
  for (QDir d(folder_);;) {
    path_->addItem(QDir::toNativeSeparators(d.absolutePath()), d.absolutePath());
    if (!d.cdUp()) break;
  }
  path_->setCurrentIndex(0);
  entries_->clear();
  const QIcon dirIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const QFileInfo& e : QDir(folder_).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name)) {
    auto* item = new QListWidgetItem(e.isDir() ? dirIcon : fileIcon, e.fileName(), entries_);
    item->setData(Qt::UserRole, e.absoluteFilePath());
  }
  emit folderChanged(folder_);
}

void BulkFolderBrowser::up() {
  QDir d(folder_);
  if (d.cdUp()) browse(d.absolutePath());
}

BulkFileGrid::BulkFileGrid(bool byFolder, QWidget* parent) : QTableWidget(0, 2, parent), byFolder_(byFolder) {
  setObjectName(QStringLiteral("gridFiles"));
  setHorizontalHeaderLabels({QStringLiteral("Папка"), QStringLiteral("Файл")});
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  verticalHeader()->setVisible(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void BulkFileGrid::addFiles(const QString& folder) {
  rows_ << filesOfFolder(folder);
  showRows();
}

void BulkFileGrid::addSubfolders(const QString& folder) {
  rows_ << filesOfSubfolders(folder);
  showRows();
}

void BulkFileGrid::removeCurrent() {
  const int r = currentRow();
  if (r < 0 || r >= rows_.size()) return;
  rows_.removeAt(r);
  showRows();
  if (!rows_.isEmpty()) setCurrentCell(std::min(r, int(rows_.size()) - 1), 0);
}

void BulkFileGrid::removeAll() {
  rows_.clear();
  showRows();
}

void BulkFileGrid::showRows() {
  if (byFolder_) sortByFolder(rows_);
  setRowCount(int(rows_.size()));
  for (int r = 0; r < rows_.size(); ++r) {
    setItem(r, 0, new QTableWidgetItem(QDir::toNativeSeparators(rows_[r].dir)));
    setItem(r, 1, new QTableWidgetItem(QDir::toNativeSeparators(rows_[r].file)));
  }
  emit rowsChanged();
}

BulkVariantChoice::BulkVariantChoice(const QString& noun, QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  perFolder_ = new QRadioButton(QStringLiteral("Вариант №1. Каждая папка это новый %1, т.е. создается %1 и все файлы из "
                                               "папки добавляются к нему")
                                    .arg(noun),
                                this);
  perFolder_->setObjectName(QStringLiteral("variant1"));
  perFile_ = new QRadioButton(QStringLiteral("Вариант №2. Каждый файл это новый %1, т.е. для каждого выбранного файла "
                                             "создается отдельный %1")
                                  .arg(noun),
                              this);
  perFile_->setObjectName(QStringLiteral("variant2"));
  perFolder_->setChecked(true);
  lay->addWidget(perFolder_);
  lay->addWidget(perFile_);
  // The pair is exclusive: the first one toggles at every change.
  connect(perFolder_, &QRadioButton::toggled, this, &BulkVariantChoice::changed);
}

BulkVariant BulkVariantChoice::variant() const {
  return perFile_->isChecked() ? BulkVariant::PerFile : BulkVariant::PerFolder;
}

QRadioButton* BulkVariantChoice::button(BulkVariant v) const { return v == BulkVariant::PerFile ? perFile_ : perFolder_; }

}  // namespace kv::counterparties
