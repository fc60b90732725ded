#include "construction/ui/okpdpicker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/literals.h"
#include "core/session.h"

namespace kv::construction {

namespace {
constexpr int kEntryRole = Qt::UserRole + 1;
}  // namespace

OkpdDialog::OkpdDialog(const QList<OkpdRow>& rows, QWidget* parent) : QDialog(parent) {
  setObjectName("TSPR_OKPD");
  setWindowTitle(u"Классификатор ОКПД"_s);
  auto* lay = new QVBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("treeOkpd");
  tree_->setHeaderLabels({u"Код"_s, u"Наименование"_s});
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  QTreeWidgetItem* section = nullptr;
  for (const OkpdRow& r : rows) {
    QTreeWidgetItem* it = (r.section || !section) ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(section);
    it->setText(0, r.code);
    it->setText(1, r.name);
    if (r.section) {
      QFont f = it->font(1);
      f.setBold(true);
      it->setFont(1, f);
      section = it;
    } else {
      it->setData(0, kEntryRole, true);
    }
  }
  lay->addWidget(tree_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* choose = new QPushButton(u"Выбрать"_s, this);
  choose->setObjectName("btnChoose");
  connect(choose, &QPushButton::clicked, this, [this] { this->choose(); });
  auto* close = new QPushButton(u"Закрыть"_s, this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(choose);
  buttons->addWidget(close);
  lay->addLayout(buttons);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (it && it->data(0, kEntryRole).toBool()) this->choose();
  });
  resize(800, 600);
}

void OkpdDialog::choose() {
  QTreeWidgetItem* it = tree_->currentItem();
  if (!it || !it->data(0, kEntryRole).toBool()) return;
  chosen_ = Picked{0, it->text(1), {{"CODE", it->text(0)}}};
  accept();
}

std::optional<Picked> pickOkpd(Session& session, QWidget* parent) {
  QString error;
  const std::optional<QList<OkpdRow>> rows = readOkpd(session.dbFolder, &error);
  if (!rows) {
    ui::ShowInfo(error);
    return std::nullopt;
  }
  OkpdDialog d(*rows, parent);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.chosen();
}

}  // namespace kv::construction
