#include "references/ui/bookpage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "references/ui/pagewidgets.h"

namespace kv::references {

namespace {

shapes::ListDeclaration bookListDeclaration(const BookDeclaration& b) {
  shapes::ListDeclaration s;
  s.objectName = QStringLiteral("grid_") + b.record->table;
  s.title = b.record->title;
  s.selectSql = QStringLiteral("SELECT * FROM ") + db::quoteName(b.record->table);
  s.keyColumn = b.record->key;
  s.columns = shapes::listColumns(*b.record);
  s.showAdd = s.showOpen = s.showDelete = false;
  s.showPrint = false;
  s.showHtml = false;
  s.showRefresh = false;
  return s;
}

}  // namespace

BookPage::BookPage(Session& session, const BookDeclaration& book, Options options, QWidget* parent)
    : QWidget(parent), session_(session), book_(book), opts_(std::move(options)) {
  setObjectName(QStringLiteral("page_") + book.record->table);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  list_ = new ui::ListForm(session, bookListDeclaration(book), this);
  lay->addWidget(list_, 1);

  auto* form = new QFormLayout;
  for (const rec::Field& f : book.record->fields) {
    if (!f.carded) continue;
    auto* e = new QLineEdit(this);
    e->setObjectName(f.objectNameOrColumn());
    if (f.size > 0) e->setMaxLength(f.size);
    form->addRow(f.caption, e);
    editors_.insert(f.column, e);
  }
  lay->addLayout(form);
  if (opts_.newEntryMode) {
    newHint_ = new QLabel(QStringLiteral("Новая папка. Введите данные новой папки и нажмите \"Сохранить\""), this);
    newHint_->setObjectName(QStringLiteral("newHint"));
    newHint_->hide();
    lay->addWidget(newHint_);
  }
  auto* row = new QHBoxLayout;
  pick_ = pageButton(QStringLiteral("Выбрать"), opts_.pickButtonName, this);
  pick_->hide();
  row->addWidget(pick_);
  if (opts_.newEntryMode) {
    new_ = pageButton(QStringLiteral("Новый"), QStringLiteral("btnNew"), this);
    save_ = pageButton(QStringLiteral("Сохранить"), QStringLiteral("btnSave"), this);
    delete_ = pageButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
    cancel_ = pageButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
    cancel_->hide();
    for (QPushButton* b : {new_, save_, delete_, cancel_}) row->addWidget(b);
    connect(new_, &QPushButton::clicked, this, &BookPage::startNew);
    connect(cancel_, &QPushButton::clicked, this, &BookPage::endNew);
  } else {
    add_ = pageButton(QStringLiteral("Добавить"), QStringLiteral("btnAdd"), this);
    save_ = pageButton(opts_.saveCaption, QStringLiteral("btnSave"), this);
    delete_ = pageButton(QStringLiteral("Удалить"), QStringLiteral("btnDelete"), this);
    for (QPushButton* b : {add_, save_, delete_}) row->addWidget(b);
    connect(add_, &QPushButton::clicked, this, &BookPage::addRow);
  }
  if (!opts_.helpTopic.isEmpty()) {
    row->addWidget(helpButton(opts_.helpTopic, this));
  }
  row->addStretch(1);
  lay->addLayout(row);
  connect(save_, &QPushButton::clicked, this, &BookPage::saveRow);
  connect(delete_, &QPushButton::clicked, this, &BookPage::deleteRow);
  connect(pick_, &QPushButton::clicked, this, &BookPage::pickHeld);
  connect(list_, &ui::ListForm::currentChanged, this, [this] { holdCurrent(); });
  connect(list_, &ui::ListForm::rowActivated, this, [this] {
    holdCurrent();
    if (pickMode_ || opts_.activatePicks) pickHeld();
  });
  updateCommands();
}

void BookPage::setPickMode(bool on) {
  pickMode_ = on;
  pick_->setVisible(on);
}

void BookPage::holdCurrent() {
  if (opts_.newEntryMode && newEntry_) endNew();
  held_ = list_->currentKey();
  for (auto it = editors_.cbegin(); it != editors_.cend(); ++it)
    it.value()->setText(held_ ? list_->currentValue(it.key()).toString() : QString());
  updateCommands();
}

QVariantMap BookPage::editorValues() const {
  QVariantMap v;
  for (auto it = editors_.cbegin(); it != editors_.cend(); ++it) v.insert(it.key(), it.value()->text());
  return v;
}

void BookPage::clearEditors() {
  for (QLineEdit* e : editors_) e->clear();
  held_ = 0;
  updateCommands();
}

void BookPage::reload() {
  list_->reload();
  updateCommands();
}

void BookPage::updateCommands() {
  const bool edit = mayEditBook(session_, book_);
  if (add_) add_->setEnabled(edit);
  if (new_) new_->setEnabled(edit);
  save_->setEnabled(edit);
  delete_->setEnabled(edit);
}

void BookPage::addRow() {
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = addBookRow(session_, book_, editorValues()); })) return;
  clearEditors();
  reload();
  list_->selectKey(key);
  emit changed();
}

void BookPage::saveRow() {
  if (opts_.newEntryMode && newEntry_) {
    // A new folder; the mode stays for the next one.
    if (!ui::runAndReport([&] { addBookRow(session_, book_, editorValues()); })) return;
    for (QLineEdit* e : editors_) e->clear();
    list_->reload();
    emit changed();
    return;
  }
  const qint64 key = held_;
  if (key == 0) return;
  bool rewrite = false;
  if (!book_.rewriteQuestion.isEmpty()) {
    // Access is refused before anything is asked.
    if (book_.requireAccess && !ui::runAndReport([&] { book_.requireAccess(session_, key); })) return;
    if (book_.rewriteCancelable) {
      const int a = ui::AskYesNoCancel(book_.rewriteQuestion);
      if (a == ui::kYncCancel) return;
      rewrite = a == ui::kYncYes;
    } else {
      rewrite = ui::AskYesNo(book_.rewriteQuestion) == ui::kYes;
    }
  }
  if (!ui::runAndReport([&] { replaceBookRow(session_, book_, key, editorValues(), rewrite); })) return;
  clearEditors();
  reload();
  list_->selectKey(key);
  emit changed();
}

void BookPage::deleteRow() {
  const qint64 key = held_;
  if (key == 0) return;
  if (book_.requireAccess && !ui::runAndReport([&] { book_.requireAccess(session_, key); })) return;
  if (ui::AskYesNo(book_.deleteQuestion) == ui::kYes) {
    if (ui::runAndReport([&] { deleteBookRow(session_, book_, key); })) emit changed();
  }
  clearEditors();
  reload();
}

void BookPage::startNew() {
  newEntry_ = true;
  for (QLineEdit* e : editors_) e->clear();
  held_ = 0;
  if (newHint_) newHint_->show();
  if (new_) new_->hide();
  if (cancel_) cancel_->show();
}

void BookPage::endNew() {
  if (!opts_.newEntryMode) return;
  newEntry_ = false;
  for (QLineEdit* e : editors_) e->clear();
  if (newHint_) newHint_->hide();
  new_->show();
  cancel_->hide();
}

void BookPage::pickHeld() {
  if (list_->rowCount() == 0 || list_->currentKey() == 0) return;
  BookPick p;
  p.id = list_->currentKey();
  for (const rec::Field& f : book_.record->fields) p.values.insert(f.column, list_->currentValue(f.column));
  p.name = p.values.value(book_.record->fields.first().column).toString();
  picked_ = p;
  setPickMode(false);
  emit pickedRow();
}

}  // namespace kv::references
