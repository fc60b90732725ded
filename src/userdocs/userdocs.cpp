/*
 * Keeps user documents, their kinds and their parameters in DOC_USER, DOC_SH, PARAMETR and
 * PARAM_DOC, including the DOC_USER columns that hold parameter values. A parameter row names its
 * column in NAME_FIELD, so createParam and deleteParam change the table's structure along with the
 * row, and firstMissingColumn tells whether the two still agree. Plain reads take a Database,
 * while changes take a Session for its rights and journal. A change typically checks the right,
 * works in a transaction, writes its journal entry and commits last, so a Refusal thrown on the
 * way leaves nothing committed. Deletions return file keys, which the caller needs after the
 * commit.
 */
#include "userdocs/userdocs.h"

#include <QDateTime>
#include <QSqlQuery>

#include "core/contracts/contractops.h"
#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/runtimecolumns.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::userdocs {

namespace {

const QString kTable = QStringLiteral("DOC_USER");

// DOC_USER's own columns: never a parameter's.
const QStringList& fixedColumns() {
  // deleteParam hands this list to the column drop as the names it must not touch. A new built-in
  // column of DOC_USER belongs here too.
  static const QStringList c = {QStringLiteral("KOD"),    QStringLiteral("TYPE_DOC"), QStringLiteral("NOMER_DOC"),
                                QStringLiteral("DOCNOMER"), QStringLiteral("DOG_ID"), QStringLiteral("AGENT1"),
                                QStringLiteral("AGENT2"), QStringLiteral("AGENT3"),   QStringLiteral("AGENT4")};
  return c;
}

// Directory shares the Memo column type with the large text. An int outside the enum matches no
// case, falls out of the switch and reaches the throw, so no column is made for an unknown type.
db::ColType columnType(int type) {
  switch (ParamType(type)) {
    case ParamType::Text: return db::ColType::Text;
    case ParamType::Date: return db::ColType::DateTime;
    case ParamType::Memo:
    case ParamType::Directory: return db::ColType::Memo;
    case ParamType::Number: return db::ColType::Float;
  }
  throw Refusal(QStringLiteral("Неизвестный тип параметра."));
}

// Reads by position, so the query must select exactly kParamColumns, in that order.
Param paramOf(const QSqlQuery& q) {
  Param p;
  p.id = q.value(0).toLongLong();
  p.name = q.value(1).toString();
  p.type = q.value(2).toInt();
  p.control = q.value(3).toString();
  p.comment = q.value(4).toString();
  p.field = q.value(5).toString();
  // NULL, zero and negative widths all become 150, while a stored 80 stays 80. createParam and
  // editParam apply the same default when they write.
  p.width = q.value(6).isNull() || q.value(6).toInt() <= 0 ? 150 : q.value(6).toInt();
  return p;
}

// The order is tied to the indexes in paramOf: a column added in the middle shifts every value
// after it.
const QString kParamColumns = QStringLiteral("KOD, NAME_PAR, TYPE_PAR, NAME_CONTROL, COMMENT_PAR, NAME_FIELD, WIDTH_FIELD");

// The SQL given here must select kParamColumns first, since each row goes through paramOf.
QList<Param> readParams(const db::Database& db, const QString& sql, const QVariantList& binds) {
  QList<Param> out;
  QSqlQuery q = db.exec(sql, binds);
  while (q.next()) out << paramOf(q);
  return out;
}

// Returns the trimmed name, and callers store that result rather than the raw input. A name of
// spaces only counts as empty and is refused.
QString checkedName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) throw Refusal(QStringLiteral("Не указано наименование параметра."));
  return n;
}

// The bodies of these files' rows, deleted in the caller's transaction.
// A document goes with what hangs on it (files, tasks with theirs, movements), as it would with
// its contract.
QList<qint64> deleteDocumentsRows(const Session& s, const QList<qint64>& documents) {
  // Collects the file keys of all the documents into one list. The rows go now, but the keys have
  // to outlive them, because the caller removes the bodies only once its transaction has
  // committed.
  QList<qint64> files;
  for (qint64 d : documents) files += contracts::DeleteOwnedRow(s, QStringLiteral("DOC_USER"), d);
  return files;
}

}  // namespace

// The bounds mirror the values of ParamType, 1 for Text to 5 for Number. A type added to the enum
// needs this range, columnType and paramTypeCaption changed together.
bool isParamType(int type) { return type >= 1 && type <= 5; }

