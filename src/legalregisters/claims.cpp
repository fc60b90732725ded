#include "legalregisters/claims.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::legal {

namespace {

QString clU(const char* s) { return QString::fromUtf8(s); }

const QString kForContract = QStringLiteral(". Для договора № : ");

QString contractNumberOf(const db::Database& db, qint64 contractId) {
  return db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString();
}

void requireClaimRights(const Session& session, qint64 contractId) {
  requireRight(session, kClaimBan);
  if (!contracts::mayViewContract(session, contractId)) throw RightError(kNoRightMessage);
}

void clearCaseLink(const db::Database& db, qint64 key) {
  db.exec(QStringLiteral("UPDATE sud_del SET PRETENZ_ID = 0, PRETENZ = '' WHERE PRETENZ_ID = ?"), {key});
}

}  // namespace

const rec::Record& claimRecord() {
  using rec::Editor;
  using rec::Field;
  static const rec::Record& r = rec::declare(
      {QStringLiteral("pretenz"),
       QStringLiteral("Код"),
       {
           Field(QStringLiteral("TextTypes"), clU("Вид")).fromQuery(),
           Field(QStringLiteral("NUMBERS"), clU("Номер претензии")).listedAs(clU("Номер")),
           Field(QStringLiteral("DATESTART"), clU("Дата составления")).as(Editor::Date),
           Field(QStringLiteral("PREDMET"), clU("Предмет претензиии")).as(Editor::Memo).picks(QStringLiteral("memo"), clU("Предмет претензии")),
           Field(QStringLiteral("ISPOLN_ID"), clU("Исполнитель")).reference(QStringLiteral("person"), QStringLiteral("ISPOLN")),
           Field(QStringLiteral("SUMMS"), clU("Сумма претензии")).as(Editor::Money),
           Field(QStringLiteral("SUD_DELO_ID"), clU("Судебное дело"))
               .reference(QStringLiteral("courtCase"), QStringLiteral("SUD_DELO"))
               .from(clU("Выбрать"), QStringLiteral("DOG_ID"))
               .notListed(),
           Field(QStringLiteral("NOMER_DELO"), clU("Номер судебного дела")).fromQuery(),
           Field(QStringLiteral("FROM_ID"), clU("От кого"))
               .reference(QStringLiteral("counterparty"))
               .shownFrom(QStringLiteral("ContrAgent"), QStringLiteral("Код"), QStringLiteral("name_agent"))
               .from(clU("Из договора"), QStringLiteral("DOG_ID"))
               .from(clU("Из справочника"))
               .notListed(),
           Field(QStringLiteral("FROM_ID_STR"), clU("От кого")).fromQuery(),
           Field(QStringLiteral("TO_ID"), clU("Кому"))
               .reference(QStringLiteral("counterparty"))
               .shownFrom(QStringLiteral("ContrAgent"), QStringLiteral("Код"), QStringLiteral("name_agent"))
               .from(clU("Из договора"), QStringLiteral("DOG_ID"))
               .from(clU("Из справочника"))
               .notListed(),
           Field(QStringLiteral("TO_ID_STR"), clU("Кому")).fromQuery(),
           Field(QStringLiteral("PERIOD_S"), clU("Срок рассмотрения с")).as(Editor::Date),
           Field(QStringLiteral("PERIOD_PO"), clU("Срок рассмотрения по")).as(Editor::Date),
           Field(QStringLiteral("STATUS"), clU("Статус")).picks(QStringLiteral("directory"), clU("Статус претензии")),
           Field(QStringLiteral("DATE_SMOTR"), clU("Дата рассмотрения (планируемая)")).as(Editor::Date),
           Field(QStringLiteral("DATE_SMOTR_FACT"), clU("Дата рассмотрения (фактическая)")).as(Editor::Date),
           // Held for the parties' "Из договора"; the claim's contract is not changed on the card.
           Field(QStringLiteral("DOG_ID"), clU("Договор"))
               .reference(QStringLiteral("contract"))
               .shownFrom(QStringLiteral("Dogovor"), QStringLiteral("Код"), QStringLiteral("Noner_doc"))
               .readOnly()
               .notListed()
               .notJournalled(),
       },
       clU("Редактирование претензии"),
       {}});
  return r;
}

