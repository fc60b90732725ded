#pragma once
// Windows of other subsystems that core opens. Core only declares them; the application wires
// the real windows at start-up, so the libraries have no cycles.
#include <QString>
#include <functional>

class QWidget;

namespace kv {

struct Session;

// Shows the contract card of the contract with this "Код" modally and returns when it closes.
// The number may be empty when the caller knows only the key; the card reads its own.
using ContractCardOpener =
    std::function<void(Session&, qint64 contractId, const QString& contractNumber, QWidget* parent)>;

// Replaces the opener; an empty function unwires it.
void setContractCardOpener(ContractCardOpener opener);
// Runs the wired opener; false (and nothing happens) when none is wired.
bool openContractCard(Session& session, qint64 contractId, const QString& contractNumber,
                      QWidget* parent = nullptr);

// Shows the counterparty card of the ContrAgent row with this "Код" modally; true when the card
// saved. `isNew` marks a row the caller inserted for the card (discarded unless saved).
using CounterpartyCardOpener =
    std::function<bool(Session&, qint64 counterpartyId, bool isNew, QWidget* parent)>;
void setCounterpartyCardOpener(CounterpartyCardOpener opener);
// False (and nothing happens) when none is wired.
bool openCounterpartyCard(Session& session, qint64 counterpartyId, bool isNew, QWidget* parent = nullptr);

}  // namespace kv
