#include "contract/ui/addgroupwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "contract/ui/contracttypeswindow.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/skins.h"
#include "register/ui/contractcommandsui.h"

namespace kv::contract {

namespace {

const QString kAddGroupHelp = QStringLiteral("create_group_dogovors.htm");

bool addGroupTextLoadingOn() {
  const ui::FileTextSettings s = ui::fileTextSettings();
  return s.doc || s.pdf;
}

}  // namespace

TFormAddGroupDoc::TFormAddGroupDoc(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormAddGroupDoc"));
  setWindowTitle(QStringLiteral("Добавить группу документов"));
  auto* lay = new QVBoxLayout(this);
  auto* about = new QLabel(QStringLiteral("Программа позволяет автоматически загрузить документы на основании "
                                          "существующих папок и файлов на Вашем компьютере"),
                           this);
  about->setWordWrap(true);
  lay->addWidget(about);

  // The folder browser on the left, the choices on the right.
  auto* top = new QHBoxLayout;
  auto* browserBox = new QWidget(this);
  auto* bl = new QVBoxLayout(browserBox);
  bl->setContentsMargins(0, 0, 0, 0);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel(QStringLiteral("Папка:"), browserBox));
  path_ = new QComboBox(browserBox);
  path_->setObjectName(QStringLiteral("comboFolder"));
  path_->setEditable(true);
  path_->setInsertPolicy(QComboBox::NoInsert);
  pathRow->addWidget(path_, 1);
  bl->addLayout(pathRow);
  auto* upBtn = new QPushButton(QStringLiteral("< Назад / Вверх"), browserBox);
  upBtn->setObjectName(QStringLiteral("btnUp"));
  upBtn->setAutoDefault(false);
  auto* upRow = new QHBoxLayout;
  upRow->addWidget(upBtn);
  upRow->addStretch(1);
  bl->addLayout(upRow);
  browser_ = new QListWidget(browserBox);
  browser_->setObjectName(QStringLiteral("listFolder"));
  bl->addWidget(browser_, 1);
  top->addWidget(browserBox, 2);