shapes::ListDeclaration contractClaimsDeclaration(qint64 contractId) {
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridPretenz");
  l.title = clU("Претензии");
  l.selectSql = clU(
      "SELECT p.*, (SELECT s.NOMER FROM sud_del s WHERE s.KOD = p.SUD_DELO_ID) AS NOMER_DELO,"
      " (SELECT a.name_agent FROM ContrAgent a WHERE a.\"Код\" = p.FROM_ID) AS FROM_ID_STR,"
      " (SELECT a.name_agent FROM ContrAgent a WHERE a.\"Код\" = p.TO_ID) AS TO_ID_STR,"
      " CASE p.TYPE_ID WHEN 0 THEN 'Входящая претензия' WHEN 1 THEN 'Исходящая претензия' ELSE '' END AS TextTypes"
      " FROM pretenz p WHERE p.DOG_ID = ?");
  l.selectBinds = {contractId};
  l.keyColumn = QStringLiteral("Код");
  l.columns = shapes::listColumns(claimRecord());
  for (shapes::ListColumn& c : l.columns)
    if (c.field == QLatin1String("PREDMET")) c.caption = clU("Предмет претензиии");
  l.orderBy = QStringLiteral("Код");
  l.editBan = kClaimBan;
  l.helpTopic = QStringLiteral("topic12.htm");
  l.commands = {{shapes::ListCommand::Add, {}},   {shapes::ListCommand::Open, clU("Редактировать")},
                {shapes::ListCommand::Delete, {}}, {shapes::ListCommand::Help, {}},
                {shapes::ListCommand::Excel, {}},  {shapes::ListCommand::Print, {}}};
  l.printKind = kClaimPrintKind;
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = clU("<Нет данных для отображения>");
  return l;
}

shapes::ListDeclaration courtCasesDeclaration(qint64 contractId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridSudDel");
  l.title = clU("Судебные дела");
  l.selectSql = clU(
      "SELECT s.KOD, s.NOMER, s.DATE_SUD, s.ISTEC, s.OTVET, s.PREDMET, s.SUMMA,"
      " (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = s.DOG_ID) AS DOGN FROM sud_del s WHERE s.KOD <> 0");
  if (contractId > 0) {
    l.selectSql += QStringLiteral(" AND (s.DOG_ID = ? OR EXISTS (SELECT 1 FROM SUD_LINK_DOG k WHERE k.SUD_ID = s.KOD AND k.DOG_ID = ?))");
    l.selectBinds = {contractId, contractId};
  }
  l.keyColumn = QStringLiteral("KOD");
  l.columns = {{QStringLiteral("NOMER"), clU("Номер дела"), K::Text, 120},
               {QStringLiteral("DOGN"), clU("Номер основного договора"), K::Text, 140},
               {QStringLiteral("DATE_SUD"), clU("Дата слушания"), K::Date, 110},
               {QStringLiteral("ISTEC"), clU("Истец"), K::Text, 180},
               {QStringLiteral("OTVET"), clU("Ответчик"), K::Text, 180},
               {QStringLiteral("PREDMET"), clU("Предмет спора"), K::Text, 220},
               {QStringLiteral("SUMMA"), clU("Цена иска"), K::Money, 110}};
  l.orderBy = QStringLiteral("KOD");
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = clU("<Нет данных для отображения>");
  return l;
}

QString courtCaseText(const db::Database& db, qint64 caseKey) {
  if (caseKey == 0) return {};
  QSqlQuery q = db.exec(QStringLiteral("SELECT NOMER, DATE_SUD FROM sud_del WHERE KOD = ?"), {caseKey});
  if (!q.next()) return {};
  const QDate d = q.value(1).toDate();
  return q.value(0).toString() + clU(" от ") + (d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

qint64 addClaim(const Session& session, qint64 contractId) {
  requireClaimRights(session, contractId);
  const db::Database& db = session.database();
  return db.insert(QStringLiteral("pretenz"), {{QStringLiteral("KOD_NOMER_DOC"), contractNumberOf(db, contractId)},
                                              {QStringLiteral("DOG_ID"), contractId},
                                              {QStringLiteral("TYPE_ID"), 0}});
}

void discardNewClaim(const Session& session, qint64 contractId, qint64 key) {
  const db::Database& db = session.database();
  QList<qint64> bodies;
  {
    db::Transaction t(db);
    bodies = files::deleteMarkedContractFileRows(db, QStringLiteral("is_pretenz"), contractId, key);
    deleteOwnedTasks(db, kClaimTaskKind, key);
    clearCaseLink(db, key);
    db.exec(QStringLiteral("DELETE FROM pretenz WHERE \"Код\" = ? AND DOG_ID = ?"), {key, contractId});
    t.commit();
  }
  files::removeContractFileBodies(session, bodies);
}

void deleteClaim(const Session& session, qint64 contractId, qint64 key) {
  requireClaimRights(session, contractId);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT PREDMET FROM pretenz WHERE \"Код\" = ? AND DOG_ID = ?"), {key, contractId});
  if (!q.next()) {
    db.check(q);
    return;  // already gone
  }
  const QString subject = q.value(0).toString();
  q.finish();
  deleteOwnedTasks(db, kClaimTaskKind, key);
  clearCaseLink(db, key);
  db.exec(QStringLiteral("DELETE FROM pretenz WHERE \"Код\" = ?"), {key});
  AddContractJournalEntry(session, clU("Удаление претензии"),
                          clU("Удалена претензия  ' ") + subject + clU("' . Для договора № : ") +
                              contractNumberOf(db, contractId) + QLatin1Char('.'),
                          contractId, kJournalContract);
  t.commit();
}

