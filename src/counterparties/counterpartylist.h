#pragma once
// The counterparty list's logic: its declaration (query, columns, folders, search panel), the
// search conditions, and the commands that create and delete counterparties. Every typed value
// is a bound parameter; the wildcards "%" and "_" and every other character in a search value
// are plain text.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include "core/db/sqlpiece.h"
#include "core/shapes/listdeclaration.h"
#include "core/util/money.h"
#include "counterparties/agentlogic.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

namespace kv::counterparties {

// SQL text with `?` placeholders over the list's result fields (written q."field") and the
// values to bind, in order.
using db::SqlPiece;
using db::allOf;
using shapes::containsPattern;
using shapes::kComparisons;

// The counterparty user parameters (PARAM_AGENT) in table order, as the list adds its columns;
// the type trimmed and in capitals, no values.
QList<AgentParam> agentParamDefinitions(const db::Database& db);
// "val_" + ID: the parameter's list column.
QString agentParamColumn(const AgentParam& p);

// The value of a parameter for the counterparty c."Код", in its list form: DATE as an ISO date
// (NULL when the text is no date), FLOAT as an amount (0 when there is none), other types as stored.
QString agentParamTerm(const AgentParam& p);
// The list query: the parameter columns val_<ID>, the joined columns (name_ba, RAS_ba, Krat_ba,
// BIK_ba of the main bank; ur_/fact_/kor_IndexStr_str and _adr_str of the addresses; mail_str;
// PAPKASTR) and every ContrAgent column. A joined column comes from the qualifying row with the
// lowest key, so a counterparty is one row however many banks or addresses it has.
QString counterpartyListSql(const QList<AgentParam>& params);

// The search panel's fields; an empty text adds no condition.
struct CounterpartySearch {
  QString name;           // name_agent or NAME_SHORT
  QString type;           // Tip
  QString inn;            // INN
  QString director;       // FIO_DIR
  QString role;           // DEFROL
  QString passportNumber; // passNumber
  QString passportSeries; // passSeries
  QString contact;        // a Contact row's name_cont
  QString contactPerson;  // an ispoln row's name_ispoln
  // "Параметр": the chosen parameter and the field of its type.
  bool byParam = false;
  AgentParam param;
  QString paramText;                  // TEXT and SPR
  Money amount;                       // FLOAT
  QString comparison = QStringLiteral(">");  // one of kComparisons
  QDate from, to;                     // DATE, both included
};
// The conditions ANDed. Throws DbError on a comparison not in kComparisons.
SqlPiece searchCondition(const CounterpartySearch& s);

// The search panel: the fields above with their editors' names ("findName", ... "param").
const shapes::SearchDeclaration& counterpartySearchDeclaration();
// The user parameters as the panel offers them, each with its list column.
QList<shapes::UserParam> counterpartyUserParams(const db::Database& db);
// The list TLIST_AGENTS shows: the fixed columns of the declaration, then one column for every
// user parameter with a caption; the folder tree and the search panel.
shapes::ListDeclaration counterpartyListDeclaration(const QList<AgentParam>& params, bool multiSelect);

// Parties of the contract (a Spisok_agent row with DOG_ID = contractId); empty for 0.
SqlPiece contractCondition(qint64 contractId);
// PAPKA in the folders given (a folder and its subtree).
SqlPiece folderCondition(const QList<qint64>& folderIds);

// "Добавить": a new ContrAgent row (Tip empty, PAPKA = the folder when given, MAIL_ID when the
// counterparty is made from a received letter). Checks IS_SPR_KONTR. Returns its "Код".
qint64 createCounterparty(const Session& session, qint64 folderId, const QString& mailId = {});

// What the user is told before deleting.
struct CounterpartyDeletionCheck {
  struct Item {
    qint64 id = 0;
    QString name;
    QString references;  // CounterpartyReferences::describe(), empty when nothing refers
    bool blocked = false;  // contracts refer to it: it is not deleted
  };
  QList<Item> items;
  bool blocked() const;
  // The refusal naming every blocked counterparty, empty when none is.
  QString refusal() const;
  // "Удалить контрагентов из списка?" with a line for each counterparty something refers to.
  QString question() const;
};
CounterpartyDeletionCheck checkCounterpartyDeletion(const db::Database& db, const QList<qint64>& ids);

// Deletes the counterparties with everything they own, in one transaction with a journal entry
// for each, then removes their file bodies from the file store. Checks IS_SPR_KONTR and refuses
// (DbError, nothing deleted) when a contract refers to one of them. Returns the number deleted;
// `fileError` gets the file store's message when a body could not be removed after the commit.
int deleteCounterparties(const Session& session, const QList<qint64>& ids, QString* fileError = nullptr);

}  // namespace kv::counterparties