QString paramTypeCaption(ParamType type) {
  switch (type) {
    case ParamType::Text: return QStringLiteral("Текст");
    case ParamType::Date: return QStringLiteral("Дата");
    case ParamType::Memo: return QStringLiteral("Большой текст");
    case ParamType::Directory: return QStringLiteral("Справочник");
    case ParamType::Number: return QStringLiteral("Число");
  }
  // Reached only by a value cast from an int outside the enum; the caption is then empty and
  // nothing is thrown.
  return {};
}

QList<Param> allParams(const db::Database& db) {
  return readParams(db, QStringLiteral("SELECT %1 FROM PARAMETR ORDER BY NAME_PAR COLLATE RUSSIAN, KOD").arg(kParamColumns), {});
}

QList<Param> kindParams(const db::Database& db, qint64 kind) {
  // The IN subquery yields a parameter once even if PARAM_DOC holds the same pair twice, which a
  // join would repeat.
  return readParams(db,
                    QStringLiteral("SELECT %1 FROM PARAMETR WHERE KOD IN (SELECT KOD_PAR FROM PARAM_DOC WHERE KOD_SH = ?) "
                                   "ORDER BY KOD").arg(kParamColumns),
                    {kind});
}

std::optional<Param> readParam(const db::Database& db, qint64 id) {
  const QList<Param> p = readParams(db, QStringLiteral("SELECT %1 FROM PARAMETR WHERE KOD = ?").arg(kParamColumns), {id});
  if (p.isEmpty()) return std::nullopt;
  return p.first();
}

QList<KindParam> kindParamRows(const db::Database& db, qint64 kind) {
  QList<KindParam> out;
  // The name comes from a subquery, not a join, so a PARAM_DOC row whose parameter is gone is
  // still listed, with an empty name, and can be removed by its key. ORDER BY 3 sorts by that
  // name.
  QSqlQuery q = db.exec(QStringLiteral("SELECT d.KOD, d.KOD_PAR, (SELECT p.NAME_PAR FROM PARAMETR p WHERE p.KOD = d.KOD_PAR) "
                                       "FROM PARAM_DOC d WHERE d.KOD_SH = ? ORDER BY 3 COLLATE RUSSIAN, d.KOD"),
                        {kind});
  while (q.next()) out << KindParam{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()};
  return out;
}

std::optional<Param> firstMissingColumn(const db::Database& db, const QList<Param>& params) {
  // The column list is read once for all the parameters. An empty parameter list gives nothing,
  // the same answer as when every column is present.
  const QStringList have = db.columns(kTable);
  for (const Param& p : params) {
    // The name must pass the runtime column test as well as exist: a NAME_FIELD of "KOD" would be
    // found in the table, yet it is a built-in column and not a parameter's. Case is ignored in
    // the comparison.
    const bool present = db::isRuntimeColumnName(p.field) &&
                         std::any_of(have.begin(), have.end(), [&](const QString& c) { return c.compare(p.field, Qt::CaseInsensitive) == 0; });
    if (!present) return p;
  }
  return std::nullopt;
}

QString missingColumnMessage(const Param& p) {
  // Both values go into a single arg call, so a "%2" inside a parameter's name is not taken for a
  // placeholder.
  return QStringLiteral("Для параметра \"%1\" в таблице документов нет столбца \"%2\". Документ не может быть открыт.")
      .arg(p.name, p.field);
}

qint64 createParam(const Session& s, const ParamInput& in) {
  requireRight(s, kDocsBan);
  const QString name = checkedName(in.name);
  // Checked before the transaction opens, so an unknown type is refused before the table is
  // touched.
  if (!isParamType(in.type)) throw Refusal(QStringLiteral("Неизвестный тип параметра."));
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Numbers are gathered from both NAME_FIELD and NAME_CONTROL, so a row where they differ
  // reserves both. A control "control9" loses its first 7 characters and is added as "field9",
  // which keeps 9 from being given out again.
  QStringList taken;
  QSqlQuery q = db.exec(QStringLiteral("SELECT NAME_FIELD, NAME_CONTROL FROM PARAMETR"));
  while (q.next()) {
    taken << q.value(0).toString();
    // "control" + n holds the same number.
    taken << QStringLiteral("field") + q.value(1).toString().mid(7);
  }
  const qint64 n = db::nextRuntimeColumnNumber(db, kTable, taken);
  // The column and the control get the same number n, which the scan above relies on.
  const QString field = db::kRuntimeColumnPrefix + QString::number(n);
  // The column first: a clash refuses before any row exists, and the transaction takes back both.
  db.exec(db::addRuntimeColumnSql(db, kTable, field, columnType(in.type)));
  const qint64 id = db.insert(QStringLiteral("PARAMETR"),
                              {{QStringLiteral("NAME_PAR"), name},
                               {QStringLiteral("TYPE_PAR"), in.type},
                               {QStringLiteral("NAME_CONTROL"), QStringLiteral("control") + QString::number(n)},
                               {QStringLiteral("COMMENT_PAR"), in.type == int(ParamType::Directory) ? in.directoryKind : QString()},
                               {QStringLiteral("NAME_FIELD"), field},
                               {QStringLiteral("WIDTH_FIELD"), in.width > 0 ? in.width : 150}});
  AddJournalEntry(s, QStringLiteral("Добавление параметра"), QStringLiteral("Добавлен параметр документов '%1'").arg(name));
  t.commit();
  return id;
}