  auto* settings = new QGroupBox(QStringLiteral("Настройки добавления"), this);
  auto* sl = new QVBoxLayout(settings);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(new QLabel(QStringLiteral("Тип"), settings));
  type_ = new QLineEdit(settings);
  type_->setObjectName(QStringLiteral("editType"));
  type_->setReadOnly(true);
  typeRow->addWidget(type_, 1);
  auto* typeBtn = new QPushButton(QStringLiteral("..."), settings);
  typeBtn->setObjectName(QStringLiteral("btnType"));
  typeBtn->setAutoDefault(false);
  typeBtn->setToolTip(QStringLiteral("Выбрать тип документа"));
  typeRow->addWidget(typeBtn);
  sl->addLayout(typeRow);
  perFolder_ = new QRadioButton(QStringLiteral("Вариант №1. Каждая папка это новый документ, т.е. создается документ и все "
                                               "файлы из папки добавляются к нему"),
                                settings);
  perFolder_->setObjectName(QStringLiteral("variant1"));
  perFile_ = new QRadioButton(QStringLiteral("Вариант №2. Каждый файл это новый документ, т.е. для каждого выбранного "
                                             "файла создается отдельный документ"),
                              settings);
  perFile_->setObjectName(QStringLiteral("variant2"));
  perFolder_->setChecked(true);
  sl->addWidget(perFolder_);
  sl->addWidget(perFile_);
  auto* numbering = new QGroupBox(QStringLiteral("Настройки нумерации"), settings);
  auto* nl = new QVBoxLayout(numbering);
  byFolder_ = new QRadioButton(QStringLiteral("Генерация номера из названия папки  (ТОЛЬКО для варианта №1)"), numbering);
  byFolder_->setObjectName(QStringLiteral("numberFolder"));
  byType_ = new QRadioButton(QStringLiteral("Новый номер генерируется согласно выбранному типу документа"), numbering);
  byType_->setObjectName(QStringLiteral("numberType"));
  random_ = new QRadioButton(QStringLiteral("Новый номер генерируется случайно"), numbering);
  random_->setObjectName(QStringLiteral("numberRandom"));
  random_->setChecked(true);
  for (QRadioButton* b : {byFolder_, byType_, random_}) nl->addWidget(b);
  sl->addWidget(numbering);
  skip_ = new QCheckBox(QStringLiteral("Не загружать если документ с данным номером уже есть базе"), settings);
  skip_->setObjectName(QStringLiteral("checkSkipExisting"));
  sl->addWidget(skip_);
  count_ = new QLabel(QStringLiteral("Будет создано документов:"), settings);
  count_->setObjectName(QStringLiteral("labelCount"));
  sl->addWidget(count_);
  slowHint_ = new QLabel(QStringLiteral("Включена настройка сохранения содержимого файлов, что может вызывать "
                                        "замедление добавления файлов."),
                         settings);
  slowHint_->setObjectName(QStringLiteral("labelSlowHint"));
  slowHint_->setWordWrap(true);
  sl->addWidget(slowHint_);
  sl->addStretch(1);
  top->addWidget(settings, 3);
  lay->addLayout(top, 2);

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("toolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto act = [&](const QString& text, const char* name, void (TFormAddGroupDoc::*slot)()) {
    QAction* a = bar->addAction(text, this, slot);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  act(QStringLiteral("Добавить текущие файлы"), "actAddFiles", &TFormAddGroupDoc::addFiles);
  act(QStringLiteral("Добавить текущие папки"), "actAddFolders", &TFormAddGroupDoc::addSubfolders);
  bar->addSeparator();
  act(QStringLiteral("Удалить из списка"), "actRemove", &TFormAddGroupDoc::removeCurrent);
  act(QStringLiteral("Удалить все"), "actRemoveAll", &TFormAddGroupDoc::removeAll);
  bar->addSeparator();
  act(QStringLiteral("Создать документы"), "actCreate", &TFormAddGroupDoc::create);
  bar->addSeparator();
  QAction* help = bar->addAction(QStringLiteral("Справка"), this, [] { ui::openHelpTopic(kAddGroupHelp); });
  help->setObjectName(QStringLiteral("actHelp"));
  lay->addWidget(bar);

  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName(QStringLiteral("gridFiles"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Папка"), QStringLiteral("Файл")});
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid_->verticalHeader()->setVisible(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  lay->addWidget(grid_, 3);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setValue(0);
  lay->addWidget(progress_);
  controls_ = {browserBox, settings, bar, grid_};

  connect(upBtn, &QPushButton::clicked, this, &TFormAddGroupDoc::up);
  connect(path_, &QComboBox::activated, this, [this](int i) { browse(path_->itemData(i).toString()); });
  connect(path_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const QString typed = QDir::fromNativeSeparators(path_->currentText().trimmed());
    if (QFileInfo(typed).isDir())
      browse(typed);
    else
      ui::ShowInfo(QStringLiteral("Папка «%1» не найдена.").arg(path_->currentText().trimmed()));
  });
  connect(browser_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString p = item->data(Qt::UserRole).toString();
    if (QFileInfo(p).isDir()) browse(p);
  });
  connect(typeBtn, &QPushButton::clicked, this, &TFormAddGroupDoc::pickType);
  // The count follows the variant at once, so it never shows a stale figure.
  connect(perFolder_, &QRadioButton::toggled, this, [this] { showRows(); });

  browse(QDir::homePath());
  showRows();
  ui::applyFontSize(this, ui::uiFontSize());
  resize(1240, 800);
}

QRadioButton* TFormAddGroupDoc::variantButton(BulkVariant v) const {
  return v == BulkVariant::PerFile ? perFile_ : perFolder_;
}

QRadioButton* TFormAddGroupDoc::numberingButton(GroupNumbering n) const {
  switch (n) {
    case GroupNumbering::FolderName:
      return byFolder_;
    case GroupNumbering::ByType:
      return byType_;
    case GroupNumbering::Random:
      break;
  }
  return random_;
}

GroupOptions TFormAddGroupDoc::options() const {
  GroupOptions o;
  o.variant = perFile_->isChecked() ? BulkVariant::PerFile : BulkVariant::PerFolder;
  o.numbering = byFolder_->isChecked() ? GroupNumbering::FolderName
                : byType_->isChecked() ? GroupNumbering::ByType
                                       : GroupNumbering::Random;
  o.typeName = type_->text();
  o.skipExisting = skip_->isChecked();
  o.folderId = folderId_;
  return o;
}

void TFormAddGroupDoc::showEvent(QShowEvent* e) {
  rows_.clear();
  showRows();
  slowHint_->setVisible(addGroupTextLoadingOn());
  ui::ApplySkin(session_.skinName, this);
  QDialog::showEvent(e);
}

void TFormAddGroupDoc::reject() {
  if (!running_) QDialog::reject();
}

void TFormAddGroupDoc::browse(const QString& folder) {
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
  browser_->clear();
  const QIcon dirIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const QFileInfo& e : QDir(folder_).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name)) {
    auto* item = new QListWidgetItem(e.isDir() ? dirIcon : fileIcon, e.fileName(), browser_);
    item->setData(Qt::UserRole, e.absoluteFilePath());
  }
}

