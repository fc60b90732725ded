#include "contract/ui/calcdopparam.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/skins.h"
#include "references/ui/pagewidgets.h"
#include "references/ui/parampage.h"

namespace kv::contract {

namespace {

QListWidget* listIn(QGroupBox* box, const QString& name) {
  auto* l = new QListWidget(box);
  l->setObjectName(name);
  (new QVBoxLayout(box))->addWidget(l);
  return l;
}

QPushButton* sideButton(const QString& text, const QString& name, QWidget* parent) {
  QPushButton* b = references::pageButton(text, name, parent);
  b->setFixedWidth(44);
  return b;
}

}  // namespace

TCalcDopParam::TCalcDopParam(Session& session, ParamOwner owner, qint64 paramId, QWidget* parent)
    : QDialog(parent), session_(session), owner_(owner), paramId_(paramId) {
  setObjectName(QStringLiteral("TCalcDopParam"));
  setWindowTitle(QStringLiteral("Настройка вычисляемого поля"));
  auto* lay = new QVBoxLayout(this);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("captionLabel"));
  QFont f = caption_->font();
  f.setBold(true);
  caption_->setFont(f);
  lay->addWidget(caption_);

  auto* middle = new QHBoxLayout;
  auto* sources = new QVBoxLayout;
  auto* builtinBox = new QGroupBox(QStringLiteral("Параметры объекта"), this);
  builtins_ = listIn(builtinBox, QStringLiteral("listObjectFields"));
  builtins_->setMaximumHeight(70);
  builtins_->setToolTip(QStringLiteral("Двойной щелчок добавляет поле в формулу"));
  auto* paramBox = new QGroupBox(QStringLiteral("Параметры"), this);
  candidates_ = listIn(paramBox, QStringLiteral("listParams"));
  sources->addWidget(builtinBox);
  sources->addWidget(paramBox, 1);
  middle->addLayout(sources, 1);

  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  QPushButton* add = sideButton(QStringLiteral(">"), QStringLiteral("btnInsert"), this);
  add->setToolTip(QStringLiteral("Добавить выбранный параметр в формулу"));
  QPushButton* remove = sideButton(QStringLiteral("<"), QStringLiteral("btnRemove"), this);
  remove->setToolTip(QStringLiteral("Убрать выбранный элемент из формулы"));
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addSpacing(12);
  auto* signs = new QGridLayout;
  const QStringList names = {QStringLiteral("btnPlus"), QStringLiteral("btnMinus"), QStringLiteral("btnMultiply"),
                             QStringLiteral("btnDivide"), QStringLiteral("btnOpen"), QStringLiteral("btnClose")};
  for (int i = 0; i < kFormulaOperators.size(); ++i) {
    const QString sign = kFormulaOperators[i];
    QPushButton* b = sideButton(sign, names[i], this);
    connect(b, &QPushButton::clicked, this, [this, sign] { insertOperator(sign); });
    signs->addWidget(b, i / 2, i % 2);
  }
  buttons->addLayout(signs);
  buttons->addStretch(1);
  middle->addLayout(buttons);