void editParam(const Session& s, qint64 id, const ParamInput& in) {
  requireRight(s, kDocsBan);
  const QString name = checkedName(in.name);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // The stored row is read first because the type comes from it, not from the input: in.type is
  // ignored, and COMMENT_PAR is kept only for a stored Directory and emptied for other types.
  const std::optional<Param> p = readParam(db, id);
  if (!p) throw Refusal(QStringLiteral("Параметр не найден. Возможно, его удалил другой пользователь."));
  db.exec(QStringLiteral("UPDATE PARAMETR SET NAME_PAR = ?, WIDTH_FIELD = ?, COMMENT_PAR = ? WHERE KOD = ?"),
          {name, in.width > 0 ? in.width : 150, p->type == int(ParamType::Directory) ? in.directoryKind : QString(), id});
  // Only a rename reaches the journal; a new width or directory kind alone leaves no entry.
  if (p->name != name)
    AddJournalEntry(s, QStringLiteral("Изменение параметра"),
                    QStringLiteral("Параметр документов '%1' переименован в '%2'").arg(p->name, name));
  t.commit();
}

void deleteParam(const Session& s, qint64 id) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<Param> p = readParam(db, id);
  if (!p) throw Refusal(QStringLiteral("Параметр не найден. Возможно, его удалил другой пользователь."));
  // The links to kinds go before the parameter itself, so no PARAM_DOC row is left pointing at a
  // deleted key.
  db.exec(QStringLiteral("DELETE FROM PARAM_DOC WHERE KOD_PAR = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM PARAMETR WHERE KOD = ?"), {id});
  // A row whose column is already gone is only deleted; any other name is refused whole.
  if (!db::storedColumnName(db, kTable, p->field).isEmpty() || !db::isRuntimeColumnName(p->field))
    db.exec(db::dropRuntimeColumnSql(db, kTable, p->field, fixedColumns()));
  AddJournalEntry(s, QStringLiteral("Удаление параметра"), QStringLiteral("Удален параметр документов '%1'").arg(p->name));
  t.commit();
}

void addParamToKind(const Session& s, qint64 kind, qint64 param) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Tested before the parameter's existence, so a pair already present gets the kAlreadyInKind
  // message whether or not the PARAMETR row is still there.
  if (db.hasRows(QStringLiteral("SELECT 1 FROM PARAM_DOC WHERE KOD_SH = ? AND KOD_PAR = ?"), {kind, param}))
    throw Refusal(kAlreadyInKind);
  if (!readParam(db, param)) throw Refusal(QStringLiteral("Параметр не найден. Возможно, его удалил другой пользователь."));
  db.insert(QStringLiteral("PARAM_DOC"), {{QStringLiteral("KOD_PAR"), param}, {QStringLiteral("KOD_SH"), kind}});
  t.commit();
}

void removeParamFromKind(const Session& s, qint64 paramDocKey) {
  requireRight(s, kDocsBan);
  s.database().exec(QStringLiteral("DELETE FROM PARAM_DOC WHERE KOD = ?"), {paramDocKey});
}

QList<Kind> kinds(const db::Database& db) {
  QList<Kind> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, NAME_SH FROM DOC_SH ORDER BY NAME_SH COLLATE RUSSIAN, KOD"));
  while (q.next()) out << Kind{q.value(0).toLongLong(), q.value(1).toString()};
  return out;
}

