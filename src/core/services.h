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

}  // namespace kv
