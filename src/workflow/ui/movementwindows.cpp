#include "workflow/ui/movementwindows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/pickers.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/ui/docpickers.h"

namespace kv::workflow {

namespace {

QString mwU(const char* s) { return QString::fromUtf8(s); }

std::function<void(TForm_MOVE_DOC&)>& movementShower() {
  static std::function<void(TForm_MOVE_DOC&)> f;
  return f;
}

// A line with "Выбрать" that runs `pick`.
QWidget* picking(QWidget* parent, QLineEdit*& edit, const char* name, std::function<void()> pick) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  edit = new QLineEdit(w);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(255);
  auto* b = new QPushButton(mwU("Выбрать"), w);
  b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(name));
  QObject::connect(b, &QPushButton::clicked, w, std::move(pick));
  l->addWidget(edit, 1);
  l->addWidget(b);
  return w;
}

}  // namespace

void setMovementCardShower(std::function<void(TForm_MOVE_DOC&)> shower) { movementShower() = std::move(shower); }

TForm_MOVE_DOC::TForm_MOVE_DOC(Session& session, qint64 key, const MovementOwner& owner, QWidget* parent)
    : QDialog(parent), session_(session), key_(key) {
  setObjectName(QStringLiteral("TForm_MOVE_DOC"));
  setWindowTitle(mwU("Движение документа"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(mwU("Тип движения"), picking(this, type_, "TYPE_MOVE", [this] {
                 const auto p = runPicker(QStringLiteral("directory"), session_, {mwU("Тип движения документа"), 0}, this);
                 type_->setText(p ? p->text : QString());
               }));
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("TYPE_DOC"));
  kind_->addItems(movementDocumentKinds());
  form->addRow(mwU("Вид документа"), kind_);
  form->addRow(mwU("Номер документа"), picking(this, number_, "NOMER_DOC", [this] { chooseDocument(); }));
  number_->setReadOnly(true);
  sent_ = ui::makeDateEdit(QStringLiteral("DATE_OTP"), this);
  received_ = ui::makeDateEdit(QStringLiteral("DATE_POL"), this);
  form->addRow(mwU("Дата отправки "), sent_);
  form->addRow(mwU("Дата получения"), received_);
  auto counterparty = [this](QLineEdit** edit, qint64* id) {
    if (const auto p = runPicker(QStringLiteral("counterparty"), session_, {}, this)) {
      (*edit)->setText(p->text);
      *id = p->key;
    }
  };
  auto person = [this](QLineEdit** edit) {
    if (const auto p = runPicker(QStringLiteral("person"), session_, {}, this)) (*edit)->setText(p->text);
  };
  form->addRow(mwU("Отправитель"), picking(this, sender_, "OTP", [=, this] { counterparty(&sender_, &senderId_); }));
  form->addRow(mwU("Контактное лицо (отправитель)"), picking(this, senderContact_, "LIC_OTP", [=, this] { person(&senderContact_); }));
  form->addRow(mwU("Получатель"), picking(this, recipient_, "POL", [=, this] { counterparty(&recipient_, &recipientId_); }));
  form->addRow(mwU("Контактное лицо (получатель)"), picking(this, recipientContact_, "LIC_POL", [=, this] { person(&recipientContact_); }));
  comment_ = new QPlainTextEdit(this);
  comment_->setObjectName(QStringLiteral("COMMENT"));
  form->addRow(mwU("Комментарий"), comment_);
  lay->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(mwU("?"), this);
  help->setObjectName(QStringLiteral("btnHelp"));
  save_ = new QPushButton(mwU("Сохранить"), this);
  save_->setObjectName(QStringLiteral("btnSave"));
  auto* cancel = new QPushButton(mwU("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [] { ui::openHelpTopic(kMoveHelp); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (save()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Another kind of document: the number chosen for the old one no longer fits.
  connect(kind_, &QComboBox::currentTextChanged, this, [this] {
    number_->clear();
    docId_ = 0;
  });
  save_->setEnabled(session_.rights.may(kMoveBan));
  loaded_ = ui::runAndReport([&] { fill(key_ == 0 ? newMovement(owner) : storedMovement(session_.database(), key_)); });
  ui::resizeWithinScreen(this, QSize(620, 520));
}

void TForm_MOVE_DOC::fill(const Movement& m) {
  type_->setText(m.type);
  {
    const QSignalBlocker b(kind_);
    const int i = kind_->findText(m.docKind);
    kind_->setCurrentIndex(i >= 0 ? i : 0);
  }
  number_->setText(m.docNumber);
  docId_ = m.docId;
  ui::setDateOf(sent_, m.sent);
  ui::setDateOf(received_, m.received);
  sender_->setText(m.sender);
  senderId_ = m.senderId;
  recipient_->setText(m.recipient);
  recipientId_ = m.recipientId;
  senderContact_->setText(m.senderContact);
  recipientContact_->setText(m.recipientContact);
  comment_->setPlainText(m.comment);
}

Movement TForm_MOVE_DOC::edited() const {
  Movement m;
  m.type = type_->text();
  m.docKind = kind_->currentText();
  m.docNumber = number_->text();
  m.docId = docId_;
  m.sent = ui::dateOf(sent_);
  m.received = ui::dateOf(received_);
  m.sender = sender_->text();
  m.senderId = senderId_;
  m.recipient = recipient_->text();
  m.recipientId = recipientId_;
  m.senderContact = senderContact_->text();
  m.recipientContact = recipientContact_->text();
  m.comment = comment_->toPlainText();
  return m;
}

void TForm_MOVE_DOC::chooseDocument() {
  const int code = movementKindCode(kind_->currentText());
  if (code == 0) {
    ui::ShowInfo(mwU("Не выбран вид документа"));
    return;
  }
  const contractreg::DocKind k = code == 1   ? contractreg::DocKind::Contract
                                 : code == 2 ? contractreg::DocKind::InternalDocument
                                             : contractreg::DocKind::UserDocument;
  // The picker hands its choice back; the card takes it.
  if (const auto d = contractreg::pickDocument(session_, k, this)) {
    number_->setText(d->number);
    docId_ = d->id;
  }
}

bool TForm_MOVE_DOC::save() {
  if (!loaded_ || ui::refuseUnreadDate(this)) return false;
  const Movement m = edited();
  return ui::runAndReport([&] { key_ = saveMovement(session_, key_, m); });
}

// ---------------------------------------------------------------- the register

TLIST_MOVE::TLIST_MOVE(Session& session, const MovementOwner& owner, QWidget* parent)
    : QWidget(parent), session_(session), owner_(owner) {
  setObjectName(QStringLiteral("TLIST_MOVE"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, movementListDeclaration(session_, owner_), this);
  list_->deleteQuestion = kMoveDeleteQuestion;
  list_->onAdd = [this] { addMovement(); };
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->onDelete = [this](qint64 key) { deleteMovement(session_, key); };
  lay->addWidget(list_);
  list_->reload();
}

void TLIST_MOVE::addMovement() {
  requireRight(session_, kMoveBan);
  TForm_MOVE_DOC card(session_, 0, owner_, this);
  if (!card.loaded()) return;
  if (movementShower()) movementShower()(card);
  else card.exec();
  if (card.key() == 0) return;  // cancelled: nothing was written
  list_->reload();
  list_->selectKey(card.key());
}

void TLIST_MOVE::openCurrent() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  TForm_MOVE_DOC card(session_, key, owner_, this);
  if (!card.loaded()) return;
  if (movementShower()) movementShower()(card);
  else card.exec();
  list_->reload();
  list_->selectKey(key);
}

void registerMovementWindows() {
  shell::registerDockedList(shell::DockSlot::Movements, [](Session& s, QWidget* host) -> QWidget* {
    return new TLIST_MOVE(s, {}, host);
  });
  setMovementListMaker([](Session& s, const MovedDocument& d, QWidget* parent) -> QWidget* {
    return new TLIST_MOVE(s, {d.kind, d.id, d.number}, parent);
  });
  contracts::registerCardTab({QStringLiteral("TabSheet37"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                auto* list = new TLIST_MOVE(s, {1, c.id, c.number}, parent);
                                // The card's caption counts follow what the list added or deleted.
                                if (c.countsChanged) QObject::connect(list->list(), &ui::ListForm::reloaded, list, c.countsChanged);
                                return list;
                              },
                              [](const db::Database& db, const contracts::ContractContext& c) {
                                return db.scalar(QStringLiteral("SELECT COUNT(*) FROM MOVE_DOC WHERE IS_DOC = 1 AND ID_DOC = ?"), {c.id}).toInt();
                              }});
}

}  // namespace kv::workflow
