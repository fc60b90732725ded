/*
 * Runs the modal windows for entering approvals: the card of one approval with its files, the card
 * of an approval list, and the window that keeps approver groups and their members. The approval
 * card copies an ApprovalRow into its editors on open and gathers an ApprovalForm from them on
 * save, while its file commands write at once without waiting for that save. The list card has its
 * own save button and returns the id of the saved list. In the group window the focused group
 * decides which members are shown, and one small editor serves adding and replacing them. Free
 * functions open each window and hand its result to the caller, and two contract-bound pickers are
 * registered under the names the cards ask for.
 */
#include "contract/ui/approvalwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "contract/approvalviews.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/files/objectfiles.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/ui/combofill.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/ui/skins.h"

namespace kv::contract {

namespace {

QString apwUtf8(const char* s) { return QString::fromUtf8(s); }

const QString kFileDescriptionCaption = QStringLiteral("Описание");
const QString kFileDescriptionPrompt = QStringLiteral("Введите описание файла");

// The common path of the pickers below. nameField is the column whose value comes back as the
// chosen name; closing the picker without a choice gives nullopt, which callers can tell apart
// from any id.
std::optional<Picked> pickFrom(Session& session, shapes::ListDeclaration list, const char* objectName, const char* caption,
                               const char* nameField, QWidget* parent) {
  ui::PickerDeclaration d;
  d.list = std::move(list);
  d.objectName = apwUtf8(objectName);
  d.caption = apwUtf8(caption);
  d.nameField = apwUtf8(nameField);
  const std::optional<ui::PickResult> r = ui::pick(session, d, parent);
  if (!r) return std::nullopt;
  return Picked{r->id, r->name, {}};
}

QDate apwDate(const QWidget* w) { return ui::dateOf(qobject_cast<const QDateEdit*>(w)); }
void apwSetDate(QWidget* w, const QDate& d) {
  if (auto* e = qobject_cast<QDateEdit*>(w)) ui::setDateOf(e, d);
}
// The editor's minimum time stands for "no time" and is returned as empty text; apwSetTime uses
// the same convention in the other direction. Seconds are dropped.
QString apwTime(const QWidget* w) {
  auto* e = qobject_cast<const QTimeEdit*>(w);
  return e && e->time() != e->minimumTime() ? e->time().toString(QStringLiteral("HH:mm")) : QString();
}
// "9:05" is read by the first format and "9:05:30" by the second. Empty or unreadable text sets
// the minimum time, which apwTime gives back as an empty string.
void apwSetTime(QWidget* w, const QString& text) {
  auto* e = qobject_cast<QTimeEdit*>(w);
  if (!e) return;
  QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
  if (!t.isValid()) t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
  e->setTime(t.isValid() ? t : e->minimumTime());
}

// The id decides first, then the name, and last the blank entry with data 0. So a user whose id is
// not in the box can still be found by name. The box must have been filled by fillUserChoices,
// which adds that blank entry.
void selectUser(QComboBox* box, qint64 userId, const QString& name) {
  int i = userId > 0 ? box->findData(userId) : -1;
  if (i < 0 && !name.isEmpty()) i = box->findText(name);
  box->setCurrentIndex(i >= 0 ? i : box->findData(0));
}

// The page that says the files are dragged in, and that adding them reads their text.
QLabel* dropHint(QWidget* parent) {
  auto* l = new QLabel(apwUtf8("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и "
                               "перетаскивая в данный раздел"),
                       parent);
  l->setObjectName(QStringLiteral("labelDropHint"));
  l->setWordWrap(true);
  return l;
}

}  // namespace

// The blank entry with data 0 is what every "no user" fallback in these windows looks up, so it
// must stay. It is added last and selected at once, so a freshly filled box names nobody.
void fillUserChoices(const db::Database& db, QComboBox* box) {
  box->clear();
  for (const UserChoice& u : userChoices(db)) box->addItem(u.name, u.id);
  box->addItem(QString(), qint64(0));
  box->setCurrentIndex(box->count() - 1);
}

std::optional<Picked> pickApprovalList(Session& session, qint64 contractId, QWidget* parent) {
  return pickFrom(session, approvalListsDeclaration(contractId), "TSELECT_LIST_SOG", "Листы согласований", "NAME_TEXT",
                  parent);
}

std::optional<Picked> pickAgreement(Session& session, qint64 contractId, QWidget* parent) {
  return pickFrom(session, agreementsListDeclaration(contractId), "TSELECT_DOP_SOG", "Доп. соглашения", "Name_Post",
                  parent);
}

// ---------------------------------------------------------------- the approval card

ApprovalCard::ApprovalCard(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : CardForm(session, approvalRecord(), parent, false), contract_(contract) {
  // The pages are added in a fixed order: makeFileList finds the files page by index 1, and open
  // returns to index 0.
  setObjectName(QStringLiteral("TEDIT_SOG"));
  editBan = kApprovalsBan;
  addCommandBar(QStringLiteral("approvalCardToolBar"), QStringLiteral("topic6.htm"), SaveClose | Close | Help);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("approvalPages"));
  pages_->addTab(buildMainPage(), QStringLiteral("Основные"));
  pages_->addTab(buildFilesPage(), QStringLiteral("Файлы"));
  outerLayout()->addWidget(pages_, 1);

  // The whole row is written by saveApproval inside the card's save; nothing is bound.
  writeExtra = [this](const db::Database&) {
    // A false result means the row was not there to write. The exception leaves the card's save,
    // so it does not go on as if the row had been stored.
    if (!saveApproval(this->session(), contract_, key(), this->isNew(), form()))
      throw Refusal(shapes::kCardRowGone);
  };
  journalEntry = [](const QList<shapes::FieldChange>&) { return shapes::JournalEntry(); };
  // The offer is built from the editors as they stand when the save is done, and from the contract
  // this card was opened with.
  afterSave = [this] { offerTask(this->session(), approvalTaskOffer(contract_, key(), form()), this); };
  // The row and its files go when a new approval is closed unsaved.
  discardRecord = [s = &session, contract](qint64 key) { discardNewApproval(*s, contract, key); };
  // Drops are accepted on the whole card, whichever page is in front; dropFiles itself turns them
  // away while the card is read-only.
  files::acceptFileDrops(this, [this](const QStringList& paths) { dropFiles(paths); });
  ui::resizeWithinScreen(this, QSize(720, 640));
}

// formRows makes the labelled editors for the named fields, and the "no stage" box has to sit
// between two groups of them. So the second group is built as a layout of its own and its rows are
// then moved under the box.
QWidget* ApprovalCard::buildMainPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetMain"));
  auto* lay = new QVBoxLayout(page);
  QFormLayout* form = formRows(QStringList{"N_PP", "ID_ISPOL", "sost_soglas", "DATE_PEREDACHI", "TIME_PEREDACHI",
                                           "data_soglas", "TIME_SOGLAS", "DATE_VOZRAT", "USER_ID", "Dop6"});
  noStage_ = new QCheckBox(QStringLiteral("Без этапа/Вида работ"), page);
  noStage_->setObjectName(QStringLiteral("chkNoStage"));
  form->addRow(QString(), noStage_);
  QFormLayout* rest = formRows(QStringList{"LIST_ID", "DOP_SOG_ID", "Coment"});
  // takeRow removes a row without deleting its widgets, so the editors live on in the other form,
  // while the emptied layout items and finally the empty layout must be deleted by hand. Row 0 is
  // taken each time, because the remaining rows move up.
  while (rest->rowCount() > 0) {
    const QFormLayout::TakeRowResult r = rest->takeRow(0);
    form->addRow(r.labelItem ? r.labelItem->widget() : nullptr, r.fieldItem ? r.fieldItem->widget() : nullptr);
    delete r.labelItem;
    delete r.fieldItem;
  }
  delete rest;
  lay->addLayout(form);
  lay->addStretch(1);
  // The term is kept but not edited here.
  editor(QStringLiteral("DATE_SROK_SOG"))->hide();

