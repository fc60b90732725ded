#include "contractregister/ui/docpickers.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"

namespace kv::contractreg {

namespace {

QString numberField(DocKind kind) {
  switch (kind) {
    case DocKind::Contract: return QStringLiteral("Noner_doc");
    case DocKind::Letter: return QStringLiteral("NOMER");
    case DocKind::Estimate: return QStringLiteral("Number_Est");
    default: return QStringLiteral("NOMER_DOC");
  }
}

QHBoxLayout* pickButtons(QDialog* dlg, const std::function<void()>& pick) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Выбрать"), dlg);
  ok->setObjectName(QStringLiteral("btnSelect"));
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), dlg);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(ok, &QPushButton::clicked, dlg, pick);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TSelectDOC::TSelectDOC(Session& session, DocKind kind, QWidget* parent) : QDialog(parent), session_(session), kind_(kind) {
  setObjectName(QStringLiteral("TSelectDOC"));
  setWindowTitle(QStringLiteral("Выбор договора"));
  auto* lay = new QVBoxLayout(this);
  auto* page = new QHBoxLayout;
  if (kind_ == DocKind::UserDocument) {
    kinds_ = new QListWidget(this);
    kinds_->setObjectName(QStringLiteral("treeDocKinds"));
    kinds_->setMaximumWidth(240);
    ui::runAndReport([&] {
      for (const UserDocKind& k : userDocKinds(session_.database())) {
        auto* item = new QListWidgetItem(k.name, kinds_);
        item->setData(Qt::UserRole, k.id);
      }
    });
    connect(kinds_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
      if (item) chooseKind(item->data(Qt::UserRole).toLongLong());
    });
    page->addWidget(kinds_);
  }
  host_ = new QWidget(this);
  host_->setObjectName(QStringLiteral("pageHost"));
  auto* hl = new QVBoxLayout(host_);
  hl->setContentsMargins(0, 0, 0, 0);
  page->addWidget(host_, 1);
  lay->addLayout(page, 1);
  lay->addLayout(pickButtons(this, [this] { pickCurrent(); }));
  makeList(kinds_ && kinds_->count() > 0 ? kinds_->item(0)->data(Qt::UserRole).toLongLong() : 0);
  if (kinds_ && kinds_->count() > 0) {
    QSignalBlocker b(kinds_);
    kinds_->setCurrentRow(0);
  }
  resize(1100, 640);
  ui::ApplySkin(session_.skinName, this);
}

void TSelectDOC::makeList(qint64 userDocKind) {
  delete list_;
  shapes::ListDeclaration decl = docPickerDeclaration(session_, kind_, userDocKind);
  decl.title = docKindCaption(kind_);
  decl.hiddenFields << numberField(kind_);
  list_ = new ui::ListForm(session_, decl, host_);
  host_->layout()->addWidget(list_);
  if (list_->folderPane()) list_->setFolder(list_->folderPane()->tree().rootId());
  connect(list_, &ui::ListForm::rowActivated, this, [this] { pickCurrent(); });
  list_->reload();
}

void TSelectDOC::chooseKind(qint64 kindId) { makeList(kindId); }

void TSelectDOC::pickCurrent() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  picked_ = PickedDocument{id, list_->currentValue(numberField(kind_)).toString()};
  accept();
}

std::optional<PickedDocument> pickDocument(Session& session, DocKind kind, QWidget* parent) {
  TSelectDOC dlg(session, kind, parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.picked();
}

}  // namespace kv::contractreg
