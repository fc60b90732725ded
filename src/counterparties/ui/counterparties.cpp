#include "counterparties/ui/counterparties.h"

#include "core/literals.h"
#include "core/pickers.h"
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

void registerCounterpartyPickers() {
  registerPicker(QStringLiteral("counterparty"), [](Session& session, const PickContext& c, QWidget* parent) -> std::optional<Picked> {
    const auto p = pickCounterparty(session, {c.contractId, false}, parent);
    if (!p) return std::nullopt;
    return Picked{p->id, p->name,
                  {{QStringLiteral("Tip"), p->type}, {QStringLiteral("DEFROL"), p->defaultRole}, {QStringLiteral("mail_str"), p->mail},
                   {QStringLiteral("fact_adr_str"), p->actualAddress}}};
  });
  registerPicker(QStringLiteral("person"), [](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const auto p = pickPerson(session, {}, parent);
    if (!p) return std::nullopt;
    return Picked{p->current.id, p->current.name,
                  {{QStringLiteral("DOLJN"), p->current.post},
                   {QStringLiteral("EMAIL"), p->current.email},
                   {QStringLiteral("USER_NAME"), p->current.userName}}};
  });
  // The role picker of the card's services, which the reference books may replace.
  registerPicker(QStringLiteral("role"), [](Session& session, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const auto& pick = agentCardServices().pickRole;
    const std::optional<QString> role = pick ? pick(session, parent) : std::nullopt;
    if (!role) return std::nullopt;
    return Picked{0, *role, {}};
  });
  registerPicker(QStringLiteral("directory"), [](Session& session, const PickContext& c, QWidget* parent) -> std::optional<Picked> {
    // The objects carry their addresses wherever they are picked, any kind when the caller takes it.
    const bool withAddress = c.kind == u"Объекты"_s || c.further.contains(QStringLiteral("ADRESS_SPR"));
    const auto v = pickDirectoryValue(session, c.kind, withAddress, parent);
    if (!v) return std::nullopt;
    return Picked{v->id, v->value,
                  {{QStringLiteral("CODE"), v->code}, {QStringLiteral("ADRESS_SPR"), v->address},
                   {QStringLiteral("SPR_VALUE_DOP"), v->extra}}};
  });
  registerPicker(QStringLiteral("memo"), [](Session& session, const PickContext& c, QWidget* parent) -> std::optional<Picked> {
    const std::optional<QString> text = pickMemoText(session, c.kind, parent);
    if (!text) return std::nullopt;
    return Picked{0, *text, {}};
  });
}

void registerCounterpartyServices() {
  registerPeopleDirectory();
  registerCounterpartyPickers();
  registerCounterpartyCard();
  wireCardServices();
  registerCounterpartyList();
}

}  // namespace kv::counterparties
