#include "contractregister/ui/archivewindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/html/htmlreport.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/cardviewer.h"
#include "core/ui/commandbutton.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "contractregister/ui/contractregisterwindow.h"

namespace kv::contractreg {

namespace {

QPushButton* pushButton(QWidget* parent, QLayout* lay, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  lay->addWidget(b);
  return b;
}

}  // namespace

TFormARH::TFormARH(Session& session, Mode mode, QWidget* parent)
    : QDialog(parent), session_(session), mode_(mode) {
  setObjectName(QStringLiteral("TFormARH"));
  setWindowTitle(QStringLiteral("Архив договоров"));
  auto* lay = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("PageControl1"));
  lay->addWidget(tabs_);

  auto* filesPage = new QWidget(tabs_);
  auto* fl = new QVBoxLayout(filesPage);
  files_ = new QListWidget(filesPage);
  files_->setObjectName(QStringLiteral("FileListBox1"));
  files_->setToolTip(QStringLiteral("Файлы архива договоров"));
  fl->addWidget(new QLabel(QStringLiteral("Файлы архива договоров"), filesPage));
  fl->addWidget(files_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* chooseBtn = pushButton(filesPage, buttons, "btnChoose", QStringLiteral("Выбрать"));
  QPushButton* viewBtn = pushButton(filesPage, buttons, "btnView", QStringLiteral("Просмотр "));
  QPushButton* createBtn = pushButton(filesPage, buttons, "btnCreate", QStringLiteral("Создать новый"));
  QPushButton* deleteBtn = pushButton(filesPage, buttons, "btnDeleteArchive", QStringLiteral("Удалить"));
  buttons->addStretch(1);
  buttons->addWidget(ui::helpButton(filesPage, "helpArchive", QStringLiteral("__10.htm")));
  fl->addLayout(buttons);
  tabs_->addTab(filesPage, QStringLiteral("Архивы"));

  auto* editPage = new QWidget(tabs_);
  auto* el = new QVBoxLayout(editPage);
  editBar_ = new QToolBar(editPage);
  editBar_->setObjectName(QStringLiteral("editBar"));
  editBar_->addAction(QStringLiteral("Обновить"), this, &TFormARH::relist)->setObjectName(QStringLiteral("actRelist"));
  editBar_->addAction(QStringLiteral("Открыть"), this, &TFormARH::openCard)->setObjectName(QStringLiteral("actOpenCard"));
  editBar_->addAction(QStringLiteral("Добавить договор"), this, &TFormARH::addContract)
      ->setObjectName(QStringLiteral("actAddContract"));
  editBar_->addAction(QStringLiteral("Удалить"), this, &TFormARH::removeContract)
      ->setObjectName(QStringLiteral("actRemoveContract"));
  el->addWidget(editBar_);
  grid_ = new QTableView(editPage);
  grid_->setObjectName(QStringLiteral("gridArchive"));
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setStretchLastSection(true);
  model_ = new QSqlQueryModel(this);
  grid_->setModel(model_);
  el->addWidget(grid_, 1);
  tabs_->addTab(editPage, QStringLiteral("Редактирование архива"));
  setEditing(false);

  const bool manage = mode_ == Mode::Manage;
  chooseBtn->setVisible(!manage);
  viewBtn->setVisible(manage);
  tabs_->setTabVisible(1, manage);
  // Without the archive right the commands are there but disabled.
  const bool may = session_.rights.may(QStringLiteral("IS_ARH"));
  for (QPushButton* b : {chooseBtn, viewBtn, createBtn, deleteBtn}) b->setEnabled(may);

  connect(chooseBtn, &QPushButton::clicked, this, &TFormARH::choose);
  connect(viewBtn, &QPushButton::clicked, this, &TFormARH::view);
  connect(createBtn, &QPushButton::clicked, this, &TFormARH::create);
  connect(deleteBtn, &QPushButton::clicked, this, &TFormARH::deleteFile);
  connect(files_, &QListWidget::itemDoubleClicked, this, [this, may] {
    if (!may) return;
    mode_ == Mode::Manage ? view() : choose();
  });
  connect(grid_, &QTableView::doubleClicked, this, [this] { openCard(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (selectedPath().isEmpty() || !QFileInfo::exists(selectedPath())) {
      if (index == 1) ui::ShowInfo(reg::kArchiveMissing);
      setEditing(false);
      return;
    }
    if (index == 1 && !archive_) view();
  });

  refreshFiles();
  ui::ApplySkin(session_.skinName, this);
  if (session_.fontSize > 0) ui::applyFontSize(this, session_.fontSize);
  resize(820, 520);
}

TFormARH::~TFormARH() = default;

void TFormARH::refreshFiles() {
  const QString current = files_->currentItem() ? files_->currentItem()->text() : QString();
  files_->clear();
  ui::runAndReport([&] { files_->addItems(reg::listArchives(session_)); });
  const QList<QListWidgetItem*> again = files_->findItems(current, Qt::MatchExactly);
  if (!again.isEmpty()) files_->setCurrentItem(again.first());
  else if (files_->count() > 0) files_->setCurrentRow(0);
}

QString TFormARH::selectedPath() const {
  QListWidgetItem* item = files_->currentItem();
  return item ? QDir(session_.dbFolder).filePath(item->text()) : QString();
}

void TFormARH::setEditing(bool on) {
  for (QAction* a : editBar_->actions()) a->setEnabled(on && session_.rights.may(QStringLiteral("IS_ARH")));
}

bool TFormARH::openSelected(bool askUpgrade) {
  const QString path = selectedPath();
  archive_.reset();
  model_->clear();
  setEditing(false);
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    ui::ShowInfo(reg::kArchiveMissing);
    return false;
  }
  const auto ask = [askUpgrade] {
    return askUpgrade && ui::AskYesNo(QStringLiteral("Архив создан более старой версией программы. Обновить его?")) ==
                             ui::kYes;
  };
  return ui::runAndReport([&] { archive_ = std::make_unique<reg::ContractArchive>(session_, path, ask); });
}

void TFormARH::relist() {
  if (!archive_ || !QFileInfo::exists(archive_->path())) {
    ui::ShowInfo(reg::kArchiveMissing);
    setEditing(false);
    return;
  }
  model_->setQuery(archive_->listSql(), archive_->database().connection());
  if (model_->lastError().isValid()) {
    ui::ShowInfo(QStringLiteral("Не удалось прочитать список архива."), model_->lastError().text());
    return;
  }
  const auto& cols = reg::ContractArchive::listColumns();
  model_->setHeaderData(0, Qt::Horizontal, QStringLiteral("Код"));
  for (int i = 0; i < int(cols.size()); ++i)
    model_->setHeaderData(i + 1, Qt::Horizontal, QString::fromUtf8(cols[size_t(i)].caption));
  grid_->setColumnHidden(0, true);
  grid_->resizeColumnsToContents();
  setEditing(true);
}

void TFormARH::choose() {
  if (!openSelected(true)) return;
  relist();
  archiveChosen = true;
  accept();
}

void TFormARH::view() {
  if (!openSelected(true)) return;
  relist();
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(1);
}

void TFormARH::create() {
  QString name;
  if (ui::InputText(QStringLiteral("Создание архива"), QStringLiteral("Введите наименование архива"), name) != ui::kYes)
    return;
  ui::runAndReport([&] { reg::createArchive(session_, name); });
  refreshFiles();
}

void TFormARH::deleteFile() {
  archive_.reset();
  model_->clear();
  const QString path = selectedPath();
  if (path.isEmpty()) return;
  if (ui::AskYesNo(QStringLiteral("Удалить архив ") + path + QStringLiteral("?")) != ui::kYes) return;
  ui::runAndReport([&] { reg::deleteArchive(session_, path); });
  refreshFiles();
  setEditing(false);
}

qint64 TFormARH::currentArchived() const {
  const QModelIndex i = grid_->currentIndex();
  return i.isValid() ? model_->index(i.row(), 0).data().toLongLong() : 0;
}

void TFormARH::openCard() {
  if (!archive_ || !QFileInfo::exists(archive_->path())) {
    ui::ShowInfo(reg::kArchiveMissing);
    return;
  }
  const qint64 key = currentArchived();
  if (!key) return;
  QString path;
  ui::runAndReport([&] {
    html::HtmlReport report;
    archive_->card(key, report);
    QString error;
    path = html::writeReport(report, &error);
    if (path.isEmpty()) throw Refusal(error);
  });
  if (!path.isEmpty()) ui::showHtmlReport(session_, path, this);
}

bool TFormARH::add(qint64 contractId, bool deleteFromMain) {
  if (!archive_ || !QFileInfo::exists(archive_->path())) {
    ui::ShowInfo(reg::kArchiveMissing);
    setEditing(false);
    return false;
  }
  contracts::ContractMove moved;
  const bool ok = ui::runAndReport([&] { moved = archive_->add(session_, contractId, deleteFromMain); });
  if (!ok) return false;
  addedNumbers += moved.number + QStringLiteral("; ");
  if (!moved.bodiesRemoved) ui::ShowInfo(moved.bodiesError);
  return true;
}

void TFormARH::addContract() {
  if (!archive_ || !QFileInfo::exists(archive_->path())) {
    ui::ShowInfo(reg::kArchiveMissing);
    setEditing(false);
    return;
  }
  const std::optional<Picked> picked = runPicker(QStringLiteral("contract"), session_, {}, this);
  if (!picked || picked->key <= 0) return;
  if (!add(picked->key, false)) return;
  relist();
  if (ui::AskYesNo(QStringLiteral("Удалить договор из основной базы данных?")) != ui::kYes) return;
  if (ui::runAndReport([&] { contracts::DeleteContractCascade(session_, picked->key); })) {
    notifyContractCountChanged();
    emit mainContractsChanged();
  }
}

void TFormARH::removeContract() {
  const qint64 key = currentArchived();
  if (!archive_ || !key) return;
  if (ui::AskYesNo(QStringLiteral("Удалить договор из архива?")) != ui::kYes) return;
  if (!QFileInfo::exists(archive_->path())) {
    ui::ShowInfo(reg::kArchiveMissing);
    return;
  }
  ui::runAndReport([&] { archive_->remove(key); });
  relist();
}

// ---- the register's menu

namespace {

// Shows the window in choice mode and adds `keys`; the report names the archive and the numbers.
void archiveContracts(Session& session, ContractRegisterWindow* window, const std::function<QList<qint64>()>& keys,
                      bool single) {
  TFormARH form(session, TFormARH::Mode::Choose, window);
  form.exec();
  if (!form.archiveChosen || !form.archive()) return;
  QList<qint64> list;
  if (!ui::runAndReport([&] { list = keys(); })) return;
  for (qint64 k : list) form.add(k, false);
  const QString path = form.archive()->path();
  if (form.addedNumbers.isEmpty()) return;
  ui::ShowInfo(QStringLiteral("В архив ") + path +
               (single ? QStringLiteral(" добавлен договор с номером ") : QStringLiteral(" добавлены договоры с номерами ")) +
               form.addedNumbers);
}

}  // namespace

void addArchiveMenu(Session& session, ContractRegisterWindow* window) {
  ui::ListForm* list = window->list();
  QAction* act = list->addCommand(QStringLiteral("Архив"), QStringLiteral("PoupARH"), {}, ui::ListForm::Place::End);
  auto* menu = new QMenu(window);
  menu->addAction(QStringLiteral("Текущий выбранный"), window, [&session, window] {
        const qint64 key = window->list()->currentKey();
        if (key) archiveContracts(session, window, [key] { return QList<qint64>{key}; }, true);
      })->setObjectName(QStringLiteral("MenuItem3"));
  menu->addAction(QStringLiteral("Все из выбранной папки"), window, [&session, window] {
        archiveContracts(session, window, [window] { return window->list()->allKeys(); }, false);
      })->setObjectName(QStringLiteral("MenuItem4"));
  menu->addAction(QStringLiteral("Все удаленные"), window, [&session, window] {
        window->showArchiveChoice(true);
        archiveContracts(session, window, [window] { return window->list()->allKeys(); }, false);
      })->setObjectName(QStringLiteral("MenuItem5"));
  menu->addAction(QStringLiteral("Все закрытые"), window, [window] { window->showArchiveChoice(false); })
      ->setObjectName(QStringLiteral("N33"));
  act->setMenu(menu);
  act->setEnabled(session.rights.may(QStringLiteral("IS_ARH")));
  if (auto* b = qobject_cast<QToolButton*>(list->toolBar()->widgetForAction(act)))
    b->setPopupMode(QToolButton::InstantPopup);
}

void registerArchiveWindows() {
  shell::registerShellCommand(shell::ShellCommand::Archive, [](Session& session, QWidget* parent) {
    TFormARH form(session, TFormARH::Mode::Manage, parent);
    form.exec();
  });
}

}  // namespace kv::contractreg
