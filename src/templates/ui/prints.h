#pragma once
// "Редактор документов": the forms of the current object kind beside the objects of a contract
// or a counterparty; choosing an object switches the kind and its data sets, choosing a form runs
// it into the embedded preview, off the window's thread on a reading-only connection.
#include <QDialog>
#include <QFutureWatcher>
#include <atomic>
#include <memory>

#include "templates/report/documenteditor.h"
#include "templates/report/layout.h"

class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;

namespace kv {
struct Session;
}
namespace kv::db {
class ReadWorker;
}

namespace kv::report {

class ReportView;

struct EditorRun {
  DataSets sets;
  std::shared_ptr<PreparedReport> pages;
};

class TPRINTS : public QDialog {
  Q_OBJECT
 public:
  TPRINTS(Session& session, QWidget* parent = nullptr);
  ~TPRINTS() override;

  // Builds the object tree of the state's kind, the forms of the kind, and runs the first.
  bool prepare(const EditorState& state);
  const EditorState& state() const { return state_; }

  QTreeWidget* formTree() const { return forms_; }
  QTreeWidget* objectTree() const { return objects_; }
  QLabel* captionLine() const { return caption_; }
  ReportView* preview() const { return preview_; }
  const DataSets& lastSets() const { return lastSets_; }

  // A click on an object node (a group does nothing).
  void chooseObject(const ObjectKey& key);
  // A click on a form node runs it (a group does nothing).
  void chooseForm(const EditorFormKey& key);
  std::optional<EditorFormKey> currentForm() const;
  void selectForm(qint64 id);
  void waitForRun();

  void createNew();
  void createFromCurrent();
  void editCurrent();
  void renameCurrent();
  void deleteCurrent();

 protected:
  void reject() override;

 private:
  void buildForms(std::optional<qint64> select);
  void runForm(qint64 id);
  void finished();
  void setBusy(bool busy);
  db::ReadWorker& reader();

  Session& session_;
  DocumentEditor logic_;
  EditorState state_;
  std::vector<ObjectNode> objectNodes_;
  std::vector<EditorFormNode> formNodes_;
  QString objectName_;
  QTreeWidget* forms_ = nullptr;
  QTreeWidget* objects_ = nullptr;
  QLabel* caption_ = nullptr;
  QToolBar* bar_ = nullptr;
  QMenu* actionsMenu_ = nullptr;
  ReportView* preview_ = nullptr;
  std::unique_ptr<db::ReadWorker> reader_;
  QFutureWatcher<EditorRun> watcher_;
  std::shared_ptr<std::atomic_bool> stop_;
  bool running_ = false;
  QString runName_;
  DataSets lastSets_;
};

// Wires "Редактор документов" of the program's windows to TPRINTS.
void registerDocumentEditor();

}  // namespace kv::report
