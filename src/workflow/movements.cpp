/*
 * Keeps the register of document movements: it prepares, loads, compares, writes and deletes them
 * and declares the list that shows them. A save checks the right and the required fields first,
 * then writes the row and its journal entry inside one transaction; for an existing row the stored
 * state is read before the update so that the changes can be named. A document is identified by a
 * kind code together with an id, and the code comes from the position in one fixed list, which
 * ties preparing, saving and listing together.
 */
#include "workflow/movements.h"

#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"

namespace kv::workflow {

namespace {

QString mU(const char* s) { return QString::fromUtf8(s); }

QVariant dbDay(const QDate& d) { return d.isValid() ? QVariant(toDbDate(d)) : QVariant(); }
QString shownDay(const QDate& d) { return d.isValid() ? toShownDate(d) : QString(); }

}  // namespace

// The order is part of the stored data: the position plus one goes into IS_DOC, so reordering
// would give existing rows another kind. The SQL in movementListDeclaration has the same codes 1
// to 3 written out.
QStringList movementDocumentKinds() { return {mU("Договор"), mU("Документ"), mU("Пользовательский документ")}; }

// indexOf gives -1 for a text not in the list, which becomes 0; "Документ" stands at 1 and becomes
// 2. The match is exact, including case and spaces.
int movementKindCode(const QString& kind) { return int(movementDocumentKinds().indexOf(kind)) + 1; }

Movement newMovement(const MovementOwner& o) {
  Movement m;
  // The range check keeps at() inside the list; with another kind the movement stays blank.
  if (o.kind >= 1 && o.kind <= 3) {
    m.docKind = movementDocumentKinds().at(o.kind - 1);
    m.docId = o.id;
    m.docNumber = o.number;
  }
  return m;
}

Movement storedMovement(const db::Database& db, qint64 key) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_MOVE, TYPE_DOC, NOMER_DOC, ID_DOC, DATE_OTP, DATE_POL, OTP, POL, OTP_ID, POL_ID, "
                                       "LIC_OTP, LIC_POL, COMMENT FROM MOVE_DOC WHERE KOD = ?"),
                        {key});
  if (!q.next()) throw db::DbError(mU("Запись не найдена. Возможно, её удалил другой пользователь."));
  // Values are read by position, so the column order of the SELECT and the numbers 0 to 12 must
  // change together.
  Movement m;
  m.type = q.value(0).toString();
  m.docKind = q.value(1).toString();
  m.docNumber = q.value(2).toString();
  m.docId = q.value(3).toLongLong();
  m.sent = dateOfValue(q.value(4));
  m.received = dateOfValue(q.value(5));
  m.sender = q.value(6).toString();
  m.recipient = q.value(7).toString();
  m.senderId = q.value(8).toLongLong();
  m.recipientId = q.value(9).toLongLong();
  m.senderContact = q.value(10).toString();
  m.recipientContact = q.value(11).toString();
  m.comment = q.value(12).toString();
  return m;
}

// Compares the values as shown, so two unset dates count as equal. docId, senderId and recipientId
// are not compared. A comment changed from a to b gives "Комментарий с 'a' на 'b';".
QStringList movementChangeLines(const Movement& b, const Movement& a) {
  QStringList out;
  auto line = [&](const char* label, const QString& o, const QString& n) {
    if (o != n) out << QString::fromUtf8(label) + mU(" с '") + o + mU("' на '") + n + mU("';");
  };
  line("Тип движения", b.type, a.type);
  line("Вид документа", b.docKind, a.docKind);
  line("Номер документа", b.docNumber, a.docNumber);
  line("Дата отправки", shownDay(b.sent), shownDay(a.sent));
  line("Дата получения", shownDay(b.received), shownDay(a.received));
  line("Отправитель", b.sender, a.sender);
  line("Получатель", b.recipient, a.recipient);
  line("Комментарий", b.comment, a.comment);
  line("Контактное лицо (отправитель)", b.senderContact, a.senderContact);
  line("Контактное лицо (получатель)", b.recipientContact, a.recipientContact);
  return out;
}

qint64 saveMovement(const Session& s, qint64 key, const Movement& m) {
  requireRight(s, kMoveBan);
  if (m.docKind.trimmed().isEmpty()) throw Refusal(kMoveNoKind);
  if (m.docNumber.trimmed().isEmpty()) throw Refusal(kMoveNoDocument);
  const int code = movementKindCode(m.docKind);
  if (code == 0) throw Refusal(kMoveNoKind);  // the kind is one of the list, so IS_DOC always matches it
  const db::Database& db = s.database();
  // The commit comes after both the row and its entry, so an exception from either skips it.
  db::Transaction t(db);
  const QVariantMap values{{QStringLiteral("TYPE_MOVE"), m.type},          {QStringLiteral("TYPE_DOC"), m.docKind},
                           {QStringLiteral("IS_DOC"), code},               {QStringLiteral("NOMER_DOC"), m.docNumber},
                           {QStringLiteral("ID_DOC"), m.docId},            {QStringLiteral("DATE_OTP"), dbDay(m.sent)},
                           {QStringLiteral("DATE_POL"), dbDay(m.received)}, {QStringLiteral("OTP"), m.sender},
                           {QStringLiteral("POL"), m.recipient},           {QStringLiteral("OTP_ID"), m.senderId},
                           {QStringLiteral("POL_ID"), m.recipientId},      {QStringLiteral("LIC_OTP"), m.senderContact},
                           {QStringLiteral("LIC_POL"), m.recipientContact}, {QStringLiteral("COMMENT"), m.comment}};
  if (key == 0) {
    key = db.insert(QStringLiteral("MOVE_DOC"), values);
    AddJournalEntry(s, mU("Добавление движения документа"),
                    mU("Добавлено движение документа № '") + m.docNumber + mU("' (") + m.docKind + QLatin1Char(')'));
  } else {
    // Read before the UPDATE, since afterwards the old values are gone. It also throws when the
    // row no longer exists, so an edit of a deleted movement is reported.
    const QStringList lines = movementChangeLines(storedMovement(db, key), m);
    QStringList sets;
    QVariantList binds;
    // Names and values are gathered in one pass, so the n-th ? gets the n-th value whatever order
    // the map has; the key comes last, for the WHERE.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
      binds << it.value();
    }
    binds << key;
    db.exec(QStringLiteral("UPDATE MOVE_DOC SET %1 WHERE KOD = ?").arg(sets.join(QStringLiteral(", "))), binds);
    if (!lines.isEmpty())
      AddJournalEntry(s, mU("Изменение движения документа"),
                      mU("Для движения документа № '") + m.docNumber + mU("' изменены следующие параметры : ") + QLatin1Char('\n') +
                          lines.join(QLatin1Char('\n')));
  }
  t.commit();
  return key;
}

