#include "templates/ui/kontrselect.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/skins.h"
#include "templates/wordfill.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

TFormKontrSelect::TFormKontrSelect(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormKontrSelect"));
  setWindowTitle(QStringLiteral("Выбор контрагентов"));
  auto* lay = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    labels_[size_t(i)] = new QLabel(QStringLiteral("Контрагент%1").arg(i + 1), this);
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("cxComboBox%1").arg(i + 1));
    // Free text too: a name that is no party of the contract is looked up among the counterparties.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(360);
    boxes_[size_t(i)] = box;
    labels_[size_t(i)]->setBuddy(box);
    grid->addWidget(labels_[size_t(i)], i, 0);
    grid->addWidget(box, i, 1);
  }
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("cxTextEdit1"));
  // Wide enough for a name also when the party boxes are hidden.
  name_->setMinimumWidth(360);
  date_ = ui::makeDateEdit(QStringLiteral("cxDateEdit1"), this);
  auto* nameLabel = new QLabel(QStringLiteral("Наименование документа"), this);
  nameLabel->setBuddy(name_);
  auto* dateLabel = new QLabel(QStringLiteral("Дата документа"), this);
  dateLabel->setBuddy(date_);
  grid->addWidget(nameLabel, 4, 0);
  grid->addWidget(name_, 4, 1);
  grid->addWidget(dateLabel, 5, 0);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(date_);
  dateRow->addStretch(1);
  grid->addLayout(dateRow, 5, 1);
  grid->setColumnStretch(1, 1);
  lay->addLayout(grid);
  hint_ = new QLabel(QStringLiteral("В шаблон Word автоматически выводятся сведения из выбранных \"контрагентов\". "
                                    "Стороны договора (контрагенты) назначаются в \"карточке договора\"."),
                     this);
  hint_->setObjectName(QStringLiteral("Label99"));
  hint_->setWordWrap(true);
  hint_->setStyleSheet(QStringLiteral("color: #008000;"));
  lay->addWidget(hint_);
  auto* row = new QHBoxLayout;
  row->addWidget(ui::helpButton(this, "helpButton", kTemplateHelp));
  row->addStretch(1);
  choose_ = ui::commandButton(QStringLiteral("Выбрать"), QStringLiteral("cxButton1"), this);
  auto* cancel = ui::commandButton(QStringLiteral("Отмена"), QStringLiteral("cxButton2"), this);
  row->addWidget(choose_);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(choose_, &QPushButton::clicked, this, &TFormKontrSelect::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(name_, &QLineEdit::returnPressed, this, &TFormKontrSelect::accept);
}

void TFormKontrSelect::prepare(const contracts::PartyChoiceRequest& request) {
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  choice_.reset();
  QList<PartyOption> parties;
  if (request.askParties && request.contractId > 0)
    ui::runAndReport([&] { parties = contractPartyOptions(session_.database(), request.contractId); });
  for (int i = 0; i < 4; ++i) {
    QComboBox* box = boxes_[size_t(i)];
    box->clear();
    for (const PartyOption& p : parties) box->addItem(p.name, p.partyId);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    box->setVisible(request.askParties);
    labels_[size_t(i)]->setVisible(request.askParties);
  }
  name_->setText(request.documentName);
  ui::setDateOf(date_, QDate::currentDate());
  hint_->setVisible(request.askParties && request.showHint);
  adjustSize();
}

void TFormKontrSelect::accept() {
  if (ui::refuseUnreadDate(this)) return;
  if (name_->text().trimmed().isEmpty()) {
    ui::ShowInfo(QStringLiteral("Не указанно наименование файла!"));
    name_->setFocus();
    return;
  }
  contracts::PartyChoice c;
  for (int i = 0; i < 4; ++i) {
    const QComboBox* box = boxes_[size_t(i)];
    if (!box->isVisibleTo(this)) continue;
    contracts::PartyPick& pick = c.parties[size_t(i)];
    if (box->currentText().trimmed().isEmpty()) continue;
    pick.name = box->currentText();
    // The item chosen, or the first party of exactly the typed name.
    int at = box->currentIndex();
    if (at < 0 || box->itemText(at) != box->currentText()) at = box->findText(box->currentText(), Qt::MatchExactly);
    if (at >= 0) pick.partyId = box->itemData(at).toLongLong();
  }
  c.documentName = name_->text().trimmed();
  const QDate d = ui::dateOf(date_);
  if (d.isValid()) c.date = d;
  choice_ = c;
  QDialog::accept();
}

std::optional<contracts::PartyChoice> TFormKontrSelect::ask(Session& session, const contracts::PartyChoiceRequest& request,
                                                            QWidget* parent) {
  TFormKontrSelect dlg(session, parent);
  dlg.prepare(request);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.choice();
}

}  // namespace kv::templates
