#pragma once
// TForm3 "Справочник": the small reference books and the user-parameter definitions on pages
// addressed by index, opened on one page to edit it or to pick one row from it.
#include <QDialog>
#include <QList>
#include <optional>

#include "references/ui/bookpage.h"

class QTabWidget;

namespace kv::counterparties {
class CounterpartyListWindow;
}

namespace kv::references {

class MaterialsPage;
class ParamPage;

// The pages by index, as callers address them.
enum RefPage : int {
  kPageCounterparties = 0,
  kPageCurrencies = 3,
  kPageFolders = 4,
  kPageRoles = 5,
  kPageMaterials = 6,
  kPageUnits = 7,
  kPageContractParams = 9,
  kPageCounterpartyParams = 10,
  kPageStageParams = 11,
  kPageRequestParams = 12,
  kPageTenderParams = 13,
};
inline constexpr int kRefPageCount = 14;

class ReferenceBooksWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReferenceBooksWindow(Session& session, QWidget* parent = nullptr);
  ~ReferenceBooksWindow() override;

  // Makes the page current (the folder page's tab shows only while a caller shows it); with
  // `pick` the page's "Выбрать" is shown (currencies, folders, roles).
  void showPage(int page, bool pick = false);
  int currentPage() const;

  QTabWidget* pages() const { return pages_; }
  BookPage* bookPage(int page) const;  // 3, 4, 5, 7
  ParamPage* paramPage(int page) const;  // 9 to 13
  MaterialsPage* materialsPage() const { return materials_; }
  counterparties::CounterpartyListWindow* counterpartyList() const { return agents_; }

  // The row picked on the page shown with `pick`; nullopt when the window closed otherwise.
  const std::optional<BookPick>& picked() const { return picked_; }

 protected:
  void done(int r) override;

 private:
  void pageChanged(int index);

  Session& session_;
  QTabWidget* pages_ = nullptr;
  QList<BookPage*> books_;
  QList<ParamPage*> params_;
  MaterialsPage* materials_ = nullptr;
  counterparties::CounterpartyListWindow* agents_ = nullptr;
  std::optional<BookPick> picked_;
};

// Opens the window modally on the page to edit it.
void openReferenceBooks(Session& session, int page, QWidget* parent = nullptr);
// Opens it on page 3, 4 or 5 to pick; nullopt when nothing was picked.
std::optional<BookPick> pickFromReferenceBooks(Session& session, int page, QWidget* parent = nullptr);

}  // namespace kv::references
