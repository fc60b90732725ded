#pragma once
// Tabs of the contract card that other subsystems provide (stages, documents, court cases,
// tasks, letters and the other embedded lists, and the tabs of the card's own later parts).
// A subsystem registers its tab at start-up under the tab's component name ("TabSheet33") or
// the key of a sub-tab of "Документы/Спецификации " ("tabACT") or "Файлы и Шаблоны"
// ("tabWordDocs"); the card shows only the tabs someone registered, each made with the
// contract's id and number as its context.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contracts {

// The card's approvals tab, which the register's "Открыть согласования" opens the card on.
inline const QString kApprovalsCardTab = QStringLiteral("TabSheet4");

struct ContractContext {
  qint64 id = 0;
  QString number;  // Noner_doc as loaded
  // Counts the card's captions again, after a tab added or removed records; may be empty.
  std::function<void()> countsChanged;
  // A tab changed the contract's own row (its sum): the card shows the stored values again; may
  // be empty.
  std::function<void()> sumChanged;
};

struct CardTabPlugin {
  QString name;  // component name or document sub-tab key
  // The tab's content, filling `parent`; made when the tab is first shown.
  std::function<QWidget*(Session&, const ContractContext&, QWidget* parent)> create;
  // The number shown in the caption ("Претензии (3)"); unset = the card's own count, if any.
  std::function<int(const db::Database&, const ContractContext&)> count;
};

// Replaces the plug-in of that name; an empty `create` unregisters it.
void registerCardTab(CardTabPlugin plugin);
// nullptr when no subsystem provides the tab.
const CardTabPlugin* cardTab(const QString& name);
QStringList registeredCardTabs();

}  // namespace kv::contracts
