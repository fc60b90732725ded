#include <QTest>

#include "core/pickers.h"
#include "core/services.h"
#include "core/shell/docking.h"
#include "core/shell/shellservices.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/counterparties.h"
#include "counterparties/ui/peoplewindows.h"
#include "testregistry.h"

// What the application wires at start must reach the main window and the cards.
class CounterpartyRegistrationTest : public QObject {
  Q_OBJECT
 private slots:
  void everythingIsWired() {
    kv::counterparties::registerCounterpartyServices();
    QVERIFY(kv::shell::isDockRegistered(kv::shell::DockSlot::Counterparties));
    QVERIFY(kv::shell::isShellCommandRegistered(kv::shell::ShellCommand::ExecutorsApprovers));
    const kv::counterparties::AgentCardServices& s = kv::counterparties::agentCardServices();
    QVERIFY(s.pickRole && s.pickDirectoryValue && s.lookupCompany && s.lookupBank && s.lookupAddress);
    for (const char* name : {"counterparty", "person", "role", "directory", "memo"}) QVERIFY2(kv::pickerRegistered(QString::fromLatin1(name)), name);
  }
  void cleanupTestCase() {
    kv::shell::registerDockedList(kv::shell::DockSlot::Counterparties, {});
    kv::shell::registerShellCommand(kv::shell::ShellCommand::ExecutorsApprovers, {});
    kv::counterparties::setAgentCardServices({});
    for (const QString& name : kv::registeredPickers()) kv::registerPicker(name, {});
    kv::setCounterpartyCardOpener({});
  }
};

KV_TEST(CounterpartyRegistrationTest)
#include "test_registration.moc"
