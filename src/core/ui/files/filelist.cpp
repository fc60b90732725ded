/*
 * Shows one owner's stored files and links in a grid and runs the commands on them, for either an
 * object's rows or a contract's. Every command picks between the two sets of calls by table(),
 * which depends only on contractId. Cards set the public members first and then call apply(),
 * which builds the condition and reads the rows; showing the widget does the same again. Database
 * work runs inside runAndReport, and after a change the list is reloaded before a row is selected.
 * The last file opened, added or replaced is remembered in workingKey_, because saving text for
 * search works on that file and not on the current row.
 */
#include "core/ui/shapes/actionbar.h"
#include "core/ui/files/filelist.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/files/fileopening.h"
#include "core/ui/files/filedrop.h"
#include "core/installsettings.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/dialogs.h"
#include "core/ui/skins.h"
#include "core/rights.h"
#include "core/ui/filedialogs.h"

namespace kv::files {

namespace {

// Shared by the whole process. Both functions start empty, and each is tested on its own, so
// replacing one chooser leaves the other at the real dialog.
FilePickers g_pickers;
// Shared by the whole process because addLink() and replace() create their dialog as a local
// variable, which a caller could not reach to fill in.
std::function<void(TInputLink&)> g_linkRunner;

const QString kDescriptionCaption = QStringLiteral("Описание");
const QString kDescriptionPrompt = QStringLiteral("Введите описание файла");

TextOptions textOptionsFor(QWidget* parent) { return textWithProgress(parent); }

}  // namespace

TextOptions textWithProgress(QWidget* parent) {
  TextOptions t;
  // The callback keeps the bare parent pointer, so the options must not be used after that widget
  // is gone. The callers here build them for a single call and do not store them.
  t.extract = [parent](const QString& path, const ExtractGates& gates) {
    return extractFileTextWithProgress(path, gates, parent);
  };
  return t;
}

void setFilePickers(FilePickers pickers) { g_pickers = std::move(pickers); }

QString pickOpenFile(QWidget* parent, const QString& title) {
  if (g_pickers.openFile) return g_pickers.openFile(parent, title);
  // The chooser opens at reportFolder(). An empty result means the user cancelled, and callers
  // must stop on it before using the path.
  return kv::ui::openFileName(parent, title, reportFolder());
}

QString pickFolder(QWidget* parent, const QString& title) {
  if (g_pickers.folder) return g_pickers.folder(parent, title);
  return kv::ui::existingDirectory(parent, title, reportFolder());
}

QString linkKindCaption(LinkKind kind) {
  switch (kind) {
    case LinkKind::Web:
      return QStringLiteral("Ссылка на сайт (облако)");
    case LinkKind::File:
      return QStringLiteral("Ссылка на файл");
    case LinkKind::Folder:
      return QStringLiteral("Ссылка на каталог");
  }
  // Reached only by a value outside the three enumerators. The switch has no default branch, so a
  // compiler can warn when a new kind is added without a caption.
  return {};
}

// ---- TInputLink ----

TInputLink::TInputLink(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TInputLink"));
  setWindowTitle(QStringLiteral("Добавление ссылки на файл"));
  auto* lay = new QVBoxLayout(this);
  text_ = new QLabel(QStringLiteral("Ссылка"), this);
  text_->setObjectName(QStringLiteral("text"));
  lay->addWidget(text_);
  auto* row = new QHBoxLayout;
  value_ = new QLineEdit(this);
  value_->setObjectName(QStringLiteral("value"));
  value_->setMinimumWidth(420);
  row->addWidget(value_, 1);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(QStringLiteral("btnBrowse"));
  browse_->hide();
  row->addWidget(browse_);
  lay->addLayout(row);
  auto* commentLabel = new QLabel(QStringLiteral("Описание"), this);
  lay->addWidget(commentLabel);
  comment_ = new QLineEdit(this);
  comment_->setObjectName(QStringLiteral("comment"));
  lay->addWidget(comment_);
  hint_ = new QLabel(QStringLiteral("Укажите ссылку полностью, например: https://www.example.ru"), this);
  hint_->setObjectName(QStringLiteral("hint"));
  lay->addWidget(hint_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* yes = new QPushButton(QStringLiteral("Да"), this);
  yes->setObjectName(QStringLiteral("btnYes"));
  yes->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(yes);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(yes, &QPushButton::clicked, this, &TInputLink::confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse_, &QPushButton::clicked, this, &TInputLink::browse);
}

// Must run before each run(): the constructor only sets the texts of a web link, and confirm()
// empties both editors, so a dialog shown a second time would start blank. The results are cleared
// too, so that nothing from an earlier use is taken for a new answer.
void TInputLink::prepare(LinkKind kind, const QString& link, const QString& description) {
  kind_ = kind;
  const QString caption = linkKindCaption(kind);
  setWindowTitle(caption);
  text_->setText(caption);
  value_->setText(link);
  comment_->setText(description);
  hint_->setVisible(kind == LinkKind::Web);
  browse_->setVisible(kind != LinkKind::Web);
  confirmed = false;
  linkText.clear();
  linkDescription.clear();
}

void TInputLink::setRunner(std::function<void(TInputLink&)> runner) { g_linkRunner = std::move(runner); }

// The answer comes from the confirmed flag and not from the code exec() returns, because a runner
// gives no such code. The flag is reset first, so a dialog confirmed once and cancelled the next
// time returns false.
bool TInputLink::run() {
  confirmed = false;
  ui::applyFontSize(this, ui::uiFontSize());
  if (g_linkRunner)
    g_linkRunner(*this);
  else
    exec();
  return confirmed;
}

void TInputLink::confirm() {
  if (value_->text().trimmed().isEmpty()) {
    ui::ShowInfo(QStringLiteral("Не указанна ссылка!"));
    return;
  }
  // The results are copied before the editors are cleared, since callers read linkText and
  // linkDescription after the dialog has closed. The link loses its outer spaces, the description
  // is kept as typed.
  linkText = value_->text().trimmed();
  linkDescription = comment_->text();
  confirmed = true;
  value_->clear();
  comment_->clear();
  accept();
}

// A web link has no chooser, so chosen stays empty for it. An empty choice, as after a cancel,
// leaves the text already in the editor.
void TInputLink::browse() {
  QString chosen;
  if (kind_ == LinkKind::File)
    chosen = pickOpenFile(this, linkKindCaption(kind_));
  else if (kind_ == LinkKind::Folder)
    chosen = pickFolder(this, QStringLiteral("Выберите папку:"));
  if (!chosen.isEmpty()) value_->setText(chosen);
}

// ---- TLIST_FILE ----

TLIST_FILE::TLIST_FILE(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("TLIST_FILE"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);

  ui::ListDeclaration def;
  def.objectName = QStringLiteral("gridFiles");
  def.title = QStringLiteral("Файлы");
  // The owner's condition (bound values) is set by applyState and met by the owner index. Only
  // columns the grid shows are read: a value stored after the body would be reached only by
  // reading through the whole body.
  def.selectSql = QStringLiteral("SELECT KOD, NAME_FILES, COMMENT, IS_FILES, KOD_OBJ, IS_LINK, IS_CAT FROM FILES_OTHE");
  // The contract query in applyState() renames its own columns to KOD, NAME_FILES and COMMENT, so
  // this key and the columns below serve both tables. A column added here must be given by both
  // queries.
  def.keyColumn = QStringLiteral("KOD");
  using K = ui::ListColumn::Kind;
  def.columns = {{QStringLiteral("COMMENT"), QStringLiteral("Примечание"), K::Text, 260},
                  {QStringLiteral("NAME_FILES"), QStringLiteral("Файл"), K::Text, 260},
                  {QStringLiteral("IS_LINK"), QStringLiteral("Ссылка"), K::Bool, 60},
                  {QStringLiteral("IS_CAT"), QStringLiteral("Каталог"), K::Bool, 60}};
  def.orderBy = QStringLiteral("NAME_FILES DESC");
  def.filterRow = false;
  def.showExport = false;
  def.showPrint = false;
  def.showRefresh = false;
  // Export and delete take all selected rows through selectedKeys(); viewing, replacing and
  // editing the comment take only the current one.
  def.multiSelect = true;
  def.emptyText = QStringLiteral("<Нет данных для отображения>");
  list_ = new ui::ListForm(session_, def, this);
  list_->onOpen = [this](qint64) { view(); };
  list_->openAction()->setText(QStringLiteral("Просмотр"));
  viewAct_ = list_->openAction();
  lay->addWidget(list_, 1);

  ui::ActionBar* bar = list_->toolBar();
  auto* addMenu = new QMenu(this);
  addMenu->setObjectName(QStringLiteral("menuAdd"));
  // The object names matter beyond tests: updateRowCommands() finds the save-text item in this
  // menu by the name "actSaveText", and renaming it would leave that item enabled on an empty
  // list.
  auto item = [&](const QString& caption, const char* name, auto fn) {
    QAction* a = addMenu->addAction(caption, this, fn);
    a->setObjectName(QLatin1String(name));
  };
  item(QStringLiteral("Файл"), "actAddFile", [this] { addFile(); });
  item(linkKindCaption(LinkKind::Web), "actAddWebLink", [this] { addLink(LinkKind::Web); });
  item(linkKindCaption(LinkKind::File), "actAddFileLink", [this] { addLink(LinkKind::File); });
  item(linkKindCaption(LinkKind::Folder), "actAddFolderLink", [this] { addLink(LinkKind::Folder); });
  item(QStringLiteral("Сохранить текст документа для поиска по содержимому"), "actSaveText", [this] { saveText(); });
  addAct_ = new QAction(QStringLiteral("Добавить"), this);
  addAct_->setObjectName(QStringLiteral("actAddMenu"));
  addAct_->setMenu(addMenu);
  bar->addAction(addAct_);
  // The action has a menu but no handler of its own, so the button has to open the menu on a plain
  // click.
  if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(addAct_))) {
    addButton_ = b;
    b->setPopupMode(QToolButton::InstantPopup);
  }
  replaceAct_ = bar->addAction(QStringLiteral("Заменить"), this, [this] { replace(); });
  replaceAct_->setObjectName(QStringLiteral("actReplace"));
  commentAct_ = bar->addAction(QStringLiteral("Изменить примечание"), this, [this] { editComment(); });
  commentAct_->setObjectName(QStringLiteral("actComment"));
  exportAct_ = bar->addAction(QStringLiteral("Выгрузить "), this, [this] { exportSelected(); });
  exportAct_->setObjectName(QStringLiteral("actExport"));
  deleteAct_ = bar->addAction(QStringLiteral("Удалить"), this, [this] { deleteSelected(); });
  deleteAct_->setObjectName(QStringLiteral("actDeleteFiles"));

