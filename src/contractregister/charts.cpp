#include "contractregister/charts.h"

#include "core/db/database.h"
#include "core/session.h"
#include "contractregister/registerreports.h"

namespace kv::contractreg {

namespace {

QString cs(const char* text) { return QString::fromUtf8(text); }

constexpr quint32 kChartRed = 0xFF0000;
constexpr quint32 kChartGreen = 0x008000;

// One figure's statement through the report builder: the contract key, the period on dateExpr
// and the folder from the filter, the visibility of the contracts always.
db::SqlPiece chartFigure(const Session& session, const QString& select, const QString& key, const QString& dateExpr,
                         const QString& where, const DiagramFilter& f, bool folderOn, QList<db::SqlPiece> more) {
  RegisterReport r;
  r.kind = RegisterReportKind::OpenContracts;
  r.selectSql = select;
  r.contractKey = key;
  r.dateExpr = dateExpr;
  r.baseWhere = where;
  const ReportFilter base{f.from, f.to, folderOn, f.folderId};
  if (f.contractId > 0) more << db::SqlPiece{key + cs(" = ?"), {f.contractId}};
  return buildRegisterReport(session, r, base, std::nullopt, more);
}

// The figures with their slices (values 0), and each slice's statement in `values`.
QList<PieFigure> planFigures(const Session& session, const DiagramFilter& f, bool folderOn, QList<db::SqlPiece>& values) {
  QList<db::SqlPiece> kind;
  if (f.kindOn && !f.kind.isEmpty() && f.kind != cs("Все")) {
    const QString of = cs("ACT.DOC_ID IN (SELECT k.\"Код\" FROM Dogovor k WHERE %1)");
    if (f.kind == cs("Другой"))
      kind << db::SqlPiece{of.arg(cs("COALESCE(k.Dop_d3, '') = ''")), {}};
    else
      kind << db::SqlPiece{of.arg(cs("k.Dop_d3 = ?")), {f.kind}};
  }
  struct Doc {
    const char* name;
    const char* title;
    const char* type;
    bool bills;
  };
  const Doc docs[] = {
      {"ChartBills", "Оплаченные/неоплаченные счета по суммам", "ACT.TYPE_ACT = 2", true},
      {"ChartActs", "Подписанные/неподписанные акты по суммам", "COALESCE(ACT.TYPE_ACT, 0) = 0", false},
      {"ChartKS2", "Подписанные/неподписанные КС-2 по суммам", "ACT.TYPE_ACT = 1", false},
      {"ChartKS3", "Подписанные/неподписанные КС-3 по суммам", "ACT.TYPE_ACT = 10", false},
      {"ChartUPD", "Подписанные/неподписанные УПД по суммам", "ACT.TYPE_ACT = 11", false},
  };
  const bool hideSums = session.hideContractSums;
  QList<PieFigure> out;
  for (const Doc& d : docs) {
    PieFigure p{QString::fromLatin1(d.name), cs(d.title), true, hideSums, {}};
    if (!hideSums) {
      const QString yes = d.bills ? cs("ACT.PLAT_YES = 'Да'") : cs("ACT.CHECK_ACT = 'подписан'");
      const QString no = d.bills ? cs("COALESCE(ACT.PLAT_YES, '') <> 'Да'") : cs("COALESCE(ACT.CHECK_ACT, '') <> 'подписан'");
      const QString select = cs("SELECT COALESCE(SUM(CCUR(ACT.SUMM_ACT)), 0) FROM ACT");
      for (const QString& cond : {no, yes})
        values << chartFigure(session, select, cs("ACT.DOC_ID"), cs("ACT.DATE_ACT"), cs(d.type) + cs(" AND ") + cond, f,
                              folderOn, kind);
      p.slices << ChartSlice{d.bills ? cs("Не оплаченные") : cs("Не подписанные"), 0, kChartRed}
               << ChartSlice{d.bills ? cs("Оплаченные") : cs("Подписанные"), 0, kChartGreen};
    }
    out << p;
  }
  // The contract pies: a contract's own window has none; the kind filter does not apply to them.
  const std::pair<const char*, const char*> contracts[] = {
      {"ChartContractsCount", "\"Расходные\" и \"Доходные\" договоры по кол-ву"},
      {"ChartContractsSum", "\"Расходные\" и \"Доходные\" договоры по сумме"}};
  for (const auto& [name, title] : contracts) {
    const bool bySum = QByteArray(name).endsWith("Sum");
    PieFigure p{QString::fromLatin1(name), cs(title), bySum, f.withoutContractPies || (bySum && hideSums), {}};
    if (!p.hidden) {
      const QString select = bySum ? cs("SELECT COALESCE(SUM(CCUR(Dogovor.Summa)), 0) FROM Dogovor")
                                   : cs("SELECT COUNT(*) FROM Dogovor");
      for (const char* kindText : {"Доходный", "Расходный"})
        values << chartFigure(session, select, cs("Dogovor.\"Код\""), cs("Dogovor.Data_z"),
                              cs("Dogovor.Dop_d3 = '%1'").arg(cs(kindText)), f, folderOn, {});
      p.slices << ChartSlice{cs("Доходные"), 0, kChartRed} << ChartSlice{cs("Расходные"), 0, kChartGreen};
    }
    out << p;
  }
  return out;
}

}  // namespace

DiagramReads diagramReads(const Session& session, const DiagramFilter& f) {
  DiagramReads out;
  const bool folderOn = f.folderOn && f.folderId > 0;
  out.figures = planFigures(session, f, folderOn, out.values);
  if (folderOn) {
    // "Папка" with the folder "Все" chosen narrows nothing: which it is, the read finds out.
    out.folderId = f.folderId;
    planFigures(session, f, false, out.valuesAtRoot);
  }
  return out;
}

QList<PieFigure> readDiagramFigures(const db::Database& db, const DiagramReads& reads) {
  const bool atRoot =
      reads.folderId > 0 &&
      db.scalar(cs("SELECT name_papka FROM Papki WHERE \"Код\" = ?"), {reads.folderId}).toString() == cs("Все");
  const QList<db::SqlPiece>& values = atRoot ? reads.valuesAtRoot : reads.values;
  QList<PieFigure> out = reads.figures;
  qsizetype at = 0;
  for (PieFigure& p : out)
    for (ChartSlice& slice : p.slices) {
      const db::SqlPiece& q = values.at(at++);
      slice.value = db.scalar(q.sql, q.binds).toDouble();
    }
  return out;
}

QList<PieFigure> diagramFigures(const Session& session, const DiagramFilter& f) {
  return readDiagramFigures(session.database(), diagramReads(session, f));
}

QString pictureFileName(const QString& chosen, const QString& selectedFilter) {
  const QString lower = chosen.toLower();
  if (lower.endsWith(QLatin1String(".bmp")) || lower.endsWith(QLatin1String(".png"))) return chosen;
  return chosen + (selectedFilter.contains(QLatin1String("png")) ? QStringLiteral(".png") : QStringLiteral(".bmp"));
}

}  // namespace kv::contractreg