bool claimSubjectTaken(const db::Database& db, qint64 contractId, qint64 key, const QString& subject) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM pretenz WHERE DOG_ID = ? AND \"Код\" <> ? AND PREDMET = ?"),
                    {contractId, key, subject});
}

QList<std::pair<QString, QString>> claimJournalEntries(const ClaimSave& s, const QString& contractNumber) {
  const QString tail = kForContract + contractNumber + QLatin1Char('.');
  auto v = [](const QVariantMap& m, const char* column) { return m.value(QLatin1String(column)).toString(); };
  const QString subject = v(s.after, "PREDMET");
  if (s.isNew) {
    QString details;
    if (!subject.isEmpty()) details += clU("Предмет претензии '") + subject + QLatin1Char('\'');
    for (const auto& [column, label] : {std::pair{"PERIOD_S", " Срок рассмотрения с '"},
                                        std::pair{"PERIOD_PO", " Срок рассмотрения по '"},
                                        std::pair{"DATE_SMOTR", " Дата рассмотрения (план.) '"},
                                        std::pair{"DATE_SMOTR_FACT", " Дата рассмотрения (факт.) '"},
                                        std::pair{"STATUS", " Статус '"}, std::pair{"ISPOLN", " Исполнитель '"}})
      if (!v(s.after, column).isEmpty()) details += clU(label) + v(s.after, column) + QStringLiteral("';");
    return {{clU("Добавление претензии"), clU("Добавлена претензия  : ") + details + tail}};
  }
  QList<std::pair<QString, QString>> out;
  const QString type = clU("Изменение претензии");
  if (v(s.before, "PREDMET") != subject)
    out.append({type, clU("Изменен предмет претензии с ' ") + v(s.before, "PREDMET") + clU("' на '") + subject +
                          QLatin1Char('\'') + tail});
  for (const auto& [column, start] : {std::pair{"PERIOD_S", "Изменена дата начала рассмотрения претензии '"},
                                      std::pair{"PERIOD_PO", "Изменена дата окончания рассмотрения претензии '"},
                                      std::pair{"DATE_SMOTR", "Изменена планируемая дата рассмотрения претензии '"},
                                      std::pair{"DATE_SMOTR_FACT", "Изменена фактическая дата рассмотрения претензии '"},
                                      std::pair{"STATUS", "Изменен статус претензии '"},
                                      std::pair{"ISPOLN", "Изменен исполнитель претензии '"}})
    if (v(s.before, column) != v(s.after, column))
      out.append({type, clU(start) + subject + clU("' с ' ") + v(s.before, column) + clU("' на '") + v(s.after, column) +
                            QLatin1Char('\'') + tail});
  return out;
}

void writeClaimExtras(const Session& session, const ClaimSave& s) {
  requireClaimRights(session, s.contractId);
  const db::Database& db = session.database();
  const QString number = contractNumberOf(db, s.contractId);
  db.exec(QStringLiteral("UPDATE pretenz SET TYPE_ID = ?, KOD_NOMER_DOC = ? WHERE \"Код\" = ?"), {s.type, number, s.key});
  // The back-link follows the claim's: an old case no longer names it.
  if (s.oldCase != s.newCase) clearCaseLink(db, s.key);
  if (s.newCase != 0)
    db.exec(QStringLiteral("UPDATE sud_del SET DOG_ID = ?, PRETENZ_ID = ?, PRETENZ = ? WHERE KOD = ?"),
            {s.contractId, s.key, s.number + clU(" от ") + s.drawnUp, s.newCase});
  for (const auto& [type, value] : claimJournalEntries(s, number))
    AddContractJournalEntry(session, type, value, s.contractId, kJournalContract);
}

}  // namespace kv::legal
