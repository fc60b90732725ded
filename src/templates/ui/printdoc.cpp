#include "templates/ui/printdoc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/readworker.h"
#include "core/dialogs.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/ui/shapes/gridexport.h"
#include "templates/report/builtinforms.h"
#include "templates/ui/listprint.h"
#include "templates/ui/reportview.h"
#include "templates/ui/templateeditor.h"

namespace kv::report {

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

QVariant keyData(const NodeKey& k) { return QVariantList{int(k.kind), k.id}; }
NodeKey keyOf(const QVariant& v) {
  const QVariantList l = v.toList();
  return {NodeKind(l.value(0).toInt()), l.value(1).toLongLong()};
}

}  // namespace

TPRINTDOC::TemplateEditor& TPRINTDOC::templateEditor() {
  static TemplateEditor editor;
  return editor;
}

TPRINTDOC::TPRINTDOC(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TPRINTDOC"));
  setWindowTitle(QStringLiteral("Печать документов"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);

  bar_ = new QToolBar(this);
  bar_->setObjectName(QStringLiteral("printToolBar"));
  bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  preview_ = new ReportView(this);
  addPrintCommands(bar_, this, preview_, [this] { return runName_; });
  actions_ = new QToolButton(bar_);
  actions_->setObjectName(QStringLiteral("btnActions"));
  actions_->setText(QStringLiteral("Действия"));
  actions_->setPopupMode(QToolButton::InstantPopup);
  actionsMenu_ = new QMenu(actions_);
  const std::pair<const char*, void (TPRINTDOC::*)()> items[] = {
      {"Создать на основании текущей", &TPRINTDOC::createFromCurrent},
      {"Редактировать печатную форму", &TPRINTDOC::editCurrent},
      {"Переименовать", &TPRINTDOC::renameCurrent},
      {"Удалить", &TPRINTDOC::deleteCurrent}};
  static const char* names[] = {"actCreateFrom", "actEditForm", "actRenameForm", "actDeleteForm"};
  int i = 0;
  for (const auto& [text, slot] : items) {
    QAction* a = actionsMenu_->addAction(QString::fromUtf8(text), this, slot);
    a->setObjectName(QLatin1String(names[i++]));
  }
  actions_->setMenu(actionsMenu_);
  bar_->addWidget(actions_);
  bar_->addSeparator();
  bar_->addAction(QStringLiteral("Справка"), this, [] { ui::openHelpTopic(QStringLiteral("list_soglasov_2.htm")); })
      ->setObjectName(QStringLiteral("actHelp"));
  lay->addWidget(bar_);

  auto* split = new QSplitter(this);
  auto* left = new QWidget(split);
  auto* leftLay = new QVBoxLayout(left);
  leftLay->setContentsMargins(0, 0, 0, 0);
  loading_ = new QLabel(QStringLiteral("Загрузка печатной формы..."), left);
  loading_->setObjectName(QStringLiteral("loadingLabel"));
  loading_->setVisible(false);
  leftLay->addWidget(loading_);
  tree_ = new QTreeWidget(left);
  tree_->setObjectName(QStringLiteral("formTree"));
  tree_->setHeaderLabels({QStringLiteral("Печатные формы")});
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!userSpecMode_) actionsMenu_->popup(tree_->viewport()->mapToGlobal(at));
  });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item) runNode(keyOf(item->data(0, kKeyRole)));
  });
  leftLay->addWidget(tree_);
  preview_->setObjectName(QStringLiteral("embeddedPreview"));
  connect(preview_, &ReportView::doubleClicked, this, &TPRINTDOC::openSeparatePreview);
  split->addWidget(left);
  split->addWidget(preview_);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 900});
  lay->addWidget(split, 1);
  connect(&watcher_, &QFutureWatcher<FormRunResult>::finished, this, &TPRINTDOC::finished);
  resize(1200, 800);
}


TPRINTDOC::~TPRINTDOC() {
  if (stop_) stop_->store(true);
  settleRun(watcher_);
}

db::ReadWorker& readingWorker(std::unique_ptr<db::ReadWorker>& slot, const Session& session) {
  if (!slot) {
    db::OpenOptions options;
    options.readOnly = true;
    options.readingOnly = true;
    slot = std::make_unique<db::ReadWorker>(session.database().path(), options);
  }
  return *slot;
}

void addPrintCommands(QToolBar* bar, QWidget* owner, ReportView* preview, std::function<QString()> baseName) {
  bar->addAction(QStringLiteral("Печать"), owner, [owner, preview] {
       if (preview->report() && !preview->report()->pages.empty()) ReportCommands::print(*preview->report(), owner);
     })->setObjectName(QStringLiteral("actPrint"));
  // The embedded preview keeps its page after an export.
  ReportCommands::addExportMenu(
      bar, owner, [preview] { return preview->report(); }, std::move(baseName),
      [preview] { preview->setReport(preview->report(), true); });
}

