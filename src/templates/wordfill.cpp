#include "templates/wordfill.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "contract/contractsave.h"
#include "contract/userparams.h"
#include "core/db/database.h"
#include "core/office/docxfill.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "references/requisitesline.h"
#include "templates/placeholders.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

namespace {

QVariantMap rowOf(QSqlQuery& q) {
  QVariantMap row;
  const QSqlRecord r = q.record();
  for (int i = 0; i < r.count(); ++i) row.insert(r.fieldName(i).toUpper(), q.value(i));
  return row;
}

QVariant field(const QVariantMap& row, const QString& column) { return row.value(column.toUpper()); }

bool isAmount(const QString& column) {
  static const QStringList amounts = {QStringLiteral("SUMMA"), QStringLiteral("NDS_SUMM"), QStringLiteral("NDS_ALL"),
                                      QStringLiteral("SUM_OPLATA")};
  return amounts.contains(column.toUpper());
}

// A contract column as documents show it: dates "dd.MM.yyyy", amounts "1 234,56".
QString contractText(const QString& column, const QVariant& value) {
  const QString shown = contract::shownText(column, value);
  if (!isAmount(column)) return shown;
  const std::optional<Money> m = Money::parse(shown);
  return m ? m->toText(true) : shown;
}

QString paramText(const contract::UserParamRow& p) {
  if (p.type != QLatin1String("FLOAT") && !p.calc()) return p.value;
  const std::optional<Money> m = contract::paramNumber(p.value);
  return m ? contract::paramNumberShown(*m) : p.value;
}

// A parameter's placeholder as stored and as the editors insert it (their menus drop "&").
void addParam(office::DocxFill& fill, const QString& placeholder, const QString& value) {
  fill.ReplacePlaceholder(placeholder, value);
  const QString inserted = clipboardText(placeholder);
  if (inserted != placeholder) fill.ReplacePlaceholder(inserted, value);
}

// The counterparty a box names: by the party row chosen or found, else the first of that name.
struct PartyValues {
  references::AgentRequisites requisites;
  bool found = false;  // a counterparty stands behind the name
  QString role;
  qint64 bankId = 0;
};

PartyValues partyValues(const db::Database& db, qint64 contractId, const PartyPick& pick) {
  PartyValues v;
  QSqlQuery party =
      pick.partyId > 0
          ? db.exec(QStringLiteral("SELECT AGENT_ID, rol_contr, BANK_ID, Name_ag FROM Spisok_agent WHERE \"Код\" = ? AND DOG_ID = ?"),
                    {pick.partyId, contractId})
          : db.exec(QStringLiteral("SELECT AGENT_ID, rol_contr, BANK_ID, Name_ag FROM Spisok_agent WHERE DOG_ID = ? AND Name_ag = ? "
                                   "ORDER BY \"Код\" LIMIT 1"),
                    {contractId, pick.name});
  qint64 agentId = 0;
  QString lookupName = pick.name;
  if (party.next()) {
    agentId = party.value(0).toLongLong();
    v.role = party.value(1).toString();
    v.bankId = party.value(2).toLongLong();
    lookupName = party.value(3).toString();
  }
  party.finish();
  if (agentId <= 0) {
    // A typed name, or an older party row without its key: the first counterparty of that name.
    const QVariant id = db.scalar(
        QStringLiteral("SELECT \"Код\" FROM ContrAgent WHERE name_agent = ? ORDER BY \"Код\" LIMIT 1"),
        {lookupName});
    agentId = id.isValid() ? id.toLongLong() : 0;
  }
  if (agentId > 0) v.found = db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ?"), {agentId});
  v.requisites = references::buildAgentRequisites(db, v.found ? agentId : 0);
  return v;
}

QString token(const references::AgentRequisites& r, int n) {
  return n >= 1 && n <= r.fields.size() ? r.fields.at(n - 1) : QString();
}

// The placeholders both fills give for one counterparty: the line's fields, its own row's
// labels and its parameters (empty values when no counterparty stands behind the name).
void addRequisites(office::DocxFill& fill, int n, const PartyValues& p) {
  for (const RequisiteLabel& l : requisiteLabels()) fill.ReplacePlaceholder(partyPlaceholder(n, l.label), token(p.requisites, l.token));
  for (const RowLabel& l : counterpartyRowLabels())
    fill.ReplacePlaceholder(partyPlaceholder(n, l.label), p.requisites.row.value(l.column).toString());
  for (const references::AgentParamValue& a : p.requisites.params)
    addParam(fill, partyParamPlaceholder(n, a.name, a.id), p.found ? a.value : QString());
}

void addMainBank(office::DocxFill& fill, int n, const PartyValues& p) {
  for (const RequisiteLabel& l : bankLabels()) fill.ReplacePlaceholder(partyPlaceholder(n, l.label), token(p.requisites, l.token));
}

void addContractParty(office::DocxFill& fill, const db::Database& db, qint64 contractId, int n, const PartyPick& pick) {
  const PartyValues p = partyValues(db, contractId, pick);
  addRequisites(fill, n, p);
  fill.ReplacePlaceholder(partyPlaceholder(n, kRoleLabel), p.role);
  if (p.bankId >= 1) {
    QSqlQuery bank = db.exec(QStringLiteral("SELECT name_ba, RAS_ba, Krat_ba, BIK_ba FROM BANK WHERE \"Код\" = ?"), {p.bankId});
    const bool has = bank.next();
    for (int i = 0; i < bankLabels().size(); ++i)
      fill.ReplacePlaceholder(partyPlaceholder(n, bankLabels()[i].label), has ? bank.value(i).toString() : QString());
  } else {
    addMainBank(fill, n, p);
  }
  const QVariant genitive =
      p.role.isEmpty() ? QVariant()
                       : db.scalar(QStringLiteral("SELECT name_rol_rod FROM Roli WHERE name_rol = ? ORDER BY \"Код\" LIMIT 1"), {p.role});
  fill.ReplacePlaceholder(partyPlaceholder(n, kRoleGenitiveLabel), genitive.toString());
  for (const RowLabel& l : contractPartyRowLabels())
    fill.ReplacePlaceholder(partyPlaceholder(n, l.label), p.requisites.row.value(l.column).toString());
}

qint64 storeDocument(const Session& session, const QVariantMap& owner, const QByteArray& body, const PartyChoice& choice) {
  QVariantMap values = owner;
  values.insert(QStringLiteral("pole3"), choice.documentName);
  values.insert(QStringLiteral("DOC_DATE"), choice.date && choice.date->isValid() ? QVariant(toDbDate(*choice.date)) : QVariant());
  values.insert(QStringLiteral("FILE_DATA"), body);
  values.insert(QStringLiteral("IS_USERS"), 2);
  return session.database().insert(QStringLiteral("tab_dop"), values);
}

QByteArray filled(const office::DocxFill& fill, const QByteArray& templateDocx) {
  QString error;
  const std::optional<QByteArray> out = fill.fill(templateDocx, &error);
  if (!out) throw TemplateError(QStringLiteral("Документ не создан. ") + error);
  return *out;
}

}  // namespace

