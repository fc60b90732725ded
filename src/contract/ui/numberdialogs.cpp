/*
 * Runs two dialogs: one edits the flags that refuse repeated numbers, the other asks for a
 * contract's number and type. askContractNumber() loops over a single TNomerForm until the number
 * is acceptable or the user cancels. A number proposed by the type picker is only a preview, and
 * proceed() issues the real one when the user confirms. pending_ and preview_ link these two
 * steps.
 */
#include "contract/ui/numberdialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "contract/numbers.h"
#include "contract/ui/contracttypeswindow.h"
#include "contract/ui/numbereditors.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/shell/shellservices.h"

namespace kv::contract {

namespace {

const QString kHelpTopic = QStringLiteral("dogovor_number.htm");

}  // namespace

// ---------------------------------------------------------------- TSettingNumber

TSettingNumber::TSettingNumber(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TSettingNumber"));
  setWindowTitle(QStringLiteral("Настройка номеров договоров"));
  auto* lay = new QVBoxLayout(this);
  for (const NumberKindDef& k : numberKinds()) {
    auto* box = new QCheckBox(k.caption, this);
    box->setObjectName(k.flag);
    // Kinds run from 1 to 4 and the array from 0 to 3. numberKinds() must cover all four, because
    // showEvent() and save() use each box without a null check.
    boxes_[k.kind - 1] = box;
    lay->addWidget(box);
  }
  lay->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(helpButton(kHelpTopic, this));
  row->addStretch(1);
  auto* ok = commandButton(QStringLiteral("Сохранить"), QStringLiteral("btnSave"), this);
  auto* cancel = commandButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
  connect(ok, &QPushButton::clicked, this, &TSettingNumber::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
}

QCheckBox* TSettingNumber::box(int kind) const { return kind >= 1 && kind <= 4 ? boxes_[kind - 1] : nullptr; }

// The flags are read at each show, not in the constructor. If the read fails, the error is
// reported and the boxes show the values of a default RepeatFlags.
void TSettingNumber::showEvent(QShowEvent* e) {
  dressWindow(session_, this);
  RepeatFlags flags;
  ui::runAndReport([&] { flags = readRepeatFlags(session_.database()); });
  for (int k = 1; k <= 4; ++k) boxes_[k - 1]->setChecked(flags.forKind(k));
  QDialog::showEvent(e);
}

void TSettingNumber::save() {
  RepeatFlags flags;
  for (int k = 1; k <= 4; ++k) flags.refused[k - 1] = boxes_[k - 1]->isChecked();
  // A failed write is reported and leaves the dialog open with the ticks as they were.
  if (ui::runAndReport([&] { writeRepeatFlags(session_.database(), flags); })) accept();
}

// ---------------------------------------------------------------- TNomerForm

TNomerForm::TNomerForm(Session& session, bool contractRule, QWidget* parent)
    : QDialog(parent), session_(session), contractRule_(contractRule) {
  setObjectName(QStringLiteral("TNomerForm"));
  setWindowTitle(QStringLiteral("Номер документа"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  type_ = apostropheFreeEdit(QStringLiteral("cxButtonEdit1"), this);
  pickType_ = commandButton(QStringLiteral("Выбрать"), QStringLiteral("cxButtonEdit1Pick"), this);
  connect(pickType_, &QPushButton::clicked, this, &TNomerForm::pickType);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(type_, 1);
  typeRow->addWidget(pickType_);
  form->addRow(QStringLiteral("Тип документа"), typeRow);
  number_ = apostropheFreeEdit(QStringLiteral("cxTextEdit1"), this);
  auto* random = commandButton(QStringLiteral("Случайный номер"), QStringLiteral("btnRandom"), this);
  connect(random, &QPushButton::clicked, this, &TNomerForm::randomNumber);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(number_, 1);
  numberRow->addWidget(random);
  form->addRow(QStringLiteral("Номер "), numberRow);
  lay->addLayout(form);

  auto* hint = new QLabel(QStringLiteral(
      "Нажмите «Продолжить», чтобы перейти к заполнению реквизитов договора. Тип документа — "
      "произвольная классификация, которую Вы ведёте сами. Номер и тип можно будет изменить позже."), this);
  hint->setObjectName(QStringLiteral("labelHint"));
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color: #1b7a1b;"));
  lay->addWidget(hint);

  auto* row = new QHBoxLayout;
  row->addWidget(helpButton(kHelpTopic, this));
  row->addStretch(1);
  auto* go = commandButton(QStringLiteral("Продолжить"), QStringLiteral("btnContinue"), this);
  go->setDefault(true);
  auto* cancel = commandButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
  connect(go, &QPushButton::clicked, this, &TNomerForm::proceed);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(go);
  row->addWidget(cancel);
  lay->addLayout(row);
  resize(520, sizeHint().height());
}

// Can be called repeatedly on one dialog, so it first clears the outcome of the previous round.
// With pending_ reset, the number passed in counts as typed text and is not issued again unless a
// type is picked anew. confirmed stays 0 if the dialog is cancelled or closed, and only proceed()
// sets it.
void TNomerForm::run(const QString& number, const QString& type, const QString& prefix) {
  dressWindow(session_, this);
  confirmed = 0;
  pending_.reset();
  number_->setText(number);
  setType(type, prefix);
  number_->setFocus();
  exec();
}

// The prefix is kept for randomNumber() and shown as a tooltip; it is not written into the number
// field.
void TNomerForm::setType(const QString& name, const QString& prefix) {
  type_->setText(name);
  prefix_ = prefix;
  type_->setToolTip(prefix);
}

void TNomerForm::pickType() {
  const auto c = chooseTypeForNumber(session_, this);
  if (!c) return;
  setType(c->typeName, c->prefix);
  // Without automatic numbering the choice carries no number, and the number field keeps its text.
  if (c->number) {
    number_->setText(*c->number);
    pending_ = c->issue;
    preview_ = *c->number;
  }
}

// The number is issued only if the field still holds the preview exactly. With preview "15" left
// alone, issueNumber() runs and its result replaces the text, so the final number may differ from
// the one shown. If the user changed it to "15a", nothing is issued and the typed text stands.
void TNomerForm::proceed() {
  if (pending_ && number_->text() == preview_) {
    QString issued;
    // On failure the dialog stays open and pending_ is kept, so pressing the button again retries
    // the issue.
    if (!ui::runAndReport([&] { issued = issueNumber(session_.database(), *pending_); })) return;
    number_->setText(issued);
  }
  pending_.reset();
  confirmed = 1;
  accept();
}

void TNomerForm::randomNumber() {
  if (!contractRule_) {
    // bounded(100000) yields 0 to 99999 without padding, so prefix "A-" and 42 give "A-42". This
    // branch doesn't consult the database.
    number_->setText(prefix_ + QString::number(QRandomGenerator::global()->bounded(100000)));
    return;
  }
  ui::runAndReport([&] { number_->setText(randomContractNumber(session_.database(), prefix_)); });
}

// Number, type and prefix are carried from one round to the next, so a refused entry reopens with
// what the user had. Returns nullopt only on cancel.
std::optional<NumberChoice> askContractNumber(Session& session, QWidget* parent, const NumberAskOptions& options) {
  TNomerForm dlg(session, options.contractRule, parent);
  NumberChoice c;
  QString prefix;
  for (;;) {
    dlg.run(c.number, c.typeName, prefix);
    if (!dlg.confirmed) return std::nullopt;
    c.number = dlg.numberEdit()->text();
    c.typeName = dlg.typeEdit()->text();
    prefix = dlg.typePrefix();
    // An empty number is refused whether or not the contract rule applies.
    if (c.number.isEmpty()) {
      ui::ShowInfo(kNumberRequiredMessage);
      continue;
    }
    // Without the contract rule any non-empty number is accepted, with no lookup for duplicates.
    if (!options.contractRule) return c;
    bool free = false;
    // If the check itself fails, the number counts as unverified and the dialog opens again
    // instead of returning it.
    if (!ui::runAndReport([&] { free = isContractNumberFree(session.database(), kContractNumber, 0, c.number); }))
      continue;
    // The check comes after proceed(), so it tests the number actually issued, not the preview.
    if (free) return c;
    ui::ShowInfo(newContractNumberTakenMessage(c.number));
  }
}

void registerContractNumbers() {
  shell::registerShellCommand(shell::ShellCommand::NumberRepeat, [](Session& session, QWidget* parent) {
    TSettingNumber dlg(session, parent);
    dlg.exec();
  });
}

}  // namespace kv::contract
