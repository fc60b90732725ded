#include "counterparties/ui/directorywindows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/shapes/listform.h"
#include "core/dialogs.h"
#include "core/rights.h"

namespace kv::counterparties {

namespace {

using ui::ListColumn;
using Kind = ui::ListColumn::Kind;

const QString kCaption = QStringLiteral("Справочник");
const QString kDirectoryHelpTopic = QStringLiteral("___7.htm");
const QString kDeleteQuestion = QStringLiteral("Удалить значение из списка?");

DirectoryImport& importer() {
  static DirectoryImport f;
  return f;
}

QPushButton* button(QWidget* parent, QLayout* lay, const QString& text, const QString& name) {
  auto* b = ui::commandButton(text, name, parent);
  lay->addWidget(b);
  return b;
}

ui::PickerDeclaration valuesDeclaration(const QString& kind, bool withAddress) {
  ui::PickerDeclaration p;
  p.list.objectName = QStringLiteral("gridSpr");
  p.list.title = kCaption;
  p.list.selectSql = directoryValuesSql();
  p.list.selectBinds = {kind};
  p.list.keyColumn = QStringLiteral("Код");
  ListColumn days{QStringLiteral("SPR_VALUE_DOP"), QStringLiteral("Дней до истечения "), Kind::Integer};
  days.visible = hasDayCount(kind);
  ListColumn address{QStringLiteral("ADRESS_SPR"), QStringLiteral("Адрес")};
  address.visible = withAddress;
  p.list.columns = {{QStringLiteral("CODE"), QStringLiteral("Код")},
                    {QStringLiteral("SPR_VALUE"), QStringLiteral("Значение")},
                    days,
                    address};
  p.list.orderBy = QStringLiteral("Код");
  p.list.showPrint = false;
  p.list.helpTopic = kDirectoryHelpTopic;
  p.nameField = QStringLiteral("SPR_VALUE");
  p.extraFields = {QStringLiteral("CODE"), QStringLiteral("ADRESS_SPR"), QStringLiteral("SPR_VALUE_DOP")};
  p.caption = kCaption;
  p.objectName = QStringLiteral("TFormSPR");
  return p;
}

ui::PickerDeclaration memoDeclaration(const QString& kind) {
  ui::PickerDeclaration p;
  p.list.objectName = QStringLiteral("gridSprMemo");
  p.list.title = kCaption;
  p.list.selectSql = memoValuesSql();
  p.list.selectBinds = {kind};
  p.list.keyColumn = QStringLiteral("Код");
  p.list.columns = {{QStringLiteral("SPR_VALUE"), QStringLiteral("Значение")}};
  p.list.orderBy = QStringLiteral("Код");
  p.list.showPrint = false;
  p.list.helpTopic = kDirectoryHelpTopic;
  p.nameField = QStringLiteral("SPR_VALUE");
  p.caption = kCaption;
  p.objectName = QStringLiteral("TSPR_MEMO");
  return p;
}

ui::PickerDeclaration kindsDeclaration() {
  ui::PickerDeclaration p;
  p.list.objectName = QStringLiteral("gridSprDoc");
  p.list.title = kCaption;
  p.list.selectSql = directoryKindsSql();
  p.list.keyColumn = QStringLiteral("KIND_KEY");
  p.list.columns = {{QStringLiteral("SPR_TYPE"), QStringLiteral("Справочник")}};
  p.list.orderBy = QStringLiteral("SPR_TYPE");
  p.list.showPrint = false;
  p.list.helpTopic = kDirectoryHelpTopic;
  p.nameField = QStringLiteral("SPR_TYPE");
  p.caption = kCaption;
  p.objectName = QStringLiteral("TFORM_SPR_DOC");
  return p;
}

QPushButton* importButton(QWidget* parent, QLayout* lay, Session& session, const QString& kind, ui::ListForm* list) {
  QPushButton* b = button(parent, lay, QStringLiteral("Загрузка из Excel"), QStringLiteral("btnImport"));
  b->setEnabled(bool(importer()));
  QObject::connect(b, &QPushButton::clicked, parent, [&session, kind, list, parent] {
    if (!importer()) return;
    importer()(session, kind, parent);
    list->reload();
  });
  return b;
}

}  // namespace

void setDirectoryImport(DirectoryImport import) { importer() = std::move(import); }

// ---------------------------------------------------------------- values of one kind

DirectoryValuesDialog::DirectoryValuesDialog(Session& session, const QString& kind, bool withAddress, QWidget* parent)
    : ui::PickerDialog(session, valuesDeclaration(kind, withAddress), parent),
      session_(session),
      kind_(kind),
      withAddress_(withAddress) {
  auto* panel = new QWidget(this);
  auto* lay = new QVBoxLayout(panel);
  lay->setContentsMargins(0, 0, 0, 0);

  editGroup_ = new QGroupBox(QStringLiteral("Редактирование"), panel);
  editGroup_->setObjectName(QStringLiteral("groupEdit"));
  auto* form = new QFormLayout(editGroup_);
  kindEdit_ = new QLineEdit(kind, editGroup_);
  kindEdit_->setObjectName(QStringLiteral("editKind"));
  kindEdit_->setReadOnly(true);
  form->addRow(QStringLiteral("Тип справочника"), kindEdit_);
  codeEdit_ = new QLineEdit(editGroup_);
  codeEdit_->setObjectName(QStringLiteral("editCode"));
  form->addRow(QStringLiteral("Код"), codeEdit_);
  valueEdit_ = new QLineEdit(editGroup_);
  valueEdit_->setObjectName(QStringLiteral("editValue"));
  form->addRow(QStringLiteral("Значение"), valueEdit_);
  daysEdit_ = new QSpinBox(editGroup_);
  daysEdit_->setObjectName(QStringLiteral("editDays"));
  daysEdit_->setRange(0, 100000);
  form->addRow(QStringLiteral("Дней до истечения "), daysEdit_);
  addressEdit_ = new QPlainTextEdit(editGroup_);
  addressEdit_->setObjectName(QStringLiteral("editAddress"));
  addressEdit_->setMaximumHeight(60);
  form->addRow(QStringLiteral("Адрес"), addressEdit_);
  form->setRowVisible(daysEdit_, hasDayCount(kind));
  form->setRowVisible(addressEdit_, withAddress);
  lay->addWidget(editGroup_);

  memoGroup_ = new QGroupBox(QStringLiteral("Значение"), panel);
  memoGroup_->setObjectName(QStringLiteral("groupMemo"));
  auto* memoLay = new QVBoxLayout(memoGroup_);
  memoEdit_ = new QPlainTextEdit(memoGroup_);
  memoEdit_->setObjectName(QStringLiteral("editValueMemo"));
  memoLay->addWidget(memoEdit_);
  lay->addWidget(memoGroup_);
  const bool longText = isLongTextKind(kind);
  editGroup_->setVisible(!longText);
  memoGroup_->setVisible(longText);

  auto* row = new QHBoxLayout;
  connect(button(panel, row, QStringLiteral("Добавить"), QStringLiteral("btnAdd")), &QPushButton::clicked, this,
          &DirectoryValuesDialog::addValue);
  connect(button(panel, row, QStringLiteral("Заменить"), QStringLiteral("btnReplace")), &QPushButton::clicked, this,
          &DirectoryValuesDialog::replaceValue);
  connect(button(panel, row, QStringLiteral("Удалить"), QStringLiteral("btnDelete")), &QPushButton::clicked, this,
          &DirectoryValuesDialog::deleteValue);
  importButton(panel, row, session, kind, list());
  row->addStretch(1);
  lay->addLayout(row);
  addPanel(panel);

  connect(list(), &ui::ListForm::currentChanged, this, &DirectoryValuesDialog::showRow);
}

DirectoryEntry DirectoryValuesDialog::entry() const {
  DirectoryEntry e;
  e.value = isLongTextKind(kind_) ? memoEdit_->toPlainText() : valueEdit_->text();
  e.code = codeEdit_->text();
  e.address = addressEdit_->toPlainText();
  e.dayCount = daysEdit_->value();
  return e;
}

// The editors show the current row, and the commands act on the row they show.
void DirectoryValuesDialog::showRow(qint64 key) {
  heldId_ = key;
  if (key == 0) return;
  valueEdit_->setText(list()->currentValue(QStringLiteral("SPR_VALUE")).toString());
  memoEdit_->setPlainText(list()->currentValue(QStringLiteral("SPR_VALUE")).toString());
  codeEdit_->setText(list()->currentValue(QStringLiteral("CODE")).toString());
  addressEdit_->setPlainText(list()->currentValue(QStringLiteral("ADRESS_SPR")).toString());
  daysEdit_->setValue(list()->currentValue(QStringLiteral("SPR_VALUE_DOP")).toInt());
}

void DirectoryValuesDialog::clearEditors() {
  valueEdit_->clear();
  memoEdit_->clear();
  codeEdit_->clear();
  addressEdit_->clear();
  daysEdit_->setValue(0);
}

void DirectoryValuesDialog::addValue() {
  const DirectoryEditMode mode{withAddress_, false};
  if (!ui::runAndReport([&] { addDirectoryValue(session_, kind_, entry(), mode); })) return;
  list()->reload();
  clearEditors();  // after the reload, which puts the current row into them
}

void DirectoryValuesDialog::replaceValue() {
  const DirectoryEditMode mode{withAddress_, false};
  const qint64 id = heldId_;
  if (!ui::runAndReport([&] { replaceDirectoryValue(session_, id, kind_, entry(), mode); })) return;
  list()->reload();
  clearEditors();
}

void DirectoryValuesDialog::deleteValue() {
  const qint64 id = heldId_;
  if (id == 0) return;
  if (ui::AskYesNo(kDeleteQuestion) != ui::kYes) return;
  if (!ui::runAndReport([&] { deleteDirectoryValue(session_, id, kind_); })) return;
  list()->reload();
}

std::optional<DirectoryValue> DirectoryValuesDialog::chosen() const {
  if (!result()) return std::nullopt;
  DirectoryValue v;
  v.id = result()->id;
  v.value = result()->name;
  v.code = result()->extra.value(QStringLiteral("CODE")).toString();
  v.address = result()->extra.value(QStringLiteral("ADRESS_SPR")).toString();
  v.extra = result()->extra.value(QStringLiteral("SPR_VALUE_DOP")).toInt();
  return v;
}

std::optional<DirectoryValue> pickDirectoryValue(Session& session, const QString& kind, bool withAddress,
                                                 QWidget* parent) {
  DirectoryValuesDialog dlg(session, kind, withAddress, parent);
  dlg.exec();
  return dlg.chosen();
}

// ---------------------------------------------------------------- long texts of one kind

MemoValuesDialog::MemoValuesDialog(Session& session, const QString& kind, QWidget* parent)
    : ui::PickerDialog(session, memoDeclaration(kind), parent), session_(session), kind_(kind) {
  auto* panel = new QWidget(this);
  auto* lay = new QVBoxLayout(panel);
  lay->setContentsMargins(0, 0, 0, 0);
  memo_ = new QPlainTextEdit(panel);
  memo_->setObjectName(QStringLiteral("editMemo"));
  lay->addWidget(memo_);
  auto* row = new QHBoxLayout;
  connect(button(panel, row, QStringLiteral("Добавить"), QStringLiteral("btnAdd")), &QPushButton::clicked, this,
          &MemoValuesDialog::addText);
  connect(button(panel, row, QStringLiteral("Заменить"), QStringLiteral("btnReplace")), &QPushButton::clicked, this,
          &MemoValuesDialog::replaceText);
  connect(button(panel, row, QStringLiteral("Удалить"), QStringLiteral("btnDelete")), &QPushButton::clicked, this,
          &MemoValuesDialog::deleteText);
  importButton(panel, row, session, kind, list());
  row->addStretch(1);
  lay->addLayout(row);
  addPanel(panel);

  connect(list(), &ui::ListForm::currentChanged, this, [this](qint64 key) {
    heldId_ = key;
    if (key != 0) memo_->setPlainText(list()->currentValue(QStringLiteral("SPR_VALUE")).toString());
  });
}

void MemoValuesDialog::addText() {
  DirectoryEntry e;
  e.value = memo_->toPlainText();
  if (!ui::runAndReport([&] { addDirectoryValue(session_, kind_, e, {false, true}); })) return;
  list()->reload();
  memo_->clear();
}

void MemoValuesDialog::replaceText() {
  const qint64 id = heldId_;
  if (id == 0) return;
  DirectoryEntry e;
  e.value = memo_->toPlainText();
  if (!ui::runAndReport([&] { replaceDirectoryValue(session_, id, kind_, e, {false, true}); })) return;
  list()->reload();
  memo_->clear();
}

void MemoValuesDialog::deleteText() {
  const qint64 id = heldId_;
  if (id == 0) return;
  if (ui::AskYesNo(kDeleteQuestion) != ui::kYes) return;
  if (!ui::runAndReport([&] { deleteDirectoryValue(session_, id, kind_); })) return;
  list()->reload();
}

std::optional<QString> MemoValuesDialog::chosen() const {
  if (!result()) return std::nullopt;
  return result()->name;
}

std::optional<QString> pickMemoText(Session& session, const QString& kind, QWidget* parent) {
  MemoValuesDialog dlg(session, kind, parent);
  dlg.exec();
  return dlg.chosen();
}

// ---------------------------------------------------------------- directory kinds

DirectoryKindsDialog::DirectoryKindsDialog(Session& session, const DirectoryKindOptions& options, QWidget* parent)
    : ui::PickerDialog(session, kindsDeclaration(), parent), session_(session) {
  if (options.userKindsOnly) list()->setCondition(QStringLiteral("USER_KIND = 1"), {});
  auto* panel = new QWidget(this);
  auto* lay = new QHBoxLayout(panel);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(new QLabel(QStringLiteral("Тип справочника"), panel));
  name_ = new QLineEdit(panel);
  name_->setObjectName(QStringLiteral("editKindName"));
  lay->addWidget(name_, 1);
  connect(button(panel, lay, QStringLiteral("Добавить"), QStringLiteral("btnAdd")), &QPushButton::clicked, this,
          &DirectoryKindsDialog::addKind);
  connect(button(panel, lay, QStringLiteral("Заменить"), QStringLiteral("btnReplace")), &QPushButton::clicked, this,
          &DirectoryKindsDialog::renameKind);
  connect(button(panel, lay, QStringLiteral("Удалить"), QStringLiteral("btnDelete")), &QPushButton::clicked, this,
          &DirectoryKindsDialog::deleteKind);
  addPanel(panel);

  connect(list(), &ui::ListForm::currentChanged, this, [this](qint64 key) {
    heldKind_ = key != 0 ? list()->currentValue(QStringLiteral("SPR_TYPE")).toString() : QString();
    if (key != 0) name_->setText(heldKind_);
  });
}

void DirectoryKindsDialog::showUserKinds() {
  list()->setCondition(QStringLiteral("USER_KIND = 1"), {});
  list()->reload();
}

void DirectoryKindsDialog::addKind() {
  const QString name = name_->text();
  if (!ui::runAndReport([&] { addDirectoryKind(session_, name); })) return;
  showUserKinds();
}

void DirectoryKindsDialog::renameKind() {
  const QString from = heldKind_;
  const QString to = name_->text();
  if (from.isEmpty()) return;
  if (!ui::runAndReport([&] { renameDirectoryKind(session_, from, to); })) return;
  name_->clear();
  showUserKinds();
}

void DirectoryKindsDialog::deleteKind() {
  const QString kind = heldKind_;
  if (kind.isEmpty()) return;
  if (ui::AskYesNo(kDeleteQuestion) != ui::kYes) return;
  if (!ui::runAndReport([&] { deleteDirectoryKind(session_, kind); })) return;
  list()->reload();
}

std::optional<QString> DirectoryKindsDialog::chosen() const {
  if (!result()) return std::nullopt;
  return result()->name;
}

std::optional<QString> pickDirectoryKind(Session& session, const DirectoryKindOptions& options, QWidget* parent) {
  DirectoryKindsDialog dlg(session, options, parent);
  dlg.exec();
  return dlg.chosen();
}

}  // namespace kv::counterparties
