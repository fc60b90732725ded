#include "userdocs/ui/userdocwindows.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/skins.h"
#include "core/util/money.h"
#include "counterparties/ui/directorywindows.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/reportview.h"
#include "userdocs/userdocprint.h"
#include "userdocs/ui/windowbits.h"
#include "userdocs/ui/userspecwindows.h"

namespace kv::userdocs {

using namespace ui;
using shapes::FieldChange;

namespace {

qint64 currentKey(const QListWidget* list) {
  const QListWidgetItem* i = list->currentItem();
  return i ? i->data(Qt::UserRole).toLongLong() : 0;
}

void selectKey(QListWidget* list, qint64 key) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toLongLong() == key) {
      list->setCurrentRow(i);
      return;
    }
  if (list->count() > 0 && !list->currentItem()) list->setCurrentRow(0);
}

void removeBodies(Session& s, const QList<qint64>& files) {
  QString error;
  if (!files::removeObjectFileBodies(s, files, &error)) ShowInfo(error);
}

// The kind's documents as the print shows them: the stored link and parties.
void showPrint(Session& s, const PrintRequest& r, QWidget* parent) {
  std::shared_ptr<report::PreparedReport> pages;
  const qint64 kind = r.secondId;
  PartyNames names;
  const QStringList agents = r.context.value(QStringLiteral("agents")).toStringList();
  for (int i = 0; i < 4 && i < agents.size(); ++i) names[i] = agents[i];
  if (!runAndReport([&] {
        pages = prepareUserDocument(s.database(), kind, r.objectId,
                                    r.context.value(QStringLiteral("contractId")).toLongLong(), names);
      }))
    return;
  if (!pages) return;  // a kind without a template prints nothing
  report::PreviewWindow w(pages, kindName(s.database(), kind), parent);
  w.setObjectName(QStringLiteral("userDocumentPreview"));
  w.exec();
}

}  // namespace

// ---------------------------------------------------------------- "Параметр"

