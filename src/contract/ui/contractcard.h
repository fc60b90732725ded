#pragma once
// TForm2 ("Договор"): the contract card on the shared card. It finds its contract by key or
// number and checks the user may see it before anything of it is read; its tabs are the card's
// own "Основные" and the tabs other subsystems plug in (core/contracts/cardtabs.h), shown by the
// installation's and the user's tab settings; the captions carry their record counts, counted
// on load and whenever a tab's records change.
#include <QHash>

#include "contract/cardlogic.h"
#include "core/ui/shapes/cardform.h"

class QTabWidget;

namespace kv::contract {

class TForm2 : public ui::CardForm {
  Q_OBJECT
 public:
  explicit TForm2(Session& session, QWidget* parent = nullptr);

  qint64 contractId = 0;   // "Код"; 0 = find by contractNumber
  QString contractNumber;  // Noner_doc; empty = taken from the row
  QString startTab;        // component name of the tab shown first; empty = "Основные"
  bool docked = false;     // on a main-window tab: closing frees that tab

  // LoadDo: false when there is no such contract or the user may not see it (told, nothing read).
  bool openContract();
  const std::optional<LoadedContract>& contract() const { return loaded_; }

  QTabWidget* tabs() const { return tabs_; }
  QWidget* tabPage(const QString& name) const { return pages_.value(name); }
  // ApplyTabVisibility: the settings, then the tabs nobody provides left out.
  void applyTabVisibility();
  // The captions with their counts; the tabs call it after they change their records.
  void updateTabCounts();
  // "Настройка вкладок".
  void openTabSettings();

 signals:
  void closeRequested();

 protected:
  void done(int r) override;

 private:
  void buildMainTab();
  QTabWidget* tabs_ = nullptr;
  QTabWidget* docTabs_ = nullptr;
  QHash<QString, QWidget*> pages_;
  std::optional<LoadedContract> loaded_;
};

// The modal card; true when it saved.
bool showContractCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent = nullptr,
                      const QString& startTab = {});
// Wires the card as every caller's contract card (core's opener).
void registerContractCard();

}  // namespace kv::contract
