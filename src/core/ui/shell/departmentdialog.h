#pragma once
// The department choice that start-up shows when the installation asks for it at every start.
#include <QDialog>
#include <optional>

#include "core/shell/department.h"

namespace kv::shell {

class TFormSelectOtdel : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectOtdel(QWidget* parent = nullptr);

  // The choice of the button pressed (0..2), and the dialog closes.
  void choose(int button);
  // nullopt until a button was pressed.
  const std::optional<DepartmentChoice>& choice() const { return choice_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<DepartmentChoice> choice_;
};

// Shows the dialog modally; nullopt when it was closed without a button.
std::optional<DepartmentChoice> runDepartmentDialog(QWidget* parent = nullptr);

}  // namespace kv::shell
