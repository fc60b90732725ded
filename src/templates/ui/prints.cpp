#include "templates/ui/prints.h"

#include <QCoreApplication>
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
#include "core/services.h"
#include "core/session.h"
#include "templates/report/templatefile.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/reportview.h"

namespace kv::report {

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

QVariant objectData(const ObjectKey& k) { return QVariantList{k.kind, k.id}; }
ObjectKey objectKeyOf(const QVariant& v) {
  const QVariantList l = v.toList();
  return {l.value(0).toInt(), l.value(1).toLongLong()};
}
QVariant formData(const EditorFormKey& k) { return QVariantList{int(k.kind), k.id}; }
EditorFormKey formKeyOf(const QVariant& v) {
  const QVariantList l = v.toList();
  return {EditorFormKey::Kind(l.value(0).toInt()), l.value(1).toLongLong()};
}

void boldItem(QTreeWidgetItem* item) {
  QFont f = item->font(0);
  f.setBold(true);
  item->setFont(0, f);
}

}  // namespace

TPRINTS::TPRINTS(Session& session, QWidget* parent) : QDialog(parent), session_(session), logic_(session) {
  setObjectName(QStringLiteral("TPRINTS"));
  setWindowTitle(QStringLiteral("Редактор документов"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);

  bar_ = new QToolBar(this);
  bar_->setObjectName(QStringLiteral("printsToolBar"));
  bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  preview_ = new ReportView(this);
  addPrintCommands(bar_, this, preview_, [this] { return runName_; });
  auto* actions = new QToolButton(bar_);
  actions->setObjectName(QStringLiteral("btnActions"));
  actions->setText(QStringLiteral("Действия"));
  actions->setPopupMode(QToolButton::InstantPopup);
  actionsMenu_ = new QMenu(actions);
  const std::pair<const char*, void (TPRINTS::*)()> items[] = {
      {"Создать новую печатную форму", &TPRINTS::createNew},
      {"Создать на основании текущей", &TPRINTS::createFromCurrent},
      {"Редактировать печатную форму", &TPRINTS::editCurrent},
      {"Переименовать", &TPRINTS::renameCurrent},
      {"Удалить", &TPRINTS::deleteCurrent}};
  static const char* names[] = {"actCreateNew", "actCreateFrom", "actEditForm", "actRenameForm", "actDeleteForm"};
  int i = 0;
  for (const auto& [text, slot] : items)
    actionsMenu_->addAction(QString::fromUtf8(text), this, slot)->setObjectName(QLatin1String(names[i++]));
  actions->setMenu(actionsMenu_);
  bar_->addWidget(actions);
  lay->addWidget(bar_);

  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("captionLine"));
  caption_->setTextFormat(Qt::PlainText);
  lay->addWidget(caption_);

  auto* split = new QSplitter(this);
  auto* trees = new QSplitter(Qt::Vertical, split);
  forms_ = new QTreeWidget(trees);
  forms_->setObjectName(QStringLiteral("formTree"));
  forms_->setHeaderLabels({QStringLiteral("Печатные формы")});
  forms_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(forms_, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { actionsMenu_->popup(forms_->viewport()->mapToGlobal(at)); });
  connect(forms_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { chooseForm(formKeyOf(item->data(0, kNodeRole))); });
  objects_ = new QTreeWidget(trees);
  objects_->setObjectName(QStringLiteral("objectTree"));
  objects_->setHeaderLabels({QStringLiteral("Объекты")});
  connect(objects_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { chooseObject(objectKeyOf(item->data(0, kNodeRole))); });
  trees->addWidget(forms_);
  trees->addWidget(objects_);
  preview_->setObjectName(QStringLiteral("embeddedPreview"));
  connect(preview_, &ReportView::doubleClicked, this, [this] {
    if (!preview_->report() || preview_->report()->pages.empty()) return;
    PreviewWindow w(preview_->report(), runName_, this);
    w.view()->setCurrentPage(preview_->currentPage());
    w.exec();
  });
  split->addWidget(trees);
  split->addWidget(preview_);
  split->setStretchFactor(1, 1);
  split->setSizes({300, 900});
  lay->addWidget(split, 1);
  connect(&watcher_, &QFutureWatcher<EditorRun>::finished, this, &TPRINTS::finished);
  resize(1200, 820);
}

TPRINTS::~TPRINTS() {
  if (stop_) stop_->store(true);
  settleRun(watcher_);
}

db::ReadWorker& TPRINTS::reader() { return readingWorker(reader_, session_); }

