#pragma once
// The goods schedule card TEDIT_SPECIF: the header over DOC_SPECIF, the goods lines with their
// arithmetic (written at once, the totals with them), grouping by the lines' group, the files
// "36", print kind 12, and the contract-sum modes of the save.
#include <functional>

#include "accounting/ui/goodspieces.h"
#include "core/ui/shapes/cardform.h"
#include "goods/specifications.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace kv::ui {
class ChildRowsTab;
}

namespace kv::goods {

class SpecificationLinesTab;

class TEDIT_SPECIF : public ui::CardForm {
  Q_OBJECT
 public:
  explicit TEDIT_SPECIF(Session& session, QWidget* parent = nullptr);

  // Loads the goods schedule; false (told) when it is gone.
  bool open(qint64 id);
  qint64 specificationId() const { return key(); }

  ui::ChildRowsTab* linesTab() const;
  QTabWidget* tabs() const { return tabs_; }
  QCheckBox* signedBox() const { return signed_; }
  QCheckBox* manualBox() const { return manual_; }
  QCheckBox* groupBox() const { return group_; }
  QRadioButton* sumModeButton(SumMode m) const;
  SumMode sumMode() const;
  // Whether a save since the card opened changed the contract's sum.
  bool contractSumChanged() const { return contractSumChanged_; }
  QLabel* footer() const { return footer_; }

  // "Загрузить из Excel": the import of lines into this goods schedule, wired by the import's
  // windows; the button stays disabled while none is.
  using LineImport = std::function<bool(Session&, qint64 specificationId, QWidget* parent)>;
  static void setLineImport(LineImport import);

 private:
  void afterLinesChanged();
  void applyManual();
  void manualEdited(int row, int column);
  void setGrouped(bool on);
  QString number() const;

  QTabWidget* tabs_ = nullptr;
  SpecificationLinesTab* lines_ = nullptr;
  QCheckBox* signed_ = nullptr;
  QCheckBox* manual_ = nullptr;
  QCheckBox* group_ = nullptr;
  QLabel* footer_ = nullptr;
  QRadioButton* sumModes_[4] = {};
  accounting::KindGroups kinds_;
  bool sumConfirmed_ = false;
  bool contractSumChanged_ = false;
  bool filling_ = false;
};

}  // namespace kv::goods
