#include "templates/generateddocs.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/office/docxwriter.h"
#include "core/rights.h"
#include "core/session.h"
#include "templates/wordfill.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

namespace {

bool isContract(const DocumentOwner& o) { return o.kind == DocumentOwner::Kind::Contract; }

// The owner's condition on tab_dop with its bound value.
QString ownerCondition(const DocumentOwner& o) {
  return isContract(o) ? QStringLiteral("DOG_ID = ?") : QStringLiteral("pole1 = ?");
}
QVariant ownerValue(const DocumentOwner& o) {
  return isContract(o) ? QVariant(o.id) : QVariant(QString::number(o.id));
}

const QString& changeBan(const DocumentOwner& o) { return isContract(o) ? kContractDocumentsBan : kCounterpartyDocumentsBan; }

void requireChange(const Session& session, const DocumentOwner& owner) { requireRight(session, changeBan(owner)); }

QString documentName(const db::Database& db, const DocumentOwner& owner, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT pole3 FROM tab_dop WHERE \"Код\" = ? AND ") + ownerCondition(owner),
                        {id, ownerValue(owner)});
  if (!q.next()) throw TemplateError(QStringLiteral("Документ не найден: возможно, его удалил другой пользователь."));
  return q.value(0).toString();
}

}  // namespace

shapes::ListDeclaration generatedDocumentList(const DocumentOwner& owner) {
  using C = shapes::ListColumn;
  shapes::ListDeclaration d;
  d.objectName = isContract(owner) ? QStringLiteral("cxGrid5") : QStringLiteral("cxGrid4");
  d.title = isContract(owner) ? QStringLiteral("Шаблоны (Word)") : QStringLiteral("Шаблоны Word");
  d.selectSql = QStringLiteral("SELECT \"Код\" AS KOD, pole3, DOC_DATE, IS_USERS FROM tab_dop WHERE ") + ownerCondition(owner);
  d.selectBinds = {ownerValue(owner)};
  d.keyColumn = QStringLiteral("KOD");
  const C name{QStringLiteral("pole3"), QStringLiteral("Наименование документа"), C::Kind::Text, 360};
  const C date{QStringLiteral("DOC_DATE"), QStringLiteral("Дата документа"), C::Kind::Date, 110};
  d.columns = isContract(owner) ? QList<C>{name, date} : QList<C>{date, name};
  d.hiddenFields = {QStringLiteral("IS_USERS")};
  d.orderBy = QStringLiteral("KOD");
  d.showAdd = d.showOpen = d.showDelete = false;
  d.showPrint = d.showHtml = false;
  d.emptyText = QStringLiteral("Документов нет. Нажмите «Добавить», чтобы создать документ по шаблону.");
  return d;
}

int generatedDocumentCount(const db::Database& db, const DocumentOwner& owner) {
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM tab_dop WHERE ") + ownerCondition(owner), {ownerValue(owner)}).toInt();
}

std::optional<GeneratedDocument> readGeneratedDocument(const db::Database& db, const DocumentOwner& owner, qint64 id) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT \"Код\", pole3, IS_USERS, FILE_DATA FROM tab_dop WHERE \"Код\" = ? AND ") + ownerCondition(owner),
      {id, ownerValue(owner)});
  if (!q.next()) return std::nullopt;
  GeneratedDocument d;
  d.id = q.value(0).toLongLong();
  d.name = q.value(1).toString();
  const int format = q.value(2).toInt();
  d.format = format == 1 ? DocumentFormat::Html : format == 2 ? DocumentFormat::Word : DocumentFormat::Other;
  d.body = q.value(3).toByteArray();
  return d;
}

QString viewFileName(const GeneratedDocument& doc) {
  return doc.name + (doc.format == DocumentFormat::Html ? QStringLiteral(".htm") : office::wordExtensionFor(doc.body));
}

bool mayChangeDocuments(const Session& session, const DocumentOwner& owner) {
  return session.rights.may(changeBan(owner));
}

void renameGeneratedDocument(const Session& session, const DocumentOwner& owner, qint64 id, const QString& name) {
  requireChange(session, owner);
  const db::Database& db = session.database();
  documentName(db, owner, id);
  db.exec(QStringLiteral("UPDATE tab_dop SET pole3 = ? WHERE \"Код\" = ? AND ") + ownerCondition(owner),
          {name, id, ownerValue(owner)});
}

void deleteGeneratedDocument(const Session& session, const DocumentOwner& owner, qint64 id) {
  requireChange(session, owner);
  const db::Database& db = session.database();
  db::Transaction tr(db);
  const QString name = documentName(db, owner, id);
  db.exec(QStringLiteral("DELETE FROM tab_dop WHERE \"Код\" = ? AND ") + ownerCondition(owner), {id, ownerValue(owner)});
  if (isContract(owner))
    AddContractJournalEntry(session, QStringLiteral("Удаление шаблона"),
                            QStringLiteral("Удален шаблон ' ") + name + QStringLiteral("' Для договора № : ") +
                                owner.number + u'.',
                            owner.id, kJournalContract);
  tr.commit();
}

void storeGeneratedDocumentBody(const Session& session, const DocumentOwner& owner, qint64 id, const QByteArray& body) {
  requireChange(session, owner);
  if (!storableWordDocument(body)) throw TemplateError(notWordFileMessage());
  const db::Database& db = session.database();
  documentName(db, owner, id);
  db.exec(QStringLiteral("UPDATE tab_dop SET FILE_DATA = ? WHERE \"Код\" = ? AND ") + ownerCondition(owner),
          {body, id, ownerValue(owner)});
}

}  // namespace kv::templates
