#pragma once
// The documents made from Word templates, as the contract card's sub-tab "Шаблоны (Word)" and
// the counterparty card's page "Шаблоны Word" show them: "Добавить" (the template window, then
// the new document opened), "Просмотр", "Редактировать", "Переименовать", "Удалить".
#include <QWidget>
#include <functional>

#include "templates/generateddocs.h"

class QAction;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::templates {

class GeneratedDocumentsPage : public QWidget {
  Q_OBJECT
 public:
  // `add` runs the owner's template window and gives the new document's key (0: none);
  // `countsChanged` tells the card that its captions' counts changed (may be empty).
  GeneratedDocumentsPage(Session& session, DocumentOwner owner, std::function<qint64(QWidget*)> add,
                         std::function<void()> countsChanged, QWidget* parent = nullptr);

  ui::ListForm* list() const { return list_; }

  void addDocument();
  void viewDocument();
  void editDocument();
  void renameDocument();
  void deleteDocument();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void changed();
  // The current document, when the user may change it (said when not).
  std::optional<GeneratedDocument> currentToChange();

  Session& session_;
  DocumentOwner owner_;
  std::function<qint64(QWidget*)> add_;
  std::function<void()> countsChanged_;
  ui::ListForm* list_ = nullptr;
  QList<QAction*> changing_;
};

// The card plug-ins: the contract card's sub-tab (key "tabWordDocs") and the counterparty
// card's page "TabSheet7".
void registerDocumentPages();

}  // namespace kv::templates
