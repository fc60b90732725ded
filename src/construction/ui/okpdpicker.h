#pragma once
// The OKPD classifier as a picker (TSPR_OKPD): its sections with their entries, read from the
// workbook in the database folder; hands back the name with extra CODE.
#include <QDialog>
#include <optional>

#include "construction/ksdirectories.h"
#include "core/pickers.h"

class QTreeWidget;

namespace kv::construction {

class OkpdDialog : public QDialog {
  Q_OBJECT
 public:
  OkpdDialog(const QList<OkpdRow>& rows, QWidget* parent = nullptr);
  QTreeWidget* tree() const { return tree_; }
  // The current entry (a section heading is no choice); the window closes.
  void choose();
  const std::optional<Picked>& chosen() const { return chosen_; }

 private:
  QTreeWidget* tree_ = nullptr;
  std::optional<Picked> chosen_;
};

// The picker "okpd": nullopt (the reason shown) when the workbook is missing or unreadable.
std::optional<Picked> pickOkpd(Session& session, QWidget* parent);

}  // namespace kv::construction
