#pragma once
// The task number dialog TNomerTask, the task card TFormTasks and the task list TLIST_TASK (on a
// card's "Задачи" page, or docked with its calendar), over the logic of workflow/tasks.h.
#include <QDialog>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/pickers.h"
#include "core/services.h"
#include "core/taskoffer.h"
#include "core/ui/shapes/cardform.h"
#include "workflow/tasks.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace kv::ui {
class ListForm;
}

namespace kv::workflow {

// "Новая задача/напоминание": the number, or nullopt for "Отмена".
class TNomerTask : public QDialog {
  Q_OBJECT
 public:
  TNomerTask(int proposed, QWidget* parent = nullptr);
  QSpinBox* numberEdit() const { return number_; }
  int number() const;

 private:
  QSpinBox* number_ = nullptr;
};
// Asks the number through the dialog (or the asker a test set).
std::optional<int> askTaskNumber(int proposed, QWidget* parent = nullptr);
void setTaskNumberAsker(std::function<std::optional<int>(int proposed)> asker);

class TFormTasks : public ui::CardForm {
  Q_OBJECT
 public:
  // objectKind: the owner kind of the list or card that opened it, empty from the main list.
  TFormTasks(Session& session, const QString& objectKind, QWidget* parent = nullptr);
  bool open(qint64 taskId);
  qint64 taskId() const { return key(); }

  // "Сохранить и закрыть": true when written (the card then closes).
  bool saveTask();
  TaskEdit edited() const;
  // "Выбрать" of "Номер документа" with a pick already made (tests, and the pickers' result).
  void chooseOwner(const std::optional<Picked>& picked);
  void runChooseOwner();
  void openOwner();
  bool mayEdit() const { return mayEdit_; }

  // The side lists' commands.
  void addContacts(const QList<TaskContact>& contacts);
  void removeContact();
  void addAccess(qint64 userId);
  void removeAccess();
  void addDates();
  void removeDate();
  void clearDates();
  void toggleContact(int row);
  void toggleAccess(int row);

  QLineEdit* numberEdit() const { return number_; }
  QLineEdit* ownerEdit() const { return owner_; }
  QComboBox* kindBox() const { return kind_; }
  QComboBox* userBox() const { return user_; }
  QDateEdit* dueEdit() const { return due_; }
  QDateEdit* periodFrom() const { return napFrom_; }
  QDateEdit* periodTo() const { return napTo_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  QCheckBox* doneBox() const { return done_; }
  QRadioButton* sendBox() const { return send_; }
  QRadioButton* noSendBox() const { return noSend_; }
  QTableWidget* contacts() const { return contacts_; }
  QTableWidget* access() const { return access_; }
  QTableWidget* dates() const { return dates_; }
  QPushButton* openOwnerButton() const { return openOwner_; }
  QPushButton* chooseOwnerButton() const { return chooseOwner_; }
  QAction* saveCloseAction() const { return saveClose_; }

 private:
  void kindChanged();
  void readSideLists();
  void applyRights();
  void runSide(const std::function<void()>& work);
  QString objectKind_;
  TaskEdit stored_;
  bool mayEdit_ = false;
  QLineEdit *number_ = nullptr, *prefix_ = nullptr, *type_ = nullptr, *owner_ = nullptr;
  QDateEdit *due_ = nullptr, *start_ = nullptr, *napFrom_ = nullptr, *napTo_ = nullptr;
  QSpinBox* dayTask_ = nullptr;
  QComboBox *user_ = nullptr, *kind_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  QRadioButton *noSend_ = nullptr, *send_ = nullptr;
  QCheckBox* done_ = nullptr;
  QPushButton *chooseOwner_ = nullptr, *openOwner_ = nullptr;
  QTableWidget *contacts_ = nullptr, *access_ = nullptr, *dates_ = nullptr;
  QList<QWidget*> sideCommands_;
  QAction* saveClose_ = nullptr;
  bool loading_ = false;
  // The owner chosen again (or emptied by another kind): NOMERDOC_TASK then takes it.
  bool pendingOwner_ = false;
  QString pendingNumber_;
  qint64 ownerId_ = 0;
};

// The number dialog, the row with its lists, then the card: what cards offering a task and the
// list's "Добавить" run. 0 when cancelled or refused.
qint64 createTask(Session& session, const NewTask& task, const QString& cardKind, QWidget* parent = nullptr);
// How created and opened tasks are shown (tests replace it; the default is exec()).
void setTaskCardShower(std::function<void(TFormTasks&)> shower);

class TLIST_TASK : public QWidget {
  Q_OBJECT
 public:
  TLIST_TASK(Session& session, const TaskOwner& owner, bool calendarMode, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  QCalendarWidget* calendar() const { return calendar_; }
  QDateEdit* periodFrom() const { return from_; }
  QDateEdit* periodTo() const { return to_; }
  const QSet<QDate>& marks() const { return marks_; }
  TaskColour colourOf(int row) const;

  void addTask();
  void openCurrent();
  void showAll();      // "Все задачи"
  void showCurrent();  // "Текущие "
  void showDay(const QDate& day);
  void refreshMarks();

 private:
  void runQuery(const TaskFilter& f);
  void periodChanged();
  Session& session_;
  TaskOwner owner_;
  bool calendarMode_ = false;
  TaskFilter filter_;
  ui::ListForm* list_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
  QDateEdit *from_ = nullptr, *to_ = nullptr;
  QSet<QDate> marks_;
};

// The offer, the task list maker, the docked list, the contract and counterparty card pages and
// the main window's task counter.
void registerTaskWindows();

}  // namespace kv::workflow
