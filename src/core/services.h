#pragma once
// Windows of other subsystems that core opens. Core only declares them; the application wires
// the real windows at start-up, so the libraries have no cycles.
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace kv {

struct Session;

// Shows the contract card of the contract with this "Код" modally and returns when it closes.
// The number may be empty when the caller knows only the key; the card reads its own. The card
// shows the tab of that component name first ("TabSheet4"); empty: its first tab.
using ContractCardOpener = std::function<void(Session&, qint64 contractId, const QString& contractNumber,
                                              QWidget* parent, const QString& startTab)>;

// Replaces the opener; an empty function unwires it.
void setContractCardOpener(ContractCardOpener opener);
// Runs the wired opener; false (and nothing happens) when none is wired.
bool openContractCard(Session& session, qint64 contractId, const QString& contractNumber,
                      QWidget* parent = nullptr, const QString& startTab = {});

// Makes the contract card that sits on a page (not modal): parented to `parent`, loaded, shown
// when the caller shows it. nullptr when the contract is not there or the user may not see it
// (the card has said why). `closed` runs once the card has agreed to close, after its own
// question; the caller then frees the card, later than that call.
using ContractPageCardMaker = std::function<QWidget*(Session&, qint64 contractId, const QString& contractNumber,
                                                     QWidget* parent, std::function<void()> closed,
                                                     const QString& startTab)>;
void setContractPageCardMaker(ContractPageCardMaker maker);
bool contractPageCardWired();
// nullptr (and nothing happens) when none is wired.
QWidget* makeContractPageCard(Session& session, qint64 contractId, const QString& contractNumber, QWidget* parent,
                              std::function<void()> closed, const QString& startTab = {});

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

// ---- print forms

// What a "Печать" of a list or card asks the print layer for: the print kind (the TYPEID of
// the forms, e.g. 16 for a power of attorney), the object's key, a second key where the kind
// takes one, and whatever else the forms need (named values).
struct PrintRequest {
  int kind = 0;
  qint64 objectId = 0;
  qint64 secondId = 0;
  QVariantMap context;
  // A counterparty and a tender whose user parameters the forms get as one more data set
  // ("КонтрагентПользПараметры", "ТендерПользПараметры"; the tender's wins); 0: none.
  qint64 agentId = 0;
  qint64 tenderId = 0;
  // Not 0: the built-in form of this STATICKEY that the program ships, run over the object and
  // shown in the preview window (no choice of forms), e.g. the counterparty card's "Карточка".
  int shippedForm = 0;
};
// The print layer: prepares the forms of the kind for the object and shows the print dialog
// modally.
using PrintLayer = std::function<void(Session&, const PrintRequest&, QWidget* parent)>;
void setPrintLayer(PrintLayer layer);
bool printLayerWired();
// A print kind whose forms are kept elsewhere than the print forms file (a user document's kind
// holds its own template): its route prints that kind in place of the print layer. An empty
// layer unwires it.
void registerPrintRoute(int kind, PrintLayer layer);
bool printRouteWired(int kind);
// False (and nothing happens) when neither a route of the kind nor the print layer is wired.
bool printObject(Session& session, const PrintRequest& request, QWidget* parent = nullptr);
// Print kinds of the windows that print counterparties.
inline constexpr int kPrintKindCounterparty = 11;
// The counterparty card's "Карточка": the STATICKEY of the shipped card form.
inline constexpr int kShippedCounterpartyCard = 1102;
// The tool tip of a "Печать" that waits for the print layer.
inline const QString kPrintLayerMissing = QStringLiteral("Печатные формы в этой версии программы не подключены");

// "Редактор документов" over an object, modal: kind 1 a contract ("Код"), 2 a counterparty
// ("Код"), 4 a main document (the DOC row's KOD).
inline constexpr int kDocumentEditorContract = 1, kDocumentEditorCounterparty = 2, kDocumentEditorMainDocument = 4;
using DocumentEditorOpener = std::function<void(Session&, int kind, qint64 id, QWidget* parent)>;
void setDocumentEditorOpener(DocumentEditorOpener opener);
bool documentEditorWired();
// False (and nothing happens) when the editor is not wired.
bool openDocumentEditor(Session& session, int kind, qint64 id, QWidget* parent = nullptr);

// ---- the task list of a card's "Задачи" tab

// The owner of the tasks a card shows: TASKS.USE_TASK, NOMERDOC_TASK and ID_DOC_TASK.
struct TaskOwner {
  QString kind;    // "Претензия", "Лицензия", ...
  QString number;  // the owner's number text
  qint64 id = 0;
};
// Makes the task list of the owner on `parent` (the tab's page); it lists, creates and edits the
// owner's tasks itself.
using TaskListMaker = std::function<QWidget*(Session&, const TaskOwner&, QWidget* parent)>;
void setTaskListMaker(TaskListMaker maker);
bool taskListWired();
// nullptr when no task list is wired.
QWidget* makeTaskList(Session& session, const TaskOwner& owner, QWidget* parent);

// ---- the movement list of a card's "Движения" tab

// The moved document: MOVE_DOC.IS_DOC (1 contract, 2 main document, 3 user document), key, number.
struct MovedDocument {
  int kind = 0;
  qint64 id = 0;
  QString number;
};
using MovementListMaker = std::function<QWidget*(Session&, const MovedDocument&, QWidget* parent)>;
void setMovementListMaker(MovementListMaker maker);
bool movementListWired();
// nullptr when no movement list is wired.
QWidget* makeMovementList(Session& session, const MovedDocument& document, QWidget* parent);

// ---- cards found by their owner kind, and the file search

// The card of an object of another register opened by its key and number (a letter, a request,
// a tender): its subsystem registers it under the kind's caption ("Письмо", "Заявка", "Тендер").
using ObjectCardOpener = std::function<void(Session&, qint64 id, const QString& number, QWidget* parent)>;
// Replaces the opener of that kind; an empty one unwires it.
void registerObjectCardOpener(const QString& kind, ObjectCardOpener opener);
// False (and nothing happens) when no card of that kind is wired.
bool openObjectCard(const QString& kind, Session& session, qint64 id, const QString& number, QWidget* parent = nullptr);

// "Поиск по файлам" shown modally from a list's button.
void setFileSearchOpener(std::function<void(Session&, QWidget* parent)> opener);
bool fileSearchWired();
// False (and nothing happens) when the search is not wired.
bool openFileSearch(Session& session, QWidget* parent = nullptr);

// "Применение доп. соглашений" shown modally from the main window's notice of waiting agreements.
void setPendingAgreementsOpener(std::function<void(Session&, QWidget* parent)> opener);
// False (and nothing happens) when the window is not wired.
bool openPendingAgreements(Session& session, QWidget* parent = nullptr);

}  // namespace kv
