#include "legalregisters/claims.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::legal {

namespace {

const QString kForContract = u". Для договора № : "_s;

QString contractNumberOf(const db::Database& db, qint64 contractId) {
  return db.scalar(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {contractId}).toString();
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
       u"Код"_s,
       {
           Field(QStringLiteral("TextTypes"), u"Вид"_s).fromQuery(),
           Field(QStringLiteral("NUMBERS"), u"Номер претензии"_s).listedAs(u"Номер"_s),
           Field(QStringLiteral("DATESTART"), u"Дата составления"_s).as(Editor::Date),
           Field(QStringLiteral("PREDMET"), u"Предмет претензиии"_s).as(Editor::Memo).picks(QStringLiteral("memo"), u"Предмет претензии"_s),
           Field(QStringLiteral("ISPOLN_ID"), u"Исполнитель"_s).reference(QStringLiteral("person"), QStringLiteral("ISPOLN")),
           Field(QStringLiteral("SUMMS"), u"Сумма претензии"_s).as(Editor::Money),
           Field(QStringLiteral("SUD_DELO_ID"), u"Судебное дело"_s)
               .reference(QStringLiteral("courtCase"), QStringLiteral("SUD_DELO"))
               .from(u"Выбрать"_s, QStringLiteral("DOG_ID"))
               .notListed(),
           Field(QStringLiteral("NOMER_DELO"), u"Номер судебного дела"_s).fromQuery(),
           Field(QStringLiteral("FROM_ID"), u"От кого"_s)
               .reference(QStringLiteral("counterparty"))
               .shownFrom(QStringLiteral("ContrAgent"), u"Код"_s, QStringLiteral("name_agent"))
               .from(u"Из договора"_s, QStringLiteral("DOG_ID"))
               .from(u"Из справочника"_s)
               .notListed(),
           Field(QStringLiteral("FROM_ID_STR"), u"От кого"_s).fromQuery(),
           Field(QStringLiteral("TO_ID"), u"Кому"_s)
               .reference(QStringLiteral("counterparty"))
               .shownFrom(QStringLiteral("ContrAgent"), u"Код"_s, QStringLiteral("name_agent"))
               .from(u"Из договора"_s, QStringLiteral("DOG_ID"))
               .from(u"Из справочника"_s)
               .notListed(),
           Field(QStringLiteral("TO_ID_STR"), u"Кому"_s).fromQuery(),
           Field(QStringLiteral("PERIOD_S"), u"Срок рассмотрения с"_s).as(Editor::Date),
           Field(QStringLiteral("PERIOD_PO"), u"Срок рассмотрения по"_s).as(Editor::Date),
           Field(QStringLiteral("STATUS"), u"Статус"_s).picks(QStringLiteral("directory"), u"Статус претензии"_s),
           Field(QStringLiteral("DATE_SMOTR"), u"Дата рассмотрения (планируемая)"_s).as(Editor::Date),
           Field(QStringLiteral("DATE_SMOTR_FACT"), u"Дата рассмотрения (фактическая)"_s).as(Editor::Date),
           // Held for the parties' "Из договора"; the claim's contract is not changed on the card.
           Field(QStringLiteral("DOG_ID"), u"Договор"_s)
               .reference(QStringLiteral("contract"))
               .shownFrom(QStringLiteral("Dogovor"), u"Код"_s, QStringLiteral("Noner_doc"))
               .readOnly()
               .notListed()
               .notJournalled(),
       },
       u"Редактирование претензии"_s,
       {}});
  return r;
}

