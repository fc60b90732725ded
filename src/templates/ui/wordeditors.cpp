/*
 * Edits a Word document in the desktop's own program while a small window stays open to store the
 * result. open() writes the bytes to a working copy and launches the program; save() reads the
 * copy back and passes changed bytes to the caller's store callback, so this code never knows
 * where they go. For templates, menus put parameters on the clipboard for pasting. Closing drops
 * the working copy, so a save is possible only between a successful open() and done(). A separate
 * small dialog asks for a template's name and comment.
 */
#include "templates/ui/wordeditors.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/skins.h"
#include "templates/workingcopy.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

namespace {

QString objectNameOf(WordEditor::Kind kind) {
  switch (kind) {
    case WordEditor::Kind::ContractTemplate: return QStringLiteral("TFormEditWord");
    case WordEditor::Kind::CounterpartyTemplate: return QStringLiteral("TFormAgentEditWord");
    case WordEditor::Kind::Document: return QStringLiteral("TWORD_EDIT");
  }
  return {};
}

// The default title; editWordDocument() replaces it when given a caption.
QString titleOf(WordEditor::Kind kind) {
  switch (kind) {
    case WordEditor::Kind::ContractTemplate: return QStringLiteral("Редактирование MS WORD");
    case WordEditor::Kind::CounterpartyTemplate: return QStringLiteral("Редактирование");
    case WordEditor::Kind::Document: return QStringLiteral("Редактирование файла");
  }
  return {};
}

// A menu shows "&" as a mnemonic unless it is doubled.
QString menuText(const QString& text) {
  // Works on a copy because replace() changes the string in place. "A & B" becomes "A && B", which
  // the menu shows as "A & B".
  QString t = text;
  return t.replace(u'&', QLatin1String("&&"));
}

// Empties a menu with its submenus (clear() leaves the submenus themselves).
void clearMenu(QMenu* menu) {
  // The menus are made only for some kinds of editor, so null is accepted.
  if (!menu) return;
  menu->clear();
  // Direct children only: deleting a submenu deletes the menus nested in it, and a recursive
  // search would list those too and delete them twice.
  qDeleteAll(menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
}

}  // namespace

// Builds the buttons in the order they stand in the row. The fixed parameter menu is filled here
// once, while the two menus that come from the database stay empty until the window is shown.
WordEditor::WordEditor(Session& session, Kind kind, QWidget* parent) : QDialog(parent), session_(session), kind_(kind) {
  setObjectName(objectNameOf(kind));
  setWindowTitle(titleOf(kind));
  auto* lay = new QVBoxLayout(this);
  auto* panel = new QGroupBox(QStringLiteral("Панель редактирования"), this);
  panel->setObjectName(QStringLiteral("editPanel"));
  // A row of buttons rather than a tool bar: none of them may hide behind an overflow arrow.
  auto* bar = new QHBoxLayout(panel);
  auto button = [&](const QString& name, const QString& text) {
    auto* b = new QToolButton(panel);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
  };
  save_ = button(QStringLiteral("RzToolButton74"), QStringLiteral("Сохранить"));
  connect(save_, &QToolButton::clicked, this, [this] { save(); });
  // A plain document has no parameters and so gets no menus and no help button. contractParams_ is
  // made for contract templates alone, which is why later code tests it before use.
  if (kind != Kind::Document) {
    fixed_ = new QMenu(this);
    fill(fixed_, kind == Kind::ContractTemplate ? contractEditorMenu() : counterpartyEditorMenu());
    button(QStringLiteral("RzToolButton75"), QStringLiteral("Добавить параметр"))->setMenu(fixed_);
    if (kind == Kind::ContractTemplate) {
      contractParams_ = new QMenu(this);
      button(QStringLiteral("RzToolButton1"), QStringLiteral("Добавить пользов. параметр"))->setMenu(contractParams_);
    }
    partyParams_ = new QMenu(this);
    button(QStringLiteral("RzToolButton3"), QStringLiteral("Польз. параметры контрагентов"))->setMenu(partyParams_);
    // These buttons have no action of their own, so a plain click must open the menu. The loop has
    // to follow the setMenu() calls, as it picks buttons by their menu and so passes over the save
    // button.
    for (QToolButton* b : panel->findChildren<QToolButton*>())
      if (b->menu()) b->setPopupMode(QToolButton::InstantPopup);
  }
  close_ = button(QStringLiteral("RzToolButton76"), QStringLiteral("Закрыть"));
  connect(close_, &QToolButton::clicked, this, &QDialog::reject);
  bar->addStretch(1);
  if (kind != Kind::Document) bar->addWidget(ui::helpButton(panel, "RzToolButton2", kTemplateHelp));
  lay->addWidget(panel);
  document_ = new QLabel(this);
  document_->setObjectName(QStringLiteral("labelDocument"));
  document_->setWordWrap(true);
  lay->addWidget(document_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("labelStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(status_);
  lay->addStretch(1);
  // The fixed width is a minimum: with a hint of 600 a template editor opens 760 wide and a
  // document editor 600.
  resize(std::max(sizeHint().width(), kind == Kind::Document ? 520 : 760), 220);
}

WordEditor::~WordEditor() = default;

// Recurses into submenus, which only open; every other entry copies its text when triggered,
// headings included, as bold is their sole difference.
void WordEditor::fill(QMenu* menu, const QList<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    if (e.submenu) {
      QMenu* sub = menu->addMenu(menuText(e.text));
      fill(sub, e.entries);
      continue;
    }
    QAction* a = menu->addAction(menuText(e.text));
    if (e.heading) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    // A copy of the original text for the lambda to keep: the entry list may be gone when the item
    // is triggered, and the menu's own text has its ampersands doubled.
    const QString text = e.text;
    connect(a, &QAction::triggered, this, [this, text] { copyItem(text); });
  }
}

// Clears first, so showing the window again does not add the entries twice. A database failure is
// reported and leaves the window usable, with the menus empty or partly filled.
void WordEditor::rebuildParameterMenus() {
  clearMenu(contractParams_);
  clearMenu(partyParams_);
  if (kind_ == Kind::Document) return;
  ui::runAndReport([&] {
    const db::Database& db = session_.database();
    if (contractParams_) fill(contractParams_, templates::contractParamMenu(db));
    fill(partyParams_, templates::partyParamMenu(db, kind_ == Kind::CounterpartyTemplate));
  });
}

// The status line shows the text as clipboardText() returned it, so the user sees exactly what a
// paste will insert.
void WordEditor::copyItem(const QString& text) {
  const QString t = clipboardText(text);
  QApplication::clipboard()->setText(t);
  status_->setText(QStringLiteral("«%1» скопировано: вставьте в документ там, где стоит курсор (Ctrl+V).").arg(t));
}

// Any earlier working copy is dropped first. On false the reason has been shown and copy_ is
// empty, so save() does nothing.
bool WordEditor::open(const QString& name, const QByteArray& body, Store store) {
  store_ = std::move(store);
  copy_.reset();
  try {
    copy_ = std::make_unique<WorkingCopy>(name, body);
  } catch (const Refusal& e) {
    ui::ShowRefusal(e);
    return false;
  }
  if (!files::openWithDesktop(QUrl::fromLocalFile(copy_->path()))) {
    // Nobody will edit this copy, so it is dropped at once and not kept until the window closes.
    copy_.reset();
    ui::ShowInfo(QStringLiteral("Не удалось открыть документ: не найдена программа для документов Word "
                                "(например, LibreOffice Writer)."));
    return false;
  }
  const QString paste = kind_ == Kind::Document ? QString()
                                               : QStringLiteral("Параметр из меню копируется в буфер обмена: вставьте "
                                                                "его в документ. ");
  // Both values go into one arg() call, which replaces them in a single pass: a "%2" within the
  // file name stays as it is.
  document_->setText(QStringLiteral("Документ «%1» открыт в текстовом редакторе. %2Закончив, сохраните документ в "
                                    "редакторе и нажмите «Сохранить».")
                         .arg(QFileInfo(copy_->path()).fileName(), paste));
  return true;
}

// Returns true only when new bytes were stored. A copy in any state but Changed gets that state's
// message and the store is not called.
bool WordEditor::save() {
  if (!copy_) return false;
  const WorkingCopy::State state = copy_->readBack();
  if (state != WorkingCopy::State::Changed) {
    ui::ShowInfo(copy_->message(state));
    return false;
  }
  // markStored() comes only after the store succeeded, so a failure leaves the copy unmarked and
  // the window open for another try.
  if (!ui::runAndReport([&] { store_(copy_->bytes()); })) return false;
  copy_->markStored();
  saved_ = true;
  // A document is finished with one save, while a template stays open for more. accept() leads to
  // done(), which destroys copy_, so nothing after it may use the copy.
  if (kind_ == Kind::Document) {
    ui::ShowInfo(QStringLiteral("Изменения сохранены!"));
    accept();
  } else {
    ui::ShowInfo(QStringLiteral("Шаблон сохранен!"));
  }
  return true;
}

void WordEditor::showEvent(QShowEvent* e) {
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  rebuildParameterMenus();
  QDialog::showEvent(e);
}

// Accepting, rejecting and closing the window all end here, so the cleanup covers each way out.
void WordEditor::done(int r) {
  // The items built at show go, and so does the working copy.
  clearMenu(contractParams_);
  clearMenu(partyParams_);
  copy_.reset();
  QDialog::done(r);
}

// The document is opened before exec(), so a failure shows its message without the window. The
// result is true if at least one save succeeded, even when the user then left by the close button.
bool editWordDocument(Session& session, WordEditor::Kind kind, const QString& caption, const QString& name,
                      const QByteArray& body, WordEditor::Store store, QWidget* parent) {
  WordEditor editor(session, kind, parent);
  if (!caption.isEmpty()) editor.setWindowTitle(caption);
  if (!editor.open(name, body, std::move(store))) return false;
  editor.exec();
  return editor.saved();
}

// ---------------------------------------------------------------- TWORD_SH_EDIT

TWORD_SH_EDIT::TWORD_SH_EDIT(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TWORD_SH_EDIT"));
  setWindowTitle(QStringLiteral("Редактирование шаблона"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Наименование"), this));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("NAME_SH"));
  name_->setMaxLength(255);
  lay->addWidget(name_);
  lay->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
  comment_ = new QPlainTextEdit(this);
  comment_->setObjectName(QStringLiteral("COMMENT_SH"));
  lay->addWidget(comment_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = ui::commandButton(QStringLiteral("Сохранить"), QStringLiteral("btnSave"), this);
  auto* cancel = ui::commandButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &TWORD_SH_EDIT::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(460, 260);
}

// A name of spaces counts as blank and keeps the dialog open, so ask() cannot return an empty name
// after trimming.
void TWORD_SH_EDIT::accept() {
  if (name_->text().trimmed().isEmpty()) {
    ui::ShowInfo(QStringLiteral("Не указанно наименование!"));
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

// An empty result means the user cancelled. The name comes back trimmed, so " Act " gives "Act",
// while the comment is returned as typed.
std::optional<TWORD_SH_EDIT::Result> TWORD_SH_EDIT::ask(const QString& name, const QString& comment, QWidget* parent) {
  TWORD_SH_EDIT dlg(parent);
  ui::applyFontSize(&dlg, ui::uiFontSize());
  dlg.name_->setText(name);
  dlg.comment_->setPlainText(comment);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return Result{dlg.name_->text().trimmed(), dlg.comment_->toPlainText()};
}

}  // namespace kv::templates
