#pragma once
// The settings tab's "Обновить записи (контрагенты)" with its progress window.
namespace kv {
struct Session;
}
class QWidget;

namespace kv::contract {

struct PartyRefreshResult;

// Runs the refresh over every current contract; the window can be closed to stop it. Tells the
// user how it ended.
PartyRefreshResult runPartyNameRefresh(Session& session, QWidget* parent);
// Wires the settings-tab command.
void registerPartyNameRefresh();

}  // namespace kv::contract
