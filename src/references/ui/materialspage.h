#pragma once
// The materials page: the contractor's and the customer's materials of estimates, the rows the
// side marks drawn highlighted, the editors of one material and the unit and estimate lists.
#include <QWidget>

#include "references/materials.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kv::ui {
class ListForm;
}

namespace kv::references {

class MaterialsPage : public QWidget {
  Q_OBJECT
 public:
  explicit MaterialsPage(Session& session, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  QTabBar* sideBar() const { return side_; }
  MaterialSide side() const;
  qint64 heldKey() const { return held_; }
  QLineEdit* typeEdit() const { return type_; }
  QComboBox* unitBox() const { return unit_; }
  QLineEdit* quantityEdit() const { return quantity_; }
  QLineEdit* spentQuantityEdit() const { return spentQuantity_; }
  QLineEdit* spentSumEdit() const { return spentSum_; }
  QComboBox* estimateBox() const { return estimate_; }
  QCheckBox* flag(const QString& column) const;
  QLabel* linkLabel() const { return link_; }

  // The page-change load: units, estimates, then the side's rows (editors kept).
  void load();
  void loadSide();           // also on a side switch: editors cleared
  void showHighlighted();    // the link label
  void addMaterial();
  void saveMaterial();
  void deleteMaterial();
  void clearEditors();

 private:
  void holdCurrent();
  std::optional<MaterialEntry> entry() const;  // nullopt (message shown) on a bad number
  void listSide(bool highlightedOnly);
  void updateCommands();

  Session& session_;
  ui::ListForm* list_ = nullptr;
  QTabBar* side_ = nullptr;
  QLabel* link_ = nullptr;
  QLineEdit *type_ = nullptr, *quantity_ = nullptr, *spentQuantity_ = nullptr, *spentSum_ = nullptr;
  QComboBox *unit_ = nullptr, *estimate_ = nullptr;
  QCheckBox *repay_ = nullptr, *received_ = nullptr, *closing_ = nullptr, *returned_ = nullptr;
  QPushButton *add_ = nullptr, *save_ = nullptr, *delete_ = nullptr;
  qint64 held_ = 0;
};

}  // namespace kv::references