bool TPRINTS::prepare(const EditorState& state) {
  state_ = state;
  if (!ui::runAndReport([&] { objectNodes_ = logic_.objectTree(state_); })) return false;
  objects_->clear();
  QHash<int, QTreeWidgetItem*> groups;
  QTreeWidgetItem* current = nullptr;
  for (const ObjectNode& n : objectNodes_) {
    QTreeWidgetItem* item = nullptr;
    if (n.key.kind == 0) {
      item = new QTreeWidgetItem(objects_, {n.name});
      boldItem(item);
      groups.insert(int(n.key.id), item);
    } else {
      item = new QTreeWidgetItem(groups.value(int(n.parent.id)), {n.name});
      if (!current && n.key.kind == state_.mode) current = item;
    }
    item->setData(0, kNodeRole, objectData(n.key));
  }
  objects_->expandAll();
  objectName_.clear();
  if (current) {
    objects_->setCurrentItem(current);
    objectName_ = current->text(0);
  }
  buildForms(std::nullopt);
  return true;
}

void TPRINTS::buildForms(std::optional<qint64> select) {
  if (!ui::runAndReport([&] { formNodes_ = logic_.formTree(state_.mode); })) return;
  forms_->clear();
  QTreeWidgetItem* groups[2] = {nullptr, nullptr};
  QTreeWidgetItem* chosen = nullptr;
  std::optional<qint64> first;
  for (const EditorFormNode& n : formNodes_) {
    QTreeWidgetItem* item = nullptr;
    if (n.key.kind != EditorFormKey::Form) {
      item = new QTreeWidgetItem(forms_, {n.name});
      boldItem(item);
      groups[n.key.kind == EditorFormKey::UserGroup ? 1 : 0] = item;
    } else {
      item = new QTreeWidgetItem(groups[n.userForm ? 1 : 0], {n.name});
      if (!first || n.key.id < *first) first = n.key.id;
      if (select && n.key.id == *select) chosen = item;
    }
    item->setData(0, kNodeRole, formData(n.key));
  }
  forms_->expandAll();
  if (chosen) forms_->setCurrentItem(chosen);
  const std::optional<qint64> run = select ? select : first;
  if (!chosen && first) selectForm(*first);
  if (run) runForm(*run);
}

void TPRINTS::selectForm(qint64 id) {
  for (QTreeWidgetItemIterator it(forms_); *it; ++it)
    if (formKeyOf((*it)->data(0, kNodeRole)) == EditorFormKey{EditorFormKey::Form, id}) {
      forms_->setCurrentItem(*it);
      return;
    }
}

std::optional<EditorFormKey> TPRINTS::currentForm() const {
  const QTreeWidgetItem* item = forms_->currentItem();
  if (!item) return std::nullopt;
  return formKeyOf(item->data(0, kNodeRole));
}

void TPRINTS::chooseForm(const EditorFormKey& key) {
  if (key.kind != EditorFormKey::Form) return;
  selectForm(key.id);
  runForm(key.id);
}

void TPRINTS::chooseObject(const ObjectKey& key) {
  if (key.kind == 0 || running_) return;
  for (const ObjectNode& n : objectNodes_) {
    if (!(n.key == key)) continue;
    state_ = n.state;
    objectName_ = n.name;
    for (QTreeWidgetItemIterator it(objects_); *it; ++it)
      if (objectKeyOf((*it)->data(0, kNodeRole)) == key) objects_->setCurrentItem(*it);
    buildForms(std::nullopt);
    return;
  }
}

void TPRINTS::setBusy(bool busy) {
  running_ = busy;
  forms_->setEnabled(!busy);
  objects_->setEnabled(!busy);
  bar_->setEnabled(!busy);
}

void TPRINTS::runForm(qint64 id) {
  if (running_) return;
  QString name;
  QByteArray bytes;
  if (!ui::runAndReport([&] {
        name = logic_.formName(id);
        bytes = logic_.templateOf(id);
      }))
    return;
  // The caption line is made anew on every run.
  caption_->setText(editorCaption(state_.mode, objectName_, name));
  runName_ = name;
  QString error;
  std::optional<ReportTemplate> tpl = readTemplate(bytes, &error);
  if (!error.isEmpty()) {
    ui::ShowInfo(QStringLiteral("Печатная форма «%1»: %2").arg(name, error));
    return;
  }
  setBusy(true);
  stop_ = std::make_shared<std::atomic_bool>(false);
  RunLimits limits;
  limits.timeLimitMs = session_.install.printQuerySeconds * 1000;
  auto stop = stop_;
  const EditorState state = state_;
  DocumentEditor* logic = &logic_;
  try {
    watcher_.setFuture(reader().run<EditorRun>([=](const db::Database& db) {
      EditorRun r;
      for (const BoundQuery& q : logic->dataSets(db, state))
        r.sets.push_back(runDataSetQuery(db, name, q.query, {q.id, 0}, limits, stop.get()));
      if (tpl) {
        bool stopped = false;
        r.pages = prepareReport(*tpl, r.sets, QDate::currentDate(), stop.get(), &stopped);
        if (stopped) throw Refusal(QStringLiteral("Печатная форма «%1»: подготовка страниц прервана.").arg(name));
      }
      return r;
    }));
  } catch (const Refusal& e) {
    setBusy(false);
    ui::ShowRefusal(e);
  }
}

