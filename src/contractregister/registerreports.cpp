#include "contractregister/registerreports.h"

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/session.h"

#include <QSet>
#include <QSqlQuery>

namespace kv::contractreg {

namespace {

using K = RegisterReportKind;

QString s(const char* text) { return QString::fromUtf8(text); }

// Our own organisation's short name among the contract's parties.
QString ourSide(const QString& contractKey) {
  return s("(SELECT ca.NAME_SHORT FROM Spisok_agent sa JOIN ContrAgent ca ON ca.\"Код\" = sa.AGENT_ID "
           "WHERE sa.DOG_ID = %1 AND ca.MYORG <> 0 ORDER BY sa.\"Код\" LIMIT 1)")
      .arg(contractKey);
}
// An amount kept as text or number; nothing to add is 0.
QString amount(const QString& expr) { return s("COALESCE(CCUR(%1), 0)").arg(expr); }

const QString kCurrent = s("(%1.ORIGIN_ID = 0 OR %1.ORIGIN_ID IS NULL)");

QList<ReportColumn> contractHead() {
  return {{s("Noner_doc"), s("Номер договора")}, {s("KATEGORY_NAME"), s("Категория")},
          {s("Dop_nomer"), s("Доп. номер")}, {s("Dop_d1"), s("Номер гос. регистрации")}};
}
QList<ReportColumn> childHead() {
  return {{s("Nonerdoc"), s("Номер договора")}, {s("Dop_nomer"), s("Доп. номер")},
          {s("KATEGORY_NAME"), s("Категория")}, {s("Dop_d1"), s("Номер гос. регистрации")}};
}
// The columns of the contract lists.
QList<ReportColumn> contractList(bool ourSideColumn, bool kindColumn, bool termColumn) {
  QList<ReportColumn> c = contractHead();
  c << ReportColumn{s("Data_z"), s("Дата заключения")} << ReportColumn{s("Data_o"), s("Дата окончания")}
    << ReportColumn{s("SummaCur"), s("Сумма"), true} << ReportColumn{s("Ispoln"), s("Исполнитель")};
  if (ourSideColumn) c << ReportColumn{s("CONTR_NASH"), s("Контрагент (наша сторона)")};
  c << ReportColumn{s("agent1"), s("Контрагенты")} << ReportColumn{s("Predmet"), s("Предмет договора")}
    << ReportColumn{s("Papka"), s("Папка")};
  if (kindColumn) c << ReportColumn{s("Dop_d3"), s("Вид")};
  if (termColumn) c << ReportColumn{s("Bessroch"), s("Бессрочный")};
  return c;
}

QString contractSelect() {
  return s("SELECT Dogovor.*, Dogovor.\"Код\" AS RowKey, Dogovor.\"Код\" AS DocKOD, Dogovor.Noner_doc AS DocNumber, "
           "%1 AS SummaCur, %2 AS CONTR_NASH FROM Dogovor")
      .arg(amount(s("Dogovor.Summa")), ourSide(s("Dogovor.\"Код\"")));
}
// A child table with the contract's columns joined by its DOG_ID.
QString childSelect(const QString& table, const QString& key, const QString& extra = {}) {
  return s("SELECT %1.*, %1.%2 AS RowKey, %1.DOG_ID AS DocKOD, d.Noner_doc AS DocNumber, d.Noner_doc AS Nonerdoc, "
           "d.KATEGORY_NAME AS KATEGORY_NAME, d.Dop_nomer AS Dop_nomer, d.Dop_d1 AS Dop_d1%3 "
           "FROM %1 LEFT JOIN Dogovor d ON d.\"Код\" = %1.DOG_ID")
      .arg(table, key, extra);
}

RegisterReport contractReport(K kind, const char* button, const char* name, const char* title, const char* where,
                              QList<ReportColumn> columns, const char* view) {
  RegisterReport r{kind, s(button), QString::fromLatin1(name), s(title), s("Дата заключения с "),
                   s("Dogovor.Data_z"), s("Dogovor.\"Код\""), QString::fromLatin1(view), contractSelect(),
                   s(where), std::move(columns)};
  return r;
}

QList<RegisterReport> makeReports() {
  QList<RegisterReport> r;
  {
    QList<ReportColumn> c = childHead();
    c.insert(1, {s("Dop_d3"), s("Вид договора")});
    c << ReportColumn{s("nom_plat"), s("Номер платежа")}
      << ReportColumn{s("NOMER_PLAT_PORUCH"), s("Номер платежного поручения")}
      << ReportColumn{s("Data_graf"), s("Дата по графику")} << ReportColumn{s("cursum"), s("Сумма по графику"), true}
      << ReportColumn{s("NEUST_VALUE"), s("Неустойка"), true} << ReportColumn{s("NEUST_DATE"), s("Дата расчета неустойки")}
      << ReportColumn{s("data_plat"), s("Фактич. дата")} << ReportColumn{s("curplat"), s("Фактич. сумма"), true}
      << ReportColumn{s("CONTR_NASH"), s("Контрагент (наша сторона)")} << ReportColumn{s("agent1"), s("Контрагенты")};
    r << RegisterReport{K::Payments, s("Отчёт по платежам"), s("ToolButton14"), s("Отчёт платежей по всем договорам"),
                        s("Дата платежа с "), s("g.Data_graf"), s("g.DOG_ID"), s("cxGrid4DBTableView2"),
                        s("SELECT g.*, g.\"Код\" AS RowKey, g.\"Код\" AS PlatKOD, d.\"Код\" AS DocKOD, d.Noner_doc AS DocNumber, "
                          "d.Noner_doc AS Nonerdoc, d.Dop_nomer AS Dop_nomer, d.Dop_d1 AS Dop_d1, d.Dop_d3 AS Dop_d3, "
                          "d.agent1 AS agent1, d.KATEGORY_NAME AS KATEGORY_NAME, %1 AS cursum, %2 AS curplat, %3 AS CONTR_NASH "
                          "FROM Grafic_Plat g JOIN Dogovor d ON d.\"Код\" = g.DOG_ID")
                            .arg(amount(s("g.Summa_graf")), amount(s("g.plat_sum")), ourSide(s("g.DOG_ID"))),
                        s("g.DOG_ID <> 0"), c};
  }
  r << contractReport(K::OpenContracts, "Открытые договоры", "ToolButton21", "Отчёт открытые договоры",
                      "Dogovor.Sost = 'Открыт'", contractList(true, true, false), "cxGrid4DBTableView3");
  {
    QList<ReportColumn> c = {{s("Name_ag"), s("Полное наименование ")}, {s("NAME_SHORT"), s("Краткое наименование")},
                             {s("Tip"), s("Тип")}, {s("INN"), s("ИНН")}, {s("rol_contr"), s("Роль в договоре")},
                             {s("passSeries"), s("Серия паспорта")}, {s("passNumber"), s("Номер паспорта")},
                             {s("fact_adr_str"), s("Фактические адрес")}, {s("ur_adr_str"), s("Юридический адрес")},
                             {s("kor_adr_str"), s("Почтовый адрес")}};
    c << contractHead() << ReportColumn{s("Data_z"), s("Дата заключения")} << ReportColumn{s("Data_o"), s("Дата окончания")}
      << ReportColumn{s("summa"), s("Сумма"), true} << ReportColumn{s("NDS_SUMM"), s("Сумма НДС"), true}
      << ReportColumn{s("NDS_ALL"), s("Сумма с НДС"), true} << ReportColumn{s("SUM_OPLATA"), s("Сумма оплаты"), true}
      << ReportColumn{s("Ispoln"), s("Исполнитель")} << ReportColumn{s("Sost"), s("Состояние")}
      << ReportColumn{s("Papka"), s("Папка")};
    auto adr = [](const char* flag) {
      return s("(SELECT a.Adress FROM Adress a WHERE a.Contr_cod = sa.AGENT_ID AND a.%1 = 1 ORDER BY a.\"Код\" LIMIT 1)")
          .arg(QString::fromLatin1(flag));
    };
    r << RegisterReport{K::CounterpartiesContracts, s("Контрагенты и договоры"), s("ToolButton341"),
                        s("Отчёт контрагенты и договоры"), {}, {}, s("sa.DOG_ID"), s("cxGrid4DBTableView19"),
                        s("SELECT sa.\"Код\" AS RowKey, sa.DOG_ID AS DocKOD, d.Noner_doc AS DocNumber, sa.Name_ag, sa.rol_contr, "
                          "d.Noner_doc, d.Dop_nomer, d.KATEGORY_NAME, d.Dop_d1, d.Data_z, d.Data_o, d.Ispoln, d.Sost, d.Papka, "
                          "%1 AS summa, %2 AS NDS_SUMM, %3 AS NDS_ALL, %4 AS SUM_OPLATA, ca.NAME_SHORT, ca.Tip, ca.INN, "
                          "ca.passNumber, ca.passSeries, %5 AS ur_adr_str, %6 AS fact_adr_str, %7 AS kor_adr_str "
                          "FROM Spisok_agent sa JOIN Dogovor d ON d.\"Код\" = sa.DOG_ID "
                          "LEFT JOIN ContrAgent ca ON ca.\"Код\" = sa.AGENT_ID")
                            .arg(amount(s("d.Summa")), amount(s("d.NDS_SUMM")), amount(s("d.NDS_ALL")),
                                 amount(s("d.SUM_OPLATA")), adr("ur_adr"), adr("fact_adr"), adr("kor_adr")),
                        s("sa.DOG_ID <> 0"), c};
  }
  r << RegisterReport{K::CounterpartyContacts, s("Контрагенты и контакты"), s("ToolButton12"),
                      s("Отчёт контрагенты и контакты"), {}, {}, {}, s("cxGrid4DBTableView20"),
                      s("SELECT i.\"Код\" AS RowKey, ca.\"Код\" AS AgentKOD, 0 AS DocKOD, '' AS DocNumber, ca.name_agent, "
                        "ca.NAME_SHORT, ca.INN, i.name_ispoln, i.dop1, i.EMAIL, i.PHONE "
                        "FROM ispoln i JOIN ContrAgent ca ON ca.\"Код\" = i.AGENT_ID"),
                      {},
                      {{s("name_agent"), s("Полное наименование ")}, {s("NAME_SHORT"), s("Краткое наименование")},
                       {s("INN"), s("ИНН")}, {s("name_ispoln"), s("ФИО")}, {s("dop1"), s("Отдел / должность")},
                       {s("EMAIL"), s("EMAIL")}, {s("PHONE"), s("Телефон")}}};
  {
    QList<ReportColumn> c = {{s("Nonerdoc"), s("Номер договора")}, {s("Dop_nomer"), s("Доп. номер")},
                             {s("Dop_d1"), s("Номер гос. регистрации")}, {s("Name_Post"), s("Номер соглашения")},
                             {s("VIDDOPSOG"), s("Вид")}, {s("KATEGORY_NAME"), s("Категория")},
                             {s("Contact_post"), s("Дата")}, {s("OLD_SUMM"), s("Предыдущая сумма договора"), true},
                             {s("edit_summ"), s("Сумма доп соглашения"), true}, {s("RAZ_SUMM"), s("Новая сумма договора"), true},
                             {s("DOP_START"), s("Дата начала")}, {s("DOP_END"), s("Дата окончания")},
                             {s("DOP_STATUS"), s("Статус")}, {s("Dop1"), s("Описание")},
                             {s("SUMPLAN"), s("Затраты план"), true}, {s("SUMFACT"), s("Затраты факт"), true}};
    const QString extra = s(", (SELECT COALESCE(SUM(CCUR(t.SUMMA_PLAN)), 0) FROM TRAT t WHERE t.IDDOPSOG = Postavshik.\"Код\") AS SUMPLAN"
                            ", (SELECT COALESCE(SUM(CCUR(t.SUMMA_FACT)), 0) FROM TRAT t WHERE t.IDDOPSOG = Postavshik.\"Код\") AS SUMFACT");
    r << RegisterReport{K::Agreements, s("Доп. соглашения"), s("ToolButton9"), s("Отчёт доп. соглашения"),
                        s("Дата доп. соглашения с "), s("Postavshik.Contact_post"), s("Postavshik.DOG_ID"),
                        s("cxGrid4DBTableView4"), childSelect(s("Postavshik"), s("\"Код\""), extra),
                        s("Postavshik.DOG_ID <> 0"), c};
  }
  r << contractReport(K::Prolonged, "Есть пролонгация", "ToolButton25", "Отчёт наличия пролонгации по всем договорам",
                      "Dogovor.Prolong <> 0", contractList(false, false, false), "cxGrid4DBTableView5");
  r << contractReport(K::NotProlonged, "Нет пролонгации", "ToolButton27", "Отчёт отсутствия пролонгации по всем договорам",
                      "COALESCE(Dogovor.Prolong, 0) = 0", contractList(false, false, false), "cxGrid4DBTableView16");
  {
    QList<ReportColumn> c = contractList(true, false, false);
    for (ReportColumn& col : c)
      if (col.field == QLatin1String("SummaCur")) col.caption = s("Сумма по основному договору");
    c << ReportColumn{s("SUM2"), s("Сумма по субподрядам"), true} << ReportColumn{s("SUM3"), s("Разница сумм"), true};
    // Sub-contracts are current versions only: a snapshot never adds to the sums.
    const QString subs = s("(SELECT COALESCE(SUM(CCUR(d2.Summa)), 0) FROM Dogovor d2 WHERE d2.DOG_ID = Dogovor.\"Код\" AND %1)")
                             .arg(kCurrent.arg(s("d2")));
    RegisterReport rep = contractReport(K::WithSubcontracts, "Договоры с субподрядами", "ToolButton46",
                                        "Отчёт договоров с субподрядами", "", c, "cxGrid4DBTableView7");
    rep.selectSql = s("SELECT * , SummaCur - SUM2 AS SUM3 FROM (SELECT Dogovor.*, Dogovor.\"Код\" AS RowKey, Dogovor.\"Код\" AS DocKOD, "
                      "Dogovor.Noner_doc AS DocNumber, %1 AS SummaCur, %2 AS SUM2, %3 AS CONTR_NASH FROM Dogovor WHERE "
                      "EXISTS (SELECT 1 FROM Dogovor d2 WHERE d2.DOG_ID = Dogovor.\"Код\" AND %4)) Dogovor")
                        .arg(amount(s("Dogovor.Summa")), subs, ourSide(s("Dogovor.\"Код\"")), kCurrent.arg(s("d2")));
    r << rep;
  }
  {
    QList<ReportColumn> c = contractList(true, false, false);
    c.removeLast();  // "Папка"
    c << ReportColumn{s("DOC_SUB_NUM"), s("Субподряд к договору")};
    RegisterReport rep = contractReport(K::Subcontracts, "Субподряды", "ToolButton47", "Субподряды",
                                        "(COALESCE(Dogovor.DOC_SUB_NUM, '') <> '' OR Dogovor.DOG_ID > 0) AND Dogovor.Sost = 'Открыт'",
                                        c, "cxGrid4DBTableView8");
    r << rep;
  }
  r << RegisterReport{K::Claims, s("Претензии"), s("ToolButton186"), s("Отчёт претензий по договорам"),
                      s("Срок рассмотрения с "), s("pretenz.PERIOD_S"), s("pretenz.DOG_ID"), s("cxGrid4DBTableView17"),
                      childSelect(s("pretenz"), s("\"Код\""),
                                  s(", (SELECT name_agent FROM ContrAgent WHERE \"Код\" = pretenz.FROM_ID) AS FROM_ID_STR"
                                    ", (SELECT name_agent FROM ContrAgent WHERE \"Код\" = pretenz.TO_ID) AS TO_ID_STR"
                                    ", COALESCE(pretenz.SUMMS, 0) AS SUMMS_CUR")),
                      s("pretenz.DOG_ID <> 0"),
                      QList<ReportColumn>{{s("FROM_ID_STR"), s("От кого")}, {s("TO_ID_STR"), s("Кому")},
                                          {s("NUMBERS"), s("Номер претензии")}, {s("DATESTART"), s("Дата составления")}}
                          << childHead()
                          << QList<ReportColumn>{{s("PREDMET"), s("Предмет претензиии")}, {s("ISPOLN"), s("Исполнитель")},
                                                 {s("SUMMS_CUR"), s("Сумма претензии"), true},
                                                 {s("PERIOD_S"), s("Срок рассмотрения с")}, {s("PERIOD_PO"), s("Срок рассмотрения по")},
                                                 {s("STATUS"), s("Статус")}, {s("DATE_SMOTR"), s("Дата рассмотрения (планируемая)")},
                                                 {s("DATE_SMOTR_FACT"), s("Дата рассмотрения (фактическая)")}}};
  r << RegisterReport{K::CourtCases, s("Судебные дела"), s("ToolButton340"), s("Отчёт судебных дел"), s("Дата слушания с "),
                      s("sud_del.DATE_SUD"), s("sud_del.DOG_ID"), s("cxGrid4DBTableView18"),
                      childSelect(s("sud_del"), s("KOD"),
                                  s(", COALESCE(CCUR(sud_del.SUMMA), 0) AS SUMMA_CUR, COALESCE(CCUR(sud_del.RAZMER_NEUST), 0) AS NEUST_CUR")),
                      s("sud_del.KOD <> 0"),
                      childHead() << QList<ReportColumn>{{s("NOMER"), s("Номер")}, {s("DATE_SUD"), s("Дата слушания")},
                                                         {s("SUMMA_CUR"), s("Цена иска"), true}, {s("SUMMA_GOS"), s("Размер госпошлины"), false, true},
                                                         {s("ISTEC"), s("Истец")}, {s("OTVET"), s("Ответчик")},
                                                         {s("PREDMET"), s("Предмет спора")},
                                                         {s("NEUST_CUR"), s("Размер взыскиваемой неустойки"), true},
                                                         {s("SUD"), s("Суд")}, {s("SUD_RESULT"), s("Решение")}}};
  r << contractReport(K::FixedTerm, "Срочные", "ToolButton28", "Отчёт по всем срочным договорам",
                      "COALESCE(Dogovor.Bessroch, 0) = 0", contractList(true, false, true), "cxGrid4DBTableView9");
  r << contractReport(K::Indefinite, "Бессрочные", "ToolButton29", "Отчёт по всем бессрочным договорам",
                      "Dogovor.Bessroch <> 0", contractList(true, false, true), "cxGrid4DBTableView10");
  r << contractReport(K::ClosedContracts, "Закрытые договоры", "ToolButton20", "Отчёт закрытые договоры",
                      "Dogovor.Sost = 'Закрыт'", contractList(true, false, false), "cxGrid4DBTableView11");
  r << RegisterReport{K::CounterpartyList, s("Список контрагентов"), s("ToolButton19"), s("Отчёт контрагентов по всем договорам"),
                      {}, {}, s("Spisok_agent.DOG_ID"), s("cxGrid4DBTableView12"),
                      childSelect(s("Spisok_agent"), s("\"Код\"")), s("Spisok_agent.DOG_ID <> 0"),
                      childHead() << QList<ReportColumn>{{s("Name_ag"), s("Имя контрагента")}, {s("rol_contr"), s("Роль в договоре")}}};
  r << contractReport(K::Executors, "Список исполнителей", "ToolButton18", "Отчёт исполнителей по всем договорам", "",
                      contractHead() << ReportColumn{s("Ispoln"), s("Имя исполнителя")}, "cxGrid4DBTableView13");
  const QString approvals = childSelect(s("Soglas_tab"), s("\"Код\""));
  r << RegisterReport{K::Approvers, s("Список согласователей"), s("ToolButton17"), s("Отчёт согласователей по всем договорам"),
                      s("Дата согласования с "), s("Soglas_tab.data_soglas"), s("Soglas_tab.DOG_ID"), s("cxGrid4DBTableView14"),
                      approvals, s("Soglas_tab.DOG_ID <> 0"),
                      childHead() << ReportColumn{s("name_sog"), s("Имя согласователя")}};
  r << RegisterReport{K::ApprovalStatistics, s("Статистика согласований"), s("ToolButton16"),
                      s("Отчёт статистики согласований по всем договорам"), s("Дата согласования с "),
                      s("Soglas_tab.data_soglas"), s("Soglas_tab.DOG_ID"), s("cxGrid4DBTableView15"), approvals,
                      s("Soglas_tab.DOG_ID <> 0"),
                      childHead() << QList<ReportColumn>{{s("name_sog"), s("Имя согласователя")}, {s("sost_soglas"), s("Состояние")},
                                                         {s("data_soglas"), s("Дата согласования")}, {s("TIME_SOGLAS"), s("Время факт.")},
                                                         {s("DATE_PEREDACHI"), s("Дата передачи")}, {s("TIME_PEREDACHI"), s("Время план.")},
                                                         {s("N_PP"), s("п/п")}}};
  r << contractReport(K::WithFiles, "Договоры с вложенными файлами", "ToolButton342", "Договоры с вложенными файлами",
                      "EXISTS (SELECT 1 FROM Files WHERE Files.DOG_ID = Dogovor.\"Код\")", contractList(true, true, false),
                      "cxGrid4DBTableView3");
  r << contractReport(K::WithoutFiles, "Договоры без вложенных файлов", "ToolButton343", "Договоры без вложенных файлов",
                      "NOT EXISTS (SELECT 1 FROM Files WHERE Files.DOG_ID = Dogovor.\"Код\")", contractList(true, true, false),
                      "cxGrid4DBTableView3");
  return r;
}

db::SqlPiece piece(QString sql, QVariantList binds = {}) { return {std::move(sql), std::move(binds)}; }

}  // namespace

const QList<RegisterReport>& registerReports() {
  static const QList<RegisterReport> reports = makeReports();
  return reports;
}

const RegisterReport& registerReport(RegisterReportKind kind) {
  for (const RegisterReport& r : registerReports())
    if (r.kind == kind) return r;
  return registerReports().first();
}

QString reportScopeCaption(ReportScope scope) {
  switch (scope) {
    case ReportScope::All: return s("По всем");
    case ReportScope::Current: return s("По текущему");
    case ReportScope::List: return s("По текущему списку");
    case ReportScope::AllMarked: return s("По всем отмеченным");
    case ReportScope::MarkedInList: return s("По отмеченным из списка");
  }
  return {};
}

std::optional<QList<qint64>> listRegisterContractIds(const Session& session, ReportScope scope,
                                                     const RegisterListState& list) {
  switch (scope) {
    case ReportScope::All: return std::nullopt;
    case ReportScope::Current: return list.selectedId > 0 ? QList<qint64>{list.selectedId} : QList<qint64>{};
    case ReportScope::List: return list.listIds;
    case ReportScope::MarkedInList:
    case ReportScope::AllMarked: {
      QSet<qint64> marked;
      QSqlQuery q = session.database().exec(
          s("SELECT Dogovor.\"Код\" FROM Dogovor WHERE %1 AND EXISTS (SELECT 1 FROM CHECK_DOC c WHERE c.ID_USER = ? "
            "AND c.ID_DOC = Dogovor.\"Код\" AND c.CHECK_FIELD <> 0) ORDER BY Dogovor.\"Код\"")
              .arg(kCurrent.arg(s("Dogovor"))),
          {session.userId});
      QList<qint64> ids;
      while (q.next()) {
        marked.insert(q.value(0).toLongLong());
        ids << q.value(0).toLongLong();
      }
      if (scope == ReportScope::AllMarked) return ids;
      ids.clear();
      for (qint64 id : list.listIds)
        if (marked.contains(id)) ids << id;
      return ids;
    }
  }
  return std::nullopt;
}

db::SqlPiece buildRegisterReport(const Session& session, const RegisterReport& report, const ReportFilter& filter,
                                 const std::optional<QList<qint64>>& scopeIds) {
  return buildRegisterReport(session, report, filter, scopeIds, {});
}

db::SqlPiece buildRegisterReport(const Session& session, const RegisterReport& report, const ReportFilter& filter,
                                 const std::optional<QList<qint64>>& scopeIds, const QList<db::SqlPiece>& more) {
  QList<db::SqlPiece> where;
  if (!report.baseWhere.isEmpty()) where << piece(report.baseWhere);
  where << more;
  if (!report.dateExpr.isEmpty() && filter.from.isValid() && filter.to.isValid())
    where << contracts::contractPeriodCondition({shell::PeriodChoice::Range, filter.from, filter.to}, QDate::currentDate(),
                                                report.dateExpr);
  if (!report.contractKey.isEmpty()) {
    // Every report over contracts or their records sees only what the register may show.
    const db::SqlPiece visible = contracts::contractVisibility(session, {}, QDate::currentDate());
    db::SqlPiece v = piece(s("%1 IN (SELECT Dogovor.\"Код\" FROM Dogovor WHERE %2)").arg(report.contractKey, visible.sql),
                           visible.binds);
    where << v;
    if (filter.folderOn && filter.folderId > 0 && report.kind != RegisterReportKind::Subcontracts)
      where << piece(s("%1 IN (SELECT f.\"Код\" FROM Dogovor f WHERE f.PAPK_ID IN (WITH RECURSIVE t(id) AS "
                       "(SELECT ? UNION SELECT p.\"Код\" FROM Papki p JOIN t ON p.IS_PARENT = t.id) SELECT id FROM t))")
                         .arg(report.contractKey),
                     {filter.folderId});
    if (scopeIds) {
      // An empty scope names no contract: the report stays empty.
      where << (scopeIds->isEmpty() ? piece(s("0 = 1")) : db::keyIn(report.contractKey, *scopeIds));
    }
  }
  const db::SqlPiece cond = db::allOf(where);
  db::SqlPiece out{report.selectSql, report.selectBinds + cond.binds};
  if (!cond.isEmpty()) out.sql += s(" WHERE ") + cond.sql;
  return out;
}

const RegisterReport& paymentReport() {
  static const RegisterReport r = [] {
    RegisterReport p{RegisterReportKind::Payments, s("Сформировать"), s("ToolButton89"), s("Отчёт по платежам"),
                     s("Период с"), s("g.Data_graf"), s("g.DOG_ID"), s("cxGrid15DBTableView1"),
                     s("SELECT g.*, g.\"Код\" AS RowKey, g.\"Код\" AS PlatKOD, d.\"Код\" AS DocKOD, d.Noner_doc AS DocNumber, "
                       "d.Noner_doc AS Noner_doc, d.Dop_d3 AS Dop_d3, d.Data_z AS Data_z, d.DOC_OBJECT AS DOC_OBJECT, "
                       "d.Predmet AS Predmet, d.KATEGORY_NAME AS KATEGORY_NAME, %1 AS cursum, %2 AS curplat, "
                       "%1 - %2 AS raz_sum FROM Grafic_Plat g JOIN Dogovor d ON d.\"Код\" = g.DOG_ID")
                         .arg(amount(s("g.Summa_graf")), amount(s("g.plat_sum"))),
                     s("g.DOG_ID <> 0"),
                     {{s("Noner_doc"), s("Номер договора")}, {s("Data_z"), s("Дата заключения")},
                      {s("NOMER_PLAT_PORUCH"), s("Номер платежного поручения")}, {s("Dop_d3"), s("Вид договора")},
                      {s("KATEGORY_NAME"), s("Категория")}, {s("kontr"), s("Плательщик")}, {s("kontr_poluch"), s("Получатель")},
                      {s("Data_graf"), s("Дата")}, {s("cursum"), s("Сумма"), true}, {s("NEUST_VALUE"), s("Неустойка"), true},
                      {s("NEUST_DATE"), s("Дата расчета неустойки")}, {s("curplat"), s("Фактическая сумма"), true},
                      {s("data_plat"), s("Фактическая дата")}, {s("DOC_OBJECT"), s("Объект")}, {s("Predmet"), s("Предмет")},
                      {s("raz_sum"), s("Разница сумм"), true}, {s("plat_osnov"), s("Основание")}}};
    return p;
  }();
  return r;
}

db::SqlPiece buildPaymentReport(const Session& session, const PaymentReportFilter& f,
                                const std::optional<QList<qint64>>& scopeIds) {
  QList<db::SqlPiece> more;
  if (f.concludedFrom.isValid() && f.concludedTo.isValid())
    more << contracts::contractPeriodCondition({shell::PeriodChoice::Range, f.concludedFrom, f.concludedTo},
                                               QDate::currentDate(), s("d.Data_z"));
  const std::pair<const QString*, const char*> parts[] = {
      {&f.payer, "g.kontr"}, {&f.receiver, "g.kontr_poluch"}, {&f.object, "d.DOC_OBJECT"}, {&f.subject, "d.Predmet"}};
  for (const auto& [text, column] : parts)
    if (!text->trimmed().isEmpty())
      more << piece(db::containsBound(s("COALESCE(%1, '')").arg(QString::fromLatin1(column))), {text->trimmed()});
  if (!f.number.isEmpty()) more << piece(s("d.Noner_doc = ?"), {f.number});
  if (f.kindOn && !f.kind.isEmpty() && f.kind != s("Все")) {
    if (f.kind == s("Другой"))
      more << piece(s("COALESCE(d.Dop_d3, '') = ''"));
    else
      more << piece(s("d.Dop_d3 = ?"), {f.kind});
  }
  const ReportFilter base{f.from, f.to, f.folderOn, f.folderId};
  return buildRegisterReport(session, paymentReport(), base, scopeIds, more);
}

const RegisterReport& approvalReport() {
  static const RegisterReport r = [] {
    RegisterReport p{RegisterReportKind::ApprovalStatistics, s("Сформировать"), s("ToolButton36"), s("Согласования (отчет)"),
                     s("Период с"), s("Soglas_tab.data_soglas"), s("Soglas_tab.DOG_ID"), s("cxGridDBTableView5"),
                     s("SELECT Soglas_tab.*, Soglas_tab.\"Код\" AS RowKey, Soglas_tab.DOG_ID AS DocKOD, d.Noner_doc AS DocNumber, "
                       "d.Noner_doc AS Noner_doc, d.Ispoln AS Ispoln_name, d.INICIATOR AS INICIATOR_name, d.agent1 AS agent1_str, "
                       "(SELECT ps.Name_Post FROM Postavshik ps WHERE ps.\"Код\" = Soglas_tab.DOP_SOG_ID) AS NAME_DOP_SOG, "
                       "(SELECT ls.NAME_TEXT FROM LIST_SOG ls WHERE ls.ID = Soglas_tab.LIST_ID) AS NAME_LIST, "
                       "%1 AS CONTR_NASH_STR FROM Soglas_tab LEFT JOIN Dogovor d ON d.\"Код\" = Soglas_tab.DOG_ID")
                         .arg(ourSide(s("Soglas_tab.DOG_ID"))),
                     s("Soglas_tab.\"Код\" <> 0"),
                     {{s("N_PP"), s("п/п")}, {s("Noner_doc"), s("Номер договора")}, {s("Ispoln_name"), s("Ответственный исполнитель")},
                      {s("INICIATOR_name"), s("Инициатор")}, {s("NAME_DOP_SOG"), s("Доп. соглаш.")},
                      {s("NAME_LIST"), s("Лист согласования")}, {s("CONTR_NASH_STR"), s("Контрагент (наша сторона)")},
                      {s("agent1_str"), s("Контрагенты")}, {s("data_soglas"), s("Дата согласования")},
                      {s("TIME_SOGLAS"), s("Время факт.")}, {s("name_sog"), s("Согласователь")},
                      {s("sost_soglas"), s("Состояние")}, {s("DATE_PEREDACHI"), s("Дата передачи")},
                      {s("TIME_PEREDACHI"), s("Время план.")}, {s("DATE_VOZRAT"), s("Дата возврата")},
                      {s("Fact_sog"), s("Фактич. дата согласования")}, {s("Dop5"), s("Этап")}, {s("dop1"), s("Пользователь")},
                      {s("Coment"), s("Комментарий")}}};
    p.keepLayout = false;
    return p;
  }();
  return r;
}

db::SqlPiece buildApprovalReport(const Session& session, const ApprovalReportFilter& f) {
  QList<db::SqlPiece> more;
  if (!f.approver.trimmed().isEmpty())
    more << piece(db::containsBound(s("COALESCE(Soglas_tab.name_sog, '')")), {f.approver.trimmed()});
  const QString agreement = s("EXISTS (SELECT 1 FROM Postavshik ps WHERE ps.\"Код\" = Soglas_tab.DOP_SOG_ID)");
  if (f.owner == ApprovalOwner::AgreementsOnly) more << piece(agreement);
  if (f.owner == ApprovalOwner::ContractsOnly) more << piece(s("NOT ") + agreement);
  const ReportFilter base{f.from, f.to, f.folderOn, f.folderId};
  return buildRegisterReport(session, approvalReport(), base, std::nullopt, more);
}

QList<ReportColumn> reportSumColumns(const Session& session, const RegisterReport& report) {
  QList<ReportColumn> out;
  if (session.hideContractSums) return out;
  for (const ReportColumn& c : report.columns)
    if (c.sum) out << c;
  return out;
}

shapes::ListDeclaration registerReportDeclaration(const Session& session, const RegisterReport& report,
                                                  const ReportFilter& filter,
                                                  const std::optional<QList<qint64>>& scopeIds) {
  return reportDeclaration(session, report, buildRegisterReport(session, report, filter, scopeIds));
}

namespace {
// The report columns that hold dates (as "dd.MM.yyyy" text or ISO date-times): shown as dates.
bool isDateField(const QString& field) {
  static const QSet<QString> more = {s("Contact_post"), s("PERIOD_S"), s("PERIOD_PO"), s("Fact_sog"), s("DOP_START"),
                                     s("DOP_END")};
  return field.startsWith(QLatin1String("data_"), Qt::CaseInsensitive) || field.contains(QLatin1String("DATE")) ||
         more.contains(field);
}
}  // namespace

shapes::ListDeclaration reportDeclaration(const Session& session, const RegisterReport& report, const db::SqlPiece& q) {
  shapes::ListDeclaration d;
  d.objectName = report.viewName;
  d.title = report.title;
  d.selectSql = q.sql;
  d.selectBinds = q.binds;
  d.keyColumn = s("RowKey");
  d.hiddenFields = {s("DocKOD"), s("DocNumber")};
  if (report.kind == RegisterReportKind::CounterpartyContacts) d.hiddenFields << s("AgentKOD");
  for (const ReportColumn& c : report.columns) {
    if ((c.sum || c.money) && session.hideContractSums) continue;
    shapes::ListColumn col{c.field, c.caption};
    if (c.sum || c.money) col.kind = shapes::ListColumn::Kind::Money;
    else if (isDateField(c.field)) col.kind = shapes::ListColumn::Kind::Date;
    d.columns << col;
  }
  d.layoutName = report.kind == RegisterReportKind::CounterpartyContacts || !report.keepLayout ? QString() : report.viewName;
  d.showAdd = d.showDelete = d.showHtml = d.showPrint = d.showRefresh = false;
  d.showOpen = true;
  d.filterHint = shapes::kFilterRowHint;
  d.emptyText = s("<Нет данных для отображения>");
  return d;
}

}  // namespace kv::contractreg