  // Only enables or disables the stage box; the chosen stage stays selected, and form() ignores it
  // while the check box is on.
  connect(noStage_, &QCheckBox::toggled, this, [this](bool on) { stageBox()->setEnabled(!on); });
  // The approver chosen names the user who answers for the approval.
  connect(referenceEditor(QStringLiteral("ID_ISPOL")), &ui::PickerField::picked, this, [this](const ui::PickedRef& p) {
    // The match is by user name, not by id. An approver whose user name is missing from the box
    // selects the blank entry, so the user of the previous approver does not linger.
    const QString user = p.extra.value(QStringLiteral("USER_NAME")).toString();
    const int i = userBox()->findText(user);
    userBox()->setCurrentIndex(i >= 0 ? i : userBox()->findData(0));
  });
  Session* s = &session();
  // Evaluated through contract_ when a picker asks for its context, so both pickers offer only
  // what belongs to this contract.
  const auto forContract = [this] { return PickContext{{}, contract_.id}; };
  referenceEditor(QStringLiteral("LIST_ID"))->setPicker(ui::namedPicker(*s, QStringLiteral("approvalList"), forContract));
  referenceEditor(QStringLiteral("DOP_SOG_ID"))->setPicker(ui::namedPicker(*s, QStringLiteral("agreement"), forContract));
  return page;
}

