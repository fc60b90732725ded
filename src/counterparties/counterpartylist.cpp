#include "counterparties/counterpartylist.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "core/rights.h"
#include "core/util/dates.h"
#include "core/records/record.h"
#include "counterparties/agentfolders.h"
#include "counterparties/counterpartystore.h"
#include "counterparties/records.h"

namespace kv::counterparties {

namespace {

const QString kEditRight = QStringLiteral("IS_SPR_KONTR");

QString qf(const char* field) { return QStringLiteral("q.") + db::quoteName(QString::fromUtf8(field)); }

// The first qualifying row of a child table, as a join on its key.
QString firstRowJoin(const char* alias, const char* table, const char* owner, const char* flag) {
  return QStringLiteral(" LEFT JOIN %2 %1 ON %1.\"Код\" = (SELECT MIN(x.\"Код\") FROM %2 x "
                        "WHERE x.%3 = c.\"Код\" AND x.%4 = 1)")
      .arg(QLatin1String(alias), QLatin1String(table), QLatin1String(owner), QLatin1String(flag));
}

// The search panel's editors.
const QString kFindName = QStringLiteral("findName");
const QString kFindType = QStringLiteral("findType");
const QString kFindInn = QStringLiteral("findINN");
const QString kFindDirector = QStringLiteral("findFIO");
const QString kFindRole = QStringLiteral("findRole");
const QString kFindNumber = QStringLiteral("findNomer");
const QString kFindSeries = QStringLiteral("findSeria");
const QString kFindContact = QStringLiteral("findContact");
const QString kFindPerson = QStringLiteral("findFiz");
const QString kFindParam = QStringLiteral("param");

shapes::UserParam userParam(const AgentParam& p) { return {p.id, p.name, p.type, p.kind, agentParamColumn(p)}; }

}  // namespace

QList<AgentParam> agentParamDefinitions(const db::Database& db) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, NAMEPARAM, TYPEPARAM, SELECTSPR FROM PARAM_AGENT ORDER BY ID"));
  QList<AgentParam> out;
  while (q.next()) {
    AgentParam p;
    p.id = q.value(0).toLongLong();
    p.name = q.value(1).toString();
    p.type = q.value(2).toString().trimmed().toUpper();
    p.kind = q.value(3).toString();
    out << p;
  }
  return out;
}

QString agentParamColumn(const AgentParam& p) { return QStringLiteral("val_") + QString::number(p.id); }

QString agentParamTerm(const AgentParam& p) {
  // The id comes from the database as a number and is written as one.
  const QString v = QStringLiteral("(SELECT v.PARAMVALUE FROM PARAM_AGENT_VAL v WHERE v.IDAGENT = c.\"Код\" "
                                   "AND v.IDPARAM = %1 ORDER BY v.ID LIMIT 1)")
                        .arg(p.id);
  if (p.type == QLatin1String("DATE")) return QStringLiteral("cdate(%1)").arg(v);
  if (p.type == QLatin1String("FLOAT")) return QStringLiteral("COALESCE(ccur(%1), 0)").arg(v);
  return v;
}

QString counterpartyListSql(const QList<AgentParam>& params) {
  QStringList sel;
  for (const AgentParam& p : params) sel << agentParamTerm(p) + QStringLiteral(" AS ") + db::quoteName(agentParamColumn(p));
  sel << QStringLiteral("b.name_ba AS name_ba, b.RAS_ba AS RAS_ba, b.Krat_ba AS Krat_ba, b.BIK_ba AS BIK_ba")
      << QStringLiteral("ua.IndexStr AS ur_IndexStr_str, ua.Adress AS ur_adr_str")
      << QStringLiteral("fa.IndexStr AS fact_IndexStr_str, fa.Adress AS fact_adr_str")
      << QStringLiteral("ka.IndexStr AS kor_IndexStr_str, ka.Adress AS kor_adr_str")
      << QStringLiteral("(SELECT m.name_cont FROM Contact m WHERE m.Contr_nom1 = c.\"Код\" "
                        "AND m.tip_cont = 'E-MAIL' ORDER BY m.\"Код\" LIMIT 1) AS mail_str")
      << QStringLiteral("p.NAMEPAPKA AS PAPKASTR")
      << QStringLiteral("c.*");
  return QStringLiteral("SELECT ") + sel.join(QStringLiteral(", ")) + QStringLiteral(" FROM ContrAgent c") +
         firstRowJoin("b", "BANK", "Contr_nom", "osn") + firstRowJoin("ua", "Adress", "Contr_cod", "ur_adr") +
         firstRowJoin("fa", "Adress", "Contr_cod", "fact_adr") + firstRowJoin("ka", "Adress", "Contr_cod", "kor_adr") +
         QStringLiteral(" LEFT JOIN PAPKI_AGENT p ON p.ID = c.PAPKA");
}