  auto* tokenBox = new QGroupBox(QStringLiteral("Элементы формулы"), this);
  list_ = new QTreeWidget(tokenBox);
  list_->setObjectName(QStringLiteral("gridFormula"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Элемент")});
  list_->setRootIsDecorated(false);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 40);
  (new QVBoxLayout(tokenBox))->addWidget(list_);
  middle->addWidget(tokenBox, 1);
  lay->addLayout(middle, 1);

  auto* formulaBox = new QGroupBox(QStringLiteral("Формула"), this);
  auto* form = new QFormLayout(formulaBox);
  userText_ = new QLineEdit(formulaBox);
  userText_->setObjectName(QStringLiteral("editUserFormula"));
  userText_->setReadOnly(true);
  techText_ = new QLineEdit(formulaBox);
  techText_->setObjectName(QStringLiteral("editTechFormula"));
  techText_->setReadOnly(true);
  form->addRow(QStringLiteral("Пользовательская"), userText_);
  form->addRow(QStringLiteral("Техническая"), techText_);
  lay->addWidget(formulaBox);

  auto* bottom = new QHBoxLayout;
  QPushButton* show = references::pageButton(QStringLiteral("Показать формулу"), QStringLiteral("btnShow"), this);
  QPushButton* saveBtn = references::pageButton(QStringLiteral("Сохранить"), QStringLiteral("btnSave"), this);
  QPushButton* cancel = references::pageButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
  bottom->addWidget(show);
  bottom->addStretch(1);
  bottom->addWidget(saveBtn);
  bottom->addWidget(cancel);
  bottom->addWidget(references::helpButton(QStringLiteral("formula_1.htm"), this));
  lay->addLayout(bottom);

  connect(add, &QPushButton::clicked, this, &TCalcDopParam::insertCandidate);
  connect(remove, &QPushButton::clicked, this, &TCalcDopParam::removeCurrent);
  connect(candidates_, &QListWidget::itemDoubleClicked, this, [this] { insertCandidate(); });
  connect(builtins_, &QListWidget::itemDoubleClicked, this, [this] { insertBuiltin(); });
  connect(show, &QPushButton::clicked, this, &TCalcDopParam::showFormula);
  connect(saveBtn, &QPushButton::clicked, this, &TCalcDopParam::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  const BuiltinField field = formulaBuiltinField(owner_);
  auto* item = new QListWidgetItem(field.caption, builtins_);
  item->setData(Qt::UserRole, field.column);
  ui::runAndReport([&] {
    for (const FormulaCandidate& c : formulaCandidates(session_.database(), owner_, paramId_)) {
      auto* it = new QListWidgetItem(c.name, candidates_);
      it->setData(Qt::UserRole, c.id);
    }
    tokens_ = loadFormulaTokens(session_.database(), owner_, paramId_);
  });
  showTokens(tokens_.isEmpty() ? 0 : tokens_.last().pos);
  showFormula();

  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(820, 560);
}

void TCalcDopParam::setParamName(const QString& name) {
  caption_->setText(QStringLiteral("Создание формулы для параметра \"%1\"").arg(name));
}

QString TCalcDopParam::technicalFormula() const { return techText_->text(); }

int TCalcDopParam::focusedPos() const {
  const QTreeWidgetItem* it = list_->currentItem();
  return it ? it->data(0, Qt::UserRole).toInt() : (tokens_.isEmpty() ? 0 : tokens_.last().pos);
}

void TCalcDopParam::showTokens(int focusPos) {
  list_->clear();
  for (const FormulaToken& t : tokens_) {
    auto* it = new QTreeWidgetItem(list_, {QString::number(t.pos), t.displayName});
    it->setData(0, Qt::UserRole, t.pos);
    if (t.pos == focusPos) list_->setCurrentItem(it);
  }
}

void TCalcDopParam::insertToken(FormulaToken t) {
  const int at = insertFormulaToken(tokens_, focusedPos(), std::move(t));
  showTokens(at);
}

void TCalcDopParam::insertCandidate() {
  const QListWidgetItem* c = candidates_->currentItem();
  if (!c) return;
  insertToken({c->data(Qt::UserRole).toLongLong(), QString(), 0, c->text(), QString()});
}

void TCalcDopParam::insertBuiltin() {
  const QListWidgetItem* b = builtins_->currentItem();
  if (!b) return;
  insertToken({kTokenBuiltin, b->text(), 0, b->text(), b->data(Qt::UserRole).toString()});
}

void TCalcDopParam::insertOperator(const QString& sign) { insertToken({kTokenOperator, sign, 0, sign, QString()}); }

void TCalcDopParam::removeCurrent() {
  if (tokens_.isEmpty()) return;
  const int pos = focusedPos();
  removeFormulaToken(tokens_, pos);
  showTokens(std::min(pos, tokens_.isEmpty() ? 0 : tokens_.last().pos));
}

void TCalcDopParam::showFormula() {
  userText_->setText(userFormulaText(tokens_));
  techText_->setText(technicalFormulaText(tokens_));
}

void TCalcDopParam::save() {
  showFormula();
  if (technicalFormula().isEmpty()) return;  // nothing to save; the window stays
  // The editor lets any order of tokens through; a formula that can never be evaluated is said
  // before it is kept.
  if (const std::optional<QString> fault = formulaSyntaxFault(tokens_)) {
    if (ui::AskYesNo(QStringLiteral("Формулу нельзя будет вычислить: %1. Сохранить её так?").arg(*fault)) != ui::kYes)
      return;
  }
  if (!ui::runAndReport([&] { saveFormula(session_, owner_, paramId_, tokens_); })) return;
  saved_ = true;
  accept();
}

bool editCalculatedParam(Session& session, ParamOwner owner, qint64 paramId, const QString& paramName, QWidget* parent) {
  TCalcDopParam dlg(session, owner, paramId, parent);
  dlg.setParamName(paramName);
  dlg.exec();
  return dlg.saved();
}

void registerFormulaEditor() { references::setFormulaEditor(ParamOwner::Contract, &editCalculatedParam); }

}  // namespace kv::contract