// makeFileList later casts this page's layout to QVBoxLayout without a check and adds the list
// below the two labels, so the layout type must stay the same.
QWidget* ApprovalCard::buildFilesPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetFiles"));
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(dropHint(page));
  slowDown_ = new QLabel(ui::fileTextHint(), page);
  slowDown_->setObjectName(QStringLiteral("labelSlowDown"));
  slowDown_->setWordWrap(true);
  lay->addWidget(slowDown_);
  return page;
}

// Runs once per card, at the first open. The list stays bound to that approval, so one card serves
// one approval; editApproval makes a new card for each call.
void ApprovalCard::makeFileList(qint64 approvalKey) {
  // The list's statement is bound to the approval, so it is made once the approval is known.
  files_ = new ui::ListForm(session(), approvalFilesDeclaration(approvalKey), pages_->widget(1));
  // The member pointer is copied into the inner lambda, which outlives this helper. The last
  // argument marks the commands that change something; viewing is the one that does not.
  const auto command = [this](const char* text, const char* name, void (ApprovalCard::*run)(), bool writes) {
    files_->addCommand(apwUtf8(text), apwUtf8(name), [this, run] { (this->*run)(); }, ui::ListForm::Place::End, writes);
  };
  command("Просмотр", "actFileView", &ApprovalCard::viewFile, false);
  command("Добавить", "actFileAdd", &ApprovalCard::addFile, true);
  command("Заменить", "actFileReplace", &ApprovalCard::replaceFile, true);
  command("Изменить примечание", "actFileNote", &ApprovalCard::editFileNote, true);
  command("Удалить", "actFileDelete", &ApprovalCard::deleteFile, true);
  // Activating a row does the same as the view command.
  connect(files_, &ui::ListForm::rowActivated, this, [this] { viewFile(); });
  static_cast<QVBoxLayout*>(pages_->widget(1)->layout())->addWidget(files_, 1);
}

// Each item's data is the stage key, which open searches for and form() reads back as text.
QComboBox* ApprovalCard::stageBox() const { return qobject_cast<QComboBox*>(editor(QStringLiteral("Dop6"))); }
QComboBox* ApprovalCard::userBox() const { return qobject_cast<QComboBox*>(editor(QStringLiteral("USER_ID"))); }

// Must run before open selects anything, since filling the user box empties it and falls back to
// the blank entry. A failure to read the stages is reported, and the card still opens.
void ApprovalCard::fillChoices() {
  const db::Database& db = session().database();
  fillUserChoices(db, userBox());
  ui::runAndReport([&] { ui::FillStagesCombo(db, contract_.id, stageBox()); });
}

// load prepares the card for the key, but no editor is bound to a field, so the row is read a
// second time here and copied over by hand. form() is the reverse of this copy: a field added to
// one must be added to the other, or a save would not carry what was shown.
bool ApprovalCard::open(qint64 key, bool isNew) {
  if (!load(key, isNew)) return false;
  const bool read = ui::runAndReport([&] { row_ = loadApproval(session().database(), key); });
  // A failed read has already been reported by runAndReport, so the message about the missing row
  // is shown only when the read itself succeeded and found nothing.
  if (!read || !row_) {
    if (read) ui::ShowInfo(shapes::kCardRowGone);
    return false;
  }
  fillChoices();
  const ApprovalRow& r = *row_;
  auto* order = qobject_cast<QSpinBox*>(editor(QStringLiteral("N_PP")));
  order->setValue(r.order);
  referenceEditor(QStringLiteral("ID_ISPOL"))->setValue({r.approverId, r.approver, {}});
  qobject_cast<QComboBox*>(editor(QStringLiteral("sost_soglas")))->setCurrentText(r.state);
  apwSetDate(editor(QStringLiteral("DATE_PEREDACHI")), r.handedOver);
  // The planned time goes beside the hand-over date, and the fact time beside data_soglas, which
  // the row calls due. form() reads the same pairs.
  apwSetTime(editor(QStringLiteral("TIME_PEREDACHI")), r.plannedTime);
  apwSetDate(editor(QStringLiteral("data_soglas")), r.due);
  apwSetTime(editor(QStringLiteral("TIME_SOGLAS")), r.factTime);
  apwSetDate(editor(QStringLiteral("DATE_VOZRAT")), r.returned);
  apwSetDate(editor(QStringLiteral("DATE_SROK_SOG")), r.term);
  selectUser(userBox(), r.userId, r.userName);
  // An empty stage key gives -1 and ticks the "no stage" box. Key "15" is searched for as the
  // number 15; if no such stage is in the box, the result is also -1, but the box stays enabled
  // with nothing selected.
  const int stage = r.stageKey.isEmpty() ? -1 : stageBox()->findData(r.stageKey.toLongLong());
  noStage_->setChecked(r.stageKey.isEmpty());
  // Set outright, because setChecked emits toggled only when the state changes, and the handler
  // would not run for a box that already stood right.
  stageBox()->setEnabled(!noStage_->isChecked());
  stageBox()->setCurrentIndex(stage);
  referenceEditor(QStringLiteral("LIST_ID"))->setValue({r.listId, r.listName, {}});
  referenceEditor(QStringLiteral("DOP_SOG_ID"))->setValue({r.agreementId, r.agreementName, {}});
  qobject_cast<QPlainTextEdit*>(editor(QStringLiteral("Coment")))->setPlainText(r.comment);

  // The notice about slow adding is relevant only while the text of added files is being read in.
  slowDown_->setVisible(ui::fileTextLoadingOn());
  pages_->setCurrentIndex(0);
  if (!files_) makeFileList(key);
  files_->reload();
  return true;
}