shapes::ListDeclaration contractClaimsDeclaration(qint64 contractId) {
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridPretenz");
  l.title = u"Претензии"_s;
  l.selectSql = u"SELECT p.*, (SELECT s.NOMER FROM sud_del s WHERE s.KOD = p.SUD_DELO_ID) AS NOMER_DELO,"
      " (SELECT a.name_agent FROM ContrAgent a WHERE a.\"Код\" = p.FROM_ID) AS FROM_ID_STR,"
      " (SELECT a.name_agent FROM ContrAgent a WHERE a.\"Код\" = p.TO_ID) AS TO_ID_STR,"
      " CASE p.TYPE_ID WHEN 0 THEN 'Входящая претензия' WHEN 1 THEN 'Исходящая претензия' ELSE '' END AS TextTypes"
      " FROM pretenz p WHERE p.DOG_ID = ?"_s;
  l.selectBinds = {contractId};
  l.keyColumn = u"Код"_s;
  l.columns = shapes::listColumns(claimRecord());
  for (shapes::ListColumn& c : l.columns)
    if (c.field == QLatin1String("PREDMET")) c.caption = u"Предмет претензиии"_s;
  l.orderBy = u"Код"_s;
  l.editBan = kClaimBan;
  l.helpTopic = QStringLiteral("topic12.htm");
  l.commands = {{shapes::ListCommand::Add, {}},   {shapes::ListCommand::Open, u"Редактировать"_s},
                {shapes::ListCommand::Delete, {}}, {shapes::ListCommand::Help, {}},
                {shapes::ListCommand::Excel, {}},  {shapes::ListCommand::Print, {}}};
  l.printKind = kClaimPrintKind;
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = u"<Нет данных для отображения>"_s;
  return l;
}

shapes::ListDeclaration courtCasesDeclaration(qint64 contractId) {
  using K = shapes::ListColumn::Kind;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGridSudDel");
  l.title = u"Судебные дела"_s;
  l.selectSql = u"SELECT s.KOD, s.NOMER, s.DATE_SUD, s.ISTEC, s.OTVET, s.PREDMET, s.SUMMA,"
      " (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = s.DOG_ID) AS DOGN FROM sud_del s WHERE s.KOD <> 0"_s;
  if (contractId > 0) {
    l.selectSql += QStringLiteral(" AND (s.DOG_ID = ? OR EXISTS (SELECT 1 FROM SUD_LINK_DOG k WHERE k.SUD_ID = s.KOD AND k.DOG_ID = ?))");
    l.selectBinds = {contractId, contractId};
  }
  l.keyColumn = QStringLiteral("KOD");
  l.columns = {{QStringLiteral("NOMER"), u"Номер дела"_s, K::Text, 120},
               {QStringLiteral("DOGN"), u"Номер основного договора"_s, K::Text, 140},
               {QStringLiteral("DATE_SUD"), u"Дата слушания"_s, K::Date, 110},
               {QStringLiteral("ISTEC"), u"Истец"_s, K::Text, 180},
               {QStringLiteral("OTVET"), u"Ответчик"_s, K::Text, 180},
               {QStringLiteral("PREDMET"), u"Предмет спора"_s, K::Text, 220},
               {QStringLiteral("SUMMA"), u"Цена иска"_s, K::Money, 110}};
  l.orderBy = QStringLiteral("KOD");
  l.filterHint = shapes::kFilterRowHint;
  l.emptyText = u"<Нет данных для отображения>"_s;
  return l;
}

QString courtCaseText(const db::Database& db, qint64 caseKey) {
  if (caseKey == 0) return {};
  QSqlQuery q = db.exec(QStringLiteral("SELECT NOMER, DATE_SUD FROM sud_del WHERE KOD = ?"), {caseKey});
  if (!q.next()) return {};
  const QDate d = q.value(1).toDate();
  return q.value(0).toString() + u" от "_s + (d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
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
    db.exec(u"DELETE FROM pretenz WHERE \"Код\" = ? AND DOG_ID = ?"_s, {key, contractId});
    t.commit();
  }
  files::removeContractFileBodies(session, bodies);
}

void deleteClaim(const Session& session, qint64 contractId, qint64 key) {
  requireClaimRights(session, contractId);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(u"SELECT PREDMET FROM pretenz WHERE \"Код\" = ? AND DOG_ID = ?"_s, {key, contractId});
  if (!q.next()) {
    db.check(q);
    return;  // already gone
  }
  const QString subject = q.value(0).toString();
  q.finish();
  deleteOwnedTasks(db, kClaimTaskKind, key);
  clearCaseLink(db, key);
  db.exec(u"DELETE FROM pretenz WHERE \"Код\" = ?"_s, {key});
  AddContractJournalEntry(session, u"Удаление претензии"_s,
                          u"Удалена претензия  ' "_s + subject + u"' . Для договора № : "_s +
                              contractNumberOf(db, contractId) + QLatin1Char('.'),
                          contractId, kJournalContract);
  t.commit();
}

