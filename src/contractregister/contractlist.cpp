#include "contractregister/contractlist.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/journal/journal.h"
#include "core/session.h"
#include "counterparties/folderaccess.h"
#include "contractregister/contractcommands.h"

namespace kv::contractreg {

namespace {

using Kind = shapes::ListColumn::Kind;
using contracts::kAllFolder;
using contracts::kDeletedFolder;

QString num(qint64 v) { return QString::number(v); }

// The contract keys of the page being read (see registerListSql), and of those among the `keys`
// when the statement is narrowed to them.
QString inPage(const QString& keyExpr, bool narrowed) {
  return QStringLiteral("%1 > (SELECT lo FROM page) AND %1 <= (SELECT hi FROM page)").arg(keyExpr) +
         (narrowed ? QStringLiteral(" AND %1 IN (SELECT k FROM keys)").arg(keyExpr) : QString());
}

// The first 1500 characters of a long text, as the grid shows it.
QString cut(const QString& column) {
  return QStringLiteral(" SUBSTR(Dogovor.") + column + QStringLiteral(", 1, 1500) AS ") + column + QStringLiteral("1,");
}

// Our side's name and taxpayer number: the contract's own, else the first party of ours.
const char* kOwnSide =
    " CASE WHEN COALESCE(Dogovor.CONTR_NASH, '') <> '' THEN Dogovor.CONTR_NASH ELSE mc.NAME_SHORT END AS CONTR_NASH_STR,"
    " CASE WHEN COALESCE(Dogovor.CONTR_NASH_INN, '') <> '' THEN Dogovor.CONTR_NASH_INN ELSE mc.INN END AS CONTR_NASH_INN_STR,";
QString ownSideJoin(bool narrowed) {
  return QStringLiteral(
             " LEFT JOIN (SELECT s.DOG_ID, MIN(s.\"Код\") AS sid FROM Spisok_agent s JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID"
             " WHERE COALESCE(c.MYORG, 0) <> 0 AND %1 GROUP BY s.DOG_ID) mo ON mo.DOG_ID = Dogovor.\"Код\""
             " LEFT JOIN Spisok_agent ms ON ms.\"Код\" = mo.sid LEFT JOIN ContrAgent mc ON mc.\"Код\" = ms.AGENT_ID")
      .arg(inPage(QStringLiteral("s.DOG_ID"), narrowed));
}

// Sums of one kind of ACT row: all, signed, not signed.
QString actTriple(const QString& cond, const QString& tag) {
  return QStringLiteral(
             " SUM(CASE WHEN %1 THEN SUMM_ACT END) AS all_%2,"
             " SUM(CASE WHEN %1 AND CHECK_ACT = 'подписан' THEN SUMM_ACT END) AS chk_%2,"
             " SUM(CASE WHEN %1 AND CHECK_ACT <> 'подписан' THEN SUMM_ACT END) AS unchk_%2,")
      .arg(cond, tag);
}
// Sums of a kind that is paid: all, paid, owed.
QString paidTriple(const QString& cond, const QString& tag) {
  return QStringLiteral(
             " SUM(CASE WHEN %1 THEN SUMM_ACT END) AS all_%2,"
             " SUM(CASE WHEN %1 THEN SUM_OPLAT END) AS chk_%2,"
             " SUM(CASE WHEN %1 THEN SUM_DOLG END) AS unchk_%2,")
      .arg(cond, tag);
}

QString triple(const QString& tag, const QString& suffix) {
  return QStringLiteral(" ra.all_%1 AS SUMM_ALL_%2, ra.chk_%1 AS SUMM_CHECK_%2, ra.unchk_%1 AS SUMM_UNCHECK_%2,")
      .arg(tag, suffix);
}

QString fullBlock() {
  QString s;
  s += QStringLiteral(" gp.plan_sum AS sum_plan_sum, gp.fact_sum AS sum_fact_sum,");
  for (const char* c : {"Predmet", "Primech", "SOG_SOB", "OSN_ZAKL", "DOC_OBJECT", "MAIL_ISPOLN", "summa_STR",
                        "NDS_ALL_STR", "NDS_SUMM_STR"})
    s += cut(QString::fromLatin1(c));
  s += QStringLiteral(
      " CCUR(Dogovor.Summa) - (COALESCE(sd.sub_sum, 0) + COALESCE(tr.fact0, 0)) AS rent_fact,"
      " CCUR(Dogovor.Summa) - (COALESCE(sd.sub_sum, 0) + COALESCE(tr.plan0, 0)) AS rent_plan,"
      " sp.sale_nds AS SUMM_SALE_NDS_SPECIF,"
      " tn.Name_tender AS Name_tender_str, tn.Invitation AS Invitation_str,");
  s += QString::fromUtf8(kOwnSide);
  s += triple(QStringLiteral("a0"), QStringLiteral("ACT"));
  s += QStringLiteral(" sh.all_shet AS SUMM_ALL_SHETF, sh.paid_shet AS SUMM_CHECK_SHETF, sh.unpaid_shet AS SUMM_UNCHECK_SHETF,");
  s += triple(QStringLiteral("a2"), QStringLiteral("SHET"));
  s += triple(QStringLiteral("a1"), QStringLiteral("KS2"));
  s += QStringLiteral(" tr.fact_all AS SUMM_TRAT_FACT, tr.plan_all AS SUMM_TRAT_PLAN, rq.NOMER AS NOMER_REQUEST,");
  s += triple(QStringLiteral("a10"), QStringLiteral("KS3"));
  s += triple(QStringLiteral("a11"), QStringLiteral("UPD"));
  s += QStringLiteral(
      " CASE WHEN tr.n0 > 0 THEN CCUR(Dogovor.Summa) - tr.fact0 END AS DOG_PLAT_SUM,"
      " CCUR(Dogovor.Summa) - COALESCE(ra.chk_a0, 0) AS DOG_CHECK_ACT,"
      " CCUR(Dogovor.Summa) - COALESCE(ra.chk_a1, 0) AS DOG_CHECK_KS2,"
      " CCUR(Dogovor.Summa) - COALESCE(ra.chk_a10, 0) AS DOG_CHECK_KS3,"
      " CCUR(Dogovor.Summa) - COALESCE(ra.chk_a11, 0) AS DOG_CHECK_UPD,"
      " CCUR(Dogovor.Summa) - COALESCE(ra.chk_a2, 0) AS DOG_CHECK_SHET,"
      " CCUR(Dogovor.Summa) - COALESCE(sh.paid_sum, 0) AS DOG_CHECK_SHETF,");
  s += triple(QStringLiteral("a12"), QStringLiteral("TORG12"));
  return s;
}

// One child table aggregated once over the page's contracts and joined by the contract key.
QString grouped(const char* table, const char* key, const QString& aggregates, const char* alias, bool narrowed) {
  const QString k = QString::fromLatin1(key);
  return QStringLiteral(" LEFT JOIN (SELECT %1, %2 FROM %3 WHERE %4 GROUP BY %1) %5 ON %5.%1 = Dogovor.\"Код\"")
      .arg(k, aggregates, QString::fromLatin1(table), inPage(k, narrowed), QString::fromLatin1(alias));
}

QString fullJoins(bool narrowed) {
  const QString untyped = QStringLiteral("COALESCE(TYPE_ACT, 0) = 0");
  QString acts;
  acts += actTriple(untyped, QStringLiteral("a0"));
  acts += actTriple(QStringLiteral("TYPE_ACT = 1"), QStringLiteral("a1"));
  acts += paidTriple(QStringLiteral("TYPE_ACT = 2"), QStringLiteral("a2"));
  acts += actTriple(QStringLiteral("TYPE_ACT = 10"), QStringLiteral("a10"));
  acts += paidTriple(QStringLiteral("TYPE_ACT = 11"), QStringLiteral("a11"));
  acts += actTriple(QStringLiteral("TYPE_ACT = 12"), QStringLiteral("a12"));
  acts.chop(1);
  return grouped("Grafic_Plat", "DOG_ID", QStringLiteral("SUM(CCUR(Summa_graf)) AS plan_sum, SUM(CCUR(plat_Sum)) AS fact_sum"), "gp", narrowed) +
         grouped("Dogovor", "DOG_ID", QStringLiteral("SUM(CCUR(Summa)) AS sub_sum"), "sd", narrowed) +
         grouped("TRAT", "DOG_ID",
                 QStringLiteral("SUM(SUMMA_FACT) AS fact_all, SUM(SUMMA_PLAN) AS plan_all,"
                                " SUM(CASE WHEN COALESCE(IDDOPSOG, 0) = 0 THEN SUMMA_FACT END) AS fact0,"
                                " SUM(CASE WHEN COALESCE(IDDOPSOG, 0) = 0 THEN SUMMA_PLAN END) AS plan0,"
                                " COUNT(CASE WHEN COALESCE(IDDOPSOG, 0) = 0 THEN 1 END) AS n0"),
                 "tr", narrowed) +
         grouped("DOC_SPECIF", "DOG_ID", QStringLiteral("SUM(SUMM_SALE_NDS) AS sale_nds"), "sp", narrowed) +
         grouped("Tenders", "linkDogKod", QStringLiteral("MAX(ID) AS last_id"), "tl", narrowed) +
         QStringLiteral(" LEFT JOIN Tenders tn ON tn.ID = tl.last_id") +
         grouped("SHET", "DOC_ID",
                 QStringLiteral("SUM(SUMM_SHET) AS all_shet, SUM(CASE WHEN PLAT_YES = 'Да' THEN SUMM_SHET END) AS paid_shet,"
                                " SUM(CASE WHEN PLAT_YES <> 'Да' THEN SUMM_SHET END) AS unpaid_shet, SUM(SUM_OPLAT) AS paid_sum"),
                 "sh", narrowed) +
         QStringLiteral(" LEFT JOIN REQUESTS rq ON rq.ID = Dogovor.ID_REQUEST") + grouped("ACT", "DOC_ID", acts, "ra", narrowed);
}

}  // namespace

QList<ContractParam> contractParams(const db::Database& db) {
  QList<ContractParam> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, Name, TypeParam FROM DopParam ORDER BY ID"));
  while (q.next()) out << ContractParam{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString().trimmed().toUpper()};
  return out;
}

bool fastRegisterOption(const db::Database& db) {
  return db.scalar(QStringLiteral("SELECT COALESCE(OPTIN_DOG_LIST, 0) FROM Setings ORDER BY \"Код\" LIMIT 1")).toInt() != 0;
}

namespace {

// The parameters' columns: one pass over DopParamVal, each parameter's value a column of the
// contract's row.
RegisterColumns paramColumns(const QList<ContractParam>& params, bool narrowed) {
  RegisterColumns out;
  if (params.isEmpty()) return out;
  QStringList pivot;
  for (const ContractParam& p : params) {
    const QString v = QStringLiteral("pv.p%1").arg(num(p.id));
    pivot << QStringLiteral("MAX(CASE WHEN dopparam_id = %1 THEN dopparam_val END) AS p%1").arg(num(p.id));
    QString term;
    if (p.type == QLatin1String("DATE"))
      term = QStringLiteral("CDATE(%1)").arg(v);
    else if (p.type == QLatin1String("FLOAT") || p.type == QLatin1String("CALC"))
      term = QStringLiteral("COALESCE(CCUR(%1), 0)").arg(v);
    else
      term = v;
    out.select += QStringLiteral(" %1 AS %2,").arg(term, p.column());
  }
  out.joins += grouped("DopParamVal", "DOG_ID", pivot.join(QStringLiteral(", ")), "pv", narrowed);
  return out;
}

}  // namespace

RegisterColumns buildUserParamColumns(const QList<ContractParam>& params, bool fast, bool narrowed) {
  RegisterColumns out = paramColumns(params, narrowed);
  if (fast) {
    for (const char* c : {"summa_STR", "NDS_ALL_STR", "NDS_SUMM_STR", "Predmet"}) out.select += cut(QString::fromLatin1(c));
    out.select += QString::fromUtf8(kOwnSide);
  } else {
    out.select += fullBlock();
    out.joins += fullJoins(narrowed);
  }
  out.joins += ownSideJoin(narrowed);
  return out;
}

db::SqlPiece registerListSql(const Session& session, const QList<ContractParam>& params, bool fast,
                             const db::SqlPiece& keys) {
  const bool narrowed = !keys.isEmpty();
  const RegisterColumns cols = buildUserParamColumns(params, fast, narrowed);
  const db::SqlPiece columns = contracts::contractRegisterSelect(cols.select, session);
  const db::SqlPiece where = contracts::contractVisibility(session, {}, session.now().date(),
                                                           contracts::ContractScope::anyFolder());
  // The page's key range comes first, so the list form can read the list in key pages.
  db::SqlPiece out;
  // Narrowed, every sum is read for the contracts among the keys alone (the rows of the others
  // are not in the result); the keys are read once.
  out.sql = QStringLiteral("WITH page(lo, hi) AS (SELECT ?, ?)") +
            (narrowed ? QStringLiteral(", keys(k) AS MATERIALIZED (%1)").arg(keys.sql) : QString()) +
            QStringLiteral(" SELECT ") + columns.sql + QStringLiteral(" FROM Dogovor") + cols.joins + QStringLiteral(" WHERE ") +
            inPage(QStringLiteral("Dogovor.\"Код\""), narrowed) + QStringLiteral(" AND ") + where.sql;
  out.binds << shapes::kNoKeyBelow << shapes::kNoKeyAbove << keys.binds << columns.binds << where.binds;
  return out;
}

db::SqlPiece registerFilterKeys(const Session& session, const QList<ContractParam>& params, const db::SqlPiece& condition) {
  const RegisterColumns cols = paramColumns(params, false);
  const db::SqlPiece columns = contracts::contractRegisterSelect(cols.select, session);
  const db::SqlPiece where = contracts::contractVisibility(session, {}, session.now().date(),
                                                           contracts::ContractScope::anyFolder());
  db::SqlPiece out;
  out.sql = QStringLiteral("SELECT q.\"Код\" FROM (SELECT ") + columns.sql + QStringLiteral(" FROM Dogovor") + cols.joins +
            QStringLiteral(" WHERE ") + inPage(QStringLiteral("Dogovor.\"Код\""), false) + QStringLiteral(" AND ") + where.sql +
            QStringLiteral(") AS q WHERE ") + condition.sql;
  out.binds << columns.binds << where.binds << condition.binds;
  return out;
}

const QStringList& serviceColumns() {
  static const QStringList c = {QStringLiteral("is_sog"),   QStringLiteral("Data_o"),
                                QStringLiteral("Sost"),     QStringLiteral("Bessroch"),
                                QStringLiteral("Dney_do_okonchan"), QStringLiteral("Dop3"),
                                QStringLiteral("DATE_END_WORK"),    QStringLiteral("DATE_WORK")};
  return c;
}

shapes::ListDeclaration registerListDeclaration(const Session& session, const QList<ContractParam>& params, bool fast) {
  shapes::ListDeclaration s;
  s.objectName = QStringLiteral("cxGrid1");
  s.title = QStringLiteral("Реестр (журнал) договоров");
  const db::SqlPiece q = registerListSql(session, params, fast);
  s.selectSql = q.sql;
  s.selectBinds = q.binds;
  s.keyColumn = QStringLiteral("Код");
  s.keyPages = shapes::ListDeclaration::KeyPages{QStringLiteral("Dogovor"), QStringLiteral("Код")};
  s.multiSelect = true;
  s.layoutName = QStringLiteral("cxGridDBTableView1");
  s.editBan = QStringLiteral("IS_DOG");
  s.showAdd = s.showDelete = false;  // the contract commands are the register's own
  for (const QString& f : serviceColumns()) s.columns << shapes::ListColumn{f, QString(), Kind::Text, 0, false};
  struct C {
    const char* field;
    const char* caption;
    Kind kind;
    bool shown = true;
  };
  const C fixed[] = {
      {"ID_DOC", "ID договора", Kind::Text, false},
      {"Noner_doc", "Номер", Kind::Text},
      {"N_PP", "Порядковый номер", Kind::Integer},
      {"Dop_nomer", "Доп. номер", Kind::Text},
      {"Dop_d1", "Номер гос. регистрации", Kind::Text},
      {"CHECK_FIELD", "Отметка", Kind::Bool},
      {"Data_s", "Дата создания", Kind::Date},
      {"Data_z", "Дата заключения", Kind::Date},
      {"Data_o", "Дата окончания", Kind::Date},
      {"cursum", "Сумма", Kind::Money},
      {"CHECK_NDS", "НДС", Kind::Bool},
      {"NDS_PRO", "Процент НДС", Kind::Integer},
      {"NDS_SUMM", "Сумма НДС", Kind::Money},
      {"NDS_ALL", "Сумма без НДС", Kind::Money},
      {"ostatok", "Остаток", Kind::Money},
      {"valut", "Валюта", Kind::Text},
      {"agent1", "Контрагенты", Kind::Text},
      {"agent2", "Контрагент №2", Kind::Text, false},
      {"Data_uv", "Дата увед.", Kind::Date},
      {"Ispoln", "Исполнитель", Kind::Text},
      {"INICIATOR", "Инициатор", Kind::Text},
      {"Sost", "Состояние", Kind::Text},
      {"Predmet1", "Предмет", Kind::Text},
      {"Primech1", "Примечание", Kind::Text},
      {"Papka", "Папка", Kind::Text},
      {"Bessroch", "Бессрочный", Kind::Bool},
      {"Dop3", "Продлен до", Kind::Date},
      {"Dop_d2", "Использование", Kind::Text},
      {"Dop_d3", "Вид договора", Kind::Text},
      {"dop_d4", "Дата закрытия", Kind::Date},
      {"dop_d5", "Основания закрытия", Kind::Text, false},
      {"payment_delay", "Отсрочка платежа", Kind::Bool},
      {"signature", "На подписании", Kind::Bool},
      {"DATE_PEREDACHI_NA_PODPIS", "Дата передачи на подпись", Kind::Date},
      {"DATE_PODIS", "Дата подписания", Kind::Date},
      {"IS_OPLATA", "Предоплата", Kind::Bool},
      {"DATE_OPLATA", "Дата предоплаты", Kind::Date},
      {"SUM_OPLATA", "Сумма предоплаты", Kind::Money},
      {"DATE_OPLATA_USLUG", "Дата начала оказания услуг", Kind::Date},
      {"DATE_WORK_FACT", "Факт. дата начала работ", Kind::Date},
      {"IS_SEE_CONTR", "На рассмотрении у контрагента", Kind::Bool},
      {"DATE_OTP_KONTR", "Дата отправки контрагенту", Kind::Date},
      {"DOC_SUB_NUM", "Договор субподряда", Kind::Text},
      {"TYPE_OBJ", "Тип объекта", Kind::Text},
      {"DOC_OBJECT", "Объект", Kind::Text, false},
      {"TYPE_DOC_KELMAR", "Относится к", Kind::Text, false},
      {"SOG_SOB", "Согласование с собственником", Kind::Text, false},
      {"OSN_ZAKL", "Основание для заключения", Kind::Text, false},
      {"TYPE_DOG", "Тип договора", Kind::Text},
      {"OrderKalk", "Смета/Калькуляция", Kind::Text, false},
      {"sumdoh", "Доход", Kind::Money},
      {"sumras", "Расход", Kind::Money},
      {"STRAH_NUM", "Номер страхового договора", Kind::Text, false},
      {"STRAH_DATE", "Дата страхового договора", Kind::Date, false},
      {"STRAH_COMPANY", "Страховая компания", Kind::Text, false},
      {"STRAH_SUMM", "Сумма страхового покрытия", Kind::Money, false},
      {"RamDog", "Рамочный договор", Kind::Bool, false},
      {"CONTR_NASH_STR", "Наша организация", Kind::Text, false},
  };
  for (const C& c : fixed) {
    const QString field = QString::fromLatin1(c.field);
    // The fast list has no short texts but Predmet1; the others come from the row itself.
    if (fast && field == QLatin1String("Primech1")) continue;
    shapes::ListColumn col{field, QString::fromUtf8(c.caption), c.kind, 0, c.shown};
    if (field == QLatin1String("cursum") && session.hideContractSums) col.visible = false;
    s.columns << col;
  }
  for (const ContractParam& p : params) {
    if (p.name.trimmed().isEmpty()) continue;
    Kind k = Kind::Text;
    if (p.type == QLatin1String("FLOAT") || p.type == QLatin1String("CALC")) k = Kind::Money;
    if (p.type == QLatin1String("DATE")) k = Kind::Date;
    s.columns << shapes::ListColumn{p.column(), p.name, k, 80, true};
  }
  if (!fast) {
    const C sums[] = {
        {"SUMM_ALL_ACT", "Сумма по актам", Kind::Money},
        {"SUMM_CHECK_ACT", "Сумма подписанных актов", Kind::Money},
        {"SUMM_UNCHECK_ACT", "Сумма не подписанных актов", Kind::Money},
        {"SUMM_ALL_SHETF", "Сумма счет-фактур", Kind::Money},
        {"SUMM_CHECK_SHETF", "Сумма оплаченных счет-фактур", Kind::Money},
        {"SUMM_UNCHECK_SHETF", "Сумма не оплаченных счет-фактур", Kind::Money},
        {"SUMM_ALL_SHET", "Сумма счетов", Kind::Money},
        {"SUMM_CHECK_SHET", "Сумма оплаченных счетов", Kind::Money},
        {"SUMM_UNCHECK_SHET", "Сумма не оплаченных счетов", Kind::Money},
        {"SUMM_ALL_KS2", "Сумма КС-2", Kind::Money},
        {"SUMM_CHECK_KS2", "Сумма подписанных КС-2", Kind::Money},
        {"SUMM_UNCHECK_KS2", "Сумма не подписанных КС-2 ", Kind::Money},
        {"SUMM_TRAT_FACT", "Всего затрат факт", Kind::Money},
        {"SUMM_TRAT_PLAN", "Всего затрат план", Kind::Money},
        {"sum_plan_sum", "Сумма по графику", Kind::Money, false},
        {"sum_fact_sum", "Оплачено", Kind::Money, false},
    };
    for (const C& c : sums)
      s.columns << shapes::ListColumn{QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.kind, 0, c.shown};
  }
  s.folders = contractFolders();
  return s;
}

// ---- the folder tree

namespace {

// The journal entries are the tree's own (texts); what hangs on a folder here is its denials.
void folderEdited(const Session& s, const shapes::FolderTable::Edit& e) {
  const db::Database& db = s.database();
  using K = shapes::FolderTable::Edit;
  switch (e.kind) {
    case K::Added:
      // A folder made inside a user folder is denied to whoever that folder is denied to.
      if (e.parent != 0)
        db.exec(QStringLiteral("INSERT INTO SETPAPK (USER_ID, IDPAPK) SELECT USER_ID, ? FROM SETPAPK WHERE IDPAPK = ?"),
                {e.id, e.parent});
      break;
    case K::Renamed:
      break;
    case K::Deleted:
      contractsClosedWithFolder(s, e.members, e.oldName);
      db.exec(QStringLiteral("DELETE FROM SETPAPK WHERE IDPAPK = ?"), {e.id});
      break;
  }
}

}  // namespace

const shapes::FolderTable& contractFolders() {
  static const shapes::FolderTable table = [] {
    shapes::FolderTable t{QStringLiteral("Papki"), QStringLiteral("Код"), QStringLiteral("name_papka"),
                          QStringLiteral("IS_PARENT")};
    t.topIsNull = true;
    t.nameCopies = {QStringLiteral("NAME_STR")};
    t.members(QStringLiteral("Dogovor"), QStringLiteral("Код"), QStringLiteral("PAPK_ID"));
    t.memberFolderNameColumn = QStringLiteral("Papka");
    t.memberNameColumn = QStringLiteral("Noner_doc");
    t.editRight = QStringLiteral("IS_PAPK");
    t.collapseFlag = QStringLiteral("CLOSE_DOG_FOLDER");
    t.accessColumn = QStringLiteral("in_user");
    t.hooks.requireAccess = counterparties::requireListedFolderAccess;
    t.objectName = QStringLiteral("cxDBTreeList1");
    t.texts.pathPrefix = QStringLiteral("Выбрана папка : ");
    t.hooks.shownFolders = [](const Session& s) -> db::SqlPiece {
      if (s.isAdmin()) return {};
      return {QStringLiteral("name_papka = ? OR name_papka = ? OR NOT EXISTS (SELECT 1 FROM SETPAPK "
                             "WHERE SETPAPK.IDPAPK = Papki.\"Код\" AND SETPAPK.USER_ID = ?)"),
              {kAllFolder, kDeletedFolder, s.userId}};
    };
    t.hooks.countedMembers = [](const Session& s) {
      return contracts::contractVisibility(s, {}, s.now().date(), contracts::ContractScope::anyFolder());
    };
    t.rules.rootCondition = contracts::outsideDeletedFolder(QStringLiteral("q.Papka"));
    t.rules.reservedNames = {kAllFolder, kDeletedFolder, QStringLiteral("Удаленные")};
    t.texts.reservedNameRefusal = QStringLiteral("Папка с таким наименованием уже существует!");
    t.texts.systemRenameRefusal = QStringLiteral("Данная папка является системной и её нельзя изменить");
    t.texts.systemDeleteRefusal = QStringLiteral("Данная папка является системной и её нельзя удалить");
    t.texts.subfoldersRefusal =
        QStringLiteral("У данной папки существуют вложенные папки. Необходимо удалить сначала вложенные папки!");
    t.texts.deletionQuestion =
        QStringLiteral("При удалении папки все договоры находящиеся в ней перемещаются в папку 'Удалённые' и закрываются; "
                       "о каждом договоре делается запись в журнале. Удалить папку?");
    t.rules.deletedMembers = shapes::FolderTable::DeletedMembers::ToFolder;
    t.rules.deletedMembersFolder = kDeletedFolder;
    t.rules.deletedMemberValues = {{QStringLiteral("Sost"), QStringLiteral("Закрыт")}};
    t.texts.added = {QStringLiteral("Добавление папки"), QStringLiteral("Добавлена папка ' %1 '")};
    t.texts.renamed = {QStringLiteral("Изменение папки"), QStringLiteral("Папка изменена с ' %1 ' на ' %2 '")};
    t.texts.deleted = {QStringLiteral("Удаление папки"), QStringLiteral("Удалена папка ' %1 '")};
    t.hooks.onEdited = folderEdited;
    t.hooks.onMembersMoved = contractsMovedToFolder;
    t.texts.dropOneQuestion = QStringLiteral("Переместить договор \"%1\" в папку \"%2\"");
    t.texts.dropManyQuestion = QStringLiteral("Переместить %1 договоров в папку \"%2\"");
    t.texts.dropRefusal = QStringLiteral("В папку \"%1\" нельзя перемещать договоры.");
    return t;
  }();
  return table;
}

shapes::SearchField numberSearchField(QString name, QString caption) {
  return shapes::SearchField::contains(std::move(name), std::move(caption), {QStringLiteral("Noner_doc")})
      .inTextIndex(QStringLiteral("Dogovor_find"), QStringLiteral("Код"));
}

shapes::SearchField partySearchField(QString name, QString caption, QString picker) {
  const QStringList columns{QStringLiteral("s.Name_ag")};
  shapes::SearchField f = picker.isEmpty()
                              ? shapes::SearchField::contains(std::move(name), std::move(caption), columns)
                              : shapes::SearchField::reference(std::move(name), std::move(caption), columns, std::move(picker));
  // The contracts of the parties found, rather than a look at every contract's parties.
  return f.within(QStringLiteral("q.\"Код\" IN (SELECT s.DOG_ID FROM Spisok_agent s WHERE %1)"))
      .inTextIndex(QStringLiteral("Spisok_agent_find"), QStringLiteral("s.\"Код\""));
}

db::SqlPiece searchedContractKeys(const QString& number, const QString& party) {
  QStringList parts;
  QVariantList binds;
  if (db::textIndexCovers(number.trimmed())) {
    parts << QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE ") +
                 db::inTextIndex(QStringLiteral("Dogovor_find"), QStringLiteral("\"Код\""));
    binds << number.trimmed();
  }
  if (db::textIndexCovers(party.trimmed())) {
    parts << QStringLiteral("SELECT DOG_ID FROM Spisok_agent WHERE ") +
                 db::inTextIndex(QStringLiteral("Spisok_agent_find"), QStringLiteral("\"Код\""));
    binds << party.trimmed();
  }
  return {parts.join(QStringLiteral(" INTERSECT ")), binds};
}

}  // namespace kv::contractreg