QList<PartyOption> contractPartyOptions(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", Name_ag FROM Spisok_agent WHERE DOG_ID = ? ORDER BY \"Код\""), {contractId});
  QList<PartyOption> out;
  while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
  db.check(q);
  return out;
}

void addContractValues(office::DocxFill& fill, const db::Database& db, qint64 contractId, const PartyChoice& choice) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!q.next()) throw TemplateError(QStringLiteral("Договор не найден: возможно, его удалил другой пользователь."));
  const QVariantMap row = rowOf(q);
  q.finish();
  for (const ContractLabel& l : contractLabels())
    fill.ReplacePlaceholder(contractPlaceholder(l.label), contractText(l.column, field(row, l.column)));
  for (const contract::UserParamRow& p : contract::loadUserParams(db, contractId))
    addParam(fill, contractParamPlaceholder(p.name, p.paramId), paramText(p));
  for (int n = 1; n <= 4; ++n) {
    const PartyPick& pick = choice.parties[size_t(n - 1)];
    if (pick.name.trimmed().isEmpty()) continue;
    addContractParty(fill, db, contractId, n, pick);
  }
}

void addCounterpartyValues(office::DocxFill& fill, const db::Database& db, qint64 agentId) {
  PartyValues p;
  p.found = db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ?"), {agentId});
  if (!p.found) throw TemplateError(QStringLiteral("Контрагент не найден: возможно, его удалил другой пользователь."));
  p.requisites = references::buildAgentRequisites(db, agentId);
  addRequisites(fill, 0, p);
  addMainBank(fill, 0, p);
}

qint64 fillContractDocument(const Session& session, qint64 contractId, const QByteArray& templateDocx,
                            const PartyChoice& choice) {
  requireRight(session, kContractDocumentsBan);
  const db::Database& db = session.database();
  office::DocxFill fill;
  addContractValues(fill, db, contractId, choice);
  const QByteArray body = filled(fill, templateDocx);
  return storeDocument(session,
                       {{QStringLiteral("DOG_ID"), contractId}, {QStringLiteral("DATE_ADD"), toDbDate(session.now().date())}},
                       body, choice);
}

qint64 fillCounterpartyDocument(const Session& session, qint64 agentId, const QByteArray& templateDocx,
                                const PartyChoice& choice) {
  requireRight(session, kCounterpartyDocumentsBan);
  office::DocxFill fill;
  addCounterpartyValues(fill, session.database(), agentId);
  const QByteArray body = filled(fill, templateDocx);
  return storeDocument(session, {{QStringLiteral("pole1"), QString::number(agentId)}}, body, choice);
}

}  // namespace kv::templates