  // Commands on a row wait for one: on an empty list they would do nothing.
  connect(list_, &ui::ListForm::currentChanged, this, [this] { updateRowCommands(); });

  slowDown_ = new QLabel(ui::fileTextHint(), this);
  slowDown_->setObjectName(QStringLiteral("labelSlowDown"));
  slowDown_->setWordWrap(true);
  lay->addWidget(slowDown_);
  // Must stay last: applyState() uses the actions, the add menu and the hint label made above. The
  // owner is not set yet, so no reload is asked for here; apply() or the first show does that.
  applyState();
}

TLIST_FILE::~TLIST_FILE() = default;

// The order matters: the reload has to run with the condition of the new owner.
void TLIST_FILE::apply() {
  applyState();
  requery();
}

// The list's own journalSuffix replaces the one inside contractLinks, so a change to the public
// member takes effect without touching the links.
ContractFileLinks TLIST_FILE::links() const {
  ContractFileLinks l = contractLinks;
  l.journalSuffix = journalSuffix;
  return l;
}

void TLIST_FILE::applyState() {
  // A remembered key belongs to the owner it was seen under. When contractId goes from 5 to 7,
  // workingKey_ drops to 0, so saveText() cannot work on a file of contract 5. Showing the list
  // again with the same owner keeps the key.
  if (objectKind != boundKind_ || objectKey != boundKey_ || contractId != boundContract_) {
    boundKind_ = objectKind;
    boundKey_ = objectKey;
    boundContract_ = contractId;
    workingKey_ = 0;
  }
  if (table() == FileTable::Contract) {
    // The same result columns over Files; the condition meets the index on DOG_ID.
    list_->setQuery(QStringLiteral("SELECT \"Код\" AS KOD, file AS NAME_FILES, name_file AS COMMENT, IS_LINK, IS_CAT, "
                                   "DOG_ID, is_sog, is_dop_sog, is_pretenz FROM Files"),
                    {});
    QString condition = QStringLiteral("DOG_ID = ?");
    QVariantList binds{contractId};
    // Each id that is set narrows the list further, and its value is appended together with its
    // placeholder so that the two stay in step. Contract 12 with sogId "5" gives "DOG_ID = ? AND
    // is_sog = ?" with the values 12 and "5"; with no id set, all files of contract 12 are listed.
    // The column names are fixed here and only values are bound.
    for (const auto& [column, value] : {std::pair{"is_sog", contractLinks.sogId}, std::pair{"is_dop_sog", contractLinks.dopSogId},
                                        std::pair{"is_pretenz", contractLinks.pretenzId}})
      if (!value.isEmpty()) {
        condition += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" = ?");
        binds << value;
      }
    list_->setCondition(condition, binds);
  } else {
    list_->setCondition(QStringLiteral("IS_FILES = ? AND KOD_OBJ = ?"), {objectKind, objectKey});
  }
  addAct_->setEnabled(!readOnly);
  updateRowCommands();
  // Viewing by double click stays; the tool bar offers nothing to a read-only list.
  list_->toolBar()->setEnabled(!readOnly);
  slowDown_->setVisible(ui::fileTextLoadingOn());
}

