#pragma once
// TCHANGE_PRICE ("Изменения цен"): the prices of the goods the catalogue shows, moved by a
// percentage with one of five rounding rules, ticked row by row, written in one transaction.
#include <QDialog>

#include "goods/pricechange.h"

class QDoubleSpinBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace kv {
struct Session;
}

namespace kv::goods {

class TCHANGE_PRICE : public QDialog {
  Q_OBJECT
 public:
  TCHANGE_PRICE(Session& session, QWidget* parent = nullptr);
  // The working table anew from these goods (the catalogue's rows), every row ticked, the
  // toggle reading "Снять все".
  void fill(const QList<qint64>& keys);
  void calculate();       // "Рассчитать"
  bool apply();           // "Сохранить / Применить"; true when written
  void toggleAll();       // "Снять все" / "Выбрать все"
  void setRule(Rounding rule);
  void setIncrease(bool on);
  void setPercent(double p);
  const QList<PriceRow>& rows() const { return rows_; }
  QStandardItemModel* model() const { return model_; }
  QPushButton* toggleButton() const { return toggle_; }

 private:
  void showRows();
  void takeEdit(int row, int column);
  Rounding rule() const;

  Session& session_;
  QList<PriceRow> rows_;
  QStandardItemModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QRadioButton* increase_ = nullptr;
  QRadioButton* decrease_ = nullptr;
  QDoubleSpinBox* percent_ = nullptr;
  QList<QRadioButton*> rules_;
  QProgressBar* progress_ = nullptr;
  QPushButton* toggle_ = nullptr;
  bool filling_ = false;
};

}  // namespace kv::goods
