#pragma once
// The works directory of the KS forms (TSPR_JOB): its eight kinds on the left, the entries of the
// kind chosen with code, unit and price, their editing and their load from a workbook. As a
// picker it hands back the entry chosen with "Выбрать" or a double click.
#include <QDialog>
#include <optional>

#include "construction/ksdirectories.h"
#include "core/pickers.h"

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

namespace kv::construction {

class KsWorksDialog : public QDialog {
  Q_OBJECT
 public:
  // `kind` chosen at first (empty: the first); `picking` shows "Выбрать".
  KsWorksDialog(Session& session, const QString& kind, bool picking, QWidget* parent = nullptr);
  QString kind() const { return kind_; }
  void setKind(const QString& kind);
  void reload();
  QTableView* grid() const { return grid_; }
  // Fills the editors from a grid row.
  void showRow(int row);
  void addEntry();
  void replaceEntry();
  void deleteEntry();
  // "Выбрать": the current row, the window closes.
  void choose();
  const std::optional<Picked>& chosen() const { return chosen_; }
  QLineEdit* valueEdit() const { return value_; }
  QLineEdit* codeEdit() const { return code_; }
  QLineEdit* unitEdit() const { return unit_; }
  QLineEdit* costEdit() const { return cost_; }

 private:
  DirectoryInput input() const;
  void clearEditors();
  void afterWrite(qint64 locate);

  Session& session_;
  QString kind_;
  QList<DirectoryEntry> entries_;
  qint64 heldId_ = 0;
  QTreeWidget* kinds_ = nullptr;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QLineEdit *value_ = nullptr, *code_ = nullptr, *unit_ = nullptr, *cost_ = nullptr;
  QList<QPushButton*> writing_;
  std::optional<Picked> chosen_;
};

// The picker "ksWorks": the entry with extra CODE, NAME_UNIT and SUMM_UNIT (the price as text).
std::optional<Picked> pickKsWork(Session& session, const QString& kind, QWidget* parent);

}  // namespace kv::construction
