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

// Makes the contract card that sits on a page (not modal): parented to `parent`, loaded, shown
// when the caller shows it. nullptr when the contract is not there or the user may not see it
// (the card has said why). `closed` runs once the card has agreed to close, after its own
// question; the caller then frees the card, later than that call.
using ContractPageCardMaker = std::function<QWidget*(Session&, qint64 contractId, const QString& contractNumber,
                                                     QWidget* parent, std::function<void()> closed)>;
void setContractPageCardMaker(ContractPageCardMaker maker);
bool contractPageCardWired();
// nullptr (and nothing happens) when none is wired.
QWidget* makeContractPageCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                              std::function<void()> closed);

// Shows the counterparty card of the ContrAgent row with this "Код" modally; true when the card
// saved. `isNew` marks a row the caller inserted for the card (discarded unless saved).
using CounterpartyCardOpener =
    std::function<bool(Session&, qint64 counterpartyId, bool isNew, QWidget* parent)>;
void setCounterpartyCardOpener(CounterpartyCardOpener opener);
// False (and nothing happens) when none is wired.
bool openCounterpartyCard(Session& session, qint64 counterpartyId, bool isNew, QWidget* parent = nullptr);

// The main window's "Всего договоров" follows the commands that add or remove contracts; the
// window sets the listener while it lives.
void setContractCountListener(std::function<void()> listener);
// Runs the listener when one is set.
void notifyContractCountChanged();

}  // namespace kv
