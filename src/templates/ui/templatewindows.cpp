/*
 * Keeps a list of Word templates of one kind and turns a chosen one into a stored document.
 * Commands take the list's current key, run their database calls inside ui::runAndReport so a
 * failure becomes a message, and then reload the list if its rows changed. Choosing asks for the
 * parties, gets the body as .docx, hands both to the derived window's fill() and closes with the
 * new document's key. The functions at the end run a window modally and read that key after
 * exec().
 */
#include "templates/ui/templatewindows.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "templates/ui/conversion.h"
#include "templates/ui/kontrselect.h"
#include "templates/ui/wordeditors.h"
#include "templates/wordfill.h"
#include "core/ui/filedialogs.h"

namespace kv::templates {

namespace {

// No template comes near it; a bigger file is no template.
constexpr qint64 kMaxTemplateFile = 128ll * 1024 * 1024;

}  // namespace

// Builds the window without loading any rows: reload, rights and skin wait for showEvent. The
// derived constructors decide whether the choose command is shown, as they know the contract or
// counterparty key.
TemplateWindow::TemplateWindow(Session& session, TemplateKind kind, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
  auto* lay = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("RzPageControl1"));
  auto* page = new QWidget(pages);
  page->setObjectName(QStringLiteral("TabSheet3"));
  auto* pageLay = new QVBoxLayout(page);
  fillLabel_ = new QLabel(QStringLiteral("Создание и загрузка шаблона"), page);
  fillLabel_->setObjectName(QStringLiteral("Label1"));
  fillLabel_->setStyleSheet(QStringLiteral("color: #008000; font-weight: bold;"));
  fillLabel_->hide();
  pageLay->addWidget(fillLabel_);
  shapes::ListDeclaration decl = templateListDeclaration(kind);
  decl.helpTopic = kTemplateHelp;
  list_ = new ui::ListForm(session_, decl, page);
  pageLay->addWidget(list_, 1);
  pages->addTab(page, kind == TemplateKind::Contract ? QStringLiteral("Пользовательские (MS WORD)")
                                                     : QStringLiteral("Шаблоны контрагентов"));
  lay->addWidget(pages);
  using P = ui::ListForm::Place;
  // Kept out of changing_, so applyRights() leaves it enabled for a user who may not change
  // templates; only setChoosing() shows or hides it.
  choose_ = list_->addCommand(QStringLiteral("Выбрать шаблон"), QStringLiteral("RzToolButton77"), [this] { chooseTemplate(); }, P::Start);
  // All commands in this list are enabled and hidden together, which lets the row activation
  // handler below test just the first one.
  changing_ << list_->addCommand(QStringLiteral("Создать новый шаблон"), QStringLiteral("RzToolButton74"), [this] { createTemplate(); }, P::Start)
            << list_->addCommand(QStringLiteral("Редактировать шаблон"), QStringLiteral("RzToolButton75"), [this] { editTemplate(); }, P::Start)
            << list_->addCommand(QStringLiteral("Переименовать"), QStringLiteral("RzToolButton10"), [this] { renameTemplate(); }, P::Start)
            << list_->addCommand(QStringLiteral("Копировать"), QStringLiteral("RzToolButton11"), [this] { copyTemplate(); }, P::Start)
            << list_->addCommand(QStringLiteral("Удалить"), QStringLiteral("RzToolButton76"), [this] { deleteTemplate(); }, P::Start)
            << list_->addCommand(QStringLiteral("Загрузить из файла"), QStringLiteral("BtnUpOneLevel"), [this] { loadFromFile(); }, P::Start);
  // Activating a row bypasses the button, so the button's state is tested here: in view mode, or
  // without the right to change, activation does nothing.
  connect(list_, &ui::ListForm::rowActivated, this, [this] {
    if (changing_.first()->isVisible() && changing_.first()->isEnabled()) editTemplate();
  });
  resize(960, 600);
}

TemplateWindow::~TemplateWindow() = default;