const shapes::SearchDeclaration& counterpartySearchDeclaration() {
  static const shapes::SearchDeclaration decl = [] {
    using F = shapes::SearchField;
    shapes::SearchDeclaration s;
    s.fields = {
        F::contains(kFindName, QStringLiteral("Наименование"), {QStringLiteral("name_agent"), QStringLiteral("NAME_SHORT")})
            .inTextIndex(QStringLiteral("ContrAgent_find"), QStringLiteral("Код")),
        F::contains(kFindType, QStringLiteral("Тип"), {QStringLiteral("Tip")})
            .offering({QString(), QStringLiteral("Юридическое лицо"), QStringLiteral("Индивидуальный предприниматель"),
                       QStringLiteral("Физическое лицо")}),
        F::contains(kFindInn, QStringLiteral("ИНН"), {QStringLiteral("INN")}),
        F::contains(kFindDirector, QStringLiteral("ФИО директора"), {QStringLiteral("FIO_DIR")}),
        // The same role picker as the card's "Роль по умолчанию"; the role is kept as text.
        F::reference(kFindRole, QStringLiteral("Роль "), {QStringLiteral("DEFROL")}, QStringLiteral("role")),
        F::contains(kFindNumber, QStringLiteral("Номер паспорта"), {QStringLiteral("passNumber")}),
        F::contains(kFindSeries, QStringLiteral("Серия"), {QStringLiteral("passSeries")}),
        F::contains(kFindContact, QStringLiteral("Контакт"), {QStringLiteral("k.name_cont")})
            .within(QStringLiteral("EXISTS (SELECT 1 FROM Contact k WHERE k.Contr_nom1 = q.\"Код\" AND %1)")),
        F::contains(kFindPerson, QStringLiteral("ФИО контакт. лица"), {QStringLiteral("i.name_ispoln")})
            .within(QStringLiteral("EXISTS (SELECT 1 FROM ispoln i WHERE i.AGENT_ID = q.\"Код\" AND %1)")),
        F::userParam(kFindParam, QStringLiteral("Параметр"), counterpartyUserParams),
    };
    // "Сброс" lists every counterparty, the folder staying chosen in the tree.
    s.resetShowsAll = true;
    return s;
  }();
  return decl;
}

QList<shapes::UserParam> counterpartyUserParams(const db::Database& db) {
  QList<shapes::UserParam> out;
  for (const AgentParam& p : agentParamDefinitions(db)) out << userParam(p);
  return out;
}

SqlPiece searchCondition(const CounterpartySearch& s) {
  shapes::SearchValues v;
  v[kFindName].text = s.name;
  v[kFindType].text = s.type;
  v[kFindInn].text = s.inn;
  v[kFindDirector].text = s.director;
  v[kFindRole].text = s.role;
  v[kFindNumber].text = s.passportNumber;
  v[kFindSeries].text = s.passportSeries;
  v[kFindContact].text = s.contact;
  v[kFindPerson].text = s.contactPerson;
  shapes::SearchValue& p = v[kFindParam];
  p.on = s.byParam;
  p.param = s.param.id;
  p.text = s.paramText;
  p.amount = s.amount;
  p.comparison = s.comparison;
  p.from = s.from;
  p.to = s.to;
  return shapes::searchCondition(counterpartySearchDeclaration(), v, {userParam(s.param)});
}