// Serves both the save and the task offer after it. It reads the editors as they are and checks
// nothing itself.
ApprovalForm ApprovalCard::form() const {
  ApprovalForm f;
  f.order = qobject_cast<QSpinBox*>(editor(QStringLiteral("N_PP")))->value();
  const ui::PickerField* who = referenceEditor(QStringLiteral("ID_ISPOL"));
  f.approver = who->text();
  f.approverId = who->key();
  f.state = qobject_cast<QComboBox*>(editor(QStringLiteral("sost_soglas")))->currentText();
  f.handedOver = apwDate(editor(QStringLiteral("DATE_PEREDACHI")));
  f.plannedTime = apwTime(editor(QStringLiteral("TIME_PEREDACHI")));
  f.due = apwDate(editor(QStringLiteral("data_soglas")));
  f.factTime = apwTime(editor(QStringLiteral("TIME_SOGLAS")));
  f.returned = apwDate(editor(QStringLiteral("DATE_VOZRAT")));
  f.term = apwDate(editor(QStringLiteral("DATE_SROK_SOG")));
  // The blank entry yields 0, meaning no user.
  f.userId = userBox()->currentData().toLongLong();
  f.withoutStage = noStage_->isChecked();
  // Three cases leave here: the box ticked, so no key and withoutStage true; a stage chosen, so
  // key and text filled; and neither, so an empty key with withoutStage false.
  if (!f.withoutStage && stageBox()->currentIndex() >= 0) {
    f.stageKey = stageBox()->currentData().toString();
    f.stageText = stageBox()->currentText();
  }
  f.listId = referenceEditor(QStringLiteral("LIST_ID"))->key();
  f.agreementId = referenceEditor(QStringLiteral("DOP_SOG_ID"))->key();
  f.comment = qobject_cast<QPlainTextEdit*>(editor(QStringLiteral("Coment")))->toPlainText();
  return f;
}

// The approver is the one read on opening, not the one now in the editor, so an unsaved change of
// approver does not reach the journal text of a file command.
QString ApprovalCard::fileJournalSuffix() const {
  return apwUtf8(" для согласователя '") + (row_ ? row_->approver : QString()) + apwUtf8("'. Для договора № : ") +
         contract_.number + QLatin1Char('.');
}

// The check that the file belongs to this approval comes first in the same block, so if it throws,
// the error is reported and the file is not opened.
void ApprovalCard::viewFile() {
  const qint64 file = files_ ? files_->currentKey() : 0;
  if (file == 0) return;
  ui::runAndReport([&] {
    requireApprovalFile(session(), key(), file);
    files::openFileRow(session(), files::FileTable::Contract, file);
  });
}

