#pragma once
// The Word editors. A template or a stored document is edited in the desktop's word processor
// (LibreOffice Writer or whatever the desktop opens Word documents with), on a working copy in
// the user's own temporary folder; our window stays beside it as the panel "Панель
// редактирования": its menus put a placeholder's text on the clipboard to be pasted, and
// "Сохранить" takes the saved copy back into the database. "Закрыть" stores nothing; the copy
// is removed when the window closes.
//   TFormEditWord       contract templates, with every placeholder of a contract document;
//   TFormAgentEditWord  counterparty templates;
//   TWORD_EDIT          a document made from a template ("Сохранить" also closes it);
//   TWORD_SH_EDIT       the name and comment of a template.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "templates/placeholders.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace kv {
struct Session;
}

namespace kv::templates {

class WorkingCopy;

class WordEditor : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { ContractTemplate, CounterpartyTemplate, Document };
  // Writes the edited bytes where they belong; throws a refusal (shown) when it may not.
  using Store = std::function<void(const QByteArray&)>;

  WordEditor(Session& session, Kind kind, QWidget* parent = nullptr);
  ~WordEditor() override;

  // Writes the working copy of `body` (named after `name`) and hands it to the desktop's
  // program. False, with the reason shown, when it cannot be written or opened.
  bool open(const QString& name, const QByteArray& body, Store store);
  // "Сохранить": the copy read back and stored when it changed and is still of its kind; each
  // other case said and nothing stored. True when stored.
  bool save();
  // True once something was stored through this window.
  bool saved() const { return saved_; }

  // The menus of the parameters, built from the definitions as they are now; what an earlier
  // show built goes first.
  void rebuildParameterMenus();
  // Puts an item's text on the clipboard (without "&") and tells where to paste it.
  void copyItem(const QString& text);

  const WorkingCopy* workingCopy() const { return copy_.get(); }
  QToolButton* saveButton() const { return save_; }
  QToolButton* closeButton() const { return close_; }
  QMenu* fixedMenu() const { return fixed_; }
  QMenu* contractParamMenu() const { return contractParams_; }
  QMenu* partyParamMenu() const { return partyParams_; }
  QLabel* statusLabel() const { return status_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void fill(QMenu* menu, const QList<MenuEntry>& entries);

  Session& session_;
  Kind kind_;
  Store store_;
  std::unique_ptr<WorkingCopy> copy_;
  bool saved_ = false;
  QToolButton* save_ = nullptr;
  QToolButton* close_ = nullptr;
  QMenu* fixed_ = nullptr;
  QMenu* contractParams_ = nullptr;
  QMenu* partyParams_ = nullptr;
  QLabel* document_ = nullptr;
  QLabel* status_ = nullptr;
};

// Edits a template's or a document's bytes in the editor of that kind, modally; true when
// something was stored.
bool editWordDocument(Session& session, WordEditor::Kind kind, const QString& caption, const QString& name,
                      const QByteArray& body, WordEditor::Store store, QWidget* parent);

// "Редактирование шаблона": name and comment; an empty name is refused ("Не указанно наименование!").
class TWORD_SH_EDIT : public QDialog {
  Q_OBJECT
 public:
  explicit TWORD_SH_EDIT(QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  void accept() override;

  struct Result {
    QString name;
    QString comment;
  };
  static std::optional<Result> ask(const QString& name, const QString& comment, QWidget* parent);

 private:
  QLineEdit* name_;
  QPlainTextEdit* comment_;
};

}  // namespace kv::templates
