#pragma once
// The contract card's logic that is not its editors: which contract it loads and whether the
// user may see it, its tabs and their visibility, the rights table of its commands, the record
// counts of its tab captions and the two tab settings (the installation's "PageDogTab.ini" and
// the user's document-tab flags).
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::contract {

inline const QString kNoContractAccessMessage = QStringLiteral("У Вас нет прав доступа на данный договор");

// ---- opening

struct CardTarget {
  qint64 id = 0;    // "Код"; 0 = find by number
  QString number;   // Noner_doc; empty = take it from the row
};
struct LoadedContract {
  qint64 id = 0;
  QString number;
  qint64 folderId = 0;
  QString folderName;
};
// Finds the row (by key, else by number as a bound value) and checks, before anything of the
// contract is read, that the session's user may see it. nullopt when there is no such row;
// throws RightError with kNoContractAccessMessage when the user may not see it.
std::optional<LoadedContract> openContractTarget(const Session& session, const CardTarget& target);

// ---- tabs

struct CardTabDef {
  QString name;     // component name, the key of "PageDogTab.ini" and SETTINGSTABDOG.TABNAME
  QString caption;  // "Документы/Спецификации " keeps its trailing blank
};
// The nineteen tabs in their order.
const QList<CardTabDef>& cardTabs();

struct DocTabDef {
  QString hint;     // "tabSPECF", the key of the user's order
  QString caption;
  int flag = 0;     // N of USERS docuserN / docN
};
// The twelve document sub-tabs in their designed order.
const QList<DocTabDef>& documentTabs();
// The sub-tabs of "Файлы и Шаблоны" in their order: the files, the documents made from Word
// templates, the snapshots in the program's own format (caption in `caption`, key in `hint`).
const QList<DocTabDef>& fileTabs();

inline const QString kPageDogTabFile = QStringLiteral("PageDogTab.ini");

// "PageDogTab.ini" of the program folder: section "tabs", tab name -> shown (absent = shown).
QHash<QString, bool> readInstallationTabs(const QString& programFolder);
// Writes every card tab; only an administrator may change the installation's choice (RightError).
void writeInstallationTabs(const Session& session, const QString& programFolder, const QHash<QString, bool>& shown);

struct TabVisibility {
  QHash<QString, bool> tabs;     // card tab name -> shown
  QHash<QString, bool> docTabs;  // sub-tab hint -> shown
  bool documentPagesShown = false;  // at least one sub-tab shown
};
// The installation's file, then the user's SETTINGSTABDOG rows; the payments tab for a user who
// may not see payments; the sub-tabs hidden by the user's docuserN and docN. Tabs of subsystems
// not in this program (no plug-in and not the card's own) are left out by the card itself.
TabVisibility computeTabVisibility(const Session& session, const QString& programFolder);

// The user's twelve document-tab flags (docuser1..docuser12), true = hidden.
QList<bool> readDocumentTabFlags(const db::Database& db, int userId);
void writeDocumentTabFlags(const Session& session, const QList<bool>& hidden);

// ---- rights

// What the ban flags leave of the card's commands (true = allowed), by the card's rights table.
struct CardRights {
  bool save = true;            // IS_DOG; also: no save question at close
  bool claims = true;          // IS_DOG_PRET
  bool accessList = true;      // IS_DOG_PRAV
  bool payments = true;        // IS_DOG_PLAT
  bool parties = true;         // IS_DOC_KONTR
  bool approvals = true;       // IS_DOG_SOG
  bool files = true;           // IS_DOG_FILE
  bool templates = true;       // IS_DOG_SH
  bool otherValues = true;     // IS_DOG_PROCHEE
  bool agreements = true;      // IS_DOG_DOP
  bool subContractsBar = true; // IS_DOG_SUB: the tool bar is hidden, not disabled
  bool costs = true;           // IS_DOG_TRAT
  bool documents = true;       // IS_DOG_DOC or IS_DOC
  bool movements = true;       // IS_DOG_MOVE
  bool sumsShown = true;       // hideContractSums
};
CardRights cardRights(const Session& session);

// ---- main tab's choices

struct LinkedTender {
  qint64 id = 0;
  QString text;  // the invitation and its date as shown
};
// The newest tender linked to the contract.
std::optional<LinkedTender> linkedTender(const db::Database& db, qint64 contractId);

// ---- counts

// The record counts of the tab captions, by tab name, in one statement.
QHash<QString, int> tabCounts(const Session& session, qint64 contractId);
// "Claims (3)": the caption with its count.
QString countedCaption(const QString& caption, int count);

}  // namespace kv::contract
