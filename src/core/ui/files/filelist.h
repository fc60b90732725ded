#pragma once
// TLIST_FILE: the list of files, links and folder links of one object, embedded by every card in
// its "Файлы" tab; TInputLink: the dialog that takes a link and its description.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/files/objectfiles.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv {
struct Session;
}
namespace kv::ui {
class ListForm;
}

namespace kv::files {

// The file and folder choosers the list and the link dialog ask; QFileDialog unless a test set
// others. Each returns the chosen path, empty when cancelled.
struct FilePickers {
  std::function<QString(QWidget* parent, const QString& title)> openFile;
  std::function<QString(QWidget* parent, const QString& title)> folder;
};
void setFilePickers(FilePickers pickers);
QString pickOpenFile(QWidget* parent, const QString& title);
QString pickFolder(QWidget* parent, const QString& title);

// The three kinds of link, named by the menu items that add them.
enum class LinkKind { Web, File, Folder };
QString linkKindCaption(LinkKind kind);  // "Ссылка на сайт (облако)", "Ссылка на файл", "Ссылка на каталог"

class TInputLink : public QDialog {
  Q_OBJECT
 public:
  explicit TInputLink(QWidget* parent = nullptr);

  QString linkText;
  QString linkDescription;
  bool confirmed = false;

  // Title and label caption from the kind; the hint shows only for web links, "..." only for
  // file and folder links. The editors get the texts given.
  void prepare(LinkKind kind, const QString& link = {}, const QString& description = {});
  LinkKind kind() const { return kind_; }
  // Shows the dialog modally (or hands it to the test runner); true when confirmed.
  bool run();

  // "Да": an empty link is refused with "Не указанна ссылка!" and the dialog stays.
  void confirm();
  // "...": the file or folder chooser puts its choice into the link editor.
  void browse();

  QLineEdit* valueEdit() const { return value_; }
  QLineEdit* commentEdit() const { return comment_; }
  QPushButton* browseButton() const { return browse_; }
  QLabel* hintLabel() const { return hint_; }

  // Tests: instead of exec(), the runner gets the prepared dialog (it fills the editors and calls
  // confirm() or reject()); empty goes back to exec().
  static void setRunner(std::function<void(TInputLink&)> runner);

 private:
  LinkKind kind_ = LinkKind::Web;
  QLabel* text_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* browse_ = nullptr;
};

class TLIST_FILE : public QWidget {
  Q_OBJECT
 public:
  TLIST_FILE(Session& session, QWidget* parent = nullptr);
  ~TLIST_FILE() override;

  // The four members a card sets before showing the list.
  QString objectKind;
  QString objectKey;
  QString journalSuffix;
  bool readOnly = false;
  // Contract files (Files rows) instead of an object's, when contractId is set: every file of the
  // contract, or with an id in contractLinks only those of that approval, agreement or claim. New
  // files get the ids; journalSuffix ends their entries.
  qint64 contractId = 0;
  ContractFileLinks contractLinks;
  // Applies changed members (owner and read-only state) and reads the rows again.
  void apply();

  FileTable table() const { return contractId > 0 ? FileTable::Contract : FileTable::Object; }
  ObjectOwner owner() const { return {objectKind, objectKey, journalSuffix}; }
  ContractFileLinks links() const;
  qint64 workingKey() const { return workingKey_; }  // the row last viewed, added or replaced
  ui::ListForm* list() const { return list_; }
  QLabel* slowDownLabel() const { return slowDown_; }

  // The tool bar's commands (tests call them directly).
  void view();
  void addFile();
  void addLink(LinkKind kind);
  void saveText();
  void replace();
  void editComment();
  void exportSelected();
  void deleteSelected();
  void requery();

  // A card's drop: asks before adding (unless `ask` is false), adds what can be added, tells which
  // files could not be, and reads the rows again. The number of files added.
  int attachDroppedFiles(const QStringList& paths, bool ask = true);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void applyState();
  void updateRowCommands();
  bool mayChange();
  TextOptions textOptions();
  // A contract file that is not in the list's scope is refused (RightError).
  void requireListed(qint64 key) const;

  Session& session_;
  ui::ListForm* list_ = nullptr;
  QLabel* slowDown_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QAction* viewAct_ = nullptr;
  QAction* addAct_ = nullptr;
  QAction* replaceAct_ = nullptr;
  QAction* commentAct_ = nullptr;
  QAction* exportAct_ = nullptr;
  QAction* deleteAct_ = nullptr;
  qint64 workingKey_ = 0;
  QString boundKind_, boundKey_;
  qint64 boundContract_ = 0;
};

// A new list for a card's "Файлы" tab, its four members set.
TLIST_FILE* createObjectFileList(Session& session, const QString& kindCode, const QString& objectKey,
                                 const QString& journalSuffix, bool readOnly, QWidget* parent);
// A new list of a contract's files (of one approval, agreement or claim when `links` name one).
TLIST_FILE* createContractFileList(Session& session, qint64 contractId, const ContractFileLinks& links, bool readOnly,
                                   QWidget* parent);

// The text of added files read with a progress window over `parent`.
TextOptions textWithProgress(QWidget* parent);

// The question a card asks before adding dropped files.
QString dropQuestion();
// The same on a card of contract files (the contract's own, an agreement's, a claim's).
QString contractDropQuestion();
// A card's drop without a list at hand: asks `question` with the slow-down hint, adds the files
// to the owner and tells which could not be added. The number added.
int askAndAttachFiles(Session& session, const ObjectOwner& owner, const QStringList& paths, QWidget* parent,
                      const QString& question = dropQuestion());

}  // namespace kv::files
