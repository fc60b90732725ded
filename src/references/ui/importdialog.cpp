#include "references/ui/importdialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/progresswindow.h"
#include "core/ui/skins.h"
#include "references/ui/pagewidgets.h"
#include "core/ui/filedialogs.h"

namespace kv::references {

namespace {

constexpr int kShownRows = 500;  // the preview; every row is imported

}  // namespace

DirectoryImportDialog::DirectoryImportDialog(Session& session, const QString& kind, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
  setObjectName(QStringLiteral("TSPR_IMPORT"));
  setWindowTitle(QStringLiteral("Загрузка справочников из MS Excel"));
  auto* lay = new QVBoxLayout(this);
  auto* info = new QLabel(QStringLiteral(
                              "Файл MS Excel должен содержать две колонки. В первой указывается код, а во второй "
                              "значения справочника. Первая строка в файле должна быть заголовком, т.е. содержать "
                              "наименование колонок, например: код и значение!"),
                          this);
  info->setWordWrap(true);
  lay->addWidget(info);
  auto* top = new QHBoxLayout;
  settings_ = pageButton(QStringLiteral("Настройки импорта данных"), QStringLiteral("btnSettings"), this);
  top->addWidget(settings_);
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("fileName"));
  top->addWidget(file_, 1);
  top->addWidget(helpButton(QStringLiteral("load_excel.htm"), this));
  lay->addLayout(top);
  auto* form = new QFormLayout;
  sheet_ = new QComboBox(this);
  sheet_->setObjectName(QStringLiteral("comboSheet"));
  code_ = new QComboBox(this);
  code_->setObjectName(QStringLiteral("CODE_SPR"));
  value_ = new QComboBox(this);
  value_->setObjectName(QStringLiteral("VALUE_SPR"));
  form->addRow(QStringLiteral("Лист"), sheet_);
  form->addRow(QStringLiteral("Колонка кода"), code_);
  form->addRow(QStringLiteral("Колонка значения"), value_);
  lay->addLayout(form);
  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName(QStringLiteral("gridImport"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Значение")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(grid_, 1);
  load_ = pageButton(QStringLiteral("Загрузить"), QStringLiteral("btnLoad"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(load_);
  lay->addLayout(bottom);

  connect(settings_, &QPushButton::clicked, this, [this] { openWorkbook(); });
  connect(sheet_, &QComboBox::currentIndexChanged, this, &DirectoryImportDialog::chooseSheet);
  connect(code_, &QComboBox::currentIndexChanged, this, &DirectoryImportDialog::showRows);
  connect(value_, &QComboBox::currentIndexChanged, this, &DirectoryImportDialog::showRows);
  connect(load_, &QPushButton::clicked, this, &DirectoryImportDialog::load);
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(700, 560);
}

bool openImportWorkbook(QWidget* parent, const QString& given, QList<ImportTable>& tables, QLabel* file,
                        QComboBox* sheets) {
  QString path = given;
  if (path.isEmpty())
    path = kv::ui::openFileName(parent, QStringLiteral("Файл MS Excel"), QString(),
                                        QStringLiteral("Книги MS Excel (*.xlsx *.xls)"));
  if (path.isEmpty()) return false;
  QString error;
  std::optional<QList<ImportTable>> read = readImportWorkbook(path, &error);
  if (!read) {
    ui::ShowInfo(error);
    return false;
  }
  tables = std::move(*read);
  file->setText(QFileInfo(path).fileName());
  sheets->blockSignals(true);
  sheets->clear();
  for (const ImportTable& t : tables) sheets->addItem(t.sheetName);
  sheets->blockSignals(false);
  return true;
}

bool DirectoryImportDialog::openWorkbook(const QString& given) {
  if (!openImportWorkbook(this, given, tables_, file_, sheet_)) return false;
  chooseSheet(tables_.isEmpty() ? -1 : 0);
  return true;
}

void DirectoryImportDialog::chooseSheet(int index) {
  code_->blockSignals(true);
  value_->blockSignals(true);
  code_->clear();
  value_->clear();
  code_->addItem(QStringLiteral("(нет)"), -1);
  if (index >= 0 && index < tables_.size()) {
    const QStringList& h = tables_[index].headers;
    for (int c = 0; c < h.size(); ++c) {
      const QString name = h[c].isEmpty() ? QStringLiteral("Колонка %1").arg(c + 1) : h[c];
      code_->addItem(name, c);
      value_->addItem(name, c);
    }
    // Two columns as the label says: the code first, the value second.
    if (h.size() >= 2) {
      code_->setCurrentIndex(1);
      value_->setCurrentIndex(1);
    } else if (!h.isEmpty()) {
      value_->setCurrentIndex(0);
    }
  }
  code_->blockSignals(false);
  value_->blockSignals(false);
  showRows();
}

void DirectoryImportDialog::showRows() {
  grid_->setRowCount(0);
  const int s = sheet_->currentIndex();
  if (s < 0 || s >= tables_.size()) return;
  const ImportTable& t = tables_[s];
  const int code = code_->currentData().isValid() ? code_->currentData().toInt() : -1;
  const int value = value_->currentData().isValid() ? value_->currentData().toInt() : -1;
  const int n = qMin(int(t.rows.size()), kShownRows);
  grid_->setRowCount(n);
  for (int r = 0; r < n; ++r) {
    grid_->setItem(r, 0, new QTableWidgetItem(code >= 0 ? t.rows[r].value(code) : QString()));
    grid_->setItem(r, 1, new QTableWidgetItem(value >= 0 ? t.rows[r].value(value) : QString()));
  }
}

void DirectoryImportDialog::load() {
  if (running_) return;
  const int s = sheet_->currentIndex();
  if (s < 0 || s >= tables_.size() || tables_[s].rows.isEmpty()) {
    ui::ShowInfo(kImportNoFile);
    return;
  }
  if (value_->currentIndex() < 0) {
    ui::ShowInfo(kImportNoValueColumn);
    return;
  }
  const ImportTable& t = tables_[s];
  const ImportColumns cols{code_->currentData().toInt(), value_->currentData().toInt()};
  running_ = true;
  settings_->setEnabled(false);
  load_->setEnabled(false);
  const bool ok = ui::runWithProgress(this, QStringLiteral("Загрузка значений справочника..."), int(t.rows.size()),
                                      [&](const ui::ProgressStep& step) {
                                        result_ = importDirectoryValues(session_, kind_, t, cols, step);
                                      });
  running_ = false;
  settings_->setEnabled(true);
  load_->setEnabled(true);
  if (!ok) return;
  ui::ShowInfo(result_.cancelled ? QStringLiteral("Импорт прерван: значения не добавлены.")
                                 : QStringLiteral("Импорт завершен!"));
  accept();
}

void runDirectoryImport(Session& session, const QString& kind, QWidget* parent) {
  DirectoryImportDialog dlg(session, kind, parent);
  dlg.exec();
}

}  // namespace kv::references
