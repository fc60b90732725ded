#pragma once
// The register's search panel (ScrollBox9): the contract's numbers, subject, executor,
// counterparty, three date ranges and one user-parameter condition, "Найти", "Сброс" and
// "Скрыть поиск". Enter in any field searches. The panel only collects what was entered
// (contractfilters.h turns it into the condition).
#include <QWidget>

#include "contractregister/contractfilters.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kv {
struct Session;
}

namespace kv::contractreg {

class ContractSearchPanel : public QWidget {
  Q_OBJECT
 public:
  ContractSearchPanel(Session& session, QWidget* parent = nullptr);

  ContractSearch values() const;
  // Empties every field; the parameter stays chosen, its value reset.
  void clear();
  // The user parameters offered, read again (the chosen one kept when still there).
  void setParams(const QList<ContractParam>& params);
  // Fills the fields (tests, a caller's preset).
  QLineEdit* numberEdit() const { return number_; }

 signals:
  void findRequested();
  void resetRequested();
  void hideRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLineEdit* pickerEdit(const QString& name, const QString& picker, QWidget* parent);
  void showParamPanel();

  Session& session_;
  QList<ContractParam> params_;
  QLineEdit* number_ = nullptr;
  QLineEdit* extra_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* executor_ = nullptr;
  QLineEdit* counterparty_ = nullptr;
  QDateEdit* dates_[6] = {};
  QCheckBox* paramOn_ = nullptr;
  QComboBox* param_ = nullptr;
  QStackedWidget* paramPanels_ = nullptr;
  QLineEdit* textParam_ = nullptr;
  QDoubleSpinBox* floatParam_ = nullptr;
  QComboBox* comparison_ = nullptr;
  QDateEdit* dateParamS_ = nullptr;
  QDateEdit* dateParamE_ = nullptr;
  QLineEdit* paramSpr_ = nullptr;
  QString sprKind_;
};

}  // namespace kv::contractreg