qint64 addKind(const Session& s, const QString& name) {
  requireRight(s, kDocsBan);
  const QString n = name.trimmed();
  if (n.isEmpty()) throw Refusal(QStringLiteral("Не указано наименование шаблона."));
  db::Transaction t(s.database());
  const qint64 id = s.database().insert(QStringLiteral("DOC_SH"), {{QStringLiteral("NAME_SH"), n}});
  AddJournalEntry(s, QStringLiteral("Добавление типа документа"), QStringLiteral("Добавлен тип документа '%1'").arg(n));
  t.commit();
  return id;
}

QList<qint64> deleteKind(const Session& s, qint64 kind) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // The keys are collected in full before any deletion, so the cursor is not walking DOC_USER
  // while its rows are being removed.
  QList<qint64> docs;
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM DOC_USER WHERE TYPE_DOC = ?"), {kind});
  while (q.next()) docs << q.value(0).toLongLong();
  // Read while the DOC_SH row still exists: the journal entry below is written after that row is
  // deleted.
  const QString name = kindName(db, kind);
  const QList<qint64> files = deleteDocumentsRows(s, docs);
  db.exec(QStringLiteral("DELETE FROM PARAM_DOC WHERE KOD_SH = ?"), {kind});
  db.exec(QStringLiteral("DELETE FROM DOC_SH WHERE KOD = ?"), {kind});
  AddJournalEntry(s, QStringLiteral("Удаление типа документа"),
                  QStringLiteral("Удален тип документа '%1' и его документы (%2)").arg(name).arg(docs.size()));
  t.commit();
  return files;
}

// Only the dots and colons go and the space stays, so a time of 09:05:03 ends the number as "
// 090503". The precision is one second, so two documents made within the same second get the same
// number.
QString newDocumentNumber(const QDateTime& now) {
  QString n = now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  n.remove(QLatin1Char('.'));
  n.remove(QLatin1Char(':'));
  return n;
}

qint64 addDocument(const Session& s, qint64 kind, qint64 contractId) {
  const db::Database& db = s.database();
  // A new document has no stored contract, hence the 0; the right depends only on the contract it
  // is about to be bound to.
  requireDocumentRight(s, 0, contractId);
  db::Transaction t(db);
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM DOC_SH WHERE KOD = ?"), {kind}))
    throw Refusal(QStringLiteral("Тип документа не найден. Возможно, его удалил другой пользователь."));
  QVariantMap v{{QStringLiteral("TYPE_DOC"), kind}, {QStringLiteral("NOMER_DOC"), newDocumentNumber(s.now())}};
  // Without a contract neither DOG_ID nor DOCNOMER is set, and readers turn the missing DOG_ID
  // into 0. DOCNOMER is a copy taken now: a later change of the contract's number does not reach
  // it, while NDOC in documentsQuery is read afresh.
  if (contractId > 0) {
    v.insert(QStringLiteral("DOG_ID"), contractId);
    v.insert(QStringLiteral("DOCNOMER"),
             db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString());
  }
  const qint64 id = db.insert(kTable, v);
  AddJournalEntry(s, QStringLiteral("Добавление документа"),
                  QStringLiteral("Добавлен пользовательский документ № '%1' (%2)").arg(v.value(QStringLiteral("NOMER_DOC")).toString(), kindName(db, kind)));
  t.commit();
  return id;
}

QList<qint64> deleteDocument(const Session& s, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<Document> d = readDocument(db, id);
  // A document already gone is not an error: the list is empty, and no right is checked and no
  // journal entry is made.
  if (!d) return {};
  // The right depends on the contract stored in the row, so this check can only follow the read.
  requireDocumentRight(s, d->contractId, d->contractId);
  const QList<qint64> files = deleteDocumentsRows(s, {id});
  AddJournalEntry(s, QStringLiteral("Удаление документа"), QStringLiteral("Удален пользовательский документ № '%1'").arg(d->number));
  t.commit();
  return files;
}

