#pragma once
// TSPECIF_IMPORT "Загрузка спецификации": a workbook read in-process, its sheet and the five
// mapping rows chosen from the first row's names, the rows shown, then imported into the
// catalogue or the goods schedule in one transaction with progress and cancel.
#include <QDialog>
#include <QList>

#include "goods/goodsimport.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace kv {
struct Session;
}

namespace kv::goods {

class ImportRowsModel;

class TSPECIF_IMPORT : public QDialog {
  Q_OBJECT
 public:
  // Catalogue mode with `target.goods schedule` unset, goods schedule mode with it set.
  TSPECIF_IMPORT(Session& session, const ImportTarget& target, QWidget* parent = nullptr);
  ~TSPECIF_IMPORT() override;

  // "Настройки импорта данных": a file chosen in the dialog, or `path` given (tests).
  bool openWorkbook(const QString& path = {});
  void chooseSheet(int index);
  // "Импортировать данные": false when it refused, failed or was cancelled (the window stays).
  bool runImport();

  QComboBox* sheetBox() const { return sheet_; }
  // The mapping rows by their names: CODE, PRODUCT, PRICE, AMOUNT, AMOUNTNAME.
  QComboBox* mappingBox(const QString& name) const;
  QTableView* grid() const { return grid_; }
  const GoodsImportResult& result() const { return result_; }
  ImportMapping mapping() const;

 private:
  Session& session_;
  ImportTarget target_;
  QList<ImportTable> tables_;
  QComboBox* sheet_ = nullptr;
  QList<QComboBox*> mapping_;
  QTableView* grid_ = nullptr;
  ImportRowsModel* model_ = nullptr;
  QLabel* file_ = nullptr;
  QPushButton *settings_ = nullptr, *import_ = nullptr;
  GoodsImportResult result_;
  bool running_ = false;
};

// The import in goods schedule mode, modal: the lines go to `lines`. True when it imported.
bool runSpecificationImport(Session& session, const SpecificationLines& lines, QWidget* parent = nullptr);

}  // namespace kv::goods