db::ReadWorker& TPRINTDOC::reader() { return readingWorker(reader_, session_); }

bool TPRINTDOC::prepare(const PrintRequest& request) {
  if (running_) {
    stop_->store(true);
    waitForRun();
  }
  request_ = request;
  setUserSpecMode(false);
  const bool ok = ui::runAndReport([&] {
    forms_.close();
    openPrintForms(forms_, session_.dbFolder);
    logic_ = std::make_unique<PrintForms>(session_, forms_);
    nodes_ = logic_->tree(request_.kind);
  });
  if (!ok) return false;
  buildTree(nodes_.first);
  if (nodes_.first) runNode(*nodes_.first);
  return true;
}

void TPRINTDOC::setUserSpecMode(bool on) {
  userSpecMode_ = on;
  actions_->setVisible(!on);
}

void TPRINTDOC::buildTree(const std::optional<NodeKey>& selected) {
  tree_->clear();
  QTreeWidgetItem* groups[2] = {nullptr, nullptr};
  for (const FormNode& n : nodes_.nodes) {
    QTreeWidgetItem* item = nullptr;
    if (n.key.kind == NodeKind::Group) {
      item = new QTreeWidgetItem(tree_, {n.name});
      groups[n.key.id == kUserGroup ? 1 : 0] = item;
      QFont f = item->font(0);
      f.setBold(true);
      item->setFont(0, f);
    } else {
      item = new QTreeWidgetItem(groups[n.key.kind == NodeKind::User ? 1 : 0], {n.name});
    }
    item->setData(0, kKeyRole, keyData(n.key));
  }
  tree_->expandAll();
  if (selected) select(*selected);
}

void TPRINTDOC::select(const NodeKey& key) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (keyOf((*it)->data(0, kKeyRole)) == key) {
      tree_->setCurrentItem(*it);
      return;
    }
}

std::optional<NodeKey> TPRINTDOC::currentNode() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return std::nullopt;
  return keyOf(item->data(0, kKeyRole));
}

std::optional<FormRunInput> TPRINTDOC::inputFor(const NodeKey& key, QString* name) {
  const FormNode* node = nodes_.find(key);
  if (!node || key.kind == NodeKind::Group || !logic_) return std::nullopt;
  FormRunInput in;
  in.formName = node->name;
  in.params = {request_.objectId, request_.secondId};
  in.agentId = request_.agentId;
  in.tenderId = request_.tenderId;
  if (!ui::runAndReport([&] {
        in.queries = logic_->dataSets(*node);
        in.templateBytes = logic_->templateOf(key);
      }))
    return std::nullopt;
  if (name) *name = node->name;
  return in;
}

void TPRINTDOC::setBusy(bool busy) {
  running_ = busy;
  tree_->setEnabled(!busy);
  bar_->setEnabled(!busy);
  loading_->setVisible(busy);
}

void TPRINTDOC::runNode(const NodeKey& key) {
  if (running_) return;
  QString name;
  std::optional<FormRunInput> in = inputFor(key, &name);
  if (!in) return;  // a group runs nothing; the preview keeps what it shows
  runName_ = name;
  setBusy(true);
  stop_ = std::make_shared<std::atomic_bool>(false);
  RunLimits limits;
  limits.timeLimitMs = session_.install.printQuerySeconds * 1000;
  auto stop = stop_;
  try {
    watcher_.setFuture(reader().run<FormRunResult>(
        [in = *in, limits, stop](const db::Database& db) { return runForm(db, in, limits, stop.get()); }));
  } catch (const Refusal& e) {
    setBusy(false);
    ui::ShowRefusal(e);
  }
}

void TPRINTDOC::finished() {
  setBusy(false);
  try {
    FormRunResult r = watcher_.result();
    lastSets_ = std::move(r.sets);
    if (r.pages) preview_->setReport(r.pages);
  } catch (const Refusal& e) {
    // The last good pages stay; the dialog stays usable.
    if (!(stop_ && stop_->load())) ui::ShowRefusal(e);
  } catch (const std::exception& e) {
    ui::ShowInfo(QStringLiteral("Печатная форма не подготовлена."), QString::fromLocal8Bit(e.what()));
  }
}

