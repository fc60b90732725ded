#pragma once
// The document-kind filter strip of a contract's document lists: "Вид" ("Все", "Доходная",
// "Расходная", "Другая" with its text and "Выбрать" from "Вид первичного документа") and
// "План/Факт" ("Все", "Факт.", "План."). Every click and every change of the text tells.
#include <QWidget>

#include "accounting/documents.h"

class QLineEdit;
class QRadioButton;

namespace kv::accounting {

class KindFilterStrip : public QWidget {
  Q_OBJECT
 public:
  KindFilterStrip(Session& session, QWidget* parent = nullptr);
  KindFilter filter() const;
  // Shows the filter without telling.
  void setFilter(const KindFilter& f);
  QLineEdit* otherText() const { return otherText_; }

 signals:
  void changed();

 private:
  QRadioButton *vidAll_ = nullptr, *income_ = nullptr, *expense_ = nullptr, *other_ = nullptr;
  QRadioButton *planAll_ = nullptr, *fact_ = nullptr, *plan_ = nullptr;
  QLineEdit* otherText_ = nullptr;
  bool setting_ = false;
};

}  // namespace kv::accounting
