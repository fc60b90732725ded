#pragma once
// Two sub-tabs of the contract card's "Файлы и Шаблоны": "Файлы", the shared file list over every
// file of the contract (its claims', agreements' and approvals' included), and "Шаблоны
// (внутренний формат)", the contract's snapshot copies for the print forms of kind 27.
#include <QWidget>

#include "core/contracts/cardtabs.h"

namespace kv {
struct Session;
namespace files {
class TLIST_FILE;
}
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contract {

// "Файлы": the list, read-only under IS_DOG_FILE, and the hint about dropping files on the card.
files::TLIST_FILE* makeContractFilesPage(Session& session, const contracts::ContractContext& contract, QWidget* parent);

class SnapshotsPage : public QWidget {
  Q_OBJECT
 public:
  SnapshotsPage(Session& session, const contracts::ContractContext& contract, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  // "Добавить": the party choice, then the copy; the list is placed on it. The new key, 0 when
  // nothing was taken.
  qint64 addSnapshot();

 private:
  Session& session_;
  contracts::ContractContext contract_;
  ui::ListForm* list_ = nullptr;
};

// Files dropped on the contract card: asked, added to the contract, its file lists read again.
// Ignored under IS_DOG_FILE. The number added.
int dropOnContractCard(Session& session, qint64 contractId, const QStringList& paths, QWidget* card);

void registerContractFilePages();

}  // namespace kv::contract