TFormEditParam::TFormEditParam(Session& session, qint64 paramId, QWidget* parent)
    : QDialog(parent), session_(session), id_(paramId) {
  setObjectName(QStringLiteral("TFormEditParam"));
  setWindowTitle(QStringLiteral("Параметр"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(QStringLiteral("Новый параметр"), this);
  name_->setObjectName(QStringLiteral("editName"));
  name_->setMaxLength(255);
  form->addRow(QStringLiteral("Наименование"), name_);
  width_ = new QSpinBox(this);
  width_->setObjectName(QStringLiteral("spinWidth"));
  width_->setRange(10, 2000);
  width_->setValue(150);
  form->addRow(QStringLiteral("Длина поля"), width_);
  lay->addLayout(form);
  auto* group = new QGroupBox(QStringLiteral("Тип"), this);
  auto* g = new QVBoxLayout(group);
  const char* names[] = {"rbText", "rbDate", "rbMemo", "rbDirectory", "rbNumber"};
  for (int t = 1; t <= 5; ++t) {
    types_[t - 1] = new QRadioButton(paramTypeCaption(ParamType(t)), group);
    types_[t - 1]->setObjectName(QString::fromLatin1(names[t - 1]));
    g->addWidget(types_[t - 1]);
  }
  types_[0]->setChecked(true);
  lay->addWidget(group);
  auto* dir = new QHBoxLayout;
  directory_ = new QLineEdit(this);
  directory_->setObjectName(QStringLiteral("editDirectory"));
  directory_->setReadOnly(true);
  directory_->setPlaceholderText(QStringLiteral("Справочник"));
  chooseDirectory_ = new QPushButton(QStringLiteral("Выбрать"), this);
  chooseDirectory_->setObjectName(QStringLiteral("btnChooseDirectory"));
  chooseDirectory_->setAutoDefault(false);
  connect(chooseDirectory_, &QPushButton::clicked, this, &TFormEditParam::chooseDirectory);
  dir->addWidget(directory_, 1);
  dir->addWidget(chooseDirectory_);
  lay->addLayout(dir);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
  save->setObjectName(QStringLiteral("btnSave"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(save, &QPushButton::clicked, this, &TFormEditParam::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  auto dirEnabled = [this] {
    const bool on = types_[int(ParamType::Directory) - 1]->isChecked();
    directory_->setEnabled(on);
    chooseDirectory_->setEnabled(on);
  };
  for (QRadioButton* r : types_) connect(r, &QRadioButton::toggled, this, dirEnabled);
  if (id_ > 0) {
    if (const std::optional<Param> p = readParam(session_.database(), id_)) {
      name_->setText(p->name);
      width_->setValue(p->width);
      if (isParamType(p->type)) types_[p->type - 1]->setChecked(true);
      directory_->setText(p->comment);
    }
    // A parameter's type never changes: its column keeps it.
    for (QRadioButton* r : types_) r->setEnabled(false);
  }
  dirEnabled();
  applyWindowFont(session_, this);
  resize(380, sizeHint().height());
}

int TFormEditParam::checkedType() const {
  for (int t = 0; t < 5; ++t)
    if (types_[t]->isChecked()) return t + 1;
  return 1;
}

void TFormEditParam::chooseDirectory() {
  counterparties::DirectoryKindOptions o;
  o.userKindsOnly = true;
  if (const std::optional<QString> k = counterparties::pickDirectoryKind(session_, o, this)) directory_->setText(*k);
}

void TFormEditParam::save() {
  if (name_->text().trimmed().isEmpty()) return;  // the dialog stays open
  ParamInput in{name_->text(), checkedType(), width_->value(), directory_->text()};
  const bool ok = runAndReport([&] {
    if (id_ > 0) {
      editParam(session_, id_, in);
      saved_ = id_;
    } else {
      saved_ = createParam(session_, in);
    }
  });
  if (ok) accept();
}

// ---------------------------------------------------------------- "Параметры документов"

std::function<bool(TFormEditParam&)>& TFormDocSH::runParamDialog() {
  static std::function<bool(TFormEditParam&)> run = [](TFormEditParam& d) { return d.exec() == QDialog::Accepted; };
  return run;
}

TFormDocSH::TFormDocSH(Session& session, qint64 kind, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
  setObjectName(QStringLiteral("TFormDocSH"));
  setWindowTitle(QStringLiteral("Параметры документов"));
  auto* lay = new QHBoxLayout(this);
  auto* split = new QSplitter(this);
  lay->addWidget(split);

  auto* left = new QWidget(split);
  auto* l = new QVBoxLayout(left);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(QStringLiteral("Параметры документов"), left));
  auto* lbar = new ActionBar(left);
  lbar->setObjectName(QStringLiteral("barParams"));
  writing_ << barAction(lbar, QStringLiteral("Выбрать"), QStringLiteral("actChoose"), [this] { choose(); });
  writing_ << barAction(lbar, QStringLiteral("Добавить"), QStringLiteral("actAddParam"), [this] { addParam(); });
  writing_ << barAction(lbar, QStringLiteral("Изменить"), QStringLiteral("actEditParam"), [this] { editParam(); });
  writing_ << barAction(lbar, QStringLiteral("Удалить"), QStringLiteral("actDeleteParam"), [this] { deleteParam(); });
  barAction(lbar, QStringLiteral("Обновить"), QStringLiteral("actRefreshParams"), [this] { reload(); });
  l->addWidget(lbar);
  params_ = new QListWidget(left);
  params_->setObjectName(QStringLiteral("treeParams"));
  connect(params_, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
  l->addWidget(params_, 1);

  auto* right = new QWidget(split);
  auto* r = new QVBoxLayout(right);
  r->setContentsMargins(0, 0, 0, 0);
  heading_ = new QLabel(QStringLiteral("Параметры документа : ") + kindName(session_.database(), kind_), right);
  heading_->setObjectName(QStringLiteral("labelKind"));
  r->addWidget(heading_);
  auto* rbar = new ActionBar(right);
  rbar->setObjectName(QStringLiteral("barKindParams"));
  writing_ << barAction(rbar, QStringLiteral("Убрать"), QStringLiteral("actRemove"), [this] { remove(); });
  writing_ << barAction(rbar, QStringLiteral("Печатная форма"), QStringLiteral("actPrintForm"), [this] { designTemplate(); });
  barAction(rbar, QStringLiteral("Обновить"), QStringLiteral("actRefreshKind"), [this] { reload(); });
  barAction(rbar, QStringLiteral("Справка"), QStringLiteral("actHelp"), [] { openHelpTopic(kHelpTopic); });
  r->addWidget(rbar);
  kindParams_ = new QListWidget(right);
  kindParams_->setObjectName(QStringLiteral("treeKindParams"));
  connect(kindParams_, &QListWidget::itemDoubleClicked, this, [this] { remove(); });
  r->addWidget(kindParams_, 1);
  applyWindowFont(session_, this);
  applyRights();
  reload();
  resize(820, 520);
}

void TFormDocSH::applyRights() {
  const bool may = session_.rights.may(kDocsBan);
  for (QAction* a : std::as_const(writing_)) a->setEnabled(may);
}

void TFormDocSH::reload() {
  const qint64 keepLeft = currentKey(params_), keepRight = currentKey(kindParams_);
  params_->clear();
  kindParams_->clear();
  runAndReport([&] {
    for (const Param& p : allParams(session_.database())) {
      auto* i = new QListWidgetItem(p.name, params_);
      i->setData(Qt::UserRole, p.id);
      i->setToolTip(paramTypeCaption(ParamType(p.type)));
    }
    for (const KindParam& p : kindParamRows(session_.database(), kind_)) {
      auto* i = new QListWidgetItem(p.name, kindParams_);
      i->setData(Qt::UserRole, p.key);
    }
  });
  selectKey(params_, keepLeft);
  selectKey(kindParams_, keepRight);
}

void TFormDocSH::choose() {
  const qint64 p = currentKey(params_);
  if (p == 0) return;
  if (runAndReport([&] { addParamToKind(session_, kind_, p); })) reload();
}

void TFormDocSH::addParam() {
  TFormEditParam d(session_, 0, this);
  if (!runParamDialog()(d)) return;
  reload();
  selectKey(params_, d.savedId());
}

void TFormDocSH::editParam() {
  const qint64 p = currentKey(params_);
  if (p == 0) return;
  TFormEditParam d(session_, p, this);
  if (runParamDialog()(d)) reload();
}

void TFormDocSH::deleteParam() {
  const QListWidgetItem* i = params_->currentItem();
  if (!i) return;
  if (AskYesNo(QStringLiteral("Внимание ! При удалении параметр удаляется из всех документов!  Удалить параметр ") +
               i->text() + QStringLiteral("?")) != kYes)
    return;
  const qint64 p = i->data(Qt::UserRole).toLongLong();
  if (runAndReport([&] { userdocs::deleteParam(session_, p); })) reload();
}

void TFormDocSH::remove() {
  const QListWidgetItem* i = kindParams_->currentItem();
  if (!i) return;
  if (AskYesNo(QStringLiteral("Удалить параметр ") + i->text() + QStringLiteral(" из документа?")) != kYes) return;
  const qint64 key = i->data(Qt::UserRole).toLongLong();
  if (runAndReport([&] { removeParamFromKind(session_, key); })) reload();
}

void TFormDocSH::designTemplate() {
  TemplateDesign d;
  if (!runAndReport([&] {
        requireRight(session_, kDocsBan);
        d = templateDesign(session_.database(), kind_);
      }))
    return;
  const auto& editor = report::TPRINTDOC::templateEditor();
  std::optional<QByteArray> edited;
  if (editor) edited = editor(this, d.bytes, d.sets);
  // The first design keeps the blank form even when the editor is left without saving.
  if (runAndReport([&] { storeKindTemplate(session_, kind_, edited.value_or(d.bytes)); }) && !editor)
    ShowInfo(QStringLiteral("Редактор печатных форм в этой версии программы не подключен: сохранена пустая печатная форма."));
}

// ---------------------------------------------------------------- the card

TFORM_DOC_USER::TFORM_DOC_USER(Session& session, qint64 documentId, QWidget* parent)
    : CardForm(session, QStringLiteral("DOC_USER"), QStringLiteral("KOD"), parent), session_(session) {
  setObjectName(QStringLiteral("TFORM_DOC_USER"));
  setWindowTitle(QStringLiteral("Редактирование документа"));
  const db::Database& db = session.database();
  const std::optional<Document> d = readDocument(db, documentId);
  if (!d) {
    ShowInfo(shapes::kCardRowGone);
    return;
  }
  doc_ = *d;
  params_ = kindParams(db, doc_.kind);
  if (const std::optional<Param> missing = firstMissingColumn(db, params_)) {
    ShowInfo(missingColumnMessage(*missing));
    return;
  }
  // Which ban makes the card read-only follows the link as stored; the save asks again.
  editBan = doc_.contractId > 0 && !session.rights.may(kContractDocsBan) ? kContractDocsBan : kDocsBan;
  journalType = QStringLiteral("Пользовательский документ");
  QToolBar* bar = addCommandBar(QStringLiteral("cardToolBar"), kHelpTopic, Save | SaveClose | Close | Help);
  QAction* print = addCommand(QStringLiteral("Печать"), QStringLiteral("actPrint"), [this] { printDocument(); }, false);
  auto* ab = qobject_cast<ui::ActionBar*>(bar);
  for (QAction* a : bar->actions()) {
    const QString n = a->objectName();
    const QString name = n == QLatin1String("actSave") ? QStringLiteral("ToolButton173")
                         : n == QLatin1String("actSaveClose") ? QStringLiteral("ToolButton178")
                         : a == print ? QStringLiteral("ToolButton179") : QString();
    if (name.isEmpty()) continue;
    if (QWidget* w = ab ? ab->widgetForAction(a) : bar->widgetForAction(a)) w->setObjectName(name);
  }

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("cardTabs"));
  auto* page = new QWidget(tabs);
  auto* pl = new QVBoxLayout(page);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("ScrollBox1"));
  scroll->setWidgetResizable(true);
  auto* box = new QWidget(scroll);
  auto* form = new QFormLayout(box);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
  for (const Param& p : std::as_const(params_)) {
    auto* label = new QLabel(p.name, box);
    label->setWordWrap(true);
    label->setFixedWidth(180);
    QWidget* e = makeEditor(p, box);
    form->addRow(label, e);
  }
  scroll->setWidget(box);
  pl->addWidget(scroll, 1);

  auto* link = new QFormLayout;
  contract_ = new ui::PickerField(page);
  contract_->setObjectName(QStringLiteral("cxButtonEdit4"));
  contract_->setPicker([this](QWidget*) -> std::optional<ui::PickedRef> {
    chooseContract();
    return std::nullopt;  // chooseContract holds the choice itself
  });
  contract_->setOpener([this](const ui::PickedRef& held, QWidget* parent) { openContractCard(session_, held.key, held.text, parent); });
  link->addRow(QStringLiteral("Относится к договору"), contract_);
  bindReference(contract_, QStringLiteral("DOG_ID"), QStringLiteral("DOCNOMER"), QStringLiteral("Относится к договору"));
  for (int n = 1; n <= 4; ++n) {
    auto* c = new QComboBox(page);
    c->setObjectName(QStringLiteral("cxComboBox") + QString::number(n));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(255);
    parties_[n - 1] = c;
    const QString column = QStringLiteral("AGENT") + QString::number(n);
    bind(column, c, QStringLiteral("Контрагент") + QString::number(n));
    link->addRow(QStringLiteral("Контрагент") + QString::number(n), c);
  }
  pl->addLayout(link);
  tabs->addTab(page, QStringLiteral("Основные"));

  CardFiles files{.fileKind = kFileKind,
                  .objectKey = [](qint64 key) { return QString::number(key); },
                  .journalSuffix =
                      [this] {
                        return QStringLiteral(" для пользовательского документа № '%1'")
                            .arg(storedValue(QStringLiteral("NOMER_DOC")).toString());
                      },
                  .readOnly = [this] { return !session_.rights.may(kDocsBan) && !session_.rights.may(kDocFilesBan); }};
  tabs->addTab(makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(files)), QStringLiteral("Файлы"));
  files::acceptFileDrops(this, [this](const QStringList& paths) {
    if (loaded() && fileList() && (session_.rights.may(kDocsBan) || session_.rights.may(kDocFilesBan)))
      fileList()->attachDroppedFiles(paths);
  });
  addTasksTab(tabs, QStringLiteral("TabSheetTasks"), [this] {
    return TaskOwner{kTaskOwnerKind, storedValue(QStringLiteral("NOMER_DOC")).toString(), key()};
  });
  addMovementsTab(tabs, QStringLiteral("TabSheetMove"), [this] {
    return MovedDocument{3, key(), storedValue(QStringLiteral("NOMER_DOC")).toString()};
  });
  outerLayout()->addWidget(tabs, 1);

  validate = [this] {
    requireDocumentRight(session_, doc_.contractId, contract_->key());
    return true;
  };
  extraColumns << QStringLiteral("NOMER_DOC");
  journalEntry = [this](const QList<FieldChange>& changes) -> shapes::JournalEntry {
    QStringList lines;
    for (const FieldChange& c : changes)
      if (c.journalled) lines << QStringLiteral("%1 с '%2' на '%3';").arg(c.caption, c.oldText, c.newText);
    if (lines.isEmpty()) return {};
    return {journalType, QStringLiteral("Для пользовательского документа № '%1' изменены следующие параметры : \n")
                                 .arg(doc_.number) + lines.join(QLatin1Char('\n'))};
  };
  opened_ = load(documentId, false);
  if (opened_) {
    contract_->setReadOnly(readOnly());
    fillPartyLists(doc_.contractId);
  }
  resize(760, 620);
}

QWidget* TFORM_DOC_USER::paramEditor(const Param& p) const { return editors_.value(p.id); }

QWidget* TFORM_DOC_USER::makeEditor(const Param& p, QWidget* parent) {
  QWidget* shown = nullptr;
  QWidget* bound = nullptr;
  switch (ParamType(p.type)) {
    case ParamType::Date: {
      auto* e = ui::makeDateEdit(p.control, parent);
      bound = shown = e;
      break;
    }
    case ParamType::Memo: {
      auto* e = new QPlainTextEdit(parent);
      e->setObjectName(p.control);
      e->setMinimumHeight(80);
      e->setMaximumHeight(120);
      bound = shown = e;
      break;
    }
    case ParamType::Number: {
      auto* e = new QDoubleSpinBox(parent);
      e->setObjectName(p.control);
      e->setRange(-1e13, 1e13);
      e->setDecimals(2);
      e->setGroupSeparatorShown(true);
      e->setButtonSymbols(QAbstractSpinBox::NoButtons);
      e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      e->setMaximumWidth(160);
      e->setToolTip(p.comment);
      bound = shown = e;
      break;
    }
    case ParamType::Directory: {
      auto* holder = new QWidget(parent);
      auto* h = new QHBoxLayout(holder);
      h->setContentsMargins(0, 0, 0, 0);
      auto* e = new QLineEdit(holder);
      e->setObjectName(p.control);
      e->setToolTip(p.comment);
      auto* b = new QPushButton(QStringLiteral("Выбрать"), holder);
      b->setObjectName(p.control + QStringLiteral("Choose"));
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [this, p] { pickDirectoryValue(p); });
      h->addWidget(e, 1);
      h->addWidget(b);
      bound = e;
      shown = holder;
      break;
    }
    case ParamType::Text:
    default: {
      auto* e = new QLineEdit(parent);
      e->setObjectName(p.control);
      e->setMaxLength(255);
      bound = shown = e;
      break;
    }
  }
  editors_.insert(p.id, bound);
  bind(p.field, bound, p.name);
  return shown;
}

void TFORM_DOC_USER::pickDirectoryValue(const Param& p) {
  auto* e = qobject_cast<QLineEdit*>(editors_.value(p.id));
  if (!e || readOnly()) return;
  // Nothing chosen leaves the field as it is.
  if (const std::optional<Picked> v = runPicker(QStringLiteral("directory"), session_, {p.comment, 0}, this))
    e->setText(v->text);
}

void TFORM_DOC_USER::chooseContract() {
  if (readOnly()) return;
  const std::optional<Picked> c = runPicker(QStringLiteral("contract"), session_, {}, this);
  if (!c || c->key <= 0) return;
  contract_->setValue({c->key, c->text, {}});
  fillPartyLists(c->key);
}

void TFORM_DOC_USER::fillPartyLists(qint64 contractId) {
  QStringList names;
  runAndReport([&] { names = contractParties(session_.database(), contractId); });
  for (QComboBox* c : parties_) {
    const QString text = c->currentText();
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(names);
    c->setCurrentIndex(-1);
    c->setEditText(text);  // the texts stay as they were
  }
}

void TFORM_DOC_USER::printDocument() {
  QStringList agents;
  for (QComboBox* c : parties_) agents << c->currentText();
  printObject(session_,
              {kPrintKindUserDocument, key(), doc_.kind,
               {{QStringLiteral("contractId"), contract_->key()}, {QStringLiteral("agents"), agents}}},
              this);
}

// ---------------------------------------------------------------- the register

std::function<void(Session&, qint64, QWidget*)>& UserDocumentsWindow::cardOpener() {
  static std::function<void(Session&, qint64, QWidget*)> open = [](Session& s, qint64 id, QWidget* parent) {
    TFORM_DOC_USER card(s, id, parent);
    if (card.opened()) card.exec();
  };
  return open;
}

std::function<void(Session&, qint64, QWidget*)>& UserDocumentsWindow::kindEditorOpener() {
  static std::function<void(Session&, qint64, QWidget*)> open = [](Session& s, qint64 kind, QWidget* parent) {
    TFormDocSH w(s, kind, parent);
    w.exec();
  };
  return open;
}

UserDocumentsWindow::UserDocumentsWindow(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  setObjectName(QStringLiteral("UserDocuments"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(this);
  lay->addWidget(split);
  auto* left = new QGroupBox(QStringLiteral("Типы документов"), split);
  auto* l = new QVBoxLayout(left);
  auto* bar = new ActionBar(left);
  bar->setObjectName(QStringLiteral("barKinds"));
  kindWriting_ << barAction(bar, QStringLiteral("Добавить"), QStringLiteral("actAddKind"), [this] { addKind(); });
  kindWriting_ << barAction(bar, QStringLiteral("Изменить"), QStringLiteral("actEditKind"), [this] { editKind(); });
  kindWriting_ << barAction(bar, QStringLiteral("Удалить"), QStringLiteral("actDeleteKind"), [this] { deleteKind(); });
  barAction(bar, QStringLiteral("Обновить"), QStringLiteral("actRefreshKinds"), [this] { reloadKinds(); });
  l->addWidget(bar);
  kinds_ = new QListWidget(left);
  kinds_->setObjectName(QStringLiteral("dxDBTreeView5"));
  connect(kinds_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { loadKind(i->data(Qt::UserRole).toLongLong()); });
  connect(kinds_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* i) {
    if (i && i->data(Qt::UserRole).toLongLong() != kind_) loadKind(i->data(Qt::UserRole).toLongLong());
  });
  l->addWidget(kinds_, 1);
  auto* right = new QGroupBox(QStringLiteral("Документы"), split);
  docsLayout_ = new QVBoxLayout(right);
  docsHost_ = right;
  footer_ = new QLabel(right);
  footer_->setObjectName(QStringLiteral("labelSums"));
  docsLayout_->addWidget(footer_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // The whole tool bar stays in sight.
  left->setMinimumWidth(260);
  split->setSizes({left->minimumWidth(), 900});
  applyRights();
  reloadKinds();
}

void UserDocumentsWindow::applyRights() {
  const bool may = session_.rights.may(kDocsBan);
  for (QAction* a : std::as_const(kindWriting_)) a->setEnabled(may);
}

void UserDocumentsWindow::reloadKinds() {
  const qint64 keep = kind_;
  {
    const QSignalBlocker block(kinds_);
    kinds_->clear();
    runAndReport([&] {
      for (const Kind& k : userdocs::kinds(session_.database())) {
        auto* i = new QListWidgetItem(k.name, kinds_);
        i->setData(Qt::UserRole, k.id);
      }
    });
    selectKey(kinds_, keep);
  }
  loadKind(currentKey(kinds_));
}

void UserDocumentsWindow::loadKind(qint64 kind) {
  // Under the ban on documents nothing is listed, as the kinds' "Изменить" is off.
  if (!session_.rights.may(kDocsBan)) kind = 0;
  kind_ = kind;
  if (list_) {
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
  }
  footer_->clear();
  if (kind == 0) return;
  QList<Param> params;
  db::SqlPiece q;
  if (!runAndReport([&] {
        params = kindParams(session_.database(), kind);
        q = documentsQuery(session_, kind, contract_.id);
      }))
    return;
  using shapes::ListColumn;
  shapes::ListDeclaration d;
  d.objectName = QStringLiteral("cxGridDocUser");
  d.title = kindName(session_.database(), kind);
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  d.keyColumn = QStringLiteral("KOD");
  d.columns << ListColumn{QStringLiteral("NDOC"), QStringLiteral("Номер договора"), ListColumn::Kind::Text, 130};
  d.columns << ListColumn{QStringLiteral("NOMER_DOC"), QStringLiteral("Номер документа"), ListColumn::Kind::Text, 120};
  const int partyColumns = contract_.id > 0 ? 2 : 4;
  for (int n = 1; n <= partyColumns; ++n)
    d.columns << ListColumn{QStringLiteral("AGENT") + QString::number(n), QStringLiteral("Контрагент") + QString::number(n),
                            ListColumn::Kind::Text, 180};
  const QStringList have = session_.database().columns(QStringLiteral("DOC_USER"));
  for (const Param& p : std::as_const(params)) {
    if (!have.contains(p.field, Qt::CaseInsensitive)) continue;  // a column that is gone is not listed
    const ListColumn::Kind k = p.type == int(ParamType::Number) ? ListColumn::Kind::Money
                               : p.type == int(ParamType::Date) ? ListColumn::Kind::Date
                                                                : ListColumn::Kind::Text;
    d.columns << ListColumn{p.field, p.name, k, p.width};
  }
  d.hiddenFields = {QStringLiteral("DOG_ID"), QStringLiteral("AGENT1"), QStringLiteral("AGENT2"), QStringLiteral("AGENT3"),
                    QStringLiteral("AGENT4")};
  d.editBan = contract_.id > 0 && !session_.rights.may(kContractDocsBan) ? kContractDocsBan : kDocsBan;
  d.helpTopic = kHelpTopic;
  d.filterHint = shapes::kFilterRowHint;
  using shapes::ListCommand;
  d.commands = {{ListCommand::Add, {}}, {ListCommand::Open, QStringLiteral("Открыть")}, {ListCommand::Delete, {}},
                {ListCommand::Excel, {}}, {ListCommand::Refresh, {}}, {ListCommand::Help, {}}};
  list_ = new ui::ListForm(session_, d, docsHost_);
  docsLayout_->insertWidget(0, list_, 1);
  list_->deleteQuestion = QStringLiteral("Удалить документ?");
  list_->onAdd = [this] { addDocument(); };
  list_->onOpen = [this](qint64) { openDocument(); };
  list_->onDelete = [this](qint64 key) {
    const QList<qint64> files = userdocs::deleteDocument(session_, key);
    removeBodies(session_, files);
    list_->reload();
    if (contract_.countsChanged) contract_.countsChanged();
  };
  list_->addCommand(QStringLiteral("Открыть договор"), QStringLiteral("actOpenContract"), [this] { openContract(); },
                    ui::ListForm::Place::End);
  QAction* print = list_->addCommand(QStringLiteral("Печать"), QStringLiteral("actPrintMenu"), [] {}, ui::ListForm::Place::End);
  auto* menu = new QMenu(list_);
  menu->addAction(QStringLiteral("Список"), this, [this] { printList(); })->setObjectName(QStringLiteral("actPrintList"));
  menu->addAction(QStringLiteral("Документ"), this, [this] { printDocument(); })->setObjectName(QStringLiteral("actPrintDocument"));
  print->setMenu(menu);
  if (QToolButton* b = list_->toolBar()->buttonFor(print)) b->setPopupMode(QToolButton::InstantPopup);
  connect(list_, &ui::ListForm::reloaded, this, [this] { updateFooter(); });
  list_->reload();
}

void UserDocumentsWindow::updateFooter() {
  if (!list_ || kind_ == 0) return;
  QStringList sums, names;
  for (const Param& p : kindParams(session_.database(), kind_))
    if (p.type == int(ParamType::Number) && list_->definition().columns.end() !=
                                                 std::find_if(list_->definition().columns.begin(), list_->definition().columns.end(),
                                                              [&](const shapes::ListColumn& c) { return c.field == p.field; })) {
      sums << QStringLiteral("SUM(%1)").arg(db::quoteName(p.field));
      names << p.name;
    }
  if (sums.isEmpty()) {
    footer_->clear();
    return;
  }
  list_->readAggregates(sums, [this, names](const QVariantList& values) {
    if (values.size() != names.size()) return;
    QStringList parts;
    for (int i = 0; i < names.size(); ++i) parts << names[i] + QStringLiteral(": ") + Money::fromDouble(values[i].toDouble()).toText(true);
    footer_->setText(QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
  });
}

void UserDocumentsWindow::addKind() {
  QString name;
  if (InputText(QStringLiteral("Наименование шаблона"), QStringLiteral("Создание шаблона"), name) != kYes ||
      name.trimmed().isEmpty())
    return;
  qint64 id = 0;
  if (!runAndReport([&] { id = userdocs::addKind(session_, name); })) return;
  kind_ = id;
  reloadKinds();
  editKind();
}

void UserDocumentsWindow::editKind() {
  const qint64 k = currentKey(kinds_);
  if (k == 0 || !session_.rights.may(kDocsBan)) return;
  kindEditorOpener()(session_, k, this);
  loadKind(k);
}

void UserDocumentsWindow::deleteKind() {
  const qint64 k = currentKey(kinds_);
  if (k == 0) return;
  if (AskYesNo(QStringLiteral("При удалении все документы данного типа удалятся! Удалить тип документа?")) != kYes) return;
  QList<qint64> files;
  if (!runAndReport([&] { files = userdocs::deleteKind(session_, k); })) return;
  removeBodies(session_, files);
  kind_ = 0;
  reloadKinds();
  if (contract_.countsChanged) contract_.countsChanged();
}

void UserDocumentsWindow::addDocument() {
  if (kind_ == 0) return;
  qint64 id = 0;
  if (!runAndReport([&] { id = userdocs::addDocument(session_, kind_, contract_.id); })) return;
  list_->reload();
  list_->selectKey(id);
  if (contract_.countsChanged) contract_.countsChanged();
  cardOpener()(session_, id, this);
  if (list_) {
    list_->reload();
    list_->selectKey(id);
  }
}

void UserDocumentsWindow::openDocument() {
  if (!list_) return;
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  cardOpener()(session_, id, this);
  if (list_) {
    list_->reload();
    list_->selectKey(id);
  }
}

void UserDocumentsWindow::deleteDocument() {
  if (list_) list_->runDelete();
}

void UserDocumentsWindow::openContract() {
  if (!list_ || list_->currentKey() == 0) return;
  const qint64 c = list_->currentValue(QStringLiteral("DOG_ID")).toLongLong();
  if (c <= 0) return;
  // A snapshot is never opened from here; the card says when the contract is gone.
  if (session_.database().hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE \"Код\" = ? AND COALESCE(ORIGIN_ID, 0) <> 0"), {c}))
    return;
  openContractCard(session_, c, list_->currentValue(QStringLiteral("NDOC")).toString(), this);
}

void UserDocumentsWindow::printList() {
  if (!list_) return;
  list_->readToEnd();
  ui::PrintGrid(list_->grid(), list_->definition().title, this);
}

void UserDocumentsWindow::printDocument() {
  if (!list_ || list_->currentKey() == 0 || kind_ == 0) return;
  QStringList agents;
  for (int n = 1; n <= 4; ++n) agents << list_->currentValue(QStringLiteral("AGENT") + QString::number(n)).toString();
  // A stored document prints with its own link and parties.
  printObject(session_,
              {kPrintKindUserDocument, list_->currentKey(), kind_,
               {{QStringLiteral("contractId"), list_->currentValue(QStringLiteral("DOG_ID")).toLongLong()},
                {QStringLiteral("agents"), agents}}},
              this);
}

void registerUserDocuments() {
  registerUserSpecifications();
  registerPrintRoute(kPrintKindUserDocument, showPrint);
  shell::registerDockedList(shell::DockSlot::UserDocuments, [](Session& s, QWidget* host) -> QWidget* {
    return new UserDocumentsWindow(s, {}, host);
  });
  contracts::registerCardTab({QStringLiteral("tabDocUser"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new UserDocumentsWindow(s, c, parent);
                              },
                              [](const db::Database& db, const contracts::ContractContext& c) {
                                return db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_USER WHERE DOG_ID = ?"), {c.id}).toInt();
                              }});
}

}  // namespace kv::userdocs
