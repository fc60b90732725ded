#pragma once
// The card of one accounting document of any kind: the header over the kind's table, the goods
// lines with their arithmetic, the payments and the paid state, the works and the files, every
// tab writing at once through the documents' logic (accounting/documents.h).
#include "accounting/documentkinds.h"
#include "accounting/ui/goodspieces.h"
#include "core/ui/shapes/cardform.h"
#include "core/util/money.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kv::ui {
class ChildRowsTab;
}

namespace kv::accounting {

class DocumentCard : public ui::CardForm {
  Q_OBJECT
 public:
  DocumentCard(Session& session, DocKind kind, QWidget* parent = nullptr);

  // Loads the document; false (told) when it is gone.
  bool open(qint64 id);
  const DocumentKind& kind() const { return k_; }

  ui::ChildRowsTab* goodsTab() const { return goods_; }
  ui::ChildRowsTab* paymentsTab() const { return payments_; }
  ui::ChildRowsTab* worksTab() const { return works_; }
  QTabWidget* tabs() const { return tabs_; }
  QCheckBox* signedBox() const { return signed_; }
  QCheckBox* paidBox() const { return paid_; }
  QCheckBox* manualBox() const { return manual_; }
  // "Оплачен" ticked by the user (the automatic payment row).
  void paidTicked();

 private:
  Money sumShown() const;
  void afterRowsChanged(bool payments);
  void showStoredState();
  void tellPaidState(bool wasTicked);
  void applyManual();
  void showQuantities();
  void manualEdited(int row, int column);
  QString number() const;

  const DocumentKind& k_;
  QTabWidget* tabs_ = nullptr;
  ui::ChildRowsTab* goods_ = nullptr;
  ui::ChildRowsTab* payments_ = nullptr;
  ui::ChildRowsTab* works_ = nullptr;
  QCheckBox* signed_ = nullptr;
  QCheckBox* paid_ = nullptr;
  QCheckBox* manual_ = nullptr;
  QLabel* goodsFooter_ = nullptr;
  KindGroups kinds_;
  qint64 storedContract_ = 0;
  bool filling_ = false;
};

}  // namespace kv::accounting