// There is no file list until open has succeeded. Cancelling either the file choice or the
// description gives up the whole addition; nothing has been written by then.
void ApprovalCard::addFile() {
  if (!files_) return;
  const QString path = files::pickOpenFile(this, QStringLiteral("Открыть"));
  if (path.isEmpty()) return;
  QString description;
  if (ui::InputText(kFileDescriptionCaption, kFileDescriptionPrompt, description) != ui::kYes) return;
  ui::runAndReport([&] {
    // The approval's key goes along as text and ties the new file to this approval as well as to
    // the contract. Reading the file's text may take long, hence the progress callback.
    const qint64 file = files::addContractFile(session(), contract_.id, path, description,
                                               {QString::number(key()), {}, {}, fileJournalSuffix()},
                                               files::textWithProgress(this));
    files_->reload();
    files_->selectKey(file);
  });
}

// The file's key is taken before the dialogs, and ownership is checked after them, right before
// the write, so the same row is replaced whatever time the dialogs took.
void ApprovalCard::replaceFile() {
  const qint64 file = files_ ? files_->currentKey() : 0;
  if (file == 0) return;
  const QString path = files::pickOpenFile(this, QStringLiteral("Открыть"));
  if (path.isEmpty()) return;
  QString description;
  if (ui::InputText(kFileDescriptionCaption, kFileDescriptionPrompt, description) != ui::kYes) return;
  ui::runAndReport([&] {
    requireApprovalFile(session(), key(), file);
    files::replaceContractFile(session(), file, path, description, fileJournalSuffix(), files::textWithProgress(this));
    files_->reload();
    files_->selectKey(file);
  });
}

void ApprovalCard::editFileNote() {
  const qint64 file = files_ ? files_->currentKey() : 0;
  if (file == 0) return;
  ui::runAndReport([&] {
    requireApprovalFile(session(), key(), file);
    // The list is read again only when the edit reports a change.
    if (files::EditContractFileName(session(), file)) files_->reload();
  });
}

void ApprovalCard::deleteFile() {
  const qint64 file = files_ ? files_->currentKey() : 0;
  if (file == 0) return;
  if (ui::AskYesNo(QStringLiteral("Удалить файл из списка?")) != ui::kYes) return;
  ui::runAndReport([&] {
    requireApprovalFile(session(), key(), file);
    // Filled by the deletion as a message of its own, apart from thrown errors. The list is
    // refreshed before it is shown, so the user sees the present state behind the message.
    QString bodyError;
    files::deleteContractFiles(session(), {file}, fileJournalSuffix(), &bodyError);
    files_->reload();
    if (!bodyError.isEmpty()) ui::ShowInfo(bodyError);
  });
}

// Returns how many files were added; 0 also when the card is read-only or has not been opened yet.
// The question to the user is passed along as text and asked by dropOnContract.
int ApprovalCard::dropFiles(const QStringList& paths) {
  if (readOnly() || !files_) return 0;
  const int added = files::dropOnContract(session(), contract_.id, paths, this,
                                          {QString::number(key()), {}, {}, fileJournalSuffix()},
                                          apwUtf8("Добавить файлы?\nФайлы отразятся в разделе \"файлы\""));
  files_->reload();
  return added;
}

bool editApproval(Session& session, const contracts::ContractContext& contract, qint64 key, bool isNew, QWidget* parent) {
  ApprovalCard card(session, contract, parent);
  if (!card.open(key, isNew)) {
    // A new approval's row was inserted by the caller before this call. The card is not shown in
    // this case, so closing it cannot discard the row, and it is done here.
    if (isNew) card.discardNew();
    return false;
  }
  card.exec();
  // Told by the card's own state and not by the dialog result.
  return card.saved();
}

// ---------------------------------------------------------------- the approval list card

