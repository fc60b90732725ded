#pragma once
// TFormIM1C "Загрузка данных из 1С": an exchange file read into the preview (sorted by contract
// number), loaded into data_1C in one transaction with progress and cancel, the log of the last
// load, the export instructions; the preview printed or exported.
#include <QDialog>

#include "goods/exchange1c.h"

class QListWidget;
class QPushButton;
class QTableView;
class QTabWidget;

namespace kv {
struct Session;
}

namespace kv::goods {

class ExchangeRowsModel;

class TFormIM1C : public QDialog {
  Q_OBJECT
 public:
  explicit TFormIM1C(Session& session, QWidget* parent = nullptr);
  ~TFormIM1C() override;

  // "Выбрать файл": a file chosen in the dialog, or `path` given (tests). The preview is emptied
  // first; false when none was chosen or it could not be read (said why).
  bool chooseFile(const QString& path = {});
  // "Загрузить": false when it failed, was refused or cancelled (nothing written then).
  bool load();

  const QList<ExchangeRecord>& records() const { return records_; }
  const ExchangeLoadResult& result() const { return result_; }
  QTableView* grid() const { return grid_; }
  QListWidget* log() const { return log_; }
  QTabWidget* tabs() const { return tabs_; }
  // After a load that wrote anything: the main window's register and counts are read again.
  std::function<void()> afterLoad;

 private:
  Session& session_;
  QList<ExchangeRecord> records_;
  ExchangeRowsModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QListWidget* log_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton *open_ = nullptr, *load_ = nullptr;
  ExchangeLoadResult result_;
  bool running_ = false;
};

// "Обмен данными с 1С" on the settings tab.
void registerExchange1C();

}  // namespace kv::goods
