#pragma once
// The sheet-to-columns window of the line import (TKS2_IMPORT_EXCEL) and the directory import
// (TKS_IMPORT_SPR): a workbook chosen, a sheet column chosen for each target, "Загрузить".
#include <QDialog>
#include <QList>

#include "construction/ksimport.h"

class QComboBox;
class QLineEdit;
class QStandardItemModel;
class QTableView;

namespace kv {
struct Session;
}

namespace kv::construction {

class KsImportDialog : public QDialog {
  Q_OBJECT
 public:
  // Lines of the document `actId`, or (directoryKind non-empty) entries of the directory kind.
  KsImportDialog(Session& session, QList<ImportTarget> targets, qint64 actId, const QString& directoryKind,
                 QWidget* parent = nullptr);
  // Reads the workbook: the sheet columns offered in every target's list and the first rows shown.
  bool openWorkbook(const QString& path);
  // The list of sheet columns of a target ("map_" + column); its first entry is "not loaded".
  QComboBox* mapping(const QString& column) const;
  // Plans every row (told of the first bad cell) and writes them in one transaction under the
  // progress window; true when written (the window then closes).
  bool load();
  int loaded() const { return loaded_; }

 private:
  void browse();
  ImportMapping currentMapping() const;

  Session& session_;
  const QList<ImportTarget> targets_;
  const qint64 actId_;
  const QString kind_;
  ImportSheet sheet_;
  QLineEdit* path_ = nullptr;
  QTableView* preview_ = nullptr;
  QStandardItemModel* previewModel_ = nullptr;
  QList<QComboBox*> combos_;
  int loaded_ = 0;
};

// "Загрузить из Excel" of a KS card's lines; true when lines were added.
bool runLineImport(Session& session, const KsKind& k, qint64 actId, QWidget* parent);
// "Загрузить из Excel" of the works directory; true when entries were added.
bool runDirectoryImport(Session& session, const QString& kind, QWidget* parent);

}  // namespace kv::construction
