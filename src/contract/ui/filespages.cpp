/*
 * Supplies two tabs of the contract card, one for its files and one for its snapshot copies, and
 * takes files dropped on the card. registerContractFilePages() hands the card a factory for each
 * tab, and each factory builds its page from the session and contract it is given. Both lists
 * re-read themselves from the database after a change, so no rows are kept here. The IS_DOG_FILE
 * ban governs both the file list and the drop.
 */
#include "contract/ui/filespages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "contract/snapshots.h"
#include "contract/ui/contractcard.h"
#include "core/contracts/partychoice.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"

namespace kv::contract {

namespace {

QString fpU(const char* s) { return QString::fromUtf8(s); }

const QString kFileBan = QStringLiteral("IS_DOG_FILE");

// Snapshots are rows of Dogovor itself, tied to their contract by ORIGIN_ID. The single bind fills
// the single placeholder, so contract 7 lists the rows with ORIGIN_ID = 7. "Код" must stay in the
// SELECT although no column shows it, because it is both the row key and the sort order.
ui::ListDeclaration snapshotsDeclaration(qint64 contractId) {
  using K = shapes::ListColumn::Kind;
  ui::ListDeclaration d;
  d.objectName = fpU("cxGridInnerDocs");
  d.title = fpU("Шаблоны (внутренний формат)");
  d.selectSql = fpU("SELECT \"Код\", DOC_NAME, DOC_DATE FROM Dogovor WHERE ORIGIN_ID = ?");
  d.selectBinds = {contractId};
  d.keyColumn = fpU("Код");
  d.columns = {{fpU("DOC_DATE"), fpU("Дата"), K::Date, 110}, {fpU("DOC_NAME"), fpU("Наименование"), K::Text, 360}};
  d.orderBy = fpU("Код");
  d.filterRow = false;
  d.editBan = fpU("IS_DOG_SH");
  d.commands = {{shapes::ListCommand::Add, {}}, {shapes::ListCommand::Print, {}}, {shapes::ListCommand::Delete, {}}};
  d.printKind = 27;
  d.emptyText = fpU("<Нет данных для отображения>");
  return d;
}

}  // namespace

files::TLIST_FILE* makeContractFilesPage(Session& session, const contracts::ContractContext& contract, QWidget* parent) {
  files::TLIST_FILE* list =
      files::createContractFileList(session, contract.id, {}, session.rights.banned(kFileBan), parent);
  // For a contract numbered 12/3 the suffix reads ". Для договора № : 12/3.".
  list->journalSuffix = fpU(". Для договора № : ") + cardContract(parent, contract).number + fpU(".");
  auto* hint = new QLabel(fpU("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в "
                              "данный раздел \"карточки договора\""),
                          list);
  hint->setObjectName(fpU("labelDropHint"));
  hint->setWordWrap(true);
  // The cast relies on the list's layout being a QVBoxLayout. Index 1 puts the hint right after
  // the layout's first item.
  static_cast<QVBoxLayout*>(list->layout())->insertWidget(1, hint);
  // The callback is copied into the lambda because the contract reference need not outlive this
  // call. Passing the list as context ends the connection when the list is destroyed.
  if (contract.countsChanged)
    QObject::connect(list->list(), &ui::ListForm::reloaded, list, [c = contract.countsChanged] { c(); });
  return list;
}

SnapshotsPage::SnapshotsPage(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, snapshotsDeclaration(contract.id), this);
  list_->deleteQuestion = fpU("Удалить из списка?");
  list_->onAdd = [this] { addSnapshot(); };
  list_->onDelete = [this](qint64 key) { deleteSnapshot(session_, contract_.id, key); };
  lay->addWidget(list_);
}

// Returns 0 on each path that makes no copy: no party choice wired, the choice cancelled, or the
// copy failed. In those cases the list is not reloaded.
qint64 SnapshotsPage::addSnapshot() {
  contracts::PartyChoiceRequest req;
  req.contractId = contract_.id;
  req.documentName = fpU("Договор №") + cardContract(this, contract_).number;
  req.showHint = false;
  if (!contracts::partyChoiceWired()) {
    ui::ShowInfo(fpU("Выбор контрагентов в этой версии программы недоступен."));
    return 0;
  }
  const std::optional<contracts::PartyChoice> choice = contracts::askPartyChoice(session_, req, this);
  if (!choice) return 0;
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = takeSnapshot(session_, contract_.id, *choice); })) return 0;
  // The reload must come first, since the new row is not in the list until it is read again.
  list_->reload();
  list_->selectKey(key);
  return key;
}

// Returns 0 without asking anything when files are banned or no paths came. The card's file lists
// are read again only if at least one file was added.
int dropOnContractCard(Session& session, qint64 contractId, const QStringList& paths, QWidget* card) {
  if (session.rights.banned(kFileBan) || paths.isEmpty()) return 0;
  const int added = files::dropOnContract(session, contractId, paths, card, {}, files::contractDropQuestion());
  if (added > 0) files::requeryContractFileLists(card, contractId);
  return added;
}

// The lambdas capture nothing; session, contract and parent arrive when a tab is built, so one
// registration serves every card.
void registerContractFilePages() {
  using Ctx = contracts::ContractContext;
  contracts::registerCardTab({fpU("tabFiles"), [](Session& s, const Ctx& c, QWidget* parent) -> QWidget* {
                                return makeContractFilesPage(s, c, parent);
                              }, {}});
  contracts::registerCardTab({fpU("tabInnerDocs"), [](Session& s, const Ctx& c, QWidget* parent) -> QWidget* {
                                return new SnapshotsPage(s, c, parent);
                              }, {}});
}

}  // namespace kv::contract
