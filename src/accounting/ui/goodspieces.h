#pragma once
// What the cards with goods lines share (the documents' card and the goods schedule card): the
// "Вид" and "План/Факт" groups, the goods grid's user layout, its quantities shown to three
// decimals and its "Ручной ввод сумм" mode.
#include <QString>
#include <functional>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace kv {
struct Session;
namespace rec {
struct Record;
}
}  // namespace kv

namespace kv::ui {
class CardForm;
class PickerField;
}  // namespace kv::ui

namespace kv::accounting {

// The card's header panel: the declared fields of no group three a row (the comment `memoHeight`
// high at most); the card adds its marks below, into `layout`.
QWidget* makeHeaderPanel(ui::CardForm& card, int memoHeight, QVBoxLayout** layout);
// "Открыть" of the contract editor: the contract's card for the key it holds.
void openContractFromEditor(ui::PickerField* contract, Session& session);

// "Вид" ("Доходная", "Расходная", "Другая" with its text and "Выбрать" from the directory kind
// "Вид первичного документа") and "План/Факт" ("Факт.", "План.").
struct KindGroups {
  QGroupBox* vid = nullptr;
  QGroupBox* plan = nullptr;
  QRadioButton *income = nullptr, *expense = nullptr, *other = nullptr;
  QLineEdit* otherText = nullptr;
  QRadioButton *fact = nullptr, *planned = nullptr;
  // The stored state: VIDDOC_ID 1 or 2 chooses its button, anything else "Другая" with the text.
  void show(int vidId, const QString& vidText, int podvidId);
  // 1, 2, or 0 for "Другая".
  int vidId() const;
  // VIDDOC as the save writes it: the chosen kind's name, or the text of "Другая".
  QString vidText() const;
  bool isPlanned() const;
};
KindGroups makeKindGroups(Session& session, QWidget* parent);

// The grid's layout kept in the user's column `layoutColumn` after each move or resize the user
// makes (not while `quiet` says the card fills it, nor while its columns are fitted).
void keepGridLayout(Session& session, const QString& layoutColumn, QTableView* grid, std::function<bool()> quiet);

// The goods grid's quantity column (the `record`'s AMOUNT) shown to three decimals.
void showQuantities(QTableView* grid, const rec::Record& record);
// "Ручной ввод сумм": the amount columns of `record` editable when `on`, the rest read-only.
void setManualSums(QTableView* grid, const rec::Record& record, bool on);

}  // namespace kv::accounting
