#include "contractregister/sumtotals.h"

#include "core/db/sqldialect.h"
#include "core/session.h"

namespace kv::contractreg {

namespace {

QString ts(const char* text) { return QString::fromUtf8(text); }
QString tl(const char* text) { return QString::fromUtf8(text); }

const QString kTotalsSum = ts("COALESCE(CCUR(Dogovor.Summa), 0)");

// One group of documents: which rows, which amounts, and how a row counts as signed (or paid).
struct TotalsGroup {
  const char* key;       // the columns' middle part: ACT, SHETF, ...
  const char* table;     // ACT or SHET
  const char* kindCond;  // the document kind among the table's rows
  const char* all;       // the amount of every document
  const char* check;     // the amount of the signed (paid) ones
  const char* uncheck;   // the amount of the others
  const char* checkCond;    // which rows the signed amount takes, empty: every row
  const char* uncheckCond;  // which rows the other amount takes, empty: every row
  const char* captionAll;
  const char* captionCheck;
  const char* captionUncheck;
  const char* dogCheck;         // the contract sum less ..., empty: none
  const char* dogCheckAmount;   // ... this amount
  const char* dogCheckCond;     // ... of these rows
  const char* dogCheckCaption;
};

// A signed document is marked "подписан"; any other mark, or none, is unsigned, so signed and
// unsigned add up to all. The same for invoice-facturas paid ("Да") or not.
const char* const kTotalsSigned = "x.CHECK_ACT = 'подписан'";
const char* const kTotalsUnsigned = "COALESCE(x.CHECK_ACT, '') <> 'подписан'";

const TotalsGroup kTotalsGroups[] = {
    {"ACT", "ACT", "COALESCE(x.TYPE_ACT, 0) = 0", "SUMM_ACT", "SUMM_ACT", "SUMM_ACT", kTotalsSigned, kTotalsUnsigned,
     "Сумма по актам", "Сумма подписанных актов", "Сумма не подписанных актов", "DOG_CHECK_ACT", "SUMM_ACT", kTotalsSigned,
     "Сумма договора-сумма подписанных актов"},
    {"SHETF", "SHET", "1 = 1", "SUMM_SHET", "SUMM_SHET", "SUMM_SHET", "x.PLAT_YES = 'Да'", "COALESCE(x.PLAT_YES, '') <> 'Да'",
     "Сумма счет-фактур", "Сумма оплаченных счет-фактур", "Сумма не оплаченных счет-фактур", "DOG_CHECK_SHETF",
     "SUM_OPLAT", "", "Сумма договоров-сумма оплаченных счет-фактур"},
    {"SHET", "ACT", "x.TYPE_ACT = 2", "SUMM_ACT", "SUM_OPLAT", "SUM_DOLG", "", "", "Сумма счетов",
     "Сумма оплаченных счетов", "Сумма не оплаченных счетов", "DOG_CHECK_SHET", "SUM_OPLAT", "",
     "Сумма договора-сумма оплаченных счетов"},
    {"KS2", "ACT", "x.TYPE_ACT = 1", "SUMM_ACT", "SUMM_ACT", "SUMM_ACT", kTotalsSigned, kTotalsUnsigned, "Сумма КС-2",
     "Сумма подписанных КС-2", "Сумма не подписанных КС-2", "DOG_CHECK_KS2", "SUMM_ACT", kTotalsSigned,
     "Сумма договора-сумма КС-2"},
    {"KS3", "ACT", "x.TYPE_ACT = 10", "SUMM_ACT", "SUMM_ACT", "SUMM_ACT", kTotalsSigned, kTotalsUnsigned, "Сумма КС-3",
     "Сумма подписанных КС-3", "Сумма не подписанных КС-3", "DOG_CHECK_KS3", "SUMM_ACT", kTotalsSigned,
     "Сумма договора-сумма КС-3"},
    // The signed UPD columns hold the signed documents' sums, as their captions say.
    {"UPD", "ACT", "x.TYPE_ACT = 11", "SUMM_ACT", "SUMM_ACT", "SUMM_ACT", kTotalsSigned, kTotalsUnsigned, "Сумма УПД",
     "Сумма подписанных УПД", "Сумма не подписанных УПД", "DOG_CHECK_UPD", "SUM_OPLAT", "",
     "Сумма договора-сумма оплаченных УПД"},
    {"TORG12", "ACT", "x.TYPE_ACT = 12", "SUMM_ACT", "SUMM_ACT", "SUMM_ACT", kTotalsSigned, kTotalsUnsigned, "Сумма ТОРГ-12",
     "Сумма подписанных ТОРГ-12", "Сумма не подписанных ТОРГ-12", "", "", "", ""},
};

// The general money columns the document-kind box hides with the groups.
const char* const kTotalsGeneral[] = {"ostatok", "sumdoh", "sumras", "rashodohod", "SUMM_TRAT_FACT", "SUMM_TRAT_PLAN",
                                "sum_plan_sum", "sum_fact_sum", "SUMM_SALE_NDS_SPECIF", "rent_fact", "rent_plan"};

// The document side's condition on the rows of `x`, with its bind.
db::SqlPiece sideCondition(const SumTotalsFilter& f) {
  switch (f.side) {
    case DocumentSide::All: return {};
    case DocumentSide::Income: return {ts("x.VIDDOC_ID = 1"), {}};
    case DocumentSide::Expense: return {ts("x.VIDDOC_ID = 2"), {}};
    case DocumentSide::Other: return {ts("x.VIDDOC = ?"), {f.sideValue}};
  }
  return {};
}

// SUM(amount) of the contract's rows of the group, 0 when there are none. A document with no
// sub-kind is an actual one: only PODVID_ID 1 is planned.
db::SqlPiece docSum(const TotalsGroup& g, const char* amount, const char* rowCond, const db::SqlPiece& side,
                    std::optional<bool> planned) {
  QStringList where{tl("x.DOC_ID = Dogovor.\"Код\""), ts(g.kindCond)};
  if (rowCond && *rowCond) where << ts(rowCond);
  if (!side.sql.isEmpty()) where << side.sql;
  if (planned) where << (*planned ? tl("x.PODVID_ID = 1") : tl("COALESCE(x.PODVID_ID, 0) <> 1"));
  return {ts("(SELECT COALESCE(SUM(CCUR(x.%1)), 0) FROM %2 x WHERE %3)")
              .arg(tl(amount), tl(g.table), where.join(tl(" AND "))),
          side.binds};
}

struct TotalsBuilt {
  QStringList select;
  QVariantList binds;
  QList<ReportColumn> columns;
  void add(const db::SqlPiece& expr, const QString& name) {
    select << expr.sql + tl(" AS ") + name;
    binds << expr.binds;
  }
};

QList<ReportColumn> totalsContractColumns() {
  return {{tl("Noner_doc"), ts("Номер")},
          {tl("N_PP"), ts("Порядковый номер")},
          {tl("Dop_nomer"), ts("Доп. номер")},
          {tl("IN_NUMBER"), ts("Входящий номер договора")},
          {tl("Dop_d1"), ts("Номер гос. регистрации")},
          {tl("Data_s"), ts("Дата создания")},
          {tl("Data_z"), ts("Дата заключения")},
          {tl("Data_o"), ts("Дата окончания")},
          {tl("CHECK_NDS"), ts("НДС")},
          {tl("NDS_PRO"), ts("Процент НДС")},
          {tl("NDS_SUMM"), ts("Сумма НДС"), false, true},
          {tl("NDS_ALL"), ts("Сумма без НДС"), false, true},
          {tl("CONTR_NASH_STR"), ts("Контрагент (наша сторона)")},
          {tl("agent1"), ts("Контрагенты")},
          {tl("Dop_d3"), ts("Вид договора")},
          {tl("DOC_OBJECT"), ts("Объект")},
          {tl("KATEGORY_NAME"), ts("Категория")},
          {tl("Predmet1"), ts("Предмет")}};
}

TotalsBuilt buildTotals(const SumTotalsFilter& f, qint64 userId) {
  TotalsBuilt b;
  const QString suffix = documentSideSuffix(f);
  const db::SqlPiece side = sideCondition(f);
  b.columns = totalsContractColumns();
  auto money = [&b](const QString& expr, const QString& name, const QString& caption, bool footer = true) {
    b.add({expr, {}}, name);
    b.columns << ReportColumn{name, caption, footer, !footer};
  };
  money(ts("(SELECT COALESCE(SUM(CCUR(g.Summa_graf)), 0) FROM Grafic_Plat g WHERE g.DOG_ID = Dogovor.\"Код\")"),
        tl("sum_plan_sum"), ts("Сумма плановых платежей"));
  money(ts("(SELECT COALESCE(SUM(CCUR(g.plat_sum)), 0) FROM Grafic_Plat g WHERE g.DOG_ID = Dogovor.\"Код\")"),
        tl("sum_fact_sum"), ts("Сумма фактических платежей"));
  money(ts("CASE Dogovor.Dop_d3 WHEN 'Расходный' THEN -%1 WHEN 'Доходный' THEN %1 ELSE 0 END").arg(kTotalsSum), tl("rashodohod"),
        ts("Итог (доход-расход)"));
  money(ts("CASE WHEN Dogovor.Dop_d3 = 'Доходный' THEN %1 ELSE 0 END").arg(kTotalsSum), tl("sumdoh"), ts("Доход"));
  money(ts("CASE WHEN Dogovor.Dop_d3 = 'Расходный' THEN %1 ELSE 0 END").arg(kTotalsSum), tl("sumras"), ts("Расход"));
  money(kTotalsSum, tl("cursum"), ts("Сумма"));
  money(ts("COALESCE(CCUR(Dogovor.ostatok), 0)"), tl("ostatok"), ts("Остаток (сумма договора - сумма платежей)"));
  for (const TotalsGroup& g : kTotalsGroups) {
    const std::pair<const char*, std::pair<const char*, const char*>> parts[] = {
        {"ALL", {g.all, nullptr}}, {"CHECK", {g.check, g.checkCond}}, {"UNCHECK", {g.uncheck, g.uncheckCond}}};
    const char* captions[] = {g.captionAll, g.captionCheck, g.captionUncheck};
    for (int i = 0; i < 3; ++i)
      for (bool planned : {false, true}) {
        const QString name = ts("SUMM_%1_%2_%3").arg(tl(parts[i].first), tl(g.key), planned ? tl("PLAN") : tl("FACT"));
        b.add(docSum(g, parts[i].second.first, parts[i].second.second, side, planned), name);
        // The planned documents have no footer sum.
        b.columns << ReportColumn{name, ts(captions[i]) + (planned ? ts(" (план.)") : ts(" (факт.)")) + suffix, !planned,
                                  planned};
      }
  }
  for (const TotalsGroup& g : kTotalsGroups) {
    if (!*g.dogCheck) continue;
    const db::SqlPiece less = docSum(g, g.dogCheckAmount, g.dogCheckCond, side, std::nullopt);
    b.add({kTotalsSum + tl(" - ") + less.sql, less.binds}, tl(g.dogCheck));
    b.columns << ReportColumn{tl(g.dogCheck), ts(g.dogCheckCaption) + suffix, true};
  }
  const QString costs = ts("(SELECT COALESCE(SUM(CCUR(t.%1)), 0) FROM TRAT t WHERE t.DOG_ID = Dogovor.\"Код\"%2)");
  const QString own = tl(" AND COALESCE(t.IDDOPSOG, 0) = 0");
  money(costs.arg(tl("SUMMA_FACT"), QString()), tl("SUMM_TRAT_FACT"), ts("Всего затрат факт"));
  money(costs.arg(tl("SUMMA_PLAN"), QString()), tl("SUMM_TRAT_PLAN"), ts("Всего затрат план"));
  money(ts("(SELECT COALESCE(SUM(CCUR(sp.SUMM_SALE_NDS)), 0) FROM DOC_SPECIF sp WHERE sp.DOG_ID = Dogovor.\"Код\")"),
        tl("SUMM_SALE_NDS_SPECIF"), ts("Сумма спецификаций"));
  // Sub-contracts are current versions only; nothing to subtract counts as 0.
  const QString subs = ts("(SELECT COALESCE(SUM(CCUR(d2.Summa)), 0) FROM Dogovor d2 WHERE d2.DOG_ID = Dogovor.\"Код\" "
                         "AND (d2.ORIGIN_ID = 0 OR d2.ORIGIN_ID IS NULL))");
  money(ts("%1 - (%2 + %3)").arg(kTotalsSum, subs, costs.arg(tl("SUMMA_FACT"), own)), tl("rent_fact"),
        ts("Договор-(субподряды+фактические затраты)"));
  money(ts("%1 - (%2 + %3)").arg(kTotalsSum, subs, costs.arg(tl("SUMMA_PLAN"), own)), tl("rent_plan"),
        ts("Договор-(субподряды+плановые затраты)"));
  money(ts("%1 - %2").arg(kTotalsSum, costs.arg(tl("SUMMA_FACT"), own)), tl("DOG_PLAT_SUM"), ts("Сумма договора-сумма факт. затрат"));
  b.add({ts("(SELECT r.NOMER FROM REQUESTS r WHERE r.ID = Dogovor.ID_REQUEST)"), {}}, tl("NOMER_REQUEST"));
  b.add({ts("(SELECT ca.NAME_SHORT FROM Spisok_agent sa JOIN ContrAgent ca ON ca.\"Код\" = sa.AGENT_ID "
           "WHERE sa.DOG_ID = Dogovor.\"Код\" AND ca.MYORG <> 0 ORDER BY sa.\"Код\" LIMIT 1)"),
         {}},
        tl("CONTR_NASH_STR"));
  b.add({ts("substr(Dogovor.Predmet, 1, 1500)"), {}}, tl("Predmet1"));
  b.add({ts("COALESCE((SELECT MAX(c.CHECK_FIELD) FROM CHECK_DOC c WHERE c.ID_USER = ? AND c.ID_DOC = Dogovor.\"Код\"), 0)"),
         {userId}},
        tl("CHECK_FIELD"));
  return b;
}

}  // namespace

QString documentSideSuffix(const SumTotalsFilter& f) {
  switch (f.side) {
    case DocumentSide::All: return {};
    case DocumentSide::Income: return ts(" (доход)");
    case DocumentSide::Expense: return ts(" (расход)");
    case DocumentSide::Other: return ts(" (%1)").arg(f.sideValue);
  }
  return {};
}

RegisterReport sumTotalsReport(const SumTotalsFilter& f) {
  TotalsBuilt b = buildTotals(f, 0);
  RegisterReport r{RegisterReportKind::OpenContracts, ts("Сформировать"), tl("ToolButton33"), ts("Итоги по суммам"),
                   ts("Период с"), tl("Dogovor.Data_z"), tl("Dogovor.\"Код\""), tl("cxGridDBTableView9"), {},
                   tl("Dogovor.\"Код\" <> 0"), b.columns, {}};
  return r;
}

db::SqlPiece buildSumTotalsReport(const Session& session, const SumTotalsFilter& f) {
  const TotalsBuilt b = buildTotals(f, session.userId);
  RegisterReport r = sumTotalsReport(f);
  // The computed columns come first: a name also in Dogovor (CHECK_FIELD, ostatok) is read as theirs.
  r.selectSql = ts("SELECT %1, Dogovor.*, Dogovor.\"Код\" AS RowKey, Dogovor.\"Код\" AS DocKOD, Dogovor.Noner_doc AS DocNumber "
                  "FROM Dogovor")
                    .arg(b.select.join(tl(", ")));
  r.selectBinds = b.binds;
  QList<db::SqlPiece> more;
  if (f.roleOn && !f.role.trimmed().isEmpty())
    more << db::SqlPiece{ts("EXISTS (SELECT 1 FROM Spisok_agent ra WHERE ra.DOG_ID = Dogovor.\"Код\" AND %1)")
                             .arg(db::containsBound(tl("COALESCE(ra.rol_contr, '')"))),
                         {f.role.trimmed()}};
  if (f.kindOn && !f.kind.isEmpty() && f.kind != ts("Все")) {
    // "Другой" is a contract without a kind, whether its kind is empty or missing.
    if (f.kind == ts("Другой"))
      more << db::SqlPiece{ts("COALESCE(Dogovor.Dop_d3, '') = ''"), {}};
    else
      more << db::SqlPiece{ts("Dogovor.Dop_d3 = ?"), {f.kind}};
  }
  const ReportFilter base{f.from, f.to, f.folderOn, f.folderId};
  return buildRegisterReport(session, r, base, std::nullopt, more);
}

const QStringList& sumTotalsGroups() {
  static const QStringList g = {ts("Все"), ts("Счета"), ts("Акты"), ts("УПД"), ts("Счет фактуры"),
                                ts("КС-2"), ts("КС-3"), ts("ТОРГ-12")};
  return g;
}

namespace {
QStringList groupColumns(const TotalsGroup& g) {
  QStringList out;
  for (const char* part : {"ALL", "CHECK", "UNCHECK"})
    for (const char* when : {"FACT", "PLAN"}) out << ts("SUMM_%1_%2_%3").arg(tl(part), tl(g.key), tl(when));
  if (*g.dogCheck) out << tl(g.dogCheck);
  return out;
}
}  // namespace

QStringList sumTotalsSwitchedColumns() {
  QStringList out;
  for (const TotalsGroup& g : kTotalsGroups) out << groupColumns(g);
  for (const char* c : kTotalsGeneral) out << tl(c);
  return out;
}

QStringList sumTotalsShownColumns(const QString& item) {
  static const std::pair<const char*, const char*> items[] = {{"Счета", "SHET"}, {"Акты", "ACT"},   {"УПД", "UPD"},
                                                              {"Счет фактуры", "SHETF"}, {"КС-2", "KS2"},
                                                              {"КС-3", "KS3"}, {"ТОРГ-12", "TORG12"}};
  for (const auto& [caption, key] : items)
    if (item == ts(caption))
      for (const TotalsGroup& g : kTotalsGroups)
        if (qstrcmp(g.key, key) == 0) return groupColumns(g);
  return sumTotalsSwitchedColumns();
}

}  // namespace kv::contractreg
