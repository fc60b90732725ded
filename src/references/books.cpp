#include "references/books.h"

#include <QSqlQuery>
#include <atomic>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "counterparties/folderaccess.h"
#include "references/records.h"

namespace kv::references {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

const QString kGone = QStringLiteral("Запись не найдена: её удалил другой пользователь.");
const QString kRewriteQuestion = QStringLiteral("Заменить данное значение по всем  договорам ? ");

std::atomic<bool> g_changed{false};

QString nameColumn(const BookDeclaration& b) { return b.record->fields.first().column; }

QString tableName(const BookDeclaration& b) { return db::quoteName(b.record->table); }
QString keyName(const BookDeclaration& b) { return db::quoteName(b.record->key); }

void requireEdit(const Session& s, const BookDeclaration& b) {
  if (!b.right.isEmpty()) requireRight(s, b.right);
}

// The declared columns present in `values`, in declaration order.
QList<const rec::Field*> givenFields(const BookDeclaration& b, const QVariantMap& values) {
  QList<const rec::Field*> out;
  for (const rec::Field& f : b.record->fields)
    if (values.contains(f.column)) out << &f;
  return out;
}

QString checkedName(const BookDeclaration& b, const QVariantMap& values) {
  const QString name = values.value(nameColumn(b)).toString();
  if (!b.emptyNameAllowed && name.trimmed().isEmpty()) throw BookRefusal(QStringLiteral("Введите наименование."));
  if (b.systemFolders && shapes::isSystemFolderName(name))
    throw BookRefusal(QStringLiteral("Название \"%1\" занято системной папкой.").arg(name.trimmed()));
  return name;
}

void journal(const Session& s, const QString& type, const QString& text, const QString& a, const QString& b = {}) {
  if (type.isEmpty()) return;
  QString value = text;
  value.replace(QLatin1String("%1"), a);
  value.replace(QLatin1String("%2"), b);
  AddJournalEntry(s, type, value);
}

// The row's present name, read inside the change's transaction; refused when gone.
QString presentName(const Session& s, const BookDeclaration& b, qint64 key) {
  const QVariant v = s.database().scalar(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(db::quoteName(nameColumn(b)), tableName(b), keyName(b)),
      {key});
  if (!v.isValid()) throw BookRefusal(kGone);
  return v.toString();
}

void refuseSystem(const BookDeclaration& b, const QString& name, const char* what) {
  if (b.systemFolders && shapes::isSystemFolderName(name))
    throw BookRefusal(QStringLiteral("Папка \"%1\" системная и её нельзя %2!").arg(name.trimmed(), u(what)));
}

}  // namespace

const BookDeclaration& currencyBook() {
  static const BookDeclaration b = [] {
    BookDeclaration b;
    b.record = &currencyRecord();
    b.right = QStringLiteral("IS_SPR_VAL");
    b.addType = u("Добавление валюты");
    b.addText = u("В справочник добавлена валюта '%1'");
    b.renameType = u("Изменение валюты");
    b.renameText = u("В справочнике изменена валюта с '%1' на '%2'");
    b.deleteType = u("Удаление валюты");
    b.deleteText = u("Из справочника удалена валюта с '%1'");
    b.deleteQuestion = u("Удалить наименование валюты из списка?");
    b.rewriteQuestion = kRewriteQuestion;
    b.rewriteCancelable = true;
    b.rewrites = {{u("Dogovor"), u("valut"), u("valut")}};
    return b;
  }();
  return b;
}

const BookDeclaration& roleBook() {
  static const BookDeclaration b = [] {
    BookDeclaration b;
    b.record = &roleRecord();
    b.right = QStringLiteral("IS_SPR_ROLI");
    b.addType = u("Добавление роли");
    b.addText = u("В справочник добавлена роль '%1'");
    b.renameType = u("Изменение роли");
    b.renameText = u("В справочнике изменена роль с '%1' на '%2'");
    b.deleteType = u("Удаление роли");
    b.deleteText = u("Из справочника удалена роль '%1'");
    b.deleteQuestion = u("Удалить роль из списка?");
    b.rewriteQuestion = kRewriteQuestion;
    // The counterparties' default role is the same text as the parties' role.
    b.rewrites = {{u("Spisok_agent"), u("rol_contr"), u("rol_contr")}, {u("ContrAgent"), u("DEFROL"), u("DEFROL")}};
    return b;
  }();
  return b;
}

