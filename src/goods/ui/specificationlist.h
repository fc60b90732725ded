#pragma once
// The goods schedule list TLIST_SPECIF (docked, in search mode on the reports tab, on a contract's
// or an agreement's card, or as a modal picker), the comparison TCOMPARISON_SPECIF, the documents
// made from a goods schedule, and their registration.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "accounting/documentkinds.h"
#include "core/contracts/cardtabs.h"
#include "core/shell/ticks.h"
#include "goods/specifications.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QStandardItemModel;
class QTimer;

namespace kv::ui {
class ListForm;
}

namespace kv::goods {

class TEDIT_SPECIF;

struct SpecificationSetting {
  SpecificationFilters filters;
  bool searchMode = false;
  bool selectMode = false;  // "Выбрать" shown
  contracts::ContractContext contract;  // on a contract's card: its counts and its sum
};

class TLIST_SPECIF : public QWidget {
  Q_OBJECT
 public:
  TLIST_SPECIF(Session& session, SpecificationSetting setting, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  const SpecificationSetting& setting() const { return setting_; }
  QWidget* searchBar() const { return searchBar_; }
  QDateEdit* periodFrom() const { return from_; }
  QDateEdit* periodTo() const { return to_; }
  qint64 pickedId() const { return pickedId_; }
  qint64 lastMaxId() const { return lastMaxId_; }

  // The commands, callable without their buttons.
  qint64 addNew();            // "Добавить новую": the new key, 0 when cancelled
  qint64 copyCurrent();       // "Копировать"
  void deleteCurrent();       // "Удалить"
  void attachExisting();      // "Добавить уже существующую"
  void editCurrent();         // "Редактировать"
  bool pick();                // "Выбрать"
  void build();               // "Сформировать"
  void createFrom(accounting::DocKind kind);  // "Создать на основании"
  void print();
  void compare();
  // One tick of the new-goods schedule watch.
  void watchTick();

  // The modal windows this list opens; tests replace them.
  std::function<void(TEDIT_SPECIF& card)> showCard;
  std::function<std::optional<qint64>(Session&, qint64 contractId, QWidget*)> pickOther;

 signals:
  void picked_done();

 private:
  void reloadList(qint64 locate);
  void runCard(qint64 id, bool refreshContract);

  Session& session_;
  SpecificationSetting setting_;
  ui::ListForm* list_ = nullptr;
  QWidget* searchBar_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QTimer* watch_ = nullptr;
  shell::TickRunner tick_{QStringLiteral("Не удалось обновить список спецификаций")};
  qint64 pickedId_ = 0;
  qint64 lastMaxId_ = 0;
  std::optional<PeriodRange> searched_;
};

// The list as a modal picker over the contract's goods schedules (0: every one the user sees).
std::optional<qint64> pickSpecification(Session& session, qint64 contractId, QWidget* parent = nullptr);

// The number asked ("Вставить в номер документа номер договора ..." for a contract, then
// "Введите номер "), the document made and its card shown; the new key, 0 when cancelled.
qint64 createDocumentAsked(Session& session, accounting::DocKind kind, qint64 scheduleId, qint64 contractId,
                           QWidget* parent = nullptr);
// The document cards opened after a creation; tests replace it.
std::function<void(Session&, accounting::DocKind, qint64 id, QWidget* parent)>& documentCardOpener();

class TCOMPARISON_SPECIF : public QDialog {
  Q_OBJECT
 public:
  TCOMPARISON_SPECIF(Session& session, qint64 contractId, QWidget* parent = nullptr);
  void setSides(qint64 first, qint64 second);
  void chooseSide(int side);  // "Выбрать" of either editor
  void runCompare();          // "Сравнить"
  void reset();               // "Сброс"
  QTableView* grid() const { return grid_; }
  QStandardItemModel* model() const { return model_; }
  QLineEdit* sideEditor(int side) const { return side == 0 ? first_ : second_; }
  QLabel* footer() const { return footer_; }
  std::function<std::optional<qint64>(Session&, qint64 contractId, QWidget*)> pickOther;

 private:
  Session& session_;
  qint64 contractId_ = 0;
  qint64 keys_[2] = {0, 0};
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QLabel* footer_ = nullptr;
};

void registerSpecificationWindows();

}  // namespace kv::goods
