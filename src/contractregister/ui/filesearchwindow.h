#pragma once
// TReportFiles ("Поиск по файлам"): the filter panel, the hits of register/filesearch.h in one
// list, and the commands that open a hit's file (through the safe opening) or its owner's card.
// One instance is docked on the reports tab; the lists show others modally.
#include <QWidget>

#include "contractregister/filesearch.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contractreg {

class TReportFiles : public QWidget {
  Q_OBJECT
 public:
  explicit TReportFiles(Session& session, QWidget* parent = nullptr);

  FileSearchFilter filter() const;
  void search();      // "Искать"
  void clear();       // "Очистить"
  void openFile();    // "Открыть файл", a double click
  void openOwner();   // "Открыть документ\контрагента"

  ui::ListForm* results() const { return list_; }
  QLineEdit* fileNameEdit() const { return fileName_; }
  QLineEdit* commentEdit() const { return comment_; }
  QLineEdit* ownerEdit() const { return owner_; }
  QLineEdit* contentEdit() const { return content_; }
  QDateEdit* addedFrom() const { return addedFrom_; }
  QDateEdit* addedTo() const { return addedTo_; }
  QDateEdit* ownerFrom() const { return ownerFrom_; }
  QDateEdit* ownerTo() const { return ownerTo_; }
  QCheckBox* kindBox(FileOwnerKind kind) const { return kinds_[int(kind)]; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  FileHit currentHit() const;

  Session& session_;
  ui::ListForm* list_ = nullptr;
  QLineEdit *fileName_ = nullptr, *comment_ = nullptr, *owner_ = nullptr, *content_ = nullptr;
  QDateEdit *addedFrom_ = nullptr, *addedTo_ = nullptr, *ownerFrom_ = nullptr, *ownerTo_ = nullptr;
  QCheckBox* kinds_[5] = {};
};

// Docks the search on the reports tab and wires the modal one that lists open
// (core/services.h openFileSearch).
void registerFileSearch();

}  // namespace kv::contractreg
