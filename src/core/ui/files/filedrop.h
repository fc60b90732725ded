#pragma once
// Files dropped on the main window go to the module tab that is showing: the contract register,
// the counterparties and the requests take them; every other tab ignores them. Each of those
// subsystems registers what its tab does with a drop; the shell only routes.
#include <QString>
#include <QStringList>
#include <functional>

#include "core/files/objectfiles.h"

class QWidget;

namespace kv {
struct Session;
}

namespace kv::files {

// What a tab does with dropped files; `page` is the tab's page in the main window.
using MainDropHandler =
    std::function<void(Session& session, const QStringList& paths, QWidget* page, QWidget* mainWindow)>;
// Replaces the handler of the main tab with that name ("TabSheet1", "TabSheet38", ...); an empty
// one removes it.
void registerMainDropHandler(const QString& tabName, MainDropHandler handler);

// HandleMainWindowDrop: the paths go to the handler of the tab that is showing (nothing when it
// has none).
void HandleMainWindowDrop(Session& session, const QStringList& paths, QWidget* mainWindow);

// The questions of the main window's drop, asked with the slow-down hint.
inline const QString kDropNewContractQuestion = QStringLiteral("Создать новый договор и добавить к нему файлы?");
inline const QString kDropContractQuestion = QStringLiteral("Добавить файлы к договору?");
inline const QString kDropCounterpartyQuestion = QStringLiteral("Добавить файлы к контрагенту?");
inline const QString kDropNewRequestQuestion = QStringLiteral("Создать новую заявку и добавить к ней файлы?");

// A drop on a contract card's page: asks the question (with the slow-down hint) and adds the
// files to the contract with the links given (an approval's, say), telling which could not be
// added. The number added.
int dropOnContract(Session& session, qint64 contractId, const QStringList& paths, QWidget* parent,
                   const ContractFileLinks& links = {}, const QString& question = kDropContractQuestion);
// A drop on a counterparty card's page: asks kDropCounterpartyQuestion and adds the files to the
// counterparty (kind "9", key "___" + its "Код").
int dropOnCounterparty(Session& session, qint64 counterpartyId, const QString& counterpartyName,
                       const QStringList& paths, QWidget* parent);

// A card's window takes files dropped from the desktop: `onDrop` gets their local paths in the
// order the system gives them (a card passes them to its list's attachDroppedFiles, or to
// askAndAttachFiles). The window's own drop handling is replaced.
void acceptFileDrops(QWidget* window, std::function<void(const QStringList& paths)> onDrop);

// Start-up: routes the main window's drops here, removes the copies of opened files that earlier
// runs left and removes this run's copies when the program ends. Call once, after the
// QApplication exists.
void installFileServices();

}  // namespace kv::files
