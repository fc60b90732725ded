#include "counterparties/ui/counterparties.h"

#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "counterparties/ui/directorywindows.h"
#include "counterparties/ui/lookup/lookupdialogs.h"
#include "counterparties/ui/peoplewindows.h"
#include "counterparties/ui/scanwindow.h"

namespace kv::counterparties {

namespace {

// "Роль по умолчанию": the roles of the reference books, chosen by name.
std::optional<QString> pickRole(Session& session, QWidget* parent) {
  ui::PickerDeclaration def;
  def.objectName = QStringLiteral("rolePicker");
  def.caption = QStringLiteral("Роли");
  def.list.objectName = QStringLiteral("roleGrid");
  def.list.selectSql = QStringLiteral("SELECT \"Код\", name_rol FROM Roli");
  def.list.keyColumn = QStringLiteral("Код");
  def.list.columns = {{QStringLiteral("name_rol"), QStringLiteral("Роль")}};
  def.list.orderBy = QStringLiteral("name_rol");
  def.list.searchFields = {QStringLiteral("name_rol")};
  def.nameField = QStringLiteral("name_rol");
  const auto picked = ui::pick(session, def, parent);
  if (!picked) return std::nullopt;
  return picked->name;
}

void wireCardServices() {
  AgentCardServices s;
  s.pickRole = pickRole;
  s.pickDirectoryValue = [](Session& session, const QString& kind, QWidget* parent) {
    return pickDirectoryValue(session, kind, false, parent);
  };
  s.lookupCompany = [](Session& session, const QString& inn, QWidget* parent) {
    return lookup::chooseCompany(session, inn, parent);
  };
  s.lookupBank = [](Session& session, qint64 agentId, const QString& bik, QWidget* parent) {
    lookup::runBankLookup(session, agentId, bik, parent);
  };
  s.lookupAddress = [](Session& session, qint64 agentId, QWidget* parent) {
    lookup::runAddressLookup(session, agentId, parent);
  };
  s.scan = [](Session& session, qint64 agentId, const QString& agentName, qint64 folderId, QWidget* parent) {
    return runScanWindow(session, {agentId, agentName, folderId, {}}, {}, parent);
  };
  setAgentCardServices(s);
}

}  // namespace

void registerCounterpartyServices() {
  registerPeopleDirectory();
  // The person card's "Контрагент" is chosen from the counterparty list.
  setPersonCounterpartyPicker([](Session& session, QWidget* parent) -> std::optional<ui::PickedRef> {
    PickCounterpartyOptions options;
    options.multiSelect = false;
    const auto picked = pickCounterparty(session, options, parent);
    if (!picked) return std::nullopt;
    return ui::PickedRef{picked->id, picked->name};
  });
  registerCounterpartyCard();
  wireCardServices();
  registerCounterpartyList();
}

}  // namespace kv::counterparties
