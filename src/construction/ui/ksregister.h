#pragma once
// The KS register (TLIST_KS): the kind tree with each kind's count, the list of the kind chosen
// with its sums line (KS-2, KS-3), and the cards opened "На новой вкладке" on pages after it.
// Docked in the main window over every contract, and on the contract card's "КС" tab over one
// contract with the kind filter strip.
#include <QHash>
#include <atomic>
#include <memory>
#include <functional>

#include "construction/ksdocuments.h"
#include "construction/kskinds.h"
#include "core/contracts/cardtabs.h"
#include "core/ui/shapes/cardpages.h"

class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace kv {
struct Session;
namespace accounting {
class KindFilterStrip;
}
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::construction {

class KsCard;

class KsRegister : public ui::CardPages {
  Q_OBJECT
 public:
  KsRegister(Session& session, contracts::ContractContext contract = {}, QWidget* parent = nullptr);
  ~KsRegister() override;

  KsType currentKind() const { return kind_; }
  void setKind(KsType type);
  // The list of a kind, made when first asked for.
  ui::ListForm* list(KsType type);
  ui::ListForm* currentList() { return list(kind_); }
  QTreeView* kindTree() const { return tree_; }
  QLabel* captionLabel() const { return caption_; }
  QLabel* sumsLabel() const { return sums_; }
  accounting::KindFilterStrip* filterStrip() const { return strip_; }
  // The kind tree's counts and the sums line again, at once (after a write).
  void showCounts();

  // "Добавить": the number asked, the document made and its card shown; the key, 0 when none.
  qint64 addAsked();
  // "Добавить на основании спецификации".
  qint64 addFromSpecificationAsked();
  // "На новой вкладке": the current document's card on a page of its own.
  KsCard* openOnPage(qint64 id);
  // How a card is shown modally ("Редактировать", after an add); replaced by tests.
  std::function<void(KsCard& card)> runCard;

 private:
  void countsLater();
  void showTally(const KsTally& t);
  void openModal(qint64 id);
  void afterChange(qint64 locate);

  Session& session_;
  contracts::ContractContext contract_;
  KsType kind_ = KsType::Ks2;
  QTreeView* tree_ = nullptr;
  QStandardItemModel* treeModel_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* sums_ = nullptr;
  accounting::KindFilterStrip* strip_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QHash<int, ui::ListForm*> lists_;
  int countsRequest_ = 0;
  std::shared_ptr<std::atomic_bool> countsStop_ = std::make_shared<std::atomic_bool>(false);
};

}  // namespace kv::construction