void TLIST_FILE::updateRowCommands() {
  // A key of 0 stands for no current row, here and in the commands. This runs on each change of
  // the current row and at the end of a state change, so both readOnly and the row are taken into
  // account.
  const bool hasRow = list_->currentKey() != 0;
  for (QAction* a : {replaceAct_, commentAct_, exportAct_, deleteAct_}) a->setEnabled(!readOnly && hasRow);
  // Storing the text needs a file in the list.
  if (auto* saveText = addAct_->menu()->findChild<QAction*>(QStringLiteral("actSaveText")))
    saveText->setEnabled(!readOnly && hasRow);
}

// The state is applied again before the reload because a card may have changed the public members
// since the last apply().
void TLIST_FILE::showEvent(QShowEvent* e) {
  ui::applyFontSize(this, session_.fontSize);
  applyState();
  QWidget::showEvent(e);
  requery();
}

void TLIST_FILE::requery() { list_->reload(); }

// The commands ask this themselves although the tool bar is disabled when read-only, since they
// are public and a card's drop arrives without the tool bar. view() does not ask, so a read-only
// list can still open files.
bool TLIST_FILE::mayChange() {
  if (!readOnly) return true;
  ui::ShowInfo(kNoRightMessage);
  return false;
}

TextOptions TLIST_FILE::textOptions() { return textOptionsFor(this); }