void TPRINTDOC::waitForRun() {
  while (running_) {
    settleRun(watcher_);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void TPRINTDOC::createFromCurrent() {
  const std::optional<NodeKey> node = currentNode();
  if (!node || node->kind == NodeKind::Group) {
    ui::ShowInfo(QStringLiteral("Необходимо выбрать печатную форму из списка!"));
    return;
  }
  QString name;
  if (!ui::InputText(QStringLiteral("Новая печатная форма"), QStringLiteral("Введите наименование"), name)) return;
  NodeKey made;
  if (!ui::runAndReport([&] {
        made = logic_->createFrom(request_.kind, *node, name);
        nodes_ = logic_->tree(request_.kind);
      }))
    return;
  // As on preparation: the first form runs again, the new one is the selected node.
  buildTree(nodes_.first);
  if (nodes_.first) runNode(*nodes_.first);
  select(made);
}

void TPRINTDOC::editCurrent() {
  const std::optional<NodeKey> node = currentNode();
  if (!node || node->kind == NodeKind::Group) return;
  if (!ui::runAndReport([&] { logic_->checkMayEdit(*node); })) return;
  if (!templateEditor()) return;
  QByteArray bytes;
  if (!ui::runAndReport([&] { bytes = logic_->templateOf(*node); })) return;
  const std::optional<QByteArray> edited = templateEditor()(this, bytes, lastSets_);
  if (!edited) return;
  if (!ui::AskYesNo(QStringLiteral("Сохранить измененную печатную форму ?"))) return;
  if (ui::runAndReport([&] { logic_->storeTemplate(*node, *edited); })) runNode(*node);
}

void TPRINTDOC::renameCurrent() {
  const std::optional<NodeKey> node = currentNode();
  if (!node || node->kind == NodeKind::Group) return;
  if (node->kind == NodeKind::Builtin) {
    ui::ShowInfo(QStringLiteral("Основные печатные формы нельзя переименовать!"));
    return;
  }
  QString name;
  if (!ui::InputText(QStringLiteral("Новая печатная форма"), QStringLiteral("Введите наименование"), name)) return;
  if (!ui::runAndReport([&] {
        logic_->rename(*node, name);
        nodes_ = logic_->tree(request_.kind);
      }))
    return;
  buildTree(*node);
}

void TPRINTDOC::deleteCurrent() {
  const std::optional<NodeKey> node = currentNode();
  if (!node || node->kind == NodeKind::Group) return;
  if (node->kind == NodeKind::Builtin) {
    ui::ShowInfo(QStringLiteral("Основные печатные формы нельзя удалить!"));
    return;
  }
  if (!ui::AskYesNo(QStringLiteral("Удалить печатную форму?"))) return;
  if (!ui::runAndReport([&] {
        logic_->remove(*node);
        nodes_ = logic_->tree(request_.kind);
      }))
    return;
  buildTree(std::nullopt);
}

void TPRINTDOC::openSeparatePreview() {
  if (!preview_->report() || preview_->report()->pages.empty()) return;
  PreviewWindow w(preview_->report(), runName_, this);
  w.view()->setCurrentPage(preview_->currentPage());
  w.exec();
}

void TPRINTDOC::closeEvent(QCloseEvent* e) {
  if (stop_) stop_->store(true);
  waitForRun();
  QDialog::closeEvent(e);
}

void TPRINTDOC::reject() {
  if (stop_) stop_->store(true);
  waitForRun();
  QDialog::reject();
}

// ---------------------------------------------------------------- the print layer

namespace {

// A form the program ships, run over the object and shown in the separate preview ("Карточка").
void previewShipped(Session& session, const PrintRequest& r, QWidget* parent) {
  const BuiltinForm* form = nullptr;
  ui::runAndReport([&] {
    for (const BuiltinForm& f : builtinForms())
      if (f.staticKey == r.shippedForm) form = &f;
  });
  if (!form) return;
  FormRunInput in;
  in.formName = form->name;
  in.queries = form->sets;
  in.params = {r.objectId, r.secondId};
  in.templateBytes = form->templateBytes;
  FormRunResult result;
  db::OpenOptions options;
  options.readOnly = true;
  options.readingOnly = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = ui::runAndReport([&] {
    db::ReadWorker worker(session.database().path(), options);
    RunLimits limits;
    limits.timeLimitMs = session.install.printQuerySeconds * 1000;
    QFuture<FormRunResult> f = worker.run<FormRunResult>([&](const db::Database& db) { return runForm(db, in, limits); });
    f.waitForFinished();
    result = f.result();
  });
  QApplication::restoreOverrideCursor();
  if (!ok || !result.pages) return;
  PreviewWindow w(result.pages, form->name, parent);
  w.exec();
}

}  // namespace

void registerPrintLayer() {
  if (!TPRINTDOC::templateEditor()) TPRINTDOC::templateEditor() = &TemplateEditor::edit;
  ui::setGridPrinter(&printList);
  setPrintLayer([](Session& session, const PrintRequest& request, QWidget* parent) {
    if (request.shippedForm) {
      previewShipped(session, request, parent);
      return;
    }
    TPRINTDOC dialog(session, parent);
    if (!dialog.prepare(request)) return;
    dialog.exec();
  });
}

}  // namespace kv::report
