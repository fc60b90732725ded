#pragma once
// The template windows: "Шаблоны" (TForm8) keeps the contract templates and, opened from a
// contract card, makes a document of the contract from one; "Шаблоны контрагентов"
// (TAGENT_SH_WORD) does the same for counterparty templates and the counterparty whose card
// opened it. Every command that changes a template is refused by the logic under the ban IS_SH
// and its button is disabled; "Выбрать шаблон" stays.
#include <QDialog>

#include "core/contracts/partychoice.h"
#include "templates/wordtemplates.h"

class QAction;
class QLabel;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::templates {

class TemplateWindow : public QDialog {
  Q_OBJECT
 public:
  ~TemplateWindow() override;

  ui::ListForm* list() const { return list_; }
  QLabel* fillLabel() const { return fillLabel_; }
  // The key of the document the last "Выбрать шаблон" stored; 0 until one was.
  qint64 createdDocumentId() const { return createdDocumentId_; }

  // The commands, as the buttons run them.
  void chooseTemplate();   // "Выбрать шаблон"
  void createTemplate();   // "Создать новый шаблон"
  void editTemplate();     // "Редактировать шаблон"
  void renameTemplate();   // "Переименовать"
  void copyTemplate();     // "Копировать"
  void deleteTemplate();   // "Удалить"
  // "Загрузить из файла"; the file is asked for unless given.
  void loadFromFile(const QString& path = {});

 protected:
  TemplateWindow(Session& session, TemplateKind kind, QWidget* parent);
  void showEvent(QShowEvent* e) override;
  // Hides "Выбрать шаблон" (maintenance), or every command but help (view).
  void setChoosing(bool on);
  void setViewOnly();

  Session& session() const { return session_; }
  // What the choice of a document asks, and the fill of the chosen template.
  virtual contracts::PartyChoiceRequest choiceRequest(const QString& templateName) const = 0;
  virtual qint64 fill(const QByteArray& docx, const contracts::PartyChoice& choice) = 0;

 private:
  void applyRights();
  // The current template, when the user may change it (said when not); its body too if asked.
  std::optional<TemplateRow> currentToChange(QByteArray* body = nullptr);
  // The current template's document as a .docx: a .doc is converted (the user may keep that).
  std::optional<QByteArray> docxOf(qint64 id, bool* converted);

  Session& session_;
  TemplateKind kind_;
  ui::ListForm* list_ = nullptr;
  QLabel* fillLabel_ = nullptr;
  QAction* choose_ = nullptr;
  QList<QAction*> changing_;
  qint64 createdDocumentId_ = 0;
};

class TForm8 : public TemplateWindow {
  Q_OBJECT
 public:
  // contractId 0: the main window's maintenance, without "Выбрать шаблон".
  TForm8(Session& session, qint64 contractId, QWidget* parent = nullptr);
  // Only the list: what the contract card shows for a document of an older kind.
  void setViewMode() { setViewOnly(); }

 protected:
  contracts::PartyChoiceRequest choiceRequest(const QString& templateName) const override;
  qint64 fill(const QByteArray& docx, const contracts::PartyChoice& choice) override;

 private:
  qint64 contractId_;
};

class TAGENT_SH_WORD : public TemplateWindow {
  Q_OBJECT
 public:
  TAGENT_SH_WORD(Session& session, qint64 agentId, QWidget* parent = nullptr);

 protected:
  contracts::PartyChoiceRequest choiceRequest(const QString& templateName) const override;
  qint64 fill(const QByteArray& docx, const contracts::PartyChoice& choice) override;

 private:
  qint64 agentId_;
};

// The contract's "Добавить": the window for the contract; the new document's key, 0 when none.
qint64 addContractDocument(Session& session, qint64 contractId, QWidget* parent);
// The counterparty's "Добавить".
qint64 addCounterpartyDocument(Session& session, qint64 agentId, QWidget* parent);
// "Редактировать шаблоны" of the settings tab.
void maintainContractTemplates(Session& session, QWidget* parent);

}  // namespace kv::templates