shapes::ListDeclaration counterpartyListDeclaration(const QList<AgentParam>& params, bool multiSelect) {
  using Kind = shapes::ListColumn::Kind;
  shapes::ListDeclaration def;
  def.objectName = QStringLiteral("cxGrid_AGENTS");
  def.title = QStringLiteral("Контрагенты");
  def.selectSql = counterpartyListSql(params);
  def.keyColumn = QStringLiteral("Код");
  def.columns = shapes::listColumns(counterpartyRecord());
  for (const AgentParam& p : params) {
    if (p.name.trimmed().isEmpty()) continue;  // a column without a caption is not shown
    shapes::ListColumn c{agentParamColumn(p), p.name};
    c.width = 80;
    if (p.type == QLatin1String("FLOAT")) c.kind = Kind::Money;
    if (p.type == QLatin1String("DATE")) c.kind = Kind::Date;
    def.columns << c;
  }
  def.hiddenFields = {QStringLiteral("PREFIXDOC"), QStringLiteral("PAPKA")};
  // Each of these is a look-up of its own per counterparty: read for the rows on screen.
  for (const AgentParam& p : params) def.lateFields << agentParamColumn(p);
  def.lateFields << QStringLiteral("name_ba") << QStringLiteral("RAS_ba") << QStringLiteral("Krat_ba")
                 << QStringLiteral("BIK_ba") << QStringLiteral("ur_IndexStr_str") << QStringLiteral("ur_adr_str")
                 << QStringLiteral("fact_IndexStr_str") << QStringLiteral("fact_adr_str")
                 << QStringLiteral("kor_IndexStr_str") << QStringLiteral("kor_adr_str") << QStringLiteral("mail_str");
  def.layoutName = QStringLiteral("cxGrid_AGENTS");
  def.editBan = kEditRight;
  def.helpTopic = QStringLiteral("partners.htm");
  def.showPrint = false;
  def.multiSelect = multiSelect;
  def.emptyText = QStringLiteral("<Нет данных для отображения>");
  def.filterHint = shapes::kFilterRowHint;
  def.fileExport = shapes::ListFileExport{files::ExportMode::Counterparty, std::nullopt,
                                          QStringLiteral("Выгрузка файлов текущего контрагента")};
  def.folders = agentFolders();
  def.search = counterpartySearchDeclaration();
  return def;
}

SqlPiece contractCondition(qint64 contractId) {
  if (contractId <= 0) return {};
  return {QStringLiteral("EXISTS (SELECT 1 FROM Spisok_agent s WHERE s.AGENT_ID = %1 AND s.DOG_ID = ?)").arg(qf("Код")),
          {contractId}};
}

SqlPiece folderCondition(const QList<qint64>& folderIds) { return db::keyIn(qf("PAPKA"), folderIds); }

qint64 createCounterparty(const Session& session, qint64 folderId, const QString& mailId) {
  requireRight(session, kEditRight);
  QVariantMap values{{QStringLiteral("Tip"), QString()}};
  if (folderId > 0) values.insert(QStringLiteral("PAPKA"), folderId);
  if (!mailId.isEmpty()) values.insert(QStringLiteral("MAIL_ID"), mailId);
  return session.database().insert(QStringLiteral("ContrAgent"), values);
}

bool CounterpartyDeletionCheck::blocked() const {
  for (const Item& i : items)
    if (i.blocked) return true;
  return false;
}

QString CounterpartyDeletionCheck::refusal() const {
  QStringList lines;
  for (const Item& i : items)
    if (i.blocked) lines << QStringLiteral("«%1» — %2").arg(i.name, i.references);
  if (lines.isEmpty()) return {};
  return QStringLiteral("Контрагента нельзя удалить, пока на него ссылаются договоры:\n") +
         lines.join(QLatin1Char('\n'));
}

QString CounterpartyDeletionCheck::question() const {
  QString q = QStringLiteral("Удалить контрагентов из списка?");
  QStringList lines;
  for (const Item& i : items)
    if (!i.references.isEmpty()) lines << QStringLiteral("«%1» — %2").arg(i.name, i.references);
  if (!lines.isEmpty())
    q += QStringLiteral("\nВместе с контрагентом будут удалены:\n") + lines.join(QLatin1Char('\n'));
  return q;
}

CounterpartyDeletionCheck checkCounterpartyDeletion(const db::Database& db, const QList<qint64>& ids) {
  CounterpartyDeletionCheck out;
  for (qint64 id : ids) {
    const QVariant name = db.scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {id});
    if (!name.isValid()) continue;  // already gone
    const CounterpartyReferences r = counterpartyReferences(db, id);
    out.items << CounterpartyDeletionCheck::Item{id, name.toString(), r.describe(), r.blocksDeletion()};
  }
  return out;
}

int deleteCounterparties(const Session& session, const QList<qint64>& ids, QString* fileError) {
  requireRight(session, kEditRight);
  const db::Database& db = session.database();
  QList<qint64> files;
  int deleted = 0;
  {
    db::Transaction t(db);
    // Checked again inside the transaction: a contract made meanwhile still stops the deletion.
    const CounterpartyDeletionCheck check = checkCounterpartyDeletion(db, ids);
    if (check.blocked()) throw db::DbError(check.refusal());
    for (const CounterpartyDeletionCheck::Item& i : check.items) {
      files << deleteCounterpartyRows(session, i.id);
      AddJournalEntry(session, QStringLiteral("Удаление контрагента"),
                      QStringLiteral("Из справочника удален контрагент '%1'").arg(i.name));
      ++deleted;
    }
    t.commit();
  }
  QString err;
  if (!files.isEmpty() && !files::removeObjectFileBodies(session, files, &err) && fileError) *fileError = err;
  return deleted;
}

}  // namespace kv::counterparties