ApprovalListCard::ApprovalListCard(Session& session, const contracts::ContractContext& contract, qint64 listId,
                                   QWidget* parent)
    : CardForm(session, approvalListRecord(), parent, false), contract_(contract), listId_(listId) {
  // The base class supplies the editors and the layout here, but load is not used: the constructor
  // fills the fields itself and runSave does the writing. Hence the plain buttons in place of the
  // command bar.
  setObjectName(QStringLiteral("TEDIT_SOG_LIST"));
  auto* lay = outerLayout();
  lay->addLayout(formRows(QStringList{"NUMS", "NAME_TEXT", "COMMENT", "DOP_SOG_ID"}));
  auto* note = new QLabel(apwUtf8("Доп. соглашения вносятся в карточке договора на вкладке «Доп. соглашения»."), this);
  note->setObjectName(QStringLiteral("labelAgreementNote"));
  note->setWordWrap(true);
  lay->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
  save->setObjectName(QStringLiteral("btnSave"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &ApprovalListCard::runSave);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The ban stops saving only; an existing list can still be opened and read.
  save->setEnabled(!session.rights.banned(kApprovalsBan));

  // List numbers start at 1, and a new list is offered that number. The minimum also explains the
  // std::max below: a stored 0 is shown as 1.
  numberEdit()->setMinimum(1);
  numberEdit()->setValue(1);
  ui::PickerField* agreement = referenceEditor(QStringLiteral("DOP_SOG_ID"));
  // The contract is captured by value, so the picker does not depend on the caller's reference.
  agreement->setPicker(ui::namedPicker(session, QStringLiteral("agreement"), [contract] { return PickContext{{}, contract.id}; }));
  // A new list is written by "Сохранить" alone; an existing one is read here.
  if (listId_ > 0)
    ui::runAndReport([&] {
      const std::optional<ApprovalList> l = loadApprovalList(session.database(), listId_);
      if (!l) return;
      numberEdit()->setValue(std::max(1, l->number));
      lineEditor(QStringLiteral("NAME_TEXT"))->setText(l->name);
      qobject_cast<QPlainTextEdit*>(editor(QStringLiteral("COMMENT")))->setPlainText(l->comment);
      agreement->setValue({l->agreementId, l->agreementName, {}});
    });
  ui::applyFontSize(this, session.fontSize);
  ui::ApplySkin(session.skinName, this);
  ui::resizeWithinScreen(this, QSize(520, 360));
}

QSpinBox* ApprovalListCard::numberEdit() const { return qobject_cast<QSpinBox*>(editor(QStringLiteral("NUMS"))); }

// Accepts only if the save raised no error, so a refused form stays open with its input. saved_ is
// assigned inside the block and keeps its earlier value when saving fails.
void ApprovalListCard::runSave() {
  ApprovalListForm f;
  f.number = numberEdit()->value();
  f.name = lineEditor(QStringLiteral("NAME_TEXT"))->text();
  f.comment = qobject_cast<QPlainTextEdit*>(editor(QStringLiteral("COMMENT")))->toPlainText();
  f.agreementId = referenceEditor(QStringLiteral("DOP_SOG_ID"))->key();
  if (ui::runAndReport([&] { saved_ = saveApprovalList(session(), contract_, listId_, f); })) accept();
}

// The id is the result, not the dialog code: the approvals tab takes 0 as "nothing saved" and any
// other value as the list to focus.
qint64 editApprovalList(Session& session, const contracts::ContractContext& contract, qint64 listId, QWidget* parent) {
  ApprovalListCard card(session, contract, listId, parent);
  card.exec();
  return card.savedListId();
}

// ---------------------------------------------------------------- approver groups

ApproverGroupsWindow::ApproverGroupsWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  // Groups stand on the left, and on the right the member editor, its buttons and the member list.
  // The group commands act on the groups' current row, the member commands on the editor and the
  // members' current row.
  setObjectName(QStringLiteral("TFormSogGroup"));
  setWindowTitle(QStringLiteral("Группы согласователей"));
  auto* split = new QSplitter(this);
  split->setObjectName(QStringLiteral("groupsSplitter"));
  (new QVBoxLayout(this))->addWidget(split);

  groups_ = new ui::ListForm(session_, approverGroupsDeclaration(), split);
  groups_->addCommand(QStringLiteral("Выбрать"), QStringLiteral("actChooseGroup"), [this] { runChoose(); });
  // The trailing true marks a command that changes data; choosing a group, above, does not carry
  // it.
  groups_->addCommand(QStringLiteral("Новая группа"), QStringLiteral("actNewGroup"), [this] { runNewGroup(); },
                      ui::ListForm::Place::Start, true);
  groups_->addCommand(QStringLiteral("Переименовать"), QStringLiteral("actRenameGroup"), [this] { runRename(); },
                      ui::ListForm::Place::Start, true);
  groups_->addCommand(QStringLiteral("Удалить группу"), QStringLiteral("actDeleteGroup"), [this] { runDeleteGroup(); },
                      ui::ListForm::Place::Start, true);
  // The members shown are always those of the current group, which a new member joins.
  connect(groups_, &ui::ListForm::currentChanged, this, [this] { loadMembers(); });
  connect(groups_, &ui::ListForm::rowActivated, this, [this] { runChoose(); });
  split->addWidget(groups_);

  memberBox_ = new QGroupBox(QStringLiteral("Редактирование группы"), split);
  memberBox_->setObjectName(QStringLiteral("memberBox"));
  auto* box = new QVBoxLayout(memberBox_);
  auto* form = new QFormLayout;
  approver_ = new ui::PickerField(memberBox_);
  approver_->setObjectName(QStringLiteral("IDSOG"));
  approver_->setPicker(ui::namedPicker(session_, QStringLiteral("person")));
  // user_ is created only below, which is fine because the lambda reads it when a person is
  // picked, not when it is connected. The user is matched by name, with the blank entry as
  // fallback, as in the approval card.
  connect(approver_, &ui::PickerField::picked, this, [this](const ui::PickedRef& p) {
    const int i = user_->findText(p.extra.value(QStringLiteral("USER_NAME")).toString());
    user_->setCurrentIndex(i >= 0 ? i : user_->findData(0));
  });
  user_ = new QComboBox(memberBox_);
  user_->setObjectName(QStringLiteral("USER_ID"));
  order_ = new QSpinBox(memberBox_);
  order_->setObjectName(QStringLiteral("N_PP"));
  order_->setRange(0, 9999);
  // The captions come from the member record's description, so the editor labels follow the
  // record.
  const rec::Record& r = groupMemberRecord();
  form->addRow(r.field(QStringLiteral("IDSOG"))->caption, approver_);
  form->addRow(r.field(QStringLiteral("USER_ID"))->caption, user_);
  form->addRow(r.field(QStringLiteral("N_PP"))->caption, order_);
  box->addLayout(form);
  auto* bar = new ui::ActionBar(memberBox_);
  bar->setObjectName(QStringLiteral("memberBar"));
  const auto memberCommand = [this, bar](const char* text, const char* name, void (ApproverGroupsWindow::*run)()) {
    auto* a = new QAction(apwUtf8(text), bar);
    a->setObjectName(apwUtf8(name));
    connect(a, &QAction::triggered, this, run);
    // The member buttons follow the group list's edit right, since the members' own tool bar is
    // hidden. It is evaluated once, when the window is built.
    a->setEnabled(groups_->mayEdit());
    bar->addAction(a);
  };
  memberCommand("Добавить", "actAddMember", &ApproverGroupsWindow::runAddMember);
  memberCommand("Заменить", "actReplaceMember", &ApproverGroupsWindow::runReplaceMember);
  memberCommand("Удалить", "actDeleteMember", &ApproverGroupsWindow::runDeleteMember);
  box->addWidget(bar);
  members_ = new ui::ListForm(session_, groupMembersDeclaration(), memberBox_);
  members_->toolBar()->hide();
  members_->setCondition(kGroupMembersCondition, {qint64(0)});  // none until a group is chosen
  // A click or a key in the member list shows the member; a list read again leaves the editor.
  connect(members_->grid(), &QAbstractItemView::clicked, this, [this] { showMember(); });
  // The filter is installed after members_ is set, because eventFilter compares against its grid.
  members_->grid()->installEventFilter(this);
  box->addWidget(members_, 1);
  split->addWidget(memberBox_);
  split->setStretchFactor(1, 2);
  split->setSizes({340, 660});

  // Filled last, but before the window is shown, so the lookups in showMember and in the picker's
  // handler find their entries.
  fillUserChoices(session_.database(), user_);
  ui::applyFontSize(this, session_.fontSize);
  ui::ApplySkin(session_.skinName, this);
  ui::resizeWithinScreen(this, QSize(1000, 560));
}