bool claimSubjectTaken(const db::Database& db, qint64 contractId, qint64 key, const QString& subject) {
  return db.hasRows(u"SELECT 1 FROM pretenz WHERE DOG_ID = ? AND \"Код\" <> ? AND PREDMET = ?"_s,
                    {contractId, key, subject});
}

QList<std::pair<QString, QString>> claimJournalEntries(const ClaimSave& s, const QString& contractNumber) {
  const QString tail = kForContract + contractNumber + QLatin1Char('.');
  auto v = [](const QVariantMap& m, const char* column) { return m.value(QLatin1String(column)).toString(); };
  const QString subject = v(s.after, "PREDMET");
  if (s.isNew) {
    QString details;
    if (!subject.isEmpty()) details += u"Предмет претензии '"_s + subject + QLatin1Char('\'');
    for (const auto& [column, label] : {std::pair{"PERIOD_S", " Срок рассмотрения с '"},
                                        std::pair{"PERIOD_PO", " Срок рассмотрения по '"},
                                        std::pair{"DATE_SMOTR", " Дата рассмотрения (план.) '"},
                                        std::pair{"DATE_SMOTR_FACT", " Дата рассмотрения (факт.) '"},
                                        std::pair{"STATUS", " Статус '"}, std::pair{"ISPOLN", " Исполнитель '"}})
      if (!v(s.after, column).isEmpty()) details += QString::fromUtf8(label) + v(s.after, column) + QStringLiteral("';");
    return {{u"Добавление претензии"_s, u"Добавлена претензия  : "_s + details + tail}};
  }
  QList<std::pair<QString, QString>> out;
  const QString type = u"Изменение претензии"_s;
  if (v(s.before, "PREDMET") != subject)
    out.append({type, u"Изменен предмет претензии с ' "_s + v(s.before, "PREDMET") + u"' на '"_s + subject +
                          QLatin1Char('\'') + tail});
  for (const auto& [column, start] : {std::pair{"PERIOD_S", "Изменена дата начала рассмотрения претензии '"},
                                      std::pair{"PERIOD_PO", "Изменена дата окончания рассмотрения претензии '"},
                                      std::pair{"DATE_SMOTR", "Изменена планируемая дата рассмотрения претензии '"},
                                      std::pair{"DATE_SMOTR_FACT", "Изменена фактическая дата рассмотрения претензии '"},
                                      std::pair{"STATUS", "Изменен статус претензии '"},
                                      std::pair{"ISPOLN", "Изменен исполнитель претензии '"}})
    if (v(s.before, column) != v(s.after, column))
      out.append({type, QString::fromUtf8(start) + subject + u"' с ' "_s + v(s.before, column) + u"' на '"_s + v(s.after, column) +
                            QLatin1Char('\'') + tail});
  return out;
}

void writeClaimExtras(const Session& session, const ClaimSave& s) {
  requireClaimRights(session, s.contractId);
  const db::Database& db = session.database();
  const QString number = contractNumberOf(db, s.contractId);
  db.exec(u"UPDATE pretenz SET TYPE_ID = ?, KOD_NOMER_DOC = ? WHERE \"Код\" = ?"_s, {s.type, number, s.key});
  // The back-link follows the claim's: an old case no longer names it.
  if (s.oldCase != s.newCase) clearCaseLink(db, s.key);
  if (s.newCase != 0)
    db.exec(QStringLiteral("UPDATE sud_del SET DOG_ID = ?, PRETENZ_ID = ?, PRETENZ = ? WHERE KOD = ?"),
            {s.contractId, s.key, s.number + u" от "_s + s.drawnUp, s.newCase});
  for (const auto& [type, value] : claimJournalEntries(s, number))
    AddContractJournalEntry(session, type, value, s.contractId, kJournalContract);
}

}  // namespace kv::legal
