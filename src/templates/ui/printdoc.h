#pragma once
// "Печать документов": the print forms of one print kind in a tree, the first run at once into
// the embedded preview; print, the four exports, the separate preview, and the users' own forms.
// A form runs off the window's thread on the print layer's reading-only connection.
#include <QDialog>
#include <QFutureWatcher>
#include <atomic>
#include <memory>

#include "core/db/database.h"
#include "core/services.h"
#include "templates/report/formrun.h"
#include "templates/report/printforms.h"

class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {
struct Session;
}
namespace kv::db {
class ReadWorker;
}

namespace kv::report {

class ReportView;

class TPRINTDOC : public QDialog {
  Q_OBJECT
 public:
  TPRINTDOC(Session& session, QWidget* parent = nullptr);
  ~TPRINTDOC() override;

  // PreparePrintForms: opens "data.print" anew, keeps the request, builds the tree of its kind in
  // the ordinary mode and runs its first form. False (and the user told why) when "data.print" is
  // missing or unreadable: the caller then does not show the dialog.
  bool prepare(const PrintRequest& request);
  // The user-goods schedule mode lists another kind of forms and offers no form actions.
  void setUserSpecMode(bool on);
  bool userSpecMode() const { return userSpecMode_; }

  const PrintRequest& request() const { return request_; }
  QTreeWidget* tree() const { return tree_; }
  ReportView* preview() const { return preview_; }
  QLabel* loadingLabel() const { return loading_; }
  QToolBar* toolBar() const { return bar_; }
  bool running() const { return running_; }
  // The node a tree item stands for.
  std::optional<NodeKey> currentNode() const;
  void select(const NodeKey& key);
  void runNode(const NodeKey& key);
  // Tests wait here for the run under way.
  void waitForRun();

  void createFromCurrent();
  void editCurrent();
  void renameCurrent();
  void deleteCurrent();
  void openSeparatePreview();

  // The template editor; the application wires it (it is the editor window of this library).
  using TemplateEditor =
      std::function<std::optional<QByteArray>(QWidget* parent, const QByteArray& tpl, const DataSets& live)>;
  static TemplateEditor& templateEditor();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void buildTree(const std::optional<NodeKey>& select);
  void setBusy(bool busy);
  void finished();
  std::optional<FormRunInput> inputFor(const NodeKey& key, QString* name);
  db::ReadWorker& reader();

  Session& session_;
  db::Database forms_;
  std::unique_ptr<PrintForms> logic_;
  PrintRequest request_;
  FormTree nodes_;
  bool userSpecMode_ = false;
  QTreeWidget* tree_ = nullptr;
  ReportView* preview_ = nullptr;
  QLabel* loading_ = nullptr;
  QToolBar* bar_ = nullptr;
  QToolButton* actions_ = nullptr;
  QMenu* actionsMenu_ = nullptr;
  std::unique_ptr<db::ReadWorker> reader_;
  QFutureWatcher<FormRunResult> watcher_;
  std::shared_ptr<std::atomic_bool> stop_;
  bool running_ = false;
  QString runName_;
  DataSets lastSets_;  // the data sets of the last good run, for the template editor
};

// The print windows' shared pieces: the reading-only worker made on first use, a run waited
// out (what it threw is reported by the window), and "Печать" with "Экспорт" over a preview.
db::ReadWorker& readingWorker(std::unique_ptr<db::ReadWorker>& slot, const Session& session);
template <class T>
void settleRun(QFutureWatcher<T>& watcher) {
  try {
    watcher.waitForFinished();
  } catch (...) {
  }
}
void addPrintCommands(QToolBar* bar, QWidget* owner, ReportView* preview, std::function<QString()> baseName);

// Registers the print layer: every "Печать" of the program prints through TPRINTDOC.
void registerPrintLayer();

}  // namespace kv::report
