#pragma once
// The choice asked before a document is made for a contract: which of the contract's parties
// stand for the first to fourth counterparty, and the document's name and date. The templates
// subsystem owns the dialog and wires it at start; the Word fill and the contract card's
// snapshots both ask through here.
#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace kv {
struct Session;
}

namespace kv::contracts {

struct PartyPick {
  QString name;        // the box's text, possibly typed
  qint64 partyId = 0;  // Spisok_agent."Код" when chosen from the list, else 0
};

struct PartyChoice {
  std::array<PartyPick, 4> parties;  // empty names for boxes left empty (or not asked)
  QString documentName;
  std::optional<QDate> date;  // none when the date was cleared
};

struct PartyChoiceRequest {
  qint64 contractId = 0;   // whose parties the lists offer; 0 offers none
  QString documentName;    // the name field's first text
  bool askParties = true;  // false: only the name and date are asked
  bool showHint = true;
};

// nullopt when the user cancelled or closed the dialog.
using PartyChoiceDialog =
    std::function<std::optional<PartyChoice>(Session&, const PartyChoiceRequest&, QWidget* parent)>;
void setPartyChoiceDialog(PartyChoiceDialog dialog);
bool partyChoiceWired();
// nullopt (and nothing is shown) when no dialog is wired.
std::optional<PartyChoice> askPartyChoice(Session& session, const PartyChoiceRequest& request, QWidget* parent);

}  // namespace kv::contracts