void TLIST_FILE::requireListed(qint64 key) const {
  // Does nothing for an object's files. For a contract it throws on a key outside the list's
  // scope, so each caller keeps it inside runAndReport and ahead of the action it guards.
  if (table() == FileTable::Contract) requireContractFileIn(session_, key, contractId, contractLinks);
}

void TLIST_FILE::view() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  // A link has no stored content to take text from, so opening one leaves the earlier working file
  // in place.
  if (!list_->currentValue(QStringLiteral("IS_LINK")).toBool()) workingKey_ = key;
  if (!ui::runAndReport([&] { requireListed(key); })) return;
  openFileRow(session_, table(), key);
}

void TLIST_FILE::addFile() {
  if (!mayChange()) return;
  const QString path = pickOpenFile(this, QStringLiteral("Открыть"));
  if (path.isEmpty()) return;
  QString comment;
  if (ui::InputText(kDescriptionCaption, kDescriptionPrompt, comment) != ui::kYes) return;
  ui::runAndReport([&] {
    // If adding throws, the assignment does not happen and the previous working file stays. The
    // reload comes before selectKey() because the new row is not in the list until it is read.
    workingKey_ = table() == FileTable::Contract
                      ? addContractFile(session_, contractId, path, comment, links(), textOptions())
                      : addObjectFile(session_, owner(), path, comment, textOptions());
    list_->reload();
    list_->selectKey(workingKey_);
  });
}

