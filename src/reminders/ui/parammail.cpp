#include "reminders/ui/parammail.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/skins.h"

namespace kv::reminders {

TFormParamMail::TFormParamMail(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormParamMail"));
  setWindowTitle(QStringLiteral("Параметры рассылки"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  subject_ = new QLineEdit(this);
  subject_->setObjectName(QStringLiteral("mailSubject"));
  form->addRow(QStringLiteral("Тема"), subject_);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("mailText"));
  form->addRow(QStringLiteral("Текст"), text_);
  lay->addLayout(form, 2);
  model_ = new QStandardItemModel(0, 4, this);
  model_->setHorizontalHeaderLabels(
      {QStringLiteral("Отметка"), QStringLiteral("Тип"), QStringLiteral("Наименование"), QStringLiteral("E-MAIL")});
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("mailRecipients"));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  ui::fitColumnsOnFirstShow(grid_);
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) { toggle(idx.row()); });
  lay->addWidget(grid_, 3);
  auto* bl = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Добавить"), this);
  add->setObjectName(QStringLiteral("mailAdd"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("mailCancel"));
  bl->addStretch(1);
  bl->addWidget(add);
  bl->addWidget(cancel);
  lay->addLayout(bl);
  connect(add, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 520);
}

void TFormParamMail::prepare(qint64 contractId, const QString& subject, const QString& text) {
  ui::ApplySkin(session_.skinName, this);
  picks_.clear();
  ui::runAndReport([&] { picks_ = mailPicks(session_.database(), contractId); });
  subject_->setText(subject);
  text_->setPlainText(text);
  fill();
}

void TFormParamMail::fill() {
  model_->removeRows(0, model_->rowCount());
  for (const MailPick& p : picks_) {
    auto* mark = new QStandardItem;
    mark->setData(p.chosen ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    model_->appendRow({mark, new QStandardItem(p.type), new QStandardItem(p.name), new QStandardItem(p.email)});
  }
}

void TFormParamMail::toggle(int row) {
  if (row < 0 || row >= picks_.size()) return;
  MailPick& p = picks_[row];
  if (p.email.isEmpty()) {
    ui::ShowInfo(QStringLiteral("Данную запись нельзя выбрать, т.к. не указан E-MAIL."));
    return;
  }
  p.chosen = !p.chosen;
  model_->item(row, 0)->setData(p.chosen ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

QList<MailPick> TFormParamMail::chosen() const {
  QList<MailPick> out;
  for (const MailPick& p : picks_)
    if (p.chosen) out << p;
  return out;
}

QString TFormParamMail::text() const { return text_->toPlainText(); }

}  // namespace kv::reminders
