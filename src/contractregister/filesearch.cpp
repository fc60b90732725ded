#include "contractregister/filesearch.h"

#include "core/contracts/visibility.h"
#include "core/db/sqldialect.h"
#include "core/session.h"

namespace kv::contractreg {

namespace {

QString fsU(const char* s) { return QString::fromUtf8(s); }

// What one kind's select is made of (names the program chose).
struct KindSource {
  FileOwnerKind kind;
  QString from;        // the file table joined with its owner
  QString ownerWhere;  // the owner's own condition, empty = none
  QString number;      // NOMERD
  QString idObject;    // IDOBJECT
  QString ownerName;   // searched by "Номер документа/ контрагент"
  QString ownerDate;   // "Дата документа"; empty: the kind has none
  QString dop;         // DOP
  QString ownerContract;  // the key of the contract the owner belongs to; empty: contract files
};

// The result columns of a file row of either table.
QString fileColumns(bool contract) {
  return contract ? fsU("f.\"Код\" AS ROWKEY, f.\"Код\" AS ID, f.name_file AS COMMENT, f.file AS FILENAME, ")
                  : fsU("-f.KOD AS ROWKEY, f.KOD AS ID, f.COMMENT AS COMMENT, f.NAME_FILES AS FILENAME, ");
}

const QList<KindSource>& fileKindSources() {
  static const QList<KindSource> s = [] {
    const QString shownZ = db::shownDateText(fsU("Dogovor.Data_z"));
    QList<KindSource> l;
    l.append({FileOwnerKind::Contract, fsU("Files f JOIN Dogovor ON Dogovor.\"Код\" = f.DOG_ID"), {},
              fsU("Dogovor.Noner_doc"), fsU("CAST(f.DOG_ID AS TEXT)"), fsU("Dogovor.Noner_doc"), fsU("Dogovor.Data_z"),
              fsU("COALESCE(Dogovor.Noner_doc, '') || ' ' || COALESCE(%1, '')").arg(shownZ), {}});
    l.append({FileOwnerKind::Counterparty, fsU("FILES_OTHE f JOIN ContrAgent c ON f.KOD_OBJ = '___' || c.\"Код\""),
              fsU("f.IS_FILES = '9'"), fsU("''"), fsU("f.KOD_OBJ"), fsU("c.name_agent"), {}, fsU("c.name_agent"), {}});
    l.append({FileOwnerKind::Request, fsU("FILES_OTHE f JOIN REQUESTS r ON f.KOD_OBJ = CAST(r.ID AS TEXT)"),
              fsU("f.IS_FILES = '40'"), fsU("''"), fsU("f.KOD_OBJ"), fsU("r.NOMER"), fsU("r.DATEREQUEST"),
              fsU("COALESCE(r.NOMER, '') || ' ' || COALESCE(%1, '')").arg(db::shownDateText(fsU("r.DATEREQUEST"))),
              fsU("r.DOC_ID")});
    l.append({FileOwnerKind::Letter, fsU("FILES_OTHE f JOIN Letters l ON f.KOD_OBJ = l.NOMER"), fsU("f.IS_FILES = '2'"),
              fsU("l.NOMER"), fsU("CAST(l.KOD AS TEXT)"), fsU("l.NOMER"), fsU("l.DATE_START"),
              fsU("COALESCE(l.NOMER, '') || ' ' || COALESCE(%1, '')").arg(db::shownDateText(fsU("l.DATE_START"))),
              fsU("l.DOG_ID")});
    l.append({FileOwnerKind::Tender, fsU("FILES_OTHE f JOIN Tenders t ON f.KOD_OBJ = CAST(t.ID AS TEXT)"),
              fsU("f.IS_FILES IN ('21', '22', '23', '24')"), fsU("''"), fsU("f.KOD_OBJ"), fsU("t.Name_tender"),
              fsU("t.Date_tender"),
              fsU("COALESCE(t.Name_tender, '') || ' ' || COALESCE(%1, '')").arg(db::shownDateText(fsU("t.Date_tender"))),
              fsU("t.linkDogKod")});
    return l;
  }();
  return s;
}

db::SqlPiece fsContains(const QString& column, const QString& value) {
  return {db::containsBound(column), {value}};
}

db::SqlPiece fsPeriod(const QString& dateExpr, const QDate& from, const QDate& to, const QDate& today) {
  return contracts::contractPeriodCondition({shell::PeriodChoice::Range, from, to}, today, dateExpr);
}

// An object of another register: it belongs to no contract or to one the user may see.
db::SqlPiece ownedByVisibleContract(const Session& session, const QString& contractExpr) {
  const db::SqlPiece access = contracts::contractAccess(session);
  if (access.isEmpty()) return {};
  return {fsU("COALESCE(%1, 0) = 0 OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = %1 AND %2)")
              .arg(contractExpr, access.sql),
          access.binds};
}

db::SqlPiece kindSelect(const Session& session, const KindSource& k, const FileSearchFilter& f) {
  const bool contract = k.kind == FileOwnerKind::Contract;
  QList<db::SqlPiece> where;
  if (!k.ownerWhere.isEmpty()) where << db::SqlPiece{k.ownerWhere, {}};
  if (contract)
    where << contracts::contractVisibility(session, {}, session.now().date());
  else if (!k.ownerContract.isEmpty())
    where << ownedByVisibleContract(session, k.ownerContract);
  const QString nameCol = contract ? fsU("f.file") : fsU("f.NAME_FILES");
  const QString commentCol = contract ? fsU("f.name_file") : fsU("f.COMMENT");
  if (!f.fileName.isEmpty()) where << fsContains(nameCol, f.fileName);
  if (!f.comment.isEmpty()) where << fsContains(commentCol, f.comment);
  if (!f.owner.isEmpty()) where << fsContains(k.ownerName, f.owner);
  if (!f.content.isEmpty()) {
    // The text index finds the few rows that can hold the text; the comparison settles them.
    if (db::textIndexCovers(f.content))
      where << db::SqlPiece{db::inTextIndex(contract ? fsU("Files_text") : fsU("FILES_OTHE_text"),
                                            contract ? fsU("f.\"Код\"") : fsU("f.KOD")),
                            {f.content}};
    where << fsContains(fsU("f.TEXT_DATA"), f.content);
  }
  const QDate today = session.now().date();
  where << fsPeriod(fsU("f.DATE_ADD"), f.addedFrom, f.addedTo, today);
  if (!k.ownerDate.isEmpty()) where << fsPeriod(k.ownerDate, f.ownerFrom, f.ownerTo, today);
  const db::SqlPiece cond = db::allOf(where);
  db::SqlPiece s;
  s.sql = fsU("SELECT ") + fileColumns(contract) +
          fsU("%1 AS IDOBJECT, f.DATE_ADD AS DATE_ADD, %2 AS IS_FILES, f.IS_CAT AS IS_CAT, f.IS_LINK AS IS_LINK, "
            "%3 AS NOMERD, ? AS TYPEOBJECT, %4 AS DOP FROM %5")
              .arg(k.idObject, contract ? fsU("'0'") : fsU("f.IS_FILES"), k.number, k.dop, k.from);
  s.binds << fileOwnerCaption(k.kind);
  if (!cond.isEmpty()) {
    s.sql += fsU(" WHERE ") + cond.sql;
    s.binds << cond.binds;
  }
  return s;
}

}  // namespace

QString fileOwnerCaption(FileOwnerKind kind) {
  switch (kind) {
    case FileOwnerKind::Contract: return fsU("Договор");
    case FileOwnerKind::Counterparty: return fsU("Контрагент");
    case FileOwnerKind::Request: return fsU("Заявка");
    case FileOwnerKind::Letter: return fsU("Письмо");
    case FileOwnerKind::Tender: return fsU("Тендер");
  }
  return {};
}

db::SqlPiece fileSearchQuery(const Session& session, const FileSearchFilter& filter) {
  bool any = false;
  for (bool k : filter.kinds) any = any || k;
  db::SqlPiece out;
  for (const KindSource& k : fileKindSources()) {
    if (any && !filter.kinds[int(k.kind)]) continue;
    const db::SqlPiece s = kindSelect(session, k, filter);
    if (!out.sql.isEmpty()) out.sql += fsU(" UNION ALL ");
    out.sql += s.sql;
    out.binds << s.binds;
  }
  return out;
}

FileHit fileHit(qint64 rowKey, const QString& isFiles, const QString& typeObject, const QString& idObject,
                const QString& number) {
  FileHit h;
  const bool contract = isFiles.trimmed().isEmpty() || isFiles.trimmed() == QLatin1String("0");
  h.table = contract ? files::FileTable::Contract : files::FileTable::Object;
  h.fileKey = rowKey < 0 ? -rowKey : rowKey;
  for (FileOwnerKind k : {FileOwnerKind::Contract, FileOwnerKind::Counterparty, FileOwnerKind::Request,
                          FileOwnerKind::Letter, FileOwnerKind::Tender})
    if (fileOwnerCaption(k) == typeObject) h.owner = k;
  QString id = idObject;
  id.remove(fsU("___"), Qt::CaseInsensitive);
  h.ownerId = id.trimmed().toLongLong();
  h.ownerNumber = number;
  return h;
}

}  // namespace kv::contractreg
