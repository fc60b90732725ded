#include "construction/ui/ksregister.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QFutureWatcher>
#include <QTreeView>
#include <QVBoxLayout>

#include "accounting/ui/kindfilterstrip.h"
#include "construction/ksdocuments.h"
#include "construction/ui/kscard.h"
#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/literals.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "goods/ui/specificationlist.h"

namespace kv::construction {

namespace {

constexpr int kTypeRole = Qt::UserRole + 1;

}  // namespace

KsRegister::KsRegister(Session& session, contracts::ContractContext contract, QWidget* parent)
    : CardPages(parent), session_(session), contract_(std::move(contract)) {
  setObjectName("TLIST_KS");
  auto* page = new QWidget(this);
  page->setObjectName("ksListPage");
  auto* lay = new QHBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, page);
  split->setObjectName("ksSplitter");

  tree_ = new QTreeView(split);
  tree_->setObjectName("treeKinds");
  treeModel_ = new QStandardItemModel(0, 2, this);
  treeModel_->setHorizontalHeaderLabels({u"Наименование"_s, u"Кол-во"_s});
  for (KsType t : allKsTypes()) {
    auto* name = new QStandardItem(ksKind(t).name);
    name->setData(int(t), kTypeRole);
    name->setEditable(false);
    auto* count = new QStandardItem;
    count->setEditable(false);
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    treeModel_->appendRow({name, count});
  }
  tree_->setModel(treeModel_);
  tree_->setRootIsDecorated(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  split->addWidget(tree_);

  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  caption_ = new QLabel(right);
  caption_->setObjectName("labelKind");
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  rl->addWidget(caption_);
  strip_ = new accounting::KindFilterStrip(session_, right);
  strip_->setVisible(contract_.id > 0);
  rl->addWidget(strip_);
  sums_ = new QLabel(right);
  sums_->setObjectName("labelSumm");
  sums_->setWordWrap(true);
  rl->addWidget(sums_);
  stack_ = new QStackedWidget(right);
  rl->addWidget(stack_, 1);
  split->addWidget(right);
  split->setStretchFactor(1, 5);
  split->setSizes({170, 900});
  lay->addWidget(split);
  setListPage(page, u"Документы КС"_s);

  runCard = [](KsCard& card) { card.exec(); };
  connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) setKind(KsType(treeModel_->item(i.row(), 0)->data(kTypeRole).toInt()));
  });
  connect(strip_, &accounting::KindFilterStrip::changed, this, [this] {
    const db::SqlPiece c = accounting::kindFilterCondition(strip_->filter(), "q.");
    for (ui::ListForm* l : std::as_const(lists_)) l->setCondition(c.sql, c.binds);
    currentList()->reload();
    countsLater();
  });
  tree_->setCurrentIndex(treeModel_->index(0, 0));
  setKind(allKsTypes().first());
}

KsRegister::~KsRegister() { *countsStop_ = true; }

ui::ListForm* KsRegister::list(KsType type) {
  if (ui::ListForm* l = lists_.value(int(type))) return l;
  const KsKind& k = ksKind(type);
  auto* l = new ui::ListForm(session_, ksListDeclaration(session_, k, contract_.id), stack_);
  lists_.insert(int(type), l);
  stack_->addWidget(l);
  const db::SqlPiece c = accounting::kindFilterCondition(strip_->filter(), "q.");
  l->setCondition(c.sql, c.binds);

  if (type != KsType::Ks6)
    l->addCommand(
        u"Добавить на основании спецификации"_s, "actAddFromSpecification", [this] { addFromSpecificationAsked(); },
        ui::ListForm::Place::Start, true);
  l->addCommand(
      u"На новой вкладке"_s, "actOpenOnPage",
      [this, l] {
        if (const qint64 id = l->currentKey(); id > 0) openOnPage(id);
      },
      ui::ListForm::Place::Start, false);
  l->onAdd = [this] { addAsked(); };
  l->onOpen = [this](qint64 id) { openModal(id); };
  l->beforeDelete = [l](qint64) {
    l->deleteQuestion = u"Удалить КС "_s + l->currentValue("NOMER_ACT").toString() + "?";
    return true;
  };
  l->onDelete = [this](qint64 id) {
    const QList<qint64> files = deleteKsDocument(session_, id);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ui::ShowInfo(error);
    showCounts();
    if (contract_.countsChanged) contract_.countsChanged();
  };
  // The counts and sums follow every reload: "Обновить", a card saved, a document deleted.
  connect(l, &ui::ListForm::reloaded, this, [this, l] {
    if (l == lists_.value(int(kind_))) countsLater();
  });
  l->reload();
  return l;
}