void TFormAddGroupDoc::up() {
  QDir d(folder_);
  if (d.cdUp()) browse(d.absolutePath());
}

void TFormAddGroupDoc::addFiles() {
  rows_ << counterparties::filesOfFolder(folder_);
  showRows();
}

void TFormAddGroupDoc::addSubfolders() {
  rows_ << counterparties::filesOfSubfolders(folder_);
  showRows();
}

void TFormAddGroupDoc::removeCurrent() {
  const int r = grid_->currentRow();
  if (r < 0 || r >= rows_.size()) return;
  rows_.removeAt(r);
  showRows();
  grid_->setCurrentCell(std::min(r, int(rows_.size()) - 1), 0);
}

void TFormAddGroupDoc::removeAll() {
  rows_.clear();
  showRows();
}

void TFormAddGroupDoc::showRows() {
  grid_->setRowCount(int(rows_.size()));
  for (int r = 0; r < rows_.size(); ++r) {
    grid_->setItem(r, 0, new QTableWidgetItem(QDir::toNativeSeparators(rows_[r].dir)));
    grid_->setItem(r, 1, new QTableWidgetItem(QDir::toNativeSeparators(rows_[r].file)));
  }
  count_->setText(plannedGroupText(rows_, options().variant));
}

void TFormAddGroupDoc::pickType() {
  if (const std::optional<QString> t = pickContractType(session_, this)) setTypeName(*t);
}

void TFormAddGroupDoc::setTypeName(const QString& name) { type_->setText(name); }

void TFormAddGroupDoc::setRunning(bool running) {
  running_ = running;
  for (QWidget* w : std::as_const(controls_)) w->setEnabled(!running);
}

void TFormAddGroupDoc::create() {
  if (running_) return;
  GroupOptions o = options();
  o.text.extract = [this](const QString& path, const files::ExtractGates& gates) {
    return files::extractFileTextWithProgress(path, gates, this);
  };
  const QList<BulkFile> rows = rows_;  // the run's own copy
  result_ = {};
  setRunning(true);
  progress_->setMaximum(std::max(1, int(rows.size())));
  progress_->setValue(0);
  bool done = false;
  QString failure, detail;
  try {
    result_ = createContractsFromFiles(session_, rows, o, [this](int n, int) {
      progress_->setValue(n);
      QApplication::processEvents();
    });
    done = true;
  } catch (const GroupRunError& e) {
    result_ = e.done;
    failure = e.message();
    detail = e.detail();
  } catch (const Refusal& e) {
    failure = e.message();
    detail = e.detail();
  }
  progress_->setValue(0);
  setRunning(false);
  if (done)
    ui::ShowInfo(result_.message());
  else
    ui::ShowInfo(failure, detail);
}

void registerAddGroupWindow() {
  contractreg::setAddGroupOpener([](Session& session, qint64 folderId, QWidget* parent) {
    static QPointer<TFormAddGroupDoc> window;
    if (window && (&window->session() != &session || window->parentWidget() != parent)) delete window;
    if (!window) window = new TFormAddGroupDoc(session, parent);
    window->setTargetFolder(folderId);
    window->exec();
  });
}

}  // namespace kv::contract