// Key release is used because the grid moves its current row on the press, so by now the new row
// is current. The event is passed on and not consumed.
bool ApproverGroupsWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == members_->grid() && e->type() == QEvent::KeyRelease) showMember();
  return QDialog::eventFilter(watched, e);
}

// With no group focused the key is 0, and the condition is then the same as the one set at
// construction, which shows no members.
void ApproverGroupsWindow::loadMembers() {
  shownGroup_ = groups_->currentKey();
  members_->setCondition(kGroupMembersCondition, {shownGroup_});
  members_->reload();
  memberBox_->setTitle(QStringLiteral("Редактирование группы: ") + groups_->currentValue(QStringLiteral("NAMEGROUP")).toString());
}

// chosen_ is set only here, so closing the window in another way leaves it untouched and the
// caller gets no group.
void ApproverGroupsWindow::runChoose() {
  const qint64 group = groups_->currentKey();
  if (group == 0) return;
  chosen_ = group;
  accept();
}

void ApproverGroupsWindow::runNewGroup() {
  QString name;
  if (ui::InputText(QStringLiteral("Наименование"), QStringLiteral("Введите наименование группы"), name) != ui::kYes) return;
  ui::runAndReport([&] {
    // An error in creating the group skips the reload and the selection. loadMembers is called
    // outright so the right side matches the new group even if selecting it signals nothing.
    const qint64 id = createApproverGroup(session_, name);
    groups_->reload();
    groups_->selectKey(id);
    loadMembers();
  });
}

