/*
 * Registers the template windows' entry points with the layers that call them;
 * registerTemplateWindows must run before the shell's template command is used, since that command
 * and the party dialog are reached through the callbacks set here.
 */
#include "templates/ui/templates.h"

#include "core/contracts/partychoice.h"
#include "core/shell/shellservices.h"
#include "templates/ui/documentpages.h"
#include "templates/ui/kontrselect.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/prints.h"
#include "templates/ui/templatewindows.h"

namespace kv::templates {

void registerTemplateWindows() {
  shell::registerShellCommand(shell::ShellCommand::Templates,
                              [](Session& session, QWidget* parent) { maintainContractTemplates(session, parent); });
  contracts::setPartyChoiceDialog(&TFormKontrSelect::ask);
  registerDocumentPages();
  report::registerPrintLayer();
  report::registerDocumentEditor();
}

}  // namespace kv::templates