void TPRINTS::finished() {
  setBusy(false);
  try {
    EditorRun r = watcher_.result();
    lastSets_ = std::move(r.sets);
    // A form without a template shows nothing.
    preview_->setReport(r.pages);
  } catch (const Refusal& e) {
    if (!(stop_ && stop_->load())) ui::ShowRefusal(e);
  } catch (const std::exception& e) {
    ui::ShowInfo(QStringLiteral("Печатная форма не подготовлена."), QString::fromLocal8Bit(e.what()));
  }
}

void TPRINTS::waitForRun() {
  while (running_) {
    settleRun(watcher_);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void TPRINTS::reject() {
  if (stop_) stop_->store(true);
  waitForRun();
  QDialog::reject();
}

void TPRINTS::createNew() {
  QString name;
  if (!ui::InputText(QStringLiteral("Новая печатная форма"), QStringLiteral("Введите наименование"), name)) return;
  qint64 made = 0;
  if (!ui::runAndReport([&] { made = logic_.createNew(state_.mode, name); })) return;
  buildForms(made);
}

void TPRINTS::createFromCurrent() {
  const std::optional<EditorFormKey> key = currentForm();
  if (!key || key->kind != EditorFormKey::Form) {
    ui::ShowInfo(QStringLiteral("Необходимо выбрать печатную форму из списка!"));
    return;
  }
  QString name;
  if (!ui::InputText(QStringLiteral("Новая печатная форма"), QStringLiteral("Введите наименование"), name)) return;
  qint64 made = 0;
  if (!ui::runAndReport([&] { made = logic_.createFrom(state_.mode, key->id, name); })) return;
  buildForms(made);
}

void TPRINTS::editCurrent() {
  const std::optional<EditorFormKey> key = currentForm();
  if (!key || key->kind != EditorFormKey::Form) return;
  if (!ui::runAndReport([&] { logic_.checkMayEdit(key->id); })) return;
  if (!TPRINTDOC::templateEditor()) return;
  QByteArray bytes;
  if (!ui::runAndReport([&] { bytes = logic_.templateOf(key->id); })) return;
  const std::optional<QByteArray> edited = TPRINTDOC::templateEditor()(this, bytes, lastSets_);
  if (!edited) return;
  if (!ui::AskYesNo(QStringLiteral("Сохранить измененную печатную форму ?"))) return;
  if (ui::runAndReport([&] { logic_.storeTemplate(key->id, *edited); })) runForm(key->id);
}

void TPRINTS::renameCurrent() {
  const std::optional<EditorFormKey> key = currentForm();
  if (!key || key->kind != EditorFormKey::Form) return;
  bool user = false;
  if (!ui::runAndReport([&] { user = logic_.isUserForm(key->id); })) return;
  if (!user) {
    ui::ShowInfo(QStringLiteral("Основные печатные формы нельзя переименовать!"));
    return;
  }
  QString name;
  if (!ui::InputText(QStringLiteral("Новая печатная форма"), QStringLiteral("Введите наименование"), name)) return;
  if (!ui::runAndReport([&] { logic_.rename(key->id, name); })) return;
  buildForms(key->id);
}

void TPRINTS::deleteCurrent() {
  const std::optional<EditorFormKey> key = currentForm();
  if (!key || key->kind != EditorFormKey::Form) return;
  bool user = false;
  if (!ui::runAndReport([&] { user = logic_.isUserForm(key->id); })) return;
  if (!user) {
    ui::ShowInfo(QStringLiteral("Основные печатные формы нельзя удалить!"));
    return;
  }
  if (!ui::AskYesNo(QStringLiteral("Удалить документ ?"))) return;
  if (!ui::runAndReport([&] { logic_.remove(key->id); })) return;
  buildForms(std::nullopt);
}

void registerDocumentEditor() {
  setDocumentEditorOpener([](Session& session, int kind, qint64 id, QWidget* parent) {
    EditorState state;
    state.mode = kind;
    switch (kind) {
      case kEditContract: state.contractId = id; break;
      case kEditCounterparty: state.agents[0] = id; break;
      case kEditMainDocument: state.docMainId = id; break;
      default: return;
    }
    TPRINTS dialog(session, parent);
    if (!dialog.prepare(state)) return;
    dialog.exec();
  });
}

}  // namespace kv::report
