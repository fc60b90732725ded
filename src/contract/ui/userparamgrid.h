#pragma once
// The contract card's user-parameter rows: a category row "Пользовательские параметры" and one
// editor row per definition in POS order, the editor chosen by the parameter's type. A row the
// user has not touched hands back exactly what was read, so opening and saving a card never
// rewrites a value. Calculated rows are shown, marked, and computed by the save.
#include <QColor>
#include <QList>
#include <QWidget>

#include "contract/userparams.h"

class QLineEdit;
class QTreeWidget;

namespace kv {
struct Session;
}

namespace kv::contract {

class UserParamGrid : public QWidget {
  Q_OBJECT
 public:
  explicit UserParamGrid(QWidget* parent = nullptr);

  // The rows of the contract (0: not yet saved), numeric defaults in empty rows.
  void load(Session& session, qint64 contractId);
  // After the definitions changed: new definitions come without their defaults, the rows that
  // stay keep what the user has typed.
  void rebuild();
  // "Добавить польз. параметр": the definitions page of the reference books, then rebuild().
  void addParameter();

  QList<UserParamRow> rows() const;
  bool isModified() const;
  // A double click on a row: its value in "Редактирование пользовательского параметра".
  void editInDialog(qint64 paramId);
  // Off: every editor read-only (a card the user may not save).
  void setEditable(bool editable);

  QTreeWidget* tree() const { return tree_; }
  QWidget* editor(qint64 paramId) const;  // objectName "param_<ID>"

  // The light blue of calculated rows.
  static QColor calcColour();

 signals:
  void edited();

 private:
  struct Row {
    UserParamRow data;  // as read; value = what an untouched row hands back
    QWidget* editor = nullptr;
    bool touched = false;
  };
  void build(const QList<UserParamRow>& rows);
  QWidget* makeEditor(int index);
  QString editorText(const Row& r) const;
  void touch(int index);
  void pick(int index);

  Session* session_ = nullptr;
  qint64 contractId_ = 0;
  bool editable_ = true;
  QTreeWidget* tree_ = nullptr;
  QList<Row> rows_;
};

}  // namespace kv::contract
