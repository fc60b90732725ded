#pragma once
// "Условия удаления договоров" (TDelWhere): the conditions, then one question saying what will be
// touched, then the move or deletion of exactly those contracts.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;

namespace kv {
struct Session;
}

namespace kv::contractreg {

struct DeleteConditions;

class TDelWhere : public QDialog {
  Q_OBJECT
 public:
  explicit TDelWhere(Session& session, QWidget* parent = nullptr);

  QRadioButton* toDeletedButton() const { return toDeleted_; }   // "Поместить в папку удаленные"
  QRadioButton* deleteButton() const { return delete_; }         // "Удалить"
  QRadioButton* fromDeletedButton() const { return fromDeleted_; }  // "Удалить из папки удаленные"
  QCheckBox* folderBox() const { return folderBox_; }            // "Из текущей папки"
  QComboBox* folderChoice() const { return folder_; }
  QCheckBox* closedBox() const { return closed_; }               // "Закрытые"
  QCheckBox* periodBox() const { return period_; }               // "Дата заключения с"
  QDateEdit* fromEdit() const { return from_; }
  QDateEdit* toEdit() const { return to_; }

  DeleteConditions conditions() const;
  // "Выполнить"; true when something was moved or deleted.
  bool execute();
  // Reads the folders again (at show).
  void reloadFolders();

 signals:
  // Contracts were moved or deleted: the register reads its list again.
  void contractsChanged();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void modeChanged();
  Session& session_;
  QRadioButton *toDeleted_, *delete_, *fromDeleted_;
  QCheckBox *folderBox_, *closed_, *period_;
  QComboBox* folder_;
  QDateEdit *from_, *to_;
};

}  // namespace kv::contractreg
