#pragma once
// The windows of a contract's approval route: the approval card (one approval with its files),
// the approval list card, the list and agreement pickers and the approver groups. Each writes
// through contract/approvals.h at once, never on the contract card's save.
#include <QDialog>
#include <optional>

#include "contract/approvals.h"
#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/ui/shapes/cardform.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTabWidget;

namespace kv::ui {
class ListForm;
class PickerField;
}  // namespace kv::ui

namespace kv::contract {

// "Листы согласований" (TSELECT_LIST_SOG): the contract's lists, "Все" first; the key is LIST_SOG.ID.
std::optional<Picked> pickApprovalList(Session& session, qint64 contractId, QWidget* parent = nullptr);
// "Доп. соглашения" (TSELECT_DOP_SOG): the contract's supplementary agreements; the text is the
// agreement's number.
std::optional<Picked> pickAgreement(Session& session, qint64 contractId, QWidget* parent = nullptr);

// The approval card "Редактирование согласования" (TEDIT_SOG): "Основные" with the approval's
// editors, "Файлы" with its files. A new approval is the row the caller inserted: closed without
// saving, it goes with its files.
class ApprovalCard : public ui::CardForm {
  Q_OBJECT
 public:
  ApprovalCard(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);

  // Loads the approval and fills the editors; false (said) when it is gone.
  bool open(qint64 key, bool isNew);
  ApprovalForm form() const;

  // The files page's commands.
  void viewFile();
  void addFile();
  void replaceFile();
  void editFileNote();
  void deleteFile();
  // Files dropped on the card: asked, then added to the approval. The number added.
  int dropFiles(const QStringList& paths);

  QTabWidget* pages() const { return pages_; }
  ui::ListForm* files() const { return files_; }
  QCheckBox* withoutStageBox() const { return noStage_; }
  QComboBox* stageBox() const;
  QComboBox* userBox() const;
  QLabel* slowDownLabel() const { return slowDown_; }

 private:
  QWidget* buildMainPage();
  QWidget* buildFilesPage();
  void makeFileList(qint64 approvalKey);
  void fillChoices();
  // " для согласователя 'name'. Для договора № : number.": what the file entries end with.
  QString fileJournalSuffix() const;

  contracts::ContractContext contract_;
  std::optional<ApprovalRow> row_;
  QTabWidget* pages_ = nullptr;
  QCheckBox* noStage_ = nullptr;
  ui::ListForm* files_ = nullptr;
  QLabel* slowDown_ = nullptr;
};

// Shows the approval card modally; true when it saved.
bool editApproval(Session& session, const contracts::ContractContext& contract, qint64 key, bool isNew,
                  QWidget* parent = nullptr);

// The approval list card "Лист согласования" (TEDIT_SOG_LIST): number, name, comment and
// agreement; "Сохранить" writes a new list or changes one, "Отмена" leaves.
class ApprovalListCard : public ui::CardForm {
  Q_OBJECT
 public:
  ApprovalListCard(Session& session, const contracts::ContractContext& contract, qint64 listId,
                   QWidget* parent = nullptr);
  void runSave();
  // The list saved by this showing; 0 while nothing was saved.
  qint64 savedListId() const { return saved_; }
  QSpinBox* numberEdit() const;

 private:
  contracts::ContractContext contract_;
  qint64 listId_ = 0;
  qint64 saved_ = 0;
};

// Shows the list card modally: the saved list's id, 0 when nothing was saved.
qint64 editApprovalList(Session& session, const contracts::ContractContext& contract, qint64 listId,
                        QWidget* parent = nullptr);

// "Группы согласователей" (TFormSogGroup): the groups with "Выбрать", "Новая группа",
// "Переименовать", "Удалить группу"; beside them the members of the group chosen in the list,
// with their editor ("Добавить", "Заменить", "Удалить").
class ApproverGroupsWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ApproverGroupsWindow(Session& session, QWidget* parent = nullptr);

  // The group "Выбрать" chose; 0 when none was.
  qint64 chosenGroupId() const { return chosen_; }

  void runChoose();
  void runNewGroup();
  void runRename();
  void runDeleteGroup();
  void runAddMember();
  void runReplaceMember();
  void runDeleteMember();
  // The members of the current group into the member list.
  void loadMembers();
  // A member into the editor, as a click on it does.
  void showMember();

  ui::ListForm* groups() const { return groups_; }
  ui::ListForm* members() const { return members_; }
  QGroupBox* memberBox() const { return memberBox_; }
  ui::PickerField* approverField() const { return approver_; }
  QComboBox* userBox() const { return user_; }
  QSpinBox* orderEdit() const { return order_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void clearMemberEditor();
  MemberForm memberForm() const;

  Session& session_;
  ui::ListForm* groups_ = nullptr;
  ui::ListForm* members_ = nullptr;
  QGroupBox* memberBox_ = nullptr;
  ui::PickerField* approver_ = nullptr;
  QComboBox* user_ = nullptr;
  QSpinBox* order_ = nullptr;
  qint64 shownGroup_ = 0;  // the group whose members are shown
  qint64 chosen_ = 0;
};

// Shows the groups modally; the chosen group's id, 0 when none was chosen.
qint64 chooseApproverGroup(Session& session, QWidget* parent = nullptr);

// The user choices of an approval or a member: every user by key, then an empty item (key 0).
void fillUserChoices(const db::Database& db, QComboBox* box);

// Registers the pickers "approvalList" and "agreement" (the contract from the context).
void registerApprovalPickers();

}  // namespace kv::contract