// Each show starts afresh: a key left from an earlier run is cleared, so a window closed without a
// choice reports 0, and rights and rows are read again.
void TemplateWindow::showEvent(QShowEvent* e) {
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  createdDocumentId_ = 0;
  fillLabel_->hide();
  applyRights();
  list_->reload();
  QDialog::showEvent(e);
}

// Only disables the buttons. The commands still call requireTemplateChange() themselves, because
// they are public and can be run without a button.
void TemplateWindow::applyRights() {
  const bool may = mayChangeTemplates(session_);
  for (QAction* a : changing_) a->setEnabled(may);
}

void TemplateWindow::setChoosing(bool on) { choose_->setVisible(on); }

void TemplateWindow::setViewOnly() {
  setChoosing(false);
  for (QAction* a : changing_) a->setVisible(false);
}

// Returns nothing when the body cannot be read, the conversion gives no result or the bytes are no
// Word file. *converted is written only for a .doc, so the caller must set it to false first.
std::optional<QByteArray> TemplateWindow::docxOf(qint64 id, bool* converted) {
  QByteArray body;
  if (!ui::runAndReport([&] { body = templateBody(session_.database(), kind_, id); })) return std::nullopt;
  switch (wordFileKind(body)) {
    case WordFileKind::Docx: return body;
    case WordFileKind::Doc: {
      std::optional<QByteArray> docx = convertDocWithProgress(body, this);
      *converted = docx.has_value();
      return docx;
    }
    case WordFileKind::Other: break;
  }
  ui::ShowInfo(notWordFileMessage());
  return std::nullopt;
}

// Nothing is stored until the parties are chosen and a .docx is at hand; leaving at any step
// before that keeps the window open and createdDocumentId_ at its old value.
void TemplateWindow::chooseTemplate() {
  const qint64 id = list_->currentKey();
  if (id <= 0) return;
  std::optional<TemplateRow> row;
  if (!ui::runAndReport([&] { row = readTemplate(session_.database(), kind_, id); }) || !row) return;
  // The wired dialog is preferred; when none has been set, the same TFormKontrSelect::ask that
  // registerTemplateWindows() installs is called directly.
  const contracts::PartyChoiceRequest request = choiceRequest(row->name);
  const std::optional<contracts::PartyChoice> choice = contracts::partyChoiceWired()
                                                           ? contracts::askPartyChoice(session_, request, this)
                                                           : TFormKontrSelect::ask(session_, request, this);
  if (!choice) return;
  bool converted = false;
  const std::optional<QByteArray> docx = docxOf(id, &converted);
  if (!docx) return;
  if (kind_ == TemplateKind::Contract) {
    // The fill runs before control returns to the event loop, so show() alone might paint the
    // label too late; repaint() draws it at once.
    fillLabel_->show();
    fillLabel_->repaint();
  }
  qint64 created = 0;
  const bool ok = ui::runAndReport(QStringLiteral("Документ не создан."), [&] { created = fill(*docx, *choice); });
  // Hidden before the result is looked at, so the label goes away after a failed fill too.
  fillLabel_->hide();
  if (!ok) return;
  // Offered only after a successful fill and only to a user who may change templates. The document
  // already exists by now, so a failure to store the converted template is reported and the window
  // still closes with the document's key.
  if (converted && mayChangeTemplates(session_) &&
      ui::AskYesNo(QStringLiteral("Шаблон «%1» хранится в формате Word 97-2003 (.doc) и для заполнения был "
                                  "преобразован в формат .docx. Сохранить шаблон преобразованным, чтобы не "
                                  "преобразовывать его при каждом заполнении?")
                       .arg(row->name)) == ui::kYes)
    ui::runAndReport([&] { storeTemplateBody(session_, kind_, id, *docx); });
  // Set before accept(), because the callers read the key as soon as exec() returns.
  createdDocumentId_ = created;
  accept();
}

