#pragma once
// The waybills' windows: the list in its counted folders (TLIST_PATH) with the sums of its money
// columns, the card (TEDIT_PATH) with the departure and return grids and the driver tasks, and
// the vehicle list that is the "vehicle" picker.
#include <QDialog>
#include <QWidget>
#include <optional>

#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/shapes/register.h"
#include "core/shapes/rowwriter.h"
#include "core/ui/shapes/cardform.h"
#include "legalregisters/waybills.h"

class QAction;
class QLabel;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace kv::ui {
class ListForm;
class RegisterWindow;
}  // namespace kv::ui

namespace kv::legal {

class DriverTasksPage;

class WaybillList : public QWidget {
  Q_OBJECT
 public:
  WaybillList(Session& session, contracts::ContractContext contract, QWidget* parent = nullptr);
  ui::RegisterWindow* window() const { return window_; }
  ui::ListForm* list() const;
  QLabel* sumsLine() const { return sums_; }

 private:
  void readSums();

  Session& session_;
  const shapes::RegisterDeclaration decl_;  // the window keeps a reference to it
  ui::RegisterWindow* window_ = nullptr;
  QLabel* sums_ = nullptr;
};

class WaybillCard : public ui::CardForm {
  Q_OBJECT
 public:
  WaybillCard(Session& session, QWidget* parent = nullptr);
  // Reads the waybill; false (told) when it is gone.
  bool open(qint64 id);

  // The departure and return rows (row 0 departure, 1 return; column 0 the operation, then one
  // a pair in declaration order) the two grids share.
  QStandardItemModel* legs() const { return legs_; }
  int legColumn(const QString& departureColumn) const;
  QTableView* workGrid() const { return workGrid_; }
  QTableView* fuelGrid() const { return fuelGrid_; }
  // The grade and code buttons of the fuel grid: both of the row picked from the "fuel" picker.
  bool pickFuel(int row);
  DriverTasksPage* tasks() const { return tasks_; }
  QTabWidget* pages() const { return pages_; }

 private:
  QWidget* buildFields();
  QTableView* buildGrid(WaybillPair::Grid grid, const QString& objectName);
  void fillLegs();
  bool legsValid() const;
  void writeLegs(const db::Database& db) const;

  QStandardItemModel* legs_ = nullptr;
  QTableView* workGrid_ = nullptr;
  QTableView* fuelGrid_ = nullptr;
  DriverTasksPage* tasks_ = nullptr;
  QTabWidget* pages_ = nullptr;
};

// "Задания водителю": the waybill's driver tasks edited in their cells; a row is written when the
// cursor leaves it (and by the card's save), "Добавить" writes an empty row at once.
class DriverTasksPage : public QWidget {
  Q_OBJECT
 public:
  DriverTasksPage(Session& session, std::function<qint64()> waybill, std::function<qint64()> contract,
                  QWidget* parent = nullptr);
  void reload();
  QTableView* grid() const { return grid_; }
  QStandardItemModel* model() const { return model_; }
  int column(const QString& name) const;
  qint64 keyAt(int row) const;
  // Writes the row when its cells changed since it was read; false (told) when refused.
  bool writeRow(int row);
  // The edited row not written yet, if any (the card's save writes it in its transaction).
  int pendingRow() const;
  void writePending(const db::Database& db);
  bool pendingValid();
  void runAdd();
  void runDelete();
  // "Выбрать" of "В чье распоряжение": a party of the waybill's contract.
  bool pickCustomer(int row);
  void setEditable(bool on);

 private:
  shapes::RowValues rowValues(int row, QString* refusal) const;
  void markDirty(int row);

  Session& session_;
  std::function<qint64()> waybill_, contract_;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QAction *add_ = nullptr, *delete_ = nullptr, *excel_ = nullptr;
  QList<int> dirty_;
  bool filling_ = false;
  bool editable_ = true;
};

// "Справочник автомобилей и прицепов": the vehicle register with "Выбрать".
std::optional<Picked> pickVehicle(Session& session, QWidget* parent);

void registerWaybills();

}  // namespace kv::legal
