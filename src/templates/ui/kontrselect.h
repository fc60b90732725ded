#pragma once
// "Выбор контрагентов" (TFormKontrSelect): before a document is made for a contract, which of
// its parties stand for the template's first to fourth counterparty, and the document's name
// and date. The counterparty fill asks only the name and the date. Wired as the program's one
// party choice (core/contracts/partychoice.h).
#include <QDialog>
#include <array>
#include <optional>

#include "core/contracts/partychoice.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {
struct Session;
}

namespace kv::templates {

class TFormKontrSelect : public QDialog {
  Q_OBJECT
 public:
  explicit TFormKontrSelect(Session& session, QWidget* parent = nullptr);

  // What the show does: the lists filled with the contract's parties (by its key), the boxes
  // empty, today's date, the name given, and the controls the request asks for.
  void prepare(const contracts::PartyChoiceRequest& request);
  // Set once "Выбрать" was accepted; none after "Отмена" or the close box.
  const std::optional<contracts::PartyChoice>& choice() const { return choice_; }

  QComboBox* partyBox(int i) const { return boxes_[size_t(i)]; }  // 0..3
  QLineEdit* nameEdit() const { return name_; }
  QDateEdit* dateEdit() const { return date_; }
  QLabel* hintLabel() const { return hint_; }
  QPushButton* chooseButton() const { return choose_; }

  void accept() override;

  static std::optional<contracts::PartyChoice> ask(Session& session, const contracts::PartyChoiceRequest& request,
                                                   QWidget* parent);

 private:
  Session& session_;
  std::array<QComboBox*, 4> boxes_{};
  std::array<QLabel*, 4> labels_{};
  QLineEdit* name_ = nullptr;
  QDateEdit* date_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* choose_ = nullptr;
  std::optional<contracts::PartyChoice> choice_;
};

}  // namespace kv::templates
