/*
 * Receives files dropped on a window and passes their local paths on. DropFilter collects the
 * paths and calls back once the drop event is over; for the main window, HandleMainWindowDrop then
 * picks the handler registered under the current tab page's object name. The two dropOn functions
 * ask the user before attaching anything. installFileServices connects the shell's hook to this
 * routing and ties the removal of temporary copies to start and quit.
 */
#include "core/ui/files/filedrop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>

#include "core/db/database.h"
#include "core/ui/files/filelist.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/session.h"
#include "core/ui/shell/mainwindow.h"
#include "core/shell/shellservices.h"
#include "core/dialogs.h"
#include "core/rights.h"

namespace kv::files {

namespace {

// Created on first use, so a registration made during static initialisation also finds it ready.
QHash<QString, MainDropHandler>& handlers() {
  static QHash<QString, MainDropHandler> h;
  return h;
}

QStringList localPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime) return paths;
  // Web links and other non-local addresses are left out, so a mixed drop keeps just its files, in
  // their order.
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  return paths;
}

// The window is the filter's parent, so the filter lives exactly as long as the window it watches.
class DropFilter : public QObject {
 public:
  DropFilter(QWidget* window, std::function<void(const QStringList&)> onDrop)
      : QObject(window), onDrop_(std::move(onDrop)) {
    setObjectName(QStringLiteral("fileDropFilter"));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      // Drag enter and drag move events both derive from QDropEvent, so one cast serves the two.
      auto* d = static_cast<QDropEvent*>(e);
      if (!localPaths(d->mimeData()).isEmpty()) d->acceptProposedAction();
      // Consumed even when no local file is dragged, so the window's own drag handlers do not run.
      return true;
    }
    if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      const QStringList paths = localPaths(d->mimeData());
      if (paths.isEmpty()) return true;
      d->acceptProposedAction();
      // The drop is finished before the question, so the desktop is not held while it waits.
      const auto onDrop = onDrop_;
      // Queued on this filter: if the window is destroyed first, the call is dropped. The lambda
      // holds its own copy of the callback, which therefore survives a handler that destroys the
      // window.
      QMetaObject::invokeMethod(this, [onDrop, paths] { onDrop(paths); }, Qt::QueuedConnection);
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void(const QStringList&)> onDrop_;
};

}  // namespace

void acceptFileDrops(QWidget* window, std::function<void(const QStringList& paths)> onDrop) {
  if (!window || !onDrop) return;
  window->setAcceptDrops(true);
  window->installEventFilter(new DropFilter(window, std::move(onDrop)));
}

void registerMainDropHandler(const QString& tabName, MainDropHandler handler) {
  if (handler)
    handlers().insert(tabName, std::move(handler));
  else
    handlers().remove(tabName);
}

void HandleMainWindowDrop(Session& session, const QStringList& paths, QWidget* mainWindow) {
  if (paths.isEmpty()) return;
  auto* main = qobject_cast<shell::TForm1*>(mainWindow);
  // A main window that is not a TForm1 is searched for a tab widget instead. Without tabs or a
  // current page the drop is ignored.
  QTabWidget* tabs = main ? main->mainTabs() : mainWindow ? mainWindow->findChild<QTabWidget*>() : nullptr;
  QWidget* page = tabs ? tabs->currentWidget() : nullptr;
  if (!page) return;
  // A copy, so a handler that re-registers while it runs stays alive.
  const MainDropHandler handler = handlers().value(page->objectName());
  if (handler) handler(session, paths, page, mainWindow);
}

int dropOnContract(Session& session, qint64 contractId, const QStringList& paths, QWidget* parent,
                   const ContractFileLinks& links, const QString& question) {
  if (paths.isEmpty() || ui::AskYesNo(question, {}, ui::fileTextHint()) != ui::kYes) return 0;
  QStringList list = paths;
  int added = 0;
  ui::runAndReport([&] {
    const AttachResult r = AddFilesToContract(session, contractId, list, links, textWithProgress(parent));
    if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
    // Only files really attached count: with three paths, one in r.failed and two in r.added, the
    // user sees the failure message and the caller gets 2.
    added = int(r.added.size());
  });
  return added;
}

int dropOnCounterparty(Session& session, qint64 counterpartyId, const QString& counterpartyName,
                       const QStringList& paths, QWidget* parent) {
  // The last field is a phrase with a leading space, ready to follow other text; without a name it
  // is empty, so no bare quotes appear.
  const ObjectOwner owner{kCounterpartyFileKind, counterpartyFileKey(counterpartyId),
                          counterpartyName.isEmpty()
                              ? QString()
                              : QStringLiteral(" для контрагента '") + counterpartyName + QStringLiteral("'")};
  return askAndAttachFiles(session, owner, paths, parent, kDropCounterpartyQuestion);
}

void installFileServices() {
  shell::shellHooks().filesDropped = [](Session& session, const QStringList& paths, QWidget* mainWindow) {
    HandleMainWindowDrop(session, paths, mainWindow);
  };
  // The hook above is set on every call, but the clean-up below must happen once: a second pass
  // could remove copies this run has made, and a second connection would repeat the removal at
  // quit.
  static bool once = false;
  if (once) return;
  once = true;
  removeStaleTempCopies();
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { removeTempCopies(); });
}

}  // namespace kv::files
