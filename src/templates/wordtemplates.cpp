#include "templates/wordtemplates.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/office/docxreader.h"
#include "core/office/docxwriter.h"
#include "core/office/zippackage.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::templates {

namespace {

int parentOf(TemplateKind kind) { return int(kind); }


QString checkedName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) throw TemplateError(QStringLiteral("Не указанно наименование!"));
  return n;
}

void requireRow(const db::Database& db, TemplateKind kind, qint64 id) {
  if (!readTemplate(db, kind, id)) throw TemplateError(QStringLiteral("Шаблон не найден: возможно, его удалил другой пользователь."));
}

qint64 insertTemplate(const db::Database& db, TemplateKind kind, const QString& name, const QString& comment,
                      const QByteArray& body) {
  return db.insert(QStringLiteral("SH_HTML"), {{QStringLiteral("NAME_SH"), name},
                                               {QStringLiteral("COMMENT_SH"), comment},
                                               {QStringLiteral("PRINT_SH"), body},
                                               {QStringLiteral("IS_PARENT"), parentOf(kind)}});
}

}  // namespace

shapes::ListDeclaration templateListDeclaration(TemplateKind kind) {
  shapes::ListDeclaration d;
  d.objectName = QStringLiteral("cxGrid1");
  d.title = kind == TemplateKind::Contract ? QStringLiteral("Шаблоны") : QStringLiteral("Шаблоны контрагентов");
  // The documents themselves are read only when one is used.
  d.selectSql = QStringLiteral("SELECT KOD, NAME_SH, COMMENT_SH FROM SH_HTML WHERE IS_PARENT = %1").arg(parentOf(kind));
  d.keyColumn = QStringLiteral("KOD");
  d.columns = {{QStringLiteral("NAME_SH"), QStringLiteral("Наименование шаблона"), shapes::ListColumn::Kind::Text, 320},
               {QStringLiteral("COMMENT_SH"), QStringLiteral("Комментарий")}};
  d.orderBy = QStringLiteral("KOD");
  d.searchFields = {QStringLiteral("NAME_SH"), QStringLiteral("COMMENT_SH")};
  d.showAdd = d.showOpen = d.showDelete = false;
  d.showExport = d.showPrint = d.showHtml = false;
  d.emptyText = QStringLiteral("Шаблонов нет. Создайте новый шаблон или загрузите его из файла.");
  return d;
}

std::optional<TemplateRow> readTemplate(const db::Database& db, TemplateKind kind, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, NAME_SH, COMMENT_SH FROM SH_HTML WHERE KOD = ? AND IS_PARENT = ?"),
                        {id, parentOf(kind)});
  if (!q.next()) return std::nullopt;
  return TemplateRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

QByteArray templateBody(const db::Database& db, TemplateKind kind, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT PRINT_SH FROM SH_HTML WHERE KOD = ? AND IS_PARENT = ?"), {id, parentOf(kind)});
  if (!q.next()) throw TemplateError(QStringLiteral("Шаблон не найден: возможно, его удалил другой пользователь."));
  return q.value(0).toByteArray();
}

bool mayChangeTemplates(const Session& session) { return session.rights.may(kTemplateBan); }

void requireTemplateChange(const Session& session) {
  if (!mayChangeTemplates(session)) throw RightError(QStringLiteral("Вам запрещено редактирование шаблонов."));
}

qint64 createTemplate(const Session& session, TemplateKind kind, const QString& name, const QString& comment) {
  requireTemplateChange(session);
  return insertTemplate(session.database(), kind, checkedName(name), comment, office::emptyDocx());
}

void renameTemplate(const Session& session, TemplateKind kind, qint64 id, const QString& name, const QString& comment) {
  requireTemplateChange(session);
  const QString n = checkedName(name);
  const db::Database& db = session.database();
  requireRow(db, kind, id);
  db.exec(QStringLiteral("UPDATE SH_HTML SET NAME_SH = ?, COMMENT_SH = ? WHERE KOD = ? AND IS_PARENT = ?"),
          {n, comment, id, parentOf(kind)});
}

qint64 copyTemplate(const Session& session, TemplateKind kind, qint64 id, const QString& name, const QString& comment) {
  requireTemplateChange(session);
  const QString n = checkedName(name);
  const db::Database& db = session.database();
  return insertTemplate(db, kind, n, comment, templateBody(db, kind, id));
}

void deleteTemplate(const Session& session, TemplateKind kind, qint64 id) {
  requireTemplateChange(session);
  session.database().exec(QStringLiteral("DELETE FROM SH_HTML WHERE KOD = ? AND IS_PARENT = ?"), {id, parentOf(kind)});
}

qint64 addTemplate(const Session& session, TemplateKind kind, const QString& name, const QByteArray& docx) {
  requireTemplateChange(session);
  const QString n = checkedName(name);
  if (!readableDocx(docx)) throw TemplateError(notWordFileMessage());
  return insertTemplate(session.database(), kind, n, QString(), docx);
}

void storeTemplateBody(const Session& session, TemplateKind kind, qint64 id, const QByteArray& body) {
  requireTemplateChange(session);
  if (!storableWordDocument(body)) throw TemplateError(notWordFileMessage());
  const db::Database& db = session.database();
  requireRow(db, kind, id);
  db.exec(QStringLiteral("UPDATE SH_HTML SET PRINT_SH = ? WHERE KOD = ? AND IS_PARENT = ?"), {body, id, parentOf(kind)});
}

WordFileKind wordFileKind(const QByteArray& bytes) {
  if (office::isZipPackage(bytes)) return WordFileKind::Docx;
  if (office::isOleDocument(bytes)) return WordFileKind::Doc;
  return WordFileKind::Other;
}

bool readableDocx(const QByteArray& bytes) {
  if (!office::isZipPackage(bytes)) return false;
  const office::ZipPackage zip(bytes);
  if (!zip.isOpen()) return false;
  const QString main = office::mainPartName(zip, QStringLiteral("word/document.xml"));
  const std::optional<QByteArray> xml = zip.part(main);
  return xml && office::isWordDocumentXml(*xml) && office::docxParagraphsFromXml(*xml).has_value();
}

bool storableWordDocument(const QByteArray& bytes) {
  switch (wordFileKind(bytes)) {
    case WordFileKind::Docx: return readableDocx(bytes);
    case WordFileKind::Doc: return true;
    case WordFileKind::Other: return false;
  }
  return false;
}

QString notWordFileMessage() {
  return QStringLiteral("Файл не является документом Word (.docx или .doc) или повреждён.");
}

}  // namespace kv::templates