const BookDeclaration& folderBook() {
  static const BookDeclaration b = [] {
    BookDeclaration b;
    b.record = &folderRecord();
    b.right = QStringLiteral("IS_PAPK");
    b.deleteQuestion = u("Удалить папку из списка?");
    b.rewriteQuestion = kRewriteQuestion;
    b.rewrites = {{u("Dogovor"), u("Papka"), u("PAPK_ID"), true}};
    b.keptBy = {{u("Dogovor"), u("PAPK_ID"), u("Папку нельзя удалить: в ней есть договоры.")},
                {u("Papki"), u("IS_PARENT"), u("Папку нельзя удалить: в ней есть вложенные папки.")}};
    b.systemFolders = true;
    b.requireAccess = [](const Session& s, qint64 key) { counterparties::requireContractFolderAccess(s, key); };
    return b;
  }();
  return b;
}

const BookDeclaration& unitBook() {
  static const BookDeclaration b = [] {
    BookDeclaration b;
    b.record = &unitRecord();
    b.right = QStringLiteral("IS_ED");
    b.deleteType = u("Удаление единицы измерения");
    b.deleteText = u("Из справочника удалена единица измерения '%1'");
    b.deleteQuestion = u("Удалить наименование единицы измерения из списка?");
    return b;
  }();
  return b;
}

const BookDeclaration& categoryBook() {
  static const BookDeclaration b = [] {
    BookDeclaration b;
    b.record = &categoryRecord();
    b.deleteQuestion = u("Удалить значение из списка?");
    // The name is the second field; a category may be stored by its code alone.
    b.emptyNameAllowed = true;
    return b;
  }();
  return b;
}

bool mayEditBook(const Session& session, const BookDeclaration& book) {
  return book.right.isEmpty() || session.rights.may(book.right);
}

qint64 addBookRow(const Session& session, const BookDeclaration& book, const QVariantMap& values) {
  requireEdit(session, book);
  const QString name = checkedName(book, values);
  const db::Database& db = session.database();
  db::Transaction t(db);
  QVariantMap row;
  for (const rec::Field* f : givenFields(book, values)) row.insert(f->column, values.value(f->column));
  if (book.systemFolders) row.insert(QStringLiteral("NAME_STR"), name);  // the name as the tree shows it
  const qint64 key = db.insert(book.record->table, row);
  journal(session, book.addType, book.addText, name);
  t.commit();
  return key;
}

void replaceBookRow(const Session& session, const BookDeclaration& book, qint64 key, const QVariantMap& values,
                    bool rewriteStored) {
  requireEdit(session, book);
  const QString name = checkedName(book, values);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString old = presentName(session, book, key);
  refuseSystem(book, old, "переименовать");
  if (book.requireAccess) book.requireAccess(session, key);
  if (rewriteStored) {
    for (const Rewrite& r : book.rewrites)
      db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(db::quoteName(r.table), db::quoteName(r.column), db::quoteName(r.matchColumn)),
              {name, r.byKey ? QVariant(key) : QVariant(old)});
  }
  QStringList sets;
  QVariantList binds;
  for (const rec::Field* f : givenFields(book, values)) {
    sets << db::quoteName(f->column) + QStringLiteral(" = ?");
    binds << values.value(f->column);
  }
  if (book.systemFolders) {
    sets << QStringLiteral("NAME_STR = ?");
    binds << name;
  }
  binds << key;
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(tableName(book), sets.join(QStringLiteral(", ")), keyName(book)),
          binds);
  journal(session, book.renameType, book.renameText, old, name);
  t.commit();
  if ((rewriteStored && !book.rewrites.isEmpty()) || (!book.renameType.isEmpty() && old != name))
    setReferenceDataChanged(true);
}

void deleteBookRow(const Session& session, const BookDeclaration& book, qint64 key) {
  requireEdit(session, book);
  const db::Database& db = session.database();
  db::Transaction t(db);
  const QString name = presentName(session, book, key);
  refuseSystem(book, name, "удалить");
  if (book.requireAccess) book.requireAccess(session, key);
  for (const KeptBy& k : book.keptBy)
    if (db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(db::quoteName(k.table), db::quoteName(k.column)),
                   {key}))
      throw BookRefusal(k.message);
  journal(session, book.deleteType, book.deleteText, name);
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tableName(book), keyName(book)), {key});
  t.commit();
}

QString bookRowName(const Session& session, const BookDeclaration& book, qint64 key) {
  return session.database()
      .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(db::quoteName(nameColumn(book)), tableName(book), keyName(book)),
              {key})
      .toString();
}

bool referenceDataChanged() { return g_changed.load(); }
void setReferenceDataChanged(bool on) { g_changed.store(on); }

}  // namespace kv::references