void TLIST_FILE::addLink(LinkKind kind) {
  if (!mayChange()) return;
  TInputLink dlg(this);
  dlg.prepare(kind);
  if (!dlg.run()) return;
  const bool folder = kind == LinkKind::Folder;
  ui::runAndReport([&] {
    const qint64 key = table() == FileTable::Contract
                           ? addContractLink(session_, contractId, dlg.linkText, dlg.linkDescription, folder, links())
                           : addObjectLink(session_, owner(), dlg.linkText, dlg.linkDescription, folder);
    list_->reload();
    list_->selectKey(key);
  });
}

void TLIST_FILE::saveText() {
  if (!mayChange()) return;
  if (workingKey_ == 0) {
    // The text is taken from the file last opened, added or replaced; say so rather than do nothing.
    if (list_->rowCount() > 0)
      ui::ShowInfo(QStringLiteral("Текст сохраняется для файла, открытого, добавленного или заменённого последним: "
                                  "сначала откройте нужный файл кнопкой «Просмотр»."));
    return;
  }
  ui::runAndReport([&] {
    // The key was remembered earlier and may no longer be within the list's scope, so it is
    // checked again before the text is stored.
    requireListed(workingKey_);
    refreshFileText(session_, table(), workingKey_, textOptions());
  });
}

void TLIST_FILE::replace() {
  if (!mayChange()) return;
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  ui::runAndReport([&] {
    requireListed(key);
    // The row is read afresh and the grid's values are not used, since it may have been changed or
    // deleted since the list was loaded. When it is gone, the list is only reloaded.
    const std::optional<FileRow> row = readFileRow(session_, table(), key);
    if (!row) {
      list_->reload();
      return;
    }
    // The fresh row decides the path: a link is edited in the link dialog with its present texts,
    // a stored file gets a new file and comment. Cancelling any of the dialogs returns from the
    // lambda before anything is written or reloaded.
    if (!row->isStoredFile()) {
      // A row does not tell a web link from a file link; a bare path reads as a file link.
      const LinkKind kind = row->isFolder ? LinkKind::Folder
                            : classifyLink(row->name).kind == LinkTarget::Kind::Local ? LinkKind::File
                                                                                      : LinkKind::Web;
      TInputLink dlg(this);
      dlg.prepare(kind, row->name, row->comment);
      if (!dlg.run()) return;
      editFileLink(session_, table(), key, dlg.linkText, dlg.linkDescription);
    } else {
      const QString path = pickOpenFile(this, QStringLiteral("Открыть"));
      if (path.isEmpty()) return;
      QString comment;
      if (ui::InputText(kDescriptionCaption, kDescriptionPrompt, comment) != ui::kYes) return;
      if (table() == FileTable::Contract)
        replaceContractFile(session_, key, path, comment, journalSuffix, textOptions());
      else
        replaceObjectFile(session_, key, path, comment, textOptions());
      // Set only for a stored file; editing a link does not make it the working row.
      workingKey_ = key;
    }
    list_->reload();
    list_->selectKey(key);
  });
}

void TLIST_FILE::editComment() {
  if (!mayChange() || list_->rowCount() == 0) return;
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  ui::runAndReport([&] {
    requireListed(key);
    if (table() == FileTable::Contract ? EditContractFileName(session_, key) : EditObjectFileComment(session_, key))
      list_->reload();
  });
}

void TLIST_FILE::exportSelected() {
  if (!mayChange()) return;
  const QList<qint64> keys = list_->selectedKeys();
  if (keys.isEmpty()) return;
  const QString folder = pickFolder(this, QStringLiteral("Выберите папку для выгрузки"));
  if (folder.isEmpty()) return;
  ui::runAndReport([&] {
    // All keys are checked before the first file is written. With keys 3, 4 and 9 where 9 is
    // outside the contract, nothing is exported. Failures of single files during the export are
    // collected in r.errors and told together at the end.
    for (qint64 key : keys) requireListed(key);
    const ExportResult r = table() == FileTable::Contract ? exportContractFiles(session_, keys, folder)
                                                          : exportObjectFiles(session_, keys, folder);
    if (!r.errors.isEmpty())
      ui::ShowInfo(QStringLiteral("Не все файлы выгружены:\n") + r.errors.join(u'\n'));
  });
}

