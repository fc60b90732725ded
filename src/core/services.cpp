#include "core/services.h"

#include <QHash>

namespace kv {

namespace {

// Each service's wired function: one slot per tag, so two services of one type never share one.
template <class Tag, class F>
F& serviceSlot() {
  static F f;
  return f;
}

struct ContractCardTag {};
struct ContractPageCardTag {};
struct CounterpartyCardTag {};
struct ContractCountTag {};
struct PrintTag {};
struct DocumentEditorTag {};
struct TaskListTag {};
struct MovementListTag {};
struct FileSearchTag {};
struct PendingAgreementsTag {};

QHash<QString, ObjectCardOpener>& objectCardOpeners() {
  static QHash<QString, ObjectCardOpener> h;
  return h;
}

}  // namespace

void setContractCardOpener(ContractCardOpener opener) {
  serviceSlot<ContractCardTag, ContractCardOpener>() = std::move(opener);
}

bool openContractCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                      const QString& startTab) {
  // A copy, so an opener that rewires the service while its card is open stays alive.
  const ContractCardOpener opener = serviceSlot<ContractCardTag, ContractCardOpener>();
  if (!opener) return false;
  opener(session, contractId, contractNumber, parent, startTab);
  return true;
}

void setContractPageCardMaker(ContractPageCardMaker maker) {
  serviceSlot<ContractPageCardTag, ContractPageCardMaker>() = std::move(maker);
}

bool contractPageCardWired() { return bool(serviceSlot<ContractPageCardTag, ContractPageCardMaker>()); }

QWidget* makeContractPageCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                              std::function<void()> closed, const QString& startTab) {
  const ContractPageCardMaker maker = serviceSlot<ContractPageCardTag, ContractPageCardMaker>();
  return maker ? maker(session, contractId, contractNumber, parent, std::move(closed), startTab) : nullptr;
}

void setCounterpartyCardOpener(CounterpartyCardOpener opener) {
  serviceSlot<CounterpartyCardTag, CounterpartyCardOpener>() = std::move(opener);
}

bool openCounterpartyCard(Session& session, qint64 counterpartyId, bool isNew, QWidget* parent) {
  const CounterpartyCardOpener opener = serviceSlot<CounterpartyCardTag, CounterpartyCardOpener>();
  return opener && opener(session, counterpartyId, isNew, parent);
}

void setContractCountListener(std::function<void()> listener) {
  serviceSlot<ContractCountTag, std::function<void()>>() = std::move(listener);
}

void notifyContractCountChanged() {
  if (const std::function<void()> listener = serviceSlot<ContractCountTag, std::function<void()>>()) listener();
}

void setDocumentEditorOpener(DocumentEditorOpener opener) {
  serviceSlot<DocumentEditorTag, DocumentEditorOpener>() = std::move(opener);
}

bool documentEditorWired() { return bool(serviceSlot<DocumentEditorTag, DocumentEditorOpener>()); }

bool openDocumentEditor(Session& session, int kind, qint64 id, QWidget* parent) {
  const DocumentEditorOpener opener = serviceSlot<DocumentEditorTag, DocumentEditorOpener>();
  if (!opener) return false;
  opener(session, kind, id, parent);
  return true;
}

void setPrintLayer(PrintLayer layer) { serviceSlot<PrintTag, PrintLayer>() = std::move(layer); }

bool printLayerWired() { return bool(serviceSlot<PrintTag, PrintLayer>()); }

namespace {
QHash<int, PrintLayer>& printRoutes() {
  static QHash<int, PrintLayer> routes;
  return routes;
}
}  // namespace

void registerPrintRoute(int kind, PrintLayer layer) {
  if (layer) printRoutes().insert(kind, std::move(layer));
  else printRoutes().remove(kind);
}

bool printRouteWired(int kind) { return printRoutes().contains(kind); }

bool printObject(Session& session, const PrintRequest& request, QWidget* parent) {
  const PrintLayer route = printRoutes().value(request.kind);
  if (route) {
    route(session, request, parent);
    return true;
  }
  const PrintLayer layer = serviceSlot<PrintTag, PrintLayer>();
  if (!layer) return false;
  layer(session, request, parent);
  return true;
}

void setTaskListMaker(TaskListMaker maker) { serviceSlot<TaskListTag, TaskListMaker>() = std::move(maker); }

bool taskListWired() { return bool(serviceSlot<TaskListTag, TaskListMaker>()); }

QWidget* makeTaskList(Session& session, const TaskOwner& owner, QWidget* parent) {
  const TaskListMaker maker = serviceSlot<TaskListTag, TaskListMaker>();
  return maker ? maker(session, owner, parent) : nullptr;
}

void setMovementListMaker(MovementListMaker maker) {
  serviceSlot<MovementListTag, MovementListMaker>() = std::move(maker);
}

bool movementListWired() { return bool(serviceSlot<MovementListTag, MovementListMaker>()); }

QWidget* makeMovementList(Session& session, const MovedDocument& document, QWidget* parent) {
  const MovementListMaker maker = serviceSlot<MovementListTag, MovementListMaker>();
  return maker ? maker(session, document, parent) : nullptr;
}

void registerObjectCardOpener(const QString& kind, ObjectCardOpener opener) {
  if (opener)
    objectCardOpeners().insert(kind, std::move(opener));
  else
    objectCardOpeners().remove(kind);
}

bool openObjectCard(const QString& kind, Session& session, qint64 id, const QString& number, QWidget* parent) {
  const ObjectCardOpener opener = objectCardOpeners().value(kind);
  if (!opener) return false;
  opener(session, id, number, parent);
  return true;
}

void setFileSearchOpener(std::function<void(Session&, QWidget*)> opener) {
  serviceSlot<FileSearchTag, std::function<void(Session&, QWidget*)>>() = std::move(opener);
}

bool fileSearchWired() { return bool(serviceSlot<FileSearchTag, std::function<void(Session&, QWidget*)>>()); }

bool openFileSearch(Session& session, QWidget* parent) {
  const auto opener = serviceSlot<FileSearchTag, std::function<void(Session&, QWidget*)>>();
  if (!opener) return false;
  opener(session, parent);
  return true;
}

void setPendingAgreementsOpener(std::function<void(Session&, QWidget*)> opener) {
  serviceSlot<PendingAgreementsTag, std::function<void(Session&, QWidget*)>>() = std::move(opener);
}

bool openPendingAgreements(Session& session, QWidget* parent) {
  const auto opener = serviceSlot<PendingAgreementsTag, std::function<void(Session&, QWidget*)>>();
  if (!opener) return false;
  opener(session, parent);
  return true;
}

}  // namespace kv