// Builds the SQL and its positional binds side by side without running them. The binds must stay
// in the order of the question marks: kind, then the contract if given, then those of the
// visibility conditions.
db::SqlPiece documentsQuery(const Session& s, qint64 kind, qint64 contractId) {
  db::SqlPiece p;
  const db::SqlPiece outside = contracts::outsideDeletedFolder(QStringLiteral("Dogovor.Papka"));
  const db::SqlPiece access = contracts::contractAccess(s);
  // These conditions name the table as Dogovor, without an alias. That is why the last EXISTS
  // below leaves Dogovor unaliased while the other subqueries call it g; an alias there would
  // break the column references.
  QString seen = outside.sql;
  QVariantList seenBinds = outside.binds;
  if (!access.isEmpty()) {
    seen += QStringLiteral(" AND ") + access.sql;
    seenBinds += access.binds;
  }
  p.sql = QStringLiteral("SELECT d.*, (SELECT g.Noner_doc FROM Dogovor g WHERE g.\"Код\" = d.DOG_ID) AS NDOC "
                         "FROM DOC_USER d WHERE d.TYPE_DOC = ?");
  p.binds << kind;
  if (contractId > 0) {
    p.sql += QStringLiteral(" AND d.DOG_ID = ?");
    p.binds << contractId;
  }
  // A document of no contract, or of one that is gone, stays in sight.
  p.sql += QStringLiteral(" AND (COALESCE(d.DOG_ID, 0) = 0 OR NOT EXISTS (SELECT 1 FROM Dogovor g WHERE g.\"Код\" = d.DOG_ID) "
                          "OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = d.DOG_ID AND %1))").arg(seen);
  // Added last because the visibility conditions stand at the very end of the SQL.
  p.binds += seenBinds;
  return p;
}

std::optional<Document> readDocument(const db::Database& db, qint64 id) {
  // COALESCE makes an empty DOG_ID 0, so callers can test contractId > 0 for a bound document.
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, TYPE_DOC, COALESCE(DOG_ID, 0), NOMER_DOC, DOCNOMER, AGENT1, AGENT2, AGENT3, AGENT4 "
                                       "FROM DOC_USER WHERE KOD = ?"), {id});
  if (!q.next()) return std::nullopt;
  Document d;
  d.id = q.value(0).toLongLong();
  d.kind = q.value(1).toLongLong();
  d.contractId = q.value(2).toLongLong();
  d.number = q.value(3).toString();
  d.contractNumber = q.value(4).toString();
  // AGENT1 to AGENT4 are columns 5 to 8 of the query, so agents[0] is AGENT1 and agents[3] is
  // AGENT4.
  for (int i = 0; i < 4; ++i) d.agents[i] = q.value(5 + i).toString();
  return d;
}

QStringList contractParties(const db::Database& db, qint64 contractId) {
  QStringList out;
  // Zero or a negative key means no contract, answered with an empty list without a query.
  if (contractId <= 0) return out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT Name_ag FROM Spisok_agent WHERE DOG_ID = ? ORDER BY \"Код\""), {contractId});
  while (q.next()) out << q.value(0).toString();
  return out;
}

// A contract on either side calls for the contract documents right in addition to the documents
// right, not instead of it. Taking a document off contract 12 (stored 12, new 0) therefore needs
// both, while a document with no contract before or after needs only the second.
bool mayChangeDocument(const Session& s, qint64 storedContractId, qint64 newContractId) {
  if ((storedContractId > 0 || newContractId > 0) && !s.rights.may(kContractDocsBan)) return false;
  return s.rights.may(kDocsBan);
}

// The throwing form of mayChangeDocument, for code about to write; the other serves callers that
// only need the answer.
void requireDocumentRight(const Session& s, qint64 storedContractId, qint64 newContractId) {
  if (!mayChangeDocument(s, storedContractId, newContractId)) throw RightError(kNoRightMessage);
}

QByteArray kindTemplate(const db::Database& db, qint64 kind) {
  // A kind whose PRINT_FORM is NULL gives an empty array, so callers should test for emptiness
  // before using it as a template.
  return db.scalar(QStringLiteral("SELECT PRINT_FORM FROM DOC_SH WHERE KOD = ?"), {kind}).toByteArray();
}

QString kindName(const db::Database& db, qint64 kind) {
  return db.scalar(QStringLiteral("SELECT NAME_SH FROM DOC_SH WHERE KOD = ?"), {kind}).toString();
}

// Replaces the whole stored template with the bytes given, without looking into them. The update
// and its journal entry commit together.
void storeKindTemplate(const Session& s, qint64 kind, const QByteArray& bytes) {
  requireRight(s, kDocsBan);
  db::Transaction t(s.database());
  s.database().exec(QStringLiteral("UPDATE DOC_SH SET PRINT_FORM = ? WHERE KOD = ?"), {bytes, kind});
  AddJournalEntry(s, QStringLiteral("Изменение типа документа"),
                  QStringLiteral("Изменена печатная форма типа документа '%1'").arg(kindName(s.database(), kind)));
  t.commit();
}

}  // namespace kv::userdocs
