#pragma once
// "Редактирование пользовательского параметра": one user parameter of a contract edited with the
// editor of its type, opened by a double click in the card's user-parameter grid.
#include <QDialog>
#include <optional>

#include "contract/userparams.h"

class QLineEdit;
class QDateEdit;

namespace kv {
struct Session;
}

namespace kv::contract {

class TEditUserParam : public QDialog {
  Q_OBJECT
 public:
  TEditUserParam(Session& session, const UserParamRow& row, QWidget* parent = nullptr);

  // The value in its stored form ("1234,5", "dd.MM.yyyy") after "Сохранить"; nothing after
  // "Отмена" or the close box. A calculated parameter is not opened.
  static std::optional<QString> edit(Session& session, const UserParamRow& row, QWidget* parent = nullptr);

  QWidget* editor() const { return editor_; }
  const std::optional<QString>& value() const { return value_; }
  void save();
  void pick();

 private:
  Session& session_;
  UserParamRow row_;
  QWidget* editor_ = nullptr;
  QLineEdit* line_ = nullptr;
  QDateEdit* date_ = nullptr;
  std::optional<QString> value_;
};

}  // namespace kv::contract