void TLIST_FILE::deleteSelected() {
  if (!mayChange() || list_->rowCount() == 0) return;
  const QList<qint64> keys = list_->selectedKeys();
  if (keys.isEmpty()) return;
  if (ui::AskYesNo(QStringLiteral("Удалить файлы из списка?")) != ui::kYes) return;
  ui::runAndReport([&] {
    for (qint64 key : keys) requireListed(key);
    QString bodyError;
    if (table() == FileTable::Contract)
      deleteContractFiles(session_, keys, journalSuffix, &bodyError);
    else
      deleteObjectFiles(session_, keys, &bodyError);
    // The remembered key must not outlive its row, or saveText() would be run for a deleted file.
    // It is cleared before bodyError is shown, as that text does not undo the deletion.
    if (keys.contains(workingKey_)) workingKey_ = 0;
    if (!bodyError.isEmpty()) ui::ShowInfo(bodyError);
  });
  // Stands outside the guarded block so that the grid is read again even when the deletion ended
  // in a reported error.
  list_->reload();
}

// Returns 0 without a question when the list is read-only or nothing was dropped. Otherwise the
// rows are read again on every route, also after the user declines.
int TLIST_FILE::attachDroppedFiles(const QStringList& paths, bool ask) {
  if (!mayChange() || paths.isEmpty()) return 0;
  int added = 0;
  if (ask && table() == FileTable::Contract) {
    added = dropOnContract(session_, contractId, paths, this, links(), contractDropQuestion());
  } else if (ask) {
    added = askAndAttachFiles(session_, owner(), paths, this);
  } else {
    ui::runAndReport([&] {
      QStringList list = paths;
      const AttachResult r = table() == FileTable::Contract
                                 ? AddFilesToContract(session_, contractId, list, links(), textOptions())
                                 : AttachFilesToObject(session_, owner(), list, textOptions());
      // A partial success still counts: with 3 entries in r.added and 2 in r.failed, the failures
      // are told and 3 is returned. If the call throws, the count stays 0.
      added = int(r.added.size());
      if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
    });
  }
  requery();
  return added;
}

// contractId keeps its 0, which makes table() choose the object's files. The members are set
// before apply(), so the first read already has the right owner.
TLIST_FILE* createObjectFileList(Session& session, const QString& kindCode, const QString& objectKey,
                                 const QString& journalSuffix, bool readOnly, QWidget* parent) {
  auto* list = new TLIST_FILE(session, parent);
  list->objectKind = kindCode;
  list->objectKey = objectKey;
  list->journalSuffix = journalSuffix;
  list->readOnly = readOnly;
  list->apply();
  return list;
}

TLIST_FILE* createContractFileList(Session& session, qint64 contractId, const ContractFileLinks& links, bool readOnly,
                                   QWidget* parent) {
  auto* list = new TLIST_FILE(session, parent);
  list->contractId = contractId;
  list->contractLinks = links;
  // The suffix has to be copied out of the links because links() overwrites it with the list's own
  // member; left empty, that member would wipe the suffix given here.
  list->journalSuffix = links.journalSuffix;
  list->readOnly = readOnly;
  list->apply();
  return list;
}

QString dropQuestion() {
  return QStringLiteral("Добавить файлы?\nФайлы отразятся в разделе \"файлы\"?");
}

QString contractDropQuestion() { return QStringLiteral("Добавить файлы?\nФайлы отразятся в разделе \"файлы\""); }

int askAndAttachFiles(Session& session, const ObjectOwner& owner, const QStringList& paths, QWidget* parent,
                      const QString& question) {
  // An empty drop asks nothing. Declining also gives 0, so the caller cannot tell the two apart
  // from a drop where no file could be added.
  if (paths.isEmpty()) return 0;
  if (ui::AskYesNo(question, {}, ui::fileTextHint()) != ui::kYes) return 0;
  int added = 0;
  ui::runAndReport([&] {
    QStringList list = paths;
    const AttachResult r = AttachFilesToObject(session, owner, list, textOptionsFor(parent));
    added = int(r.added.size());
    if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
  });
  return added;
}

}  // namespace kv::files