// The right is checked before the dialog opens, so nobody types a name only to be refused.
void TemplateWindow::createTemplate() {
  if (!ui::runAndReport([&] { requireTemplateChange(session_); })) return;
  const std::optional<TWORD_SH_EDIT::Result> r = TWORD_SH_EDIT::ask(QString(), QString(), this);
  if (!r) return;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = templates::createTemplate(session_, kind_, r->name, r->comment); })) return;
  list_->reload();
  // editTemplate() works on the list's current key, so the new row must be selected before the
  // question below can lead to it.
  list_->selectKey(id);
  if (ui::AskYesNo(QStringLiteral("Перейти к редактированию шаблона?")) == ui::kYes) editTemplate();
}

// The common start of edit, rename and copy. With no current row it returns nothing silently; a
// refusal or a database failure is reported, and a row that has vanished since the list was loaded
// gets its own message. The body is read only when asked for and only if the row exists.
std::optional<TemplateRow> TemplateWindow::currentToChange(QByteArray* body) {
  const qint64 id = list_->currentKey();
  if (id <= 0) return std::nullopt;
  std::optional<TemplateRow> row;
  if (!ui::runAndReport([&] {
        requireTemplateChange(session_);
        row = readTemplate(session_.database(), kind_, id);
        if (row && body) *body = templateBody(session_.database(), kind_, id);
      }))
    return std::nullopt;
  if (!row) ui::ShowInfo(QStringLiteral("Шаблон не найден: возможно, его удалил другой пользователь."));
  return row;
}

// A .doc goes to the editor as it is, without conversion; only bytes that are no Word file are
// turned away.
void TemplateWindow::editTemplate() {
  QByteArray body;
  const std::optional<TemplateRow> row = currentToChange(&body);
  if (!row) return;
  const qint64 id = row->id;
  if (wordFileKind(body) == WordFileKind::Other) {
    ui::ShowInfo(notWordFileMessage());
    return;
  }
  const WordEditor::Kind editor =
      kind_ == TemplateKind::Contract ? WordEditor::Kind::ContractTemplate : WordEditor::Kind::CounterpartyTemplate;
  // The callback captures this, which holds because editWordDocument() is modal and returns before
  // the window can go. It may run several times, once for each save, and always writes to the id
  // taken at the start, whatever row is current then.
  editWordDocument(session_, editor, QStringLiteral("Редактирование шаблона ") + row->name, row->name, body,
                   [this, id](const QByteArray& bytes) { storeTemplateBody(session_, kind_, id, bytes); }, this);
}

void TemplateWindow::renameTemplate() {
  const std::optional<TemplateRow> row = currentToChange();
  if (!row) return;
  const qint64 id = row->id;
  const std::optional<TWORD_SH_EDIT::Result> r = TWORD_SH_EDIT::ask(row->name, row->comment, this);
  if (!r) return;
  if (ui::runAndReport([&] { templates::renameTemplate(session_, kind_, id, r->name, r->comment); })) list_->reload();
}

// The dialog starts with the source's name and comment, and the copy becomes the current row, so a
// following command acts on it and not on the source.
void TemplateWindow::copyTemplate() {
  const std::optional<TemplateRow> row = currentToChange();
  if (!row) return;
  const qint64 id = row->id;
  const std::optional<TWORD_SH_EDIT::Result> r = TWORD_SH_EDIT::ask(row->name, row->comment, this);
  if (!r) return;
  qint64 copy = 0;
  if (!ui::runAndReport([&] { copy = templates::copyTemplate(session_, kind_, id, r->name, r->comment); })) return;
  list_->reload();
  list_->selectKey(copy);
}

// Asks for the right first and for confirmation second, so a user without the right never sees the
// question. The row is not read beforehand, unlike in rename and copy.
void TemplateWindow::deleteTemplate() {
  const qint64 id = list_->currentKey();
  if (id <= 0) return;
  if (!ui::runAndReport([&] { requireTemplateChange(session_); })) return;
  if (ui::AskYesNo(QStringLiteral("Удалить раздел или шаблон из списка?")) != ui::kYes) return;
  if (ui::runAndReport([&] { templates::deleteTemplate(session_, kind_, id); })) list_->reload();
}

