#pragma once
// The document-movement card TForm_MOVE_DOC and the movement register (docked on "Движения" and
// on the contract card's "Движения").
#include <QDialog>
#include <QWidget>
#include <functional>

#include "workflow/movements.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv::ui {
class ListForm;
}

namespace kv::workflow {

class TForm_MOVE_DOC : public QDialog {
  Q_OBJECT
 public:
  // key 0: a new movement of `owner`, written only by "Сохранить".
  TForm_MOVE_DOC(Session& session, qint64 key, const MovementOwner& owner, QWidget* parent = nullptr);
  bool loaded() const { return loaded_; }
  qint64 key() const { return key_; }
  Movement edited() const;
  // "Сохранить": true when written (the card then closes).
  bool save();
  void chooseDocument();

  QComboBox* kindBox() const { return kind_; }
  QLineEdit* numberEdit() const { return number_; }
  QDateEdit* sentEdit() const { return sent_; }
  QDateEdit* receivedEdit() const { return received_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  QPushButton* saveButton() const { return save_; }

 private:
  void fill(const Movement& m);
  Session& session_;
  qint64 key_ = 0;
  bool loaded_ = false;
  qint64 docId_ = 0, senderId_ = 0, recipientId_ = 0;
  QLineEdit *type_ = nullptr, *number_ = nullptr, *sender_ = nullptr, *recipient_ = nullptr, *senderContact_ = nullptr,
            *recipientContact_ = nullptr;
  QComboBox* kind_ = nullptr;
  QDateEdit *sent_ = nullptr, *received_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  QPushButton* save_ = nullptr;
};
// How movement cards are shown (tests replace it; the default is exec()).
void setMovementCardShower(std::function<void(TForm_MOVE_DOC&)> shower);

class TLIST_MOVE : public QWidget {
  Q_OBJECT
 public:
  TLIST_MOVE(Session& session, const MovementOwner& owner, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  void addMovement();
  void openCurrent();

 private:
  Session& session_;
  MovementOwner owner_;
  ui::ListForm* list_ = nullptr;
};

void registerMovementWindows();

}  // namespace kv::workflow
