#include "contractregister/ui/deletewhereui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/skins.h"
#include "contractregister/contractlist.h"
#include "contractregister/deletewhere.h"
#include "contractregister/ui/contractcommandsui.h"

namespace kv::contractreg {

TDelWhere::TDelWhere(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("DelWhere"));
  setWindowTitle(QStringLiteral("Условия удаления договоров"));
  auto* lay = new QVBoxLayout(this);

  auto* kind = new QGroupBox(QStringLiteral("Тип удаления"), this);
  auto* kindLay = new QVBoxLayout(kind);
  toDeleted_ = new QRadioButton(QStringLiteral("Поместить в папку удаленные"), kind);
  toDeleted_->setObjectName(QStringLiteral("RadioToDeleted"));
  delete_ = new QRadioButton(QStringLiteral("Удалить"), kind);
  delete_->setObjectName(QStringLiteral("RadioDelete"));
  fromDeleted_ = new QRadioButton(QStringLiteral("Удалить из папки удаленные"), kind);
  fromDeleted_->setObjectName(QStringLiteral("RadioFromDeleted"));
  toDeleted_->setChecked(true);
  for (QRadioButton* r : {toDeleted_, delete_, fromDeleted_}) {
    kindLay->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) modeChanged();
    });
  }
  lay->addWidget(kind);

  auto* cond = new QGroupBox(QStringLiteral("Условия"), this);
  auto* grid = new QGridLayout(cond);
  folderBox_ = new QCheckBox(QStringLiteral("Из текущей папки"), cond);
  folderBox_->setObjectName(QStringLiteral("CheckFolder"));
  folder_ = new QComboBox(cond);
  folder_->setObjectName(QStringLiteral("FolderChoice"));
  folder_->setMinimumWidth(220);
  connect(folder_, &QComboBox::activated, folderBox_, [this] { folderBox_->setChecked(true); });
  closed_ = new QCheckBox(QStringLiteral("Закрытые"), cond);
  closed_->setObjectName(QStringLiteral("CheckClosed"));
  period_ = new QCheckBox(QStringLiteral("Дата заключения с"), cond);
  period_->setObjectName(QStringLiteral("CheckPeriod"));
  from_ = ui::makeDateEdit(QStringLiteral("DateFrom"), cond);
  to_ = ui::makeDateEdit(QStringLiteral("DateTo"), cond);
  for (QDateEdit* d : {from_, to_})
    connect(d, &QDateEdit::dateChanged, period_, [this] { period_->setChecked(true); });
  grid->addWidget(folderBox_, 0, 0);
  grid->addWidget(folder_, 0, 1, 1, 3);
  grid->addWidget(closed_, 1, 0);
  grid->addWidget(period_, 2, 0);
  grid->addWidget(from_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("по"), cond), 2, 2);
  grid->addWidget(to_, 2, 3);
  lay->addWidget(cond);

  auto* box = new QDialogButtonBox(this);
  QPushButton* run = box->addButton(QStringLiteral("Выполнить"), QDialogButtonBox::ActionRole);
  run->setObjectName(QStringLiteral("ButtonRun"));
  box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  connect(run, &QPushButton::clicked, this, [this] { execute(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  lay->addWidget(box);
}

void TDelWhere::modeChanged() {
  const bool fromDeleted = fromDeleted_->isChecked();
  if (fromDeleted) folderBox_->setChecked(false);
  folderBox_->setVisible(!fromDeleted);
  folder_->setVisible(!fromDeleted);
}

void TDelWhere::reloadFolders() {
  const qint64 keep = folder_->currentData().toLongLong();
  folder_->clear();
  ui::runAndReport([&] {
    const shapes::FolderTree tree = shapes::readFolderTree(session_, contractFolders(), false);
    std::function<void(qint64, int)> add = [&](qint64 id, int depth) {
      const shapes::FolderNode* n = tree.find(id);
      if (!n) return;
      folder_->addItem(QString(depth * 4, QLatin1Char(' ')) + n->name, id);
      for (qint64 c : tree.shownChildren(id, false)) add(c, depth + 1);
    };
    for (qint64 top : tree.shownTop(false)) add(top, 0);
  });
  const int at = folder_->findData(keep);
  if (at >= 0) folder_->setCurrentIndex(at);
}

void TDelWhere::showEvent(QShowEvent* e) {
  ui::ApplySkin(session_.skinName, this);
  reloadFolders();
  QDialog::showEvent(e);
}

DeleteConditions TDelWhere::conditions() const {
  DeleteConditions c;
  c.mode = fromDeleted_->isChecked() ? DeleteMode::DeleteFromDeleted
           : delete_->isChecked()    ? DeleteMode::Delete
                                     : DeleteMode::ToDeleted;
  c.fromFolder = folderBox_->isChecked();
  c.folderId = folder_->currentData().toLongLong();
  c.closedOnly = closed_->isChecked();
  c.period = period_->isChecked();
  c.from = ui::dateOf(from_);
  c.to = ui::dateOf(to_);
  return c;
}

bool TDelWhere::execute() {
  const DeleteConditions c = conditions();
  QString refusal;
  if (!ui::runAndReport([&] { refusal = deleteConditionsRefusal(session_.database(), c); })) return false;
  if (!refusal.isEmpty()) {
    ui::ShowInfo(refusal);
    return false;
  }
  if (asksForAllDeleted(c) && ui::AskYesNo(kAllDeletedQuestion) != ui::kYes) return false;
  DeleteSelection s;
  QString question;
  if (!ui::runAndReport([&] {
        s = selectForDeletion(session_, c);
        if (!s.ids.isEmpty()) question = s.question(session_.database(), c.mode);
      }))
    return false;
  if (s.ids.isEmpty()) {
    ui::ShowInfo(QStringLiteral("Нет договоров, отвечающих условиям."));
    return false;
  }
  if (ui::AskYesNo(question) != ui::kYes) return false;
  int done = 0;
  const bool ok = ui::runAndReport([&] { done = runDeletion(session_, c.mode, s, commandProgress(int(s.ids.size()), this)); });
  emit contractsChanged();
  if (ok) ui::ShowInfo(kDeletionDoneMessage);
  return ok && done > 0;
}

}  // namespace kv::contractreg
