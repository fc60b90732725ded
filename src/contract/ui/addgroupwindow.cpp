#include "contract/ui/addgroupwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "contract/ui/contracttypeswindow.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/skins.h"
#include "counterparties/ui/bulkwidgets.h"
#include "contractregister/ui/contractcommandsui.h"

namespace kv::contract {

namespace {

const QString kAddGroupHelp = QStringLiteral("create_group_dogovors.htm");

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
  browser_ = new counterparties::BulkFolderBrowser(this);
  top->addWidget(browser_, 2);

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
  variant_ = new counterparties::BulkVariantChoice(QStringLiteral("документ"), settings);
  sl->addWidget(variant_);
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
  slowHint_ = new QLabel(ui::fileTextHint(), settings);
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

  grid_ = new counterparties::BulkFileGrid(false, this);
  lay->addWidget(grid_, 3);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setValue(0);
  lay->addWidget(progress_);
  controls_ = {browser_, settings, bar, grid_};

  connect(typeBtn, &QPushButton::clicked, this, &TFormAddGroupDoc::pickType);
  // The count follows the variant at once, so it never shows a stale figure.
  connect(variant_, &counterparties::BulkVariantChoice::changed, this, &TFormAddGroupDoc::showCount);
  connect(grid_, &counterparties::BulkFileGrid::rowsChanged, this, &TFormAddGroupDoc::showCount);

  browse(QDir::homePath());
  showCount();
  ui::applyFontSize(this, ui::uiFontSize());
  // Room for the long choices on one line, within the screen.
  ui::resizeWithinScreen(this, QSize(1240, 800));
}

QRadioButton* TFormAddGroupDoc::variantButton(BulkVariant v) const { return variant_->button(v); }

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
  o.variant = variant_->variant();
  o.numbering = byFolder_->isChecked() ? GroupNumbering::FolderName
                : byType_->isChecked() ? GroupNumbering::ByType
                                       : GroupNumbering::Random;
  o.typeName = type_->text();
  o.skipExisting = skip_->isChecked();
  o.folderId = folderId_;
  return o;
}

void TFormAddGroupDoc::showEvent(QShowEvent* e) {
  grid_->removeAll();
  slowHint_->setVisible(ui::fileTextLoadingOn());
  ui::ApplySkin(session_.skinName, this);
  QDialog::showEvent(e);
}

void TFormAddGroupDoc::reject() {
  if (!running_) QDialog::reject();
}

void TFormAddGroupDoc::browse(const QString& folder) { browser_->browse(folder); }
QString TFormAddGroupDoc::currentFolder() const { return browser_->folder(); }
void TFormAddGroupDoc::up() { browser_->up(); }
const QList<BulkFile>& TFormAddGroupDoc::rows() const { return grid_->rows(); }
void TFormAddGroupDoc::addFiles() { grid_->addFiles(browser_->folder()); }
void TFormAddGroupDoc::addSubfolders() { grid_->addSubfolders(browser_->folder()); }
void TFormAddGroupDoc::removeCurrent() { grid_->removeCurrent(); }
void TFormAddGroupDoc::removeAll() { grid_->removeAll(); }
void TFormAddGroupDoc::showCount() { count_->setText(plannedGroupText(grid_->rows(), options().variant)); }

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
  const QList<BulkFile> rows = grid_->rows();  // the run's own copy
  result_ = {};
  setRunning(true);
  progress_->setMaximum(std::max(1, int(rows.size())));
  progress_->setValue(0);
  const bool done = ui::runAndReport([&] {
    try {
      result_ = createContractsFromFiles(session_, rows, o, [this](int n, int) {
        progress_->setValue(n);
        QApplication::processEvents();
      });
    } catch (const GroupRunError& e) {
      result_ = e.done;  // what was made before the failure
      throw;
    }
  });
  progress_->setValue(0);
  setRunning(false);
  if (done) ui::ShowInfo(result_.message());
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
