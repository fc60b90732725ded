#pragma once
// One page of a small reference book: the shared list form over the book's table and, under it,
// the editors of the declared fields with "Добавить" / "Сохранить/Заменить" / "Удалить" (the
// folder page: "Новый" / "Сохранить" / "Удалить" / "Отмена") and, in pick mode, "Выбрать".
// A click on a row loads the editors and the key they hold; replace and delete act on that
// key, never on whatever row is current when the button is pressed.
#include <QHash>
#include <QWidget>
#include <optional>

#include "references/books.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ui {
class ListForm;
}

namespace kv::references {

struct BookPick {
  qint64 id = 0;
  QString name;   // the first field
  QVariantMap values;  // every declared field of the row
};

class BookPage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool newEntryMode = false;  // the folder page's "Новый" / "Отмена"
    bool activatePicks = false;  // a double click picks also outside pick mode (roles)
    QString helpTopic;
    QString pickButtonName = QStringLiteral("btnPick");
    QString saveCaption = QStringLiteral("Сохранить/Заменить");
  };
  BookPage(Session& session, const BookDeclaration& book, Options options, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }
  const BookDeclaration& book() const { return book_; }
  qint64 heldKey() const { return held_; }
  QLineEdit* editor(const QString& column) const { return editors_.value(column); }
  QPushButton* addButton() const { return add_; }    // "Добавить" (the folder page: none)
  QPushButton* saveButton() const { return save_; }  // "Сохранить/Заменить" / "Сохранить"
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* newButton() const { return new_; }      // folder page
  QPushButton* cancelButton() const { return cancel_; }  // folder page
  QPushButton* pickButton() const { return pick_; }
  bool inNewEntry() const { return newEntry_; }

  void setPickMode(bool on);
  bool pickMode() const { return pickMode_; }

  // The buttons (tests call them directly).
  void addRow();
  void saveRow();
  void deleteRow();
  void startNew();
  void endNew();  // "Отмена": also what the window does on show, page change and close
  void pickHeld();
  void clearEditors();
  void reload();

  const std::optional<BookPick>& picked() const { return picked_; }

 signals:
  void pickedRow();
  void changed();  // something was written

 private:
  void holdCurrent();
  QVariantMap editorValues() const;
  void updateCommands();

  Session& session_;
  const BookDeclaration& book_;
  Options opts_;
  ui::ListForm* list_ = nullptr;
  QHash<QString, QLineEdit*> editors_;
  QPushButton *add_ = nullptr, *save_ = nullptr, *delete_ = nullptr, *new_ = nullptr, *cancel_ = nullptr,
              *pick_ = nullptr;
  QLabel* newHint_ = nullptr;
  qint64 held_ = 0;
  bool newEntry_ = false;
  bool pickMode_ = false;
  std::optional<BookPick> picked_;
};

}  // namespace kv::references
