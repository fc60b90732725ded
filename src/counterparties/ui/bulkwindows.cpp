#include "counterparties/ui/bulkwindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/skins.h"
#include "counterparties/agentlogic.h"
#include "counterparties/ui/bulkwidgets.h"
#include "core/ui/filedialogs.h"

namespace kv::counterparties {

namespace {

// The window's options outlive it for the rest of the run, so a second batch goes the same way.
struct BulkOptions {
  BulkVariant variant = BulkVariant::PerFolder;
  bool reuse = false;
};

BulkOptions& rememberedOptions() {
  static BulkOptions options;
  return options;
}

}  // namespace

BulkCreateWindow::BulkCreateWindow(Session& session, qint64 folderId, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormAddGroupAgent"));
  setWindowTitle(QStringLiteral("Добавить группу контрагентов"));
  auto* lay = new QVBoxLayout(this);
  auto* about = new QLabel(QStringLiteral("Программа позволяет автоматически загрузить контрагентов на основании "
                                          "существующих папок и файлов на Вашем компьютере"),
                           this);
  about->setWordWrap(true);
  lay->addWidget(about);
  if (ui::fileTextLoadingOn()) {
    auto* hint = new QLabel(ui::fileTextHint(), this);
    hint->setObjectName(QStringLiteral("slowHint"));
    hint->setWordWrap(true);
    lay->addWidget(hint);
  }

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  grid_ = new BulkFileGrid(true, this);
  left->addWidget(grid_, 1);
  auto* listBtns = new QHBoxLayout;
  QPushButton* removeOne = ui::commandButton(QStringLiteral("Удалить из списка"), QStringLiteral("btnRemove"), this);
  QPushButton* removeAllBtn = ui::commandButton(QStringLiteral("Удалить все"), QStringLiteral("btnRemoveAll"), this);
  listBtns->addWidget(removeOne);
  listBtns->addWidget(removeAllBtn);
  listBtns->addStretch(1);
  left->addLayout(listBtns);
  auto* options = new QGroupBox(QStringLiteral("Настройки добавления"), this);
  auto* ol = new QVBoxLayout(options);
  variant_ = new BulkVariantChoice(QStringLiteral("контрагент"), options);
  reuse_ = new QCheckBox(QStringLiteral("Не загружать если контрагент с данным наименованием уже есть базе"), options);
  reuse_->setObjectName(QStringLiteral("checkReuse"));
  target_ = new QComboBox(options);
  target_->setObjectName(QStringLiteral("comboFolder"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(QStringLiteral("Папка контрагентов:"), options));
  folderRow->addWidget(target_, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{variant_, reuse_}) ol->addWidget(w);
  ol->addLayout(folderRow);
  left->addWidget(options);
  count_ = new QLabel(QStringLiteral("Будет создано контрагентов:"), this);
  count_->setObjectName(QStringLiteral("labelCount"));
  left->addWidget(count_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setValue(0);
  left->addWidget(progress_);
  auto* bottom = new QHBoxLayout;
  createBtn_ = ui::commandButton(QStringLiteral("Создать контрагентов"), QStringLiteral("btnCreate"), this);
  auto* help = new QToolButton(this);
  help->setObjectName(QStringLiteral("btnHelp"));
  help->setText(QStringLiteral("?"));
  bottom->addWidget(createBtn_);
  bottom->addStretch(1);
  bottom->addWidget(help);
  left->addLayout(bottom);
  body->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  browser_ = new BulkFolderBrowser(this);
  QPushButton* choose = ui::commandButton(QStringLiteral("..."), QStringLiteral("btnBrowse"), this);
  browser_->addToPathRow(choose);
  right->addWidget(browser_, 1);
  // One under the other, so the window fits a 1280-pixel screen beside the long choices on the left.
  auto* addBtns = new QVBoxLayout;
  QPushButton* addDirs = ui::commandButton(QStringLiteral("Добавить текущие папки"), QStringLiteral("btnAddFolders"), this);
  QPushButton* addFilesBtn = ui::commandButton(QStringLiteral("Добавить текущие файлы"), QStringLiteral("btnAddFiles"), this);
  addBtns->addWidget(addDirs);
  addBtns->addWidget(addFilesBtn);
  right->addLayout(addBtns);
  body->addLayout(right, 2);
  lay->addLayout(body, 1);

  variant_->button(rememberedOptions().variant)->setChecked(true);
  reuse_->setChecked(rememberedOptions().reuse);
  connect(variant_, &BulkVariantChoice::changed, this, [this] { rememberedOptions().variant = variant_->variant(); });
  connect(reuse_, &QCheckBox::toggled, this, [](bool on) { rememberedOptions().reuse = on; });

  ui::runAndReport([&] {
    for (const AgentFolder& f : readCounterpartyFolders(session_.database()))
      target_->addItem(QString(f.depth * 2, u' ') + f.name, f.id);
  });
  const int at = target_->findData(folderId);
  target_->setCurrentIndex(at >= 0 ? at : 0);

  connect(choose, &QPushButton::clicked, this, [this] {
    const QString dir = kv::ui::existingDirectory(this, QStringLiteral("Папка"), browser_->folder());
    if (!dir.isEmpty()) browse(dir);
  });
  connect(grid_, &BulkFileGrid::rowsChanged, this, &BulkCreateWindow::showCount);
  connect(variant_, &BulkVariantChoice::changed, this, &BulkCreateWindow::showCount);
  connect(addDirs, &QPushButton::clicked, this, &BulkCreateWindow::addSubfolders);
  connect(addFilesBtn, &QPushButton::clicked, this, &BulkCreateWindow::addFiles);
  connect(removeOne, &QPushButton::clicked, this, &BulkCreateWindow::removeCurrent);
  connect(removeAllBtn, &QPushButton::clicked, this, &BulkCreateWindow::removeAll);
  connect(createBtn_, &QPushButton::clicked, this, &BulkCreateWindow::create);
  connect(help, &QToolButton::clicked, this, [] { ui::openHelpTopic(QStringLiteral("contragent_group_2.htm")); });
  browse(QDir::homePath());
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(1100, 640);
}

BulkVariant BulkCreateWindow::variant() const { return variant_->variant(); }
QRadioButton* BulkCreateWindow::perFolderButton() const { return variant_->button(BulkVariant::PerFolder); }
QRadioButton* BulkCreateWindow::perFileButton() const { return variant_->button(BulkVariant::PerFile); }

void BulkCreateWindow::browse(const QString& folder) { browser_->browse(folder); }
QString BulkCreateWindow::currentFolder() const { return browser_->folder(); }
void BulkCreateWindow::up() { browser_->up(); }
const QList<BulkFile>& BulkCreateWindow::rows() const { return grid_->rows(); }
void BulkCreateWindow::addSubfolders() { grid_->addSubfolders(browser_->folder()); }
void BulkCreateWindow::addFiles() { grid_->addFiles(browser_->folder()); }
void BulkCreateWindow::removeCurrent() { grid_->removeCurrent(); }
void BulkCreateWindow::removeAll() { grid_->removeAll(); }

void BulkCreateWindow::showCount() {
  count_->setText(QStringLiteral("Будет создано контрагентов: %1").arg(plannedCount(grid_->rows(), variant())));
}

void BulkCreateWindow::create() {
  if (running_) return;
  if (grid_->rows().isEmpty()) {
    ui::ShowInfo(QStringLiteral("Список файлов пуст: добавьте папки или файлы."));
    return;
  }
  running_ = true;
  createBtn_->setEnabled(false);
  progress_->setMaximum(int(grid_->rows().size()));
  progress_->setValue(0);
  const bool ok = ui::runAndReport([&] {
    result_ = createCounterpartiesFromFiles(session_, grid_->rows(), variant(), reuse_->isChecked(),
                                            target_->currentData().toLongLong(), [this](int done) {
                                              progress_->setValue(done);
                                              QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                              return true;
                                            });
  });
  progress_->setValue(0);
  createBtn_->setEnabled(true);
  running_ = false;
  if (!ok) return;
  if (!result_.failures.isEmpty())
    ui::ShowInfo(QStringLiteral("Не удалось добавить файлы:\n") + result_.failures.join(u'\n'));
  if (result_.anythingDone()) ui::ShowInfo(QStringLiteral("Контрагенты добавлены!"));
  grid_->removeAll();
}

void runBulkCreate(Session& session, qint64 folderId, QWidget* parent) {
  BulkCreateWindow w(session, folderId, parent);
  w.exec();
}

int chooseDropAction(QWidget* parent) {
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("TactionAgents"));
  dlg.setWindowTitle(QStringLiteral("Действия с контрагентом"));
  auto* lay = new QVBoxLayout(&dlg);
  if (ui::fileTextLoadingOn()) {
    auto* hint = new QLabel(ui::fileTextHint(), &dlg);
    hint->setWordWrap(true);
    lay->addWidget(hint);
  }
  int choice = 0;
  QPushButton* create =
      ui::commandButton(QStringLiteral("Создать нового контрагента и добавить к нему файлы"), QStringLiteral("btnNew"), &dlg);
  QPushButton* scan = ui::commandButton(QStringLiteral("Сканирование реквизитов"), QStringLiteral("btnScan"), &dlg);
  lay->addWidget(create);
  lay->addWidget(scan);
  auto* helpRow = new QHBoxLayout;
  helpRow->addStretch(1);
  helpRow->addWidget(ui::helpButton(&dlg, "btnHelp", QStringLiteral("partner_edit.htm")));
  lay->addLayout(helpRow);
  QObject::connect(create, &QPushButton::clicked, &dlg, [&] {
    choice = 1;
    dlg.accept();
  });
  QObject::connect(scan, &QPushButton::clicked, &dlg, [&] {
    choice = 2;
    dlg.accept();
  });
  ui::applyFontSize(&dlg, ui::uiFontSize());
  dlg.exec();
  return choice;
}

}  // namespace kv::counterparties