void KsRegister::setKind(KsType type) {
  kind_ = type;
  const KsKind& k = ksKind(type);
  caption_->setText(k.name);
  // A list made now tells its first rows, and the counts follow; one made before has its rows.
  const bool made = lists_.contains(int(type));
  stack_->setCurrentWidget(list(type));
  const int row = int(allKsTypes().indexOf(type));
  if (tree_->currentIndex().row() != row) tree_->setCurrentIndex(treeModel_->index(row, 0));
  if (made) countsLater();
}

void KsRegister::countsLater() {
  // Read off the window's thread after the list's first rows; a read asked for later wins.
  const int request = ++countsRequest_;
  // A read asked for earlier is of no more use.
  *countsStop_ = true;
  countsStop_ = std::make_shared<std::atomic_bool>(false);
  KsTallyQuery query;
  if (!ui::runAndReport([&] { query = ksTallyQuery(session_, ksKind(kind_), contract_.id, strip_->filter()); })) return;
  auto* watcher = new QFutureWatcher<KsTally>(this);
  connect(watcher, &QFutureWatcher<KsTally>::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    if (request == countsRequest_ && watcher->future().isResultReadyAt(0)) showTally(watcher->result());
  });
  watcher->setFuture(session_.database().reader().run<KsTally>([query](const db::Database& db) {
    try {
      return readKsTally(db, query);
    } catch (const std::exception&) {
      return KsTally{};  // the counts stay as they were; "Обновить" reads them again
    }
  }, countsStop_));
}

void KsRegister::showCounts() {
  KsTally t;
  if (ui::runAndReport([&] { t = readKsTally(session_.database(), ksTallyQuery(session_, ksKind(kind_), contract_.id, strip_->filter())); }))
    showTally(t);
}

void KsRegister::showTally(const KsTally& t) {
  if (t.counts.isEmpty()) return;
  for (int r = 0; r < treeModel_->rowCount(); ++r)
    treeModel_->item(r, 1)->setText(QString::number(t.counts.value(treeModel_->item(r, 0)->data(kTypeRole).toInt())));
  sums_->setText(t.sums);
  sums_->setVisible(!t.sums.isEmpty());
}

void KsRegister::afterChange(qint64 locate) {
  ui::ListForm* l = currentList();
  l->reload();
  if (locate > 0) l->selectKey(locate);
  showCounts();
  if (contract_.countsChanged) contract_.countsChanged();
}

void KsRegister::openModal(qint64 id) {
  KsCard card(session_, kind_, this);
  if (card.open(id)) runCard(card);
  afterChange(id);
}

qint64 KsRegister::addAsked() {
  if (!currentList()->mayEdit()) return 0;
  const std::optional<QString> number = askKsNumber();
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addKsDocument(session_, ksKind(kind_), *number, contract_.id); })) return 0;
  afterChange(id);
  openModal(id);
  return id;
}

qint64 KsRegister::addFromSpecificationAsked() {
  if (kind_ == KsType::Ks6 || !currentList()->mayEdit()) return 0;
  std::optional<qint64> spec;
  if (!ui::runAndReport([&] { spec = goods::pickSpecification(session_, contract_.id, this); }) || !spec || *spec <= 0)
    return 0;
  const std::optional<QString> number = askKsNumber();
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addKsFromSpecification(session_, ksKind(kind_), *number, contract_.id, *spec); }))
    return 0;
  afterChange(id);
  openModal(id);
  return id;
}

KsCard* KsRegister::openOnPage(qint64 id) {
  auto* card = new KsCard(session_, kind_, this);
  if (!card->open(id)) {
    delete card;
    return nullptr;
  }
  openCard(card, card->windowTitle());
  // A card closed on its page tells the list as a modal one does.
  connect(card, &QDialog::finished, this, [this, id] { afterChange(id); });
  return card;
}

}  // namespace kv::construction
