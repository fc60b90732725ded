#pragma once
// The goods catalogue window TLIST_GOODS (docked, browse or picker) and the item card
// TEDIT_GOODS, and their registration: the dock slot and the picker "goods".
#include <QWidget>
#include <optional>

#include "core/ui/shapes/cardform.h"
#include "goods/goods.h"

class QPushButton;

namespace kv::ui {
class ListForm;
}

namespace kv::goods {

class TEDIT_GOODS : public ui::CardForm {
  Q_OBJECT
 public:
  explicit TEDIT_GOODS(Session& session, QWidget* parent = nullptr);
  // Recomputes the amounts as leaving that editor does.
  void leave(LeftField field);
  QPushButton* saveButton() const { return save_; }

 private:
  QPushButton* save_ = nullptr;
};

class TLIST_GOODS : public QWidget {
  Q_OBJECT
 public:
  TLIST_GOODS(Session& session, bool selectMode, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  bool selectMode() const { return selectMode_; }
  // "Выбрать": the current good into the picked fields; false when the list has none.
  bool pick();
  const std::optional<PickedGood>& picked() const { return picked_; }
  // "Добавить" / "Редактировать" without the modal card's loop: tests replace it.
  std::function<void(TEDIT_GOODS& card)> showCard;
  void addGood();
  // "Изменения цен" over the goods the list shows; tests replace the modal loop.
  std::function<void(class TCHANGE_PRICE& window)> showPriceChange;
  void changePrices();
  void editGood(qint64 key);
  // "Загрузить из Excel": the import in catalogue mode, new goods into the selected category;
  // tests replace the modal loop.
  std::function<void(class TSPECIF_IMPORT& window)> showImport;
  void importGoods();

 signals:
  void picked_done();

 private:
  void runCard(qint64 key, bool isNew);

  Session& session_;
  bool selectMode_ = false;
  ui::ListForm* list_ = nullptr;
  std::optional<PickedGood> picked_;
};

// The catalogue as a modal picker; nullopt when closed without a choice.
std::optional<PickedGood> pickGood(Session& session, QWidget* parent = nullptr);

void registerGoodsWindows();

}  // namespace kv::goods
