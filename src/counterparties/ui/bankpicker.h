#pragma once
// TSelectBank ("Выбор банка"): one of a counterparty's bank accounts, for the contract card's bank
// field and for the requisites recognition that writes an account number into it.
#include <QDialog>
#include <optional>

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::counterparties {

struct PickedBank {
  qint64 id = 0;
  QString name;  // name_ba
};

class TSelectBank : public QDialog {
  Q_OBJECT
 public:
  TSelectBank(Session& session, qint64 agentCode, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  void pickCurrent();  // "Выбрать"
  const std::optional<PickedBank>& picked() const { return picked_; }

 private:
  ui::ListForm* list_ = nullptr;
  std::optional<PickedBank> picked_;
};

std::optional<PickedBank> pickBank(Session& session, qint64 agentCode, QWidget* parent = nullptr);

}  // namespace kv::counterparties
