#pragma once
// TCalcDopParam "Настройка вычисляемого поля": a calculated parameter's formula built token by
// token from the object's own field, the plain numeric parameters and the operators, for
// contract parameters (and, over the same code, any definitions table with its own field).
// Nothing reaches the database before "Сохранить".
#include <QDialog>

#include "contract/formula.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace kv {
struct Session;
}

namespace kv::contract {

class TCalcDopParam : public QDialog {
  Q_OBJECT
 public:
  TCalcDopParam(Session& session, ParamOwner owner, qint64 paramId, QWidget* parent = nullptr);

  // "Создание формулы для параметра" with the parameter's name.
  void setParamName(const QString& name);

  bool saved() const { return saved_; }
  QString technicalFormula() const;  // after "Показать формулу" or a save
  const QList<FormulaToken>& tokens() const { return tokens_; }

  // The commands, as the buttons run them.
  void insertCandidate();    // ">" or a double click in "Параметры"
  void insertBuiltin();      // a double click in "Параметры объекта"
  void insertOperator(const QString& sign);
  void removeCurrent();      // "<"
  void showFormula();        // "Показать формулу"
  void save();               // "Сохранить"

  QListWidget* candidateList() const { return candidates_; }
  QListWidget* builtinList() const { return builtins_; }
  QTreeWidget* tokenList() const { return list_; }
  QLineEdit* userFormulaEdit() const { return userText_; }
  QLineEdit* technicalFormulaEdit() const { return techText_; }
  QLabel* captionLabel() const { return caption_; }

 private:
  int focusedPos() const;
  void insertToken(FormulaToken t);
  void showTokens(int focusPos);

  Session& session_;
  ParamOwner owner_;
  qint64 paramId_;
  bool saved_ = false;
  QList<FormulaToken> tokens_;
  QLabel* caption_ = nullptr;
  QListWidget* builtins_ = nullptr;
  QListWidget* candidates_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLineEdit* userText_ = nullptr;
  QLineEdit* techText_ = nullptr;
};

// Opens the editor modally on the parameter; true when its formula was saved.
bool editCalculatedParam(Session& session, ParamOwner owner, qint64 paramId, const QString& paramName,
                         QWidget* parent = nullptr);

// Wires the editor as the contract-parameter page's formula editor.
void registerFormulaEditor();

}  // namespace kv::contract
