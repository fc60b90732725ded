/*
 * Fills the slots that other modules leave for the reference books: a shell command, the directory
 * import, two callbacks of the agent card and two named pickers. Each entry is a lambda that gets
 * its session and parent window when it is called, so registering opens no window and needs no
 * session.
 */
#include "references/ui/references.h"

#include "core/pickers.h"
#include "core/shell/shellservices.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/directorywindows.h"
#include "references/ui/categories.h"
#include "references/ui/importdialog.h"
#include "references/ui/referencebooks.h"

namespace kv::references {

void registerReferenceServices() {
  shell::registerShellCommand(shell::ShellCommand::ReferenceBooks, [](Session& session, QWidget* parent) {
    openReferenceBooks(session, kPageCounterparties, parent);
  });
  counterparties::setDirectoryImport(
      [](Session& session, const QString& kind, QWidget* parent) { runDirectoryImport(session, kind, parent); });
  // The roles are picked on the reference books' roles page.
  counterparties::AgentCardServices services = counterparties::agentCardServices();
  // Only the name is passed on. Unlike the pickers below, a picked row with key 0 is accepted
  // here.
  services.pickRole = [](Session& session, QWidget* parent) -> std::optional<QString> {
    if (const std::optional<BookPick> p = pickFromReferenceBooks(session, kPageRoles, parent)) return p->name;
    return std::nullopt;
  };
  services.editParams = [](Session& session, QWidget* parent) {
    openReferenceBooks(session, kPageCounterpartyParams, parent);
  };
  // Sets the whole struct at once. It started as a copy of the current services, so callbacks
  // other than these two stay as they were.
  counterparties::setAgentCardServices(services);
  // A choice without a key picks nothing.
  registerPicker(QStringLiteral("currency"), [](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const auto p = pickFromReferenceBooks(session, kPageCurrencies, parent);
    if (!p || p->id == 0) return std::nullopt;
    return Picked{p->id, p->name, p->values};
  });
  registerPicker(QStringLiteral("category"), [](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const auto p = pickCategory(session, parent);
    if (!p || p->id == 0) return std::nullopt;
    // The code travels as the single extra value, under the key CODE.
    return Picked{p->id, p->name, {{QStringLiteral("CODE"), p->code}}};
  });
}

}  // namespace kv::references