void deleteMovement(const Session& s, qint64 key) {
  requireRight(s, kMoveBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Read while the row still exists, because the entry names the number.
  const QVariant number = db.scalar(QStringLiteral("SELECT NOMER_DOC FROM MOVE_DOC WHERE KOD = ?"), {key});
  // With nothing found the function ends quietly, with no deletion, entry or commit.
  if (!number.isValid()) return;
  db.exec(QStringLiteral("DELETE FROM MOVE_DOC WHERE KOD = ?"), {key});
  AddJournalEntry(s, mU("Удаление движения документа"), mU("Удалено движение документа № '") + number.toString() + QLatin1Char('\''));
  t.commit();
}

shapes::ListDeclaration movementListDeclaration(const Session& s, const MovementOwner& o) {
  using K = shapes::ListColumn::Kind;
  using shapes::ListCommand;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGrid_MOVE");
  l.title = mU("Движения");
  QList<db::SqlPiece> parts{{QStringLiteral("m.KOD <> 0"), {}}};
  // Ids come from three tables and can coincide, so the kind is needed too: contract 7 and user
  // document 7 are different owners.
  if (o.kind != 0) parts << db::SqlPiece{QStringLiteral("m.IS_DOC = ? AND m.ID_DOC = ?"), {o.kind, o.id}};
  if (!s.isAdmin()) {
    const db::SqlPiece access = contracts::contractAccess(s);
    // The limit concerns contracts alone. COALESCE turns a null IS_DOC into 0, so such a row
    // passes; a plain comparison with null would be unknown and drop it.
    if (!access.isEmpty())
      parts << db::SqlPiece{QStringLiteral("(COALESCE(m.IS_DOC, 0) <> 1 OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = m.ID_DOC AND ") +
                                access.sql + QStringLiteral("))"),
                            access.binds};
  }
  const db::SqlPiece w = db::allOf(parts);
  // The owner's number as it is now (a renumbered contract keeps NOMER_DOC as it was).
  l.selectSql = QStringLiteral(
                    "SELECT m.*, COALESCE(CASE m.IS_DOC WHEN 1 THEN (SELECT Noner_doc FROM Dogovor WHERE \"Код\" = m.ID_DOC) "
                    "WHEN 2 THEN (SELECT NOMER_DOC FROM DOC WHERE KOD = m.ID_DOC) "
                    "WHEN 3 THEN (SELECT NOMER_DOC FROM DOC_USER WHERE KOD = m.ID_DOC) END, m.NOMER_DOC) AS NDOC "
                    "FROM MOVE_DOC m WHERE ") +
                w.sql;
  l.selectBinds = w.binds;
  l.keyColumn = QStringLiteral("KOD");
  // NDOC is the computed number: a contract renumbered from 15 to 16 shows 16, and NOMER_DOC steps
  // in when the owner's row is gone.
  l.columns = {{QStringLiteral("TYPE_MOVE"), mU("Тип движения")},
               {QStringLiteral("TYPE_DOC"), mU("Вид документа")},
               {QStringLiteral("NDOC"), mU("Номер документа")},
               {QStringLiteral("DATE_OTP"), mU("Дата отправки"), K::Date},
               {QStringLiteral("DATE_POL"), mU("Дата получения"), K::Date},
               {QStringLiteral("OTP"), mU("Отправитель")},
               {QStringLiteral("LIC_OTP"), mU("Контактное лицо (отправитель)")},
               {QStringLiteral("POL"), mU("Получатель")},
               {QStringLiteral("LIC_POL"), mU("Контактное лицо (получатель)")},
               {QStringLiteral("COMMENT"), mU("Комментарий"), K::Text, 300}};
  l.layoutName = QStringLiteral("cxGrid_MOVE");
  l.editBan = kMoveBan;
  l.helpTopic = kMoveHelp;
  l.filterHint = shapes::kFilterRowHint;
  l.commands = {{ListCommand::Add, {}},   {ListCommand::Open, mU("Просмотр")}, {ListCommand::Delete, {}},
                {ListCommand::Excel, {}}, {ListCommand::Refresh, {}},         {ListCommand::Help, {}}};
  return l;
}

}  // namespace kv::workflow