void ApproverGroupsWindow::runRename() {
  const qint64 group = groups_->currentKey();
  if (group == 0) return;
  QString name;
  // The current name is edited, not typed again.
  if (ui::InputText(QStringLiteral("Наименование"), QStringLiteral("Введите наименование группы"), name,
                    groups_->currentValue(QStringLiteral("NAMEGROUP")).toString()) != ui::kYes)
    return;
  ui::runAndReport([&] {
    // The key is kept from before the dialog and selected again, since the reload may leave
    // another row current; the box title picks up the new name in loadMembers.
    renameApproverGroup(session_, group, name);
    groups_->reload();
    groups_->selectKey(group);
    loadMembers();
  });
}

void ApproverGroupsWindow::runDeleteGroup() {
  const qint64 group = groups_->currentKey();
  if (group == 0 || ui::AskYesNo(QStringLiteral("Удалить группу?")) != ui::kYes) return;
  // No row is selected afterwards: the members shown are those of whichever group is current after
  // the reload.
  ui::runAndReport([&] {
    deleteApproverGroup(session_, group);
    groups_->reload();
    loadMembers();
  });
}

// Positional: the approver's text, the approver's key, the user's id, the order number. The values
// must stay in the order of MemberForm's fields. The blank user entry gives 0.
MemberForm ApproverGroupsWindow::memberForm() const {
  return {approver_->text(), approver_->key(), user_->currentData().toLongLong(), order_->value()};
}

// The order number is left as it was, so the next member starts from the last number used.
void ApproverGroupsWindow::clearMemberEditor() {
  approver_->clear();
  user_->setCurrentIndex(user_->findData(0));
}

// The editor is cleared as the last step, so an error on the way leaves the input in place to be
// corrected.
void ApproverGroupsWindow::runAddMember() {
  ui::runAndReport([&] {
    const qint64 id = addGroupMember(session_, groups_->currentKey(), memberForm());
    loadMembers();
    members_->selectKey(id);
    clearMemberEditor();
  });
}

// Needs a current member to overwrite; all of its values come from the editor. Selecting the row
// again does not fill the editor, because showMember runs only on a click or a key in the grid, so
// the clearing after it holds.
void ApproverGroupsWindow::runReplaceMember() {
  const qint64 member = members_->currentKey();
  if (groups_->currentKey() == 0 || member == 0) return;
  ui::runAndReport([&] {
    replaceGroupMember(session_, member, memberForm());
    members_->reload();
    members_->selectKey(member);
    clearMemberEditor();
  });
}

// The member editor is left alone, so the values shown there can be used to add the member again.
void ApproverGroupsWindow::runDeleteMember() {
  const qint64 member = members_->currentKey();
  if (member == 0 || ui::AskYesNo(QStringLiteral("Удалить согласователя?")) != ui::kYes) return;
  ui::runAndReport([&] {
    deleteGroupMember(session_, member);
    members_->reload();
  });
}

// Copies the current member into the editor as the starting point for a replacement. With no
// current row the editor keeps what it holds.
void ApproverGroupsWindow::showMember() {
  if (members_->currentKey() == 0) return;
  approver_->setValue({members_->currentValue(QStringLiteral("IDSOG")).toLongLong(),
                       members_->currentValue(QStringLiteral("NAMESOG")).toString(), {}});
  // The stored name helps when the id is not among the choices.
  selectUser(user_, members_->currentValue(QStringLiteral("USER_ID")).toLongLong(),
             members_->currentValue(QStringLiteral("USERNAME")).toString());
  order_->setValue(members_->currentValue(QStringLiteral("N_PP")).toInt());
}

// Returns the group taken by the choose command or by activating a row; callers read 0 as no
// choice.
qint64 chooseApproverGroup(Session& session, QWidget* parent) {
  ApproverGroupsWindow w(session, parent);
  w.exec();
  return w.chosenGroupId();
}

// These names must match the ones the cards pass to namedPicker. The contract id arrives in the
// context built by the card, which keeps each picker to that card's contract.
void registerApprovalPickers() {
  registerPicker(QStringLiteral("approvalList"), [](Session& s, const PickContext& c, QWidget* parent) {
    return pickApprovalList(s, c.contractId, parent);
  });
  registerPicker(QStringLiteral("agreement"), [](Session& s, const PickContext& c, QWidget* parent) {
    return pickAgreement(s, c.contractId, parent);
  });
}

}  // namespace kv::contract