// The name is asked before the file. A given path skips only the file dialog: the right, the name
// and the checks of the content apply just the same.
void TemplateWindow::loadFromFile(const QString& given) {
  if (!ui::runAndReport([&] { requireTemplateChange(session_); })) return;
  QString name;
  if (ui::InputText(QStringLiteral("Создание шаблона"), QStringLiteral("Введите наименование шаблона "), name) != ui::kYes ||
      name.trimmed().isEmpty())
    return;
  const QString path = given.isEmpty() ? kv::ui::openFileName(this, QStringLiteral("Шаблон MS Word"), QString(),
                                                                       QStringLiteral("MS Word (*.doc *.docx)"))
                                       : given;
  if (path.isEmpty()) return;
  QFile f(path);
  // Tested before reading, so an oversized file is never loaded into memory. A file of exactly
  // 134217728 bytes (128 MiB) passes and one byte more is refused. A missing file has size 0,
  // passes here and is reported by open() below.
  if (f.size() > kMaxTemplateFile) {
    ui::ShowInfo(notWordFileMessage());
    return;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    ui::ShowInfo(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, f.errorString()));
    return;
  }
  // Holds the raw bytes at first; for a .doc the conversion result replaces them, and an empty
  // optional then ends the command with nothing added.
  std::optional<QByteArray> docx = f.readAll();
  switch (wordFileKind(*docx)) {
    case WordFileKind::Docx: break;
    case WordFileKind::Doc: docx = convertDocWithProgress(*docx, this); break;
    case WordFileKind::Other: ui::ShowInfo(notWordFileMessage()); return;
  }
  if (!docx) return;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addTemplate(session_, kind_, name, *docx); })) return;
  list_->reload();
  list_->selectKey(id);
}

// ---------------------------------------------------------------- the two windows

TForm8::TForm8(Session& session, qint64 contractId, QWidget* parent)
    : TemplateWindow(session, TemplateKind::Contract, parent), contractId_(contractId) {
  setObjectName(QStringLiteral("TForm8"));
  setWindowTitle(QStringLiteral("Шаблоны"));
  // With contract 0 there is nothing to fill, so the choose command is hidden and the window only
  // maintains templates.
  setChoosing(contractId > 0);
}

contracts::PartyChoiceRequest TForm8::choiceRequest(const QString& templateName) const {
  return {contractId_, templateName, true, true};
}

qint64 TForm8::fill(const QByteArray& docx, const contracts::PartyChoice& choice) {
  return fillContractDocument(session(), contractId_, docx, choice);
}

TAGENT_SH_WORD::TAGENT_SH_WORD(Session& session, qint64 agentId, QWidget* parent)
    : TemplateWindow(session, TemplateKind::Counterparty, parent), agentId_(agentId) {
  setObjectName(QStringLiteral("TAGENT_SH_WORD"));
  setWindowTitle(QStringLiteral("Шаблоны контрагентов"));
  setChoosing(agentId > 0);
}

// The counterparty's key is not part of the request: the first field stays 0 and agentId_ is used
// only in fill().
contracts::PartyChoiceRequest TAGENT_SH_WORD::choiceRequest(const QString& templateName) const {
  return {0, templateName, false, false};
}

qint64 TAGENT_SH_WORD::fill(const QByteArray& docx, const contracts::PartyChoice& choice) {
  return fillCounterpartyDocument(session(), agentId_, docx, choice);
}

// Returns 0 when the window is closed without a document, since showEvent() clears the key and
// only a successful fill sets it.
qint64 addContractDocument(Session& session, qint64 contractId, QWidget* parent) {
  TForm8 w(session, contractId, parent);
  w.exec();
  return w.createdDocumentId();
}

qint64 addCounterpartyDocument(Session& session, qint64 agentId, QWidget* parent) {
  TAGENT_SH_WORD w(session, agentId, parent);
  w.exec();
  return w.createdDocumentId();
}

void maintainContractTemplates(Session& session, QWidget* parent) {
  TForm8 w(session, 0, parent);
  w.exec();
}

}  // namespace kv::templates
