#include "userdocs/userspecprint.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "templates/report/printcolumns.h"
#include "userdocs/userspecs.h"

namespace kv::userdocs {

namespace {

report::DataSet run(const db::Database& db, const QString& name, const QString& sql, const QVariantList& binds,
                    report::AliasList aliases) {
  report::DataSet set;
  set.name = name;
  set.aliases = std::move(aliases);
  QSqlQuery q = db.exec(sql, binds);
  const QSqlRecord r = q.record();
  for (int i = 0; i < r.count(); ++i) set.columns << r.fieldName(i);
  while (q.next()) {
    QVariantList row;
    for (int i = 0; i < r.count(); ++i) row << q.value(i);
    set.rows.push_back(std::move(row));
  }
  return set;
}

}  // namespace

report::DataSets userSpecDataSets(const db::Database& db, qint64 specificationId) {
  const QString typeId = db.scalar(QStringLiteral("SELECT TYPE_ID FROM SPECIF_USER WHERE ID = ?"), {specificationId}).toString();
  const QList<SpecParam> header = specParams(db, typeId, true), lines = specParams(db, typeId, false);
  report::DataSets sets;
  QVariantList binds;
  const QString h = headerColumnsForRun(header, true, binds);
  binds << specificationId;
  sets.push_back(run(db, QStringLiteral("Основные"),
                     QStringLiteral("SELECT (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = SPECIF_USER.DOG_ID) AS NDOC, ") + h +
                         QStringLiteral(" SPECIF_USER.ID, TYPE_ID, DOG_ID, DOC_NUM, DOC_DATE FROM SPECIF_USER WHERE SPECIF_USER.ID = ?"),
                     binds, captionPairs(header)));
  binds.clear();
  const QString l = lineColumnsForRun(lines, true, binds);
  binds << specificationId;
  sets.push_back(run(db, QStringLiteral("Спецификация"),
                     QStringLiteral("SELECT ") + l + QStringLiteral(" SPECIF_USER_ITEM.ID FROM SPECIF_USER_ITEM WHERE DOC_ID = ? ORDER BY SPECIF_USER_ITEM.ID"),
                     binds, captionPairs(lines)));
  sets.push_back(run(db, QStringLiteral("Документ"),
                     QStringLiteral("SELECT (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = SPECIF_USER.DOG_ID) AS NDOC, "
                                    "ID, TYPE_ID, DOG_ID, DOC_NUM, DOC_DATE FROM SPECIF_USER WHERE ID = ?"),
                     {specificationId},
                     {{QStringLiteral("NDOC"), QStringLiteral("НомерДоговора")},
                      {QStringLiteral("DOC_NUM"), QStringLiteral("НомерДокумента")},
                      {QStringLiteral("DOC_DATE"), QStringLiteral("ДатаДокумента")}}));
  const qint64 contract = db.scalar(QStringLiteral("SELECT COALESCE(DOG_ID, 0) FROM SPECIF_USER WHERE ID = ?"), {specificationId}).toLongLong();
  sets.push_back(run(db, QStringLiteral("Договор"), report::contractSelectSql(QStringLiteral("Dogovor.\"Код\" = ?")), {contract},
                     report::aliasesOf(report::contractPrintColumns())));
  return sets;
}

}  // namespace kv::userdocs
