#pragma once
// The list of one kind of accounting document: every contract's (docked in the main window) or
// one contract's (the contract card's tab, with the kind filters and the sum line).
#include <QWidget>
#include <functional>

#include "accounting/documents.h"
#include "core/contracts/cardtabs.h"

class QAction;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kv::ui {
class ListForm;
}

namespace kv::accounting {

class KindFilterStrip;

// "Добавить на основании спецификации": a goods schedule chosen and the document of the kind made
// from it, its card shown; the new key, 0 when nothing was made. The command stays disabled while
// none is registered.
using FromSpecification = std::function<qint64(Session&, DocKind, qint64 contractId, QWidget* parent)>;
void setDocumentFromSpecification(FromSpecification make);

class DocumentList : public QWidget {
  Q_OBJECT
 public:
  DocumentList(Session& session, DocKind kind, contracts::ContractContext contract = {}, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  QWidget* filterPanel() const { return filters_; }
  QLabel* sumLabel() const { return sum_; }
  KindFilter filter() const;
  void setFilter(const KindFilter& f);
  // The card of a document, modal; replaced by tests.
  std::function<void(qint64 id)> openCard;
  // "Добавить" without the button: the new key, 0 when cancelled.
  qint64 addDocumentAsked();
  void applyFilter();
  void showSum();

 private:
  Session& session_;
  const DocumentKind& k_;
  contracts::ContractContext contract_;
  ui::ListForm* list_ = nullptr;
  QWidget* filters_ = nullptr;
  QLabel* sum_ = nullptr;
  KindFilterStrip* strip_ = nullptr;
};

}  // namespace kv::accounting
