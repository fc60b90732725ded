#pragma once
// The journal window "Журнал изменений": the entries of a period, newest first, with filters,
// print and export; a contract's entry opens its card.
#include <QDate>
#include <QDialog>

namespace kv {
struct Session;
namespace ui {
class ListForm;
}

class TFormJurnal : public QDialog {
  Q_OBJECT
 public:
  explicit TFormJurnal(Session& session, QWidget* parent = nullptr);
  ~TFormJurnal() override;

  Session& session() const { return session_; }
  ui::ListForm* list() const { return list_; }

  // "Обновить": a date editor without a date takes the default end of the period, then reload.
  void refresh();
  // A double click (or Enter) on a row: a contract's entry opens the contract card.
  void activateRow(int row);

  // The period every show starts with: the seven days before `today`, and `today`.
  static QDate defaultFrom(const QDate& today) { return today.addDays(-7); }

  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fillRowWithValue();
  Session& session_;
  ui::ListForm* list_ = nullptr;
  int loads_ = 0;  // reloads of the list, to load once per show
};

// The settings tab's "Журнал изменений": one window per session, shown modally. Any user may
// open it.
void openJournalWindow(Session& session, QWidget* parent);

}  // namespace kv
