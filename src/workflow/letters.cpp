/*
 * Keeps the letters register: the declarations of the card, list and folder tree, the adding and
 * deleting of letters, the links between them, their categories, and Word templates filled into
 * attached files. A letter has two identities: links and updates use its KOD, while its files and
 * tasks are found by its number, so numbers must stay unique and a changed number has to be
 * carried over with rekeyLetter. Changes that touch several rows run in a transaction together
 * with their journal entry. Rights are checked before anything is written, and failures the user
 * can act on are thrown as Refusal.
 */
#include "workflow/letters.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/office/docxfill.h"
#include "core/util/treewalk.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "workflow/tasks.h"

namespace kv::workflow {

using rec::Editor;
using rec::Field;

namespace {

QString lU(const char* s) { return QString::fromUtf8(s); }

// The counter column of a type; nullptr for another type.
const char* counterOf(const QString& type) {
  // The result is spliced into SQL as a column name, so it must remain one of these literals and
  // never come from input.
  if (type == kLetterOutgoing) return "REG1";
  if (type == kLetterIncoming) return "REG2";
  return nullptr;
}

// An aggregate returns a row even for an empty REG, and COALESCE turns its NULL into 0, so a
// database without counters starts from 0.
int counterValue(const db::Database& db, const char* column) {
  return db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(%1 AS INTEGER)), 0) FROM REG").arg(QLatin1String(column))).toInt();
}

// Adding, deleting and moving letters need both rights; linking needs just the first.
void requireLetterWrite(const Session& s) {
  requireRight(s, kLetterBan);
  requireRight(s, kContractLetterBan);
}

}  // namespace

// Built on the first call and shared afterwards. Building it calls letterFolders(), which must
// therefore not call back here while either static is being initialised. DOG_ID and NDOC carry the
// same caption on purpose: the first is the stored key and is not listed, the second is the
// contract's number, computed by the query in letterListDeclaration.
const rec::Record& letterRecord() {
  static const rec::Record& r = rec::declare({"Letters", "KOD", {
      Field("NOMER", "Номер").required(kLetterCardNumberEmpty).listedAs("Номер письма"),
      Field("DATE_START", "Дата (получения/ отправления)").as(Editor::Date).journalAs("Дата получения").listedAs("Дата получения"),
      Field("DATE_END", "Дата рассмотрения").as(Editor::Date),
      Field("COMMENT", "Описание").as(Editor::Memo),
      Field("RESULT_LET", "Результат рассмотрения").as(Editor::Memo),
      Field("ISPOLN_ID", "Исполнитель").reference("person", "ISPOLN"),
      Field("DOG_ID", "Относится к договору").reference("contract", "DOC_NOMER").journalAs("Отношение к договору").notListed(),
      Field("TYPE_LETTER", "Тип").choices({kLetterOutgoing, kLetterIncoming}, true),
      Field("OTP_ID", "Отправитель").reference("counterparty", "OTP").from("Из договора", "DOG_ID").from("Из справочника"),
      Field("POL_ID", "Получатель").reference("counterparty", "POL").from("Из договора", "DOG_ID").from("Из справочника"),
      Field("N_PP", "Порядковый номер").notJournalled(),
      Field("name_letter", "Название").notJournalled().notListed(),
      Field("adress_otprav", "Адрес (отправления)").as(Editor::Memo).notJournalled().notListed(),
      Field("adress_poluch", "Адрес (получения)").as(Editor::Memo).notJournalled().notListed(),
      Field("primechanie", "Примечание").as(Editor::Memo).notJournalled().notListed(),
      Field("PAPKA", "Папка").folder(letterFolders()).notListed().notJournalled(),
      Field("CAT_ID", "Категория").reference("letterCategory", "CAT").notJournalled(),
      Field("PREDMET", "Предмет письма").as(Editor::Memo).notJournalled().notListed().group("Предмет письма"),
      Field("NDOC", "Относится к договору").fromQuery(),
  }, "Письмо", "Изменение письма", "Для письма № '%1' изменены следующие параметры : ", "NOMER", "%1 с '%2' на '%3';"});
  return r;
}

// Letters are tied to a folder by PAPKA, the same column that the record declares and addLetter
// fills. Built once, so nothing that depends on the session may be captured here; the hook
// receives the session as an argument.
const shapes::FolderTable& letterFolders() {
  static const shapes::FolderTable t = [] {
    shapes::FolderTable t{"PAPKI_LETER", "KOD", "NAME_PAPKA", "IS_PARENT"};
    t.members("Letters", "KOD", "PAPKA");
    t.memberNameColumn = "NOMER";
    // "И1" от 01.12.2026: the number in quotes and the date of receipt.
    t.memberNameSql = QStringLiteral("'\"' || COALESCE(NOMER, '') || '\" от ' || COALESCE(%1, '')").arg(db::shownDateText(QStringLiteral("DATE_START")));
    t.newFolderValues = {{"IMAGEINDEX", 0}};
    t.editRight = kLetterBan;
    t.collapseFlag = "CLOSE_LETTER_FOLDER";
    t.objectName = "treeLetterFolders";
    auto& x = t.texts;
    x.addCommand = lU("Папка");
    x.addSubCommand = lU("Подпапка");
    x.rename = {lU("Задайте название нового подраздела"), lU("Название нового подраздела")};
    x.noFolderChosen = lU("Не выбран раздел!!!");
    x.dropOneQuestion = lU("Переместить заявку %1 в папку \"%2\"");
    x.dropManyQuestion = lU("Переместить %1 заявки(ов) в папку \"%2\"");
    x.systemRenameRefusal = x.systemDeleteRefusal = x.systemAddRefusal =
        lU("Папка \"Все\" является системной и не может быть изменена!");
    x.subfoldersRefusal = lU("У данной папки существуют подпапки. Необходимо удалить сначала подпапки!");
    x.deletionQuestion = lU("Удалить папку ?");
    x.added = {lU("Добавление папки"), lU("Добавлена папка ' %1 '")};
    x.addedSub = {lU("Добавление папки"), lU("Добавлена подпапка ' %1 '")};
    x.renamed = {lU("Изменение папки"), lU("Изменена папка с '%1' на' %2 '")};
    x.deleted = {lU("Удаление папка"), lU("Удален папки '%1'")};
    t.rules.rootName = lU(" Все");
    // Letters of a deleted folder keep its key and are seen under " Все".
    t.rules.deletedMembers = shapes::FolderTable::DeletedMembers::Keep;
    t.rules.sortBox = false;
    t.rules.alphabetical = true;
    t.rules.countColumn = false;
    t.hooks.missingFolder = shapes::rootForMissingFolder;
    // Changing folders takes kLetterBan alone, but moving letters between them also requires the
    // contract letter right.
    t.hooks.onMembersMoved = [](const Session& s, const QList<qint64>&, qint64, const QString&) { requireLetterMove(s); };
    return t;
  }();
  return t;
}

// An empty piece means no restriction, for administrators and for users without a contract
// condition. Otherwise a letter with DOG_ID NULL or 0 stays visible, and one with a contract needs
// that contract to exist and pass the condition. The alias `a` goes into the SQL text, so it must
// be a name from code.
db::SqlPiece letterVisibility(const Session& s, const QString& a) {
  if (s.isAdmin()) return {};
  const db::SqlPiece access = contracts::contractAccess(s);
  if (access.isEmpty()) return {};
  return {QStringLiteral("(COALESCE(%1.DOG_ID, 0) = 0 OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = %1.DOG_ID AND %2))")
              .arg(a, access.sql),
          access.binds};
}

shapes::ListDeclaration letterListDeclaration(const Session& s, qint64 contractId) {
  using shapes::ListCommand;
  shapes::ListDeclaration l;
  l.objectName = QStringLiteral("cxGrid_LETTER");
  l.title = lU("Письма");
  // Key 0 is not a letter and is kept out here as in letterChain. The binds follow the order of
  // the parts, so a condition and its values have to be added together. A contractId of 0 or less
  // lists the letters of all contracts.
  QList<db::SqlPiece> parts{{QStringLiteral("l.KOD <> 0"), {}}, letterVisibility(s, QStringLiteral("l"))};
  if (contractId > 0) parts << db::SqlPiece{QStringLiteral("l.DOG_ID = ?"), {contractId}};
  const db::SqlPiece w = db::allOf(parts);
  // The contract number comes from a subquery, so a letter without a contract keeps its row and
  // gets a NULL NDOC; an inner join would drop it.
  l.selectSql = QStringLiteral("SELECT l.*, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = l.DOG_ID) AS NDOC FROM Letters l WHERE ") + w.sql;
  l.selectBinds = w.binds;
  l.keyColumn = QStringLiteral("KOD");
  l.columns = shapes::listColumns(letterRecord(), {"N_PP", "NOMER", "TYPE_LETTER", "CAT_ID", "DATE_START", "DATE_END", "OTP_ID",
                                                   "POL_ID", "ISPOLN_ID", "COMMENT", "RESULT_LET", "NDOC"});
  l.layoutName = QStringLiteral("cxGrid_LETTER");
  l.editBan = kLetterBan;
  l.helpTopic = kLetterHelp;
  l.multiSelect = true;
  l.printKind = kLetterPrintKind;
  l.filterHint = shapes::kFilterRowHint;
  l.commands = {{ListCommand::Add, {}},   {ListCommand::Open, lU("Просмотр")}, {ListCommand::Delete, {}},
                {ListCommand::Print, {}}, {ListCommand::Excel, {}},           {ListCommand::Refresh, {}},
                {ListCommand::Help, {}}};
  l.folders = letterFolders();
  return l;
}

// Reserves nothing: with REG1 at 7 the proposal is "И8", and a second caller gets the same until
// addLetter moves the counter. Whoever saves second is refused by the duplicate check there. A
// type without a counter gets an empty proposal.
QString proposedLetterNumber(const db::Database& db, const QString& type) {
  const char* c = counterOf(type);
  if (!c) return {};
  return (type == kLetterOutgoing ? lU("И") : lU("В")) + QString::number(counterValue(db, c) + 1);
}

// Draws from 0 to 99999 until a free number turns up. After 1000 taken ones a last draw is
// returned unchecked, which addLetter still refuses if it is taken. An unknown type gives a number
// without a prefix.
QString randomLetterNumber(const db::Database& db, const QString& type) {
  const QString prefix = type == kLetterOutgoing ? lU("И") : type == kLetterIncoming ? lU("В") : QString();
  for (int i = 0; i < 1000; ++i) {
    const QString n = prefix + QString::number(QRandomGenerator::global()->bounded(100000));
    if (!letterNumberTaken(db, n)) return n;
  }
  return prefix + QString::number(QRandomGenerator::global()->bounded(100000));
}

// exceptKey leaves one letter out of the search, so a letter being saved does not collide with
// itself. Case is ignored through the database's upper() on both sides.
bool letterNumberTaken(const db::Database& db, const QString& number, qint64 exceptKey) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM Letters WHERE upper(NOMER) = upper(?) AND KOD <> ?"), {number, exceptKey});
}

QString letterDuplicateOnAdd(const QString& number) {
  return lU("Письмо с номером ") + number + lU(" уже существует. Укажите другой номер.");
}

QString letterDuplicateOnSave(const QString& number) {
  return lU("Письмо с номером ") + number + lU(" уже существует. Для продолжения ") + lU("укажите другой номер.");
}

// The duplicate check, the counter, the row and the journal entry share one transaction, so a
// refusal or failure must come before commit(). The number is trimmed first, and the trimmed form
// is what is checked, stored and journalled.
AddedLetter addLetter(const Session& s, const NewLetter& l, const LetterHandOver& h) {
  requireLetterWrite(s);
  const QString number = l.number.trimmed();
  if (number.isEmpty()) throw Refusal(kLetterNumberEmpty);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (letterNumberTaken(db, number)) throw Refusal(letterDuplicateOnAdd(number));
  // The UPDATE has no effect on an empty REG, so a row is created first. The counter counts
  // letters added, not numbers used: at 7, adding a letter numbered "X-5" still moves it to 8, and
  // the next proposal ends in 9. A type without a counter skips the step.
  if (const char* c = counterOf(l.type)) {
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM REG"))) db.insert(QStringLiteral("REG"), {});
    db.exec(QStringLiteral("UPDATE REG SET %1 = COALESCE(CAST(%1 AS INTEGER), 0) + 1").arg(QLatin1String(c)));
  }
  // Gives 1 for the first letter. Deleting the letter with the highest N_PP lets the next one take
  // that value again.
  const int npp = db.scalar(QStringLiteral("SELECT COALESCE(MAX(N_PP), 0) + 1 FROM Letters")).toInt();
  QVariantMap row{{QStringLiteral("NOMER"), number},
                  {QStringLiteral("DOG_ID"), l.contractId},
                  {QStringLiteral("DOC_NOMER"), l.contractNumber},
                  {QStringLiteral("TYPE_LETTER"), l.type},
                  {QStringLiteral("N_PP"), npp},
                  {QStringLiteral("IS_DOC_DEL"), QStringLiteral("1")},
                  {QStringLiteral("PAPKA"), l.folder}};
  // Optional values are named in the insert only when given, so otherwise the column is left to
  // the table's default.
  if (!h.subject.isEmpty()) row.insert(QStringLiteral("PREDMET"), h.subject);
  if (!h.mailId.isEmpty()) row.insert(QStringLiteral("MAIL_ID"), h.mailId);
  if (!l.employee.isEmpty()) row.insert(QStringLiteral("KOD_SOTR"), l.employee);
  if (l.parent != 0) row.insert(QStringLiteral("PARENT"), l.parent);
  AddedLetter out;
  out.key = db.insert(QStringLiteral("Letters"), row);
  AddJournalEntry(s, lU("Добавление письма"), lU("Добавлено письмо № '") + number + QLatin1Char('\''));
  t.commit();
  // The date shown is the session's current day; the inserted row sets no DATE_START.
  out.description = lU("Письмо. Тип: \"") + l.type + lU("\", Номер: ") + number + lU(", Дата: ") + toShownDate(s.now().date());
  return out;
}

// Moves files and tasks to the new number; without it they would stay under the old one and no
// longer be found from the letter. The kind in each WHERE protects other objects that happen to
// have the same number. It opens no transaction itself, so call it inside the one that changes the
// letter.
void rekeyLetter(const db::Database& db, const QString& oldNumber, const QString& newNumber) {
  if (oldNumber == newNumber) return;
  db.exec(QStringLiteral("UPDATE FILES_OTHE SET KOD_OBJ = ? WHERE IS_FILES = ? AND KOD_OBJ = ?"), {newNumber, kLetterFileKind, oldNumber});
  db.exec(QStringLiteral("UPDATE TASKS SET NOMERDOC_TASK = ? WHERE USE_TASK = ? AND NOMERDOC_TASK = ?"),
          {newNumber, kTaskOfLetter, oldNumber});
}

// The number is read before the row goes, because files and tasks are looked up by it. A key with
// no row is skipped, so a list gone stale does not stop the rest. Letters linked below a deleted
// one keep its key in PARENT, and ancestors() ends its walk there.
void deleteLetters(const Session& s, const QList<qint64>& keys) {
  requireLetterWrite(s);
  const db::Database& db = s.database();
  db::Transaction t(db);
  QList<qint64> files;
  for (qint64 key : keys) {
    const QVariant number = db.scalar(QStringLiteral("SELECT NOMER FROM Letters WHERE KOD = ?"), {key});
    if (!number.isValid()) continue;
    const QString n = number.toString();
    files += deleteTasksOf(s, {kTaskOfLetter, n, key});
    files += files::deleteObjectFileRows(s, kLetterFileKind, n);
    db.exec(QStringLiteral("DELETE FROM Letters WHERE KOD = ?"), {key});
    AddJournalEntry(s, lU("Удаление письма"), lU("Удалено письмо № '") + n + QLatin1Char('\''));
  }
  // Handed over while the transaction is still open, with the file keys of all the letters
  // collected; keep it ahead of commit().
  removeBodiesAfterCommit(s, files);
  t.commit();
}

void requireLetterMove(const Session& s) { requireLetterWrite(s); }

// ---------------------------------------------------------------- links

namespace {

// The letters up from `letter` to its topmost ancestor, each once, the letter first.
QList<qint64> ancestors(const db::Database& db, qint64 letter) {
  // With 7 under 5 and 5 under 2, starting at 7 gives 7, 5, 2. `seen` ends the walk if stored
  // links form a loop, and a starting letter that does not exist gives an empty list.
  QList<qint64> path;
  QSet<qint64> seen;
  for (qint64 k = letter; k != 0 && !seen.contains(k);) {
    const QVariant parent = db.scalar(QStringLiteral("SELECT COALESCE(PARENT, 0) FROM Letters WHERE KOD = ?"), {k});
    if (!parent.isValid()) break;  // gone: the walk ends at the last letter found
    seen.insert(k);
    path << k;
    k = parent.toLongLong();
  }
  return path;
}

}  // namespace

// Climbs to the topmost letter and collects everything below it, so the result is the whole
// correspondence and not just the path. If 5 and 6 are under 2 and 7 is under 5, asking for 7 also
// brings 6. Key 0 asks for all letters.
QList<qint64> letterChain(const db::Database& db, qint64 letterId) {
  if (letterId == 0) {
    QList<qint64> all;
    QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM Letters WHERE KOD <> 0 ORDER BY KOD"));
    while (q.next()) all << q.value(0).toLongLong();
    return all;
  }
  const QList<qint64> up = ancestors(db, letterId);
  if (up.isEmpty()) return {};
  // Each step fetches the children of a whole level, so the number of queries grows with the depth
  // of the tree and not with its size.
  const auto levels = walkTreeLevels({up.last()}, [&db](const QList<qint64>& level) {
    const db::SqlPiece in = db::keyIn(QStringLiteral("PARENT"), level);
    QList<qint64> below;
    QSqlQuery q = db.exec(QStringLiteral("SELECT KOD FROM Letters WHERE ") + in.sql, in.binds);
    while (q.next()) below << q.value(0).toLongLong();
    return below;
  });
  return flattenLevels(levels);
}

// `picked` becomes a child of `focused`, replacing any parent it had. If 7 is under 5 and 5 is
// under 2, picking 2 for 7 would close a loop, so an ancestor of the focused letter is refused.
// The check reads inside the same transaction as the write.
void linkLetter(const Session& s, qint64 focused, qint64 picked) {
  requireRight(s, kLetterBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (picked == focused || ancestors(db, focused).contains(picked)) throw Refusal(kLetterCycleRefusal);
  db.exec(QStringLiteral("UPDATE Letters SET PARENT = ? WHERE KOD = ?"), {focused, picked});
  t.commit();
}

// Only this letter's own link is cleared; the letters below it stay attached, so it becomes the
// top of its own tree.
void unlinkLetter(const Session& s, qint64 letter) {
  requireRight(s, kLetterBan);
  s.database().exec(QStringLiteral("UPDATE Letters SET PARENT = 0 WHERE KOD = ?"), {letter});
}

// ---------------------------------------------------------------- categories

qint64 addLetterCategory(const Session& s, const QString& name, const QString& subject) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  const qint64 id = db.insert(QStringLiteral("LETTER_KAT"), {{QStringLiteral("NAMEPKAT"), name}, {QStringLiteral("PREDMETKAT"), subject}});
  AddJournalEntry(s, lU("Добавление категории письма"), lU(" Добавлена категория писма '") + name + QLatin1Char('\''));
  t.commit();
  return id;
}

void replaceLetterCategory(const Session& s, qint64 id, const QString& name, const QString& subject) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  // Read before the UPDATE, as the journal entry names both the old and the new category.
  const QString old = db.scalar(QStringLiteral("SELECT NAMEPKAT FROM LETTER_KAT WHERE ID = ?"), {id}).toString();
  db.exec(QStringLiteral("UPDATE LETTER_KAT SET NAMEPKAT = ?, PREDMETKAT = ? WHERE ID = ?"), {name, subject, id});
  AddJournalEntry(s, lU("Изменение категории письма"), lU(" Изменена категория письма с '") + old + lU("' на '") + name + QLatin1Char('\''));
  t.commit();
}

void deleteLetterCategory(const Session& s, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  // The journal needs the name, which is gone after the DELETE. Letters of this category are not
  // touched here and keep their CAT_ID.
  const QString name = db.scalar(QStringLiteral("SELECT NAMEPKAT FROM LETTER_KAT WHERE ID = ?"), {id}).toString();
  db.exec(QStringLiteral("DELETE FROM LETTER_KAT WHERE ID = ?"), {id});
  AddJournalEntry(s, lU("Удаление категории письма"), lU(" Удалена категория письма '") + name + QLatin1Char('\''));
  t.commit();
}

// ---------------------------------------------------------------- templates

qint64 addLetterTemplate(const Session& s, const QString& path) {
  // The type is judged by the extension, in any case, not by the content. A .doc is accepted for
  // keeping, but addLetterFromTemplate refuses to fill it.
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  if (suffix != QLatin1String("docx") && suffix != QLatin1String("doc"))
    throw Refusal(lU("Шаблоном письма может быть только документ Word (*.docx, *.doc)."));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Refusal(lU("Не удалось прочитать файл ") + info.fileName());
  const QByteArray body = f.readAll();
  // Templates share the Files table with other rows; the tag in Doc_n_f is what makes this one a
  // template, and the queries below all test it.
  return s.database().insert(QStringLiteral("Files"), {{QStringLiteral("FILE"), info.fileName()},
                                                      {QStringLiteral("name_file"), info.fileName()},
                                                      {QStringLiteral("Dopf2"), body},
                                                      {QStringLiteral("Doc_n_f"), kLetterTemplateTag},
                                                      {QStringLiteral("DATE_ADD"), toDbDate(s.now().date())}});
}

// With the tag in the condition, the key of some other row in Files deletes nothing.
void deleteLetterTemplate(const Session& s, qint64 id) {
  s.database().exec(QStringLiteral("DELETE FROM Files WHERE \"Код\" = ? AND Doc_n_f = ?"), {id, kLetterTemplateTag});
}

// The caller gets the path of a temporary file; nothing here writes changes made to it back to the
// template.
QString letterTemplateCopy(const Session& s, qint64 id) {
  QSqlQuery q = s.database().exec(QStringLiteral("SELECT FILE, Dopf2 FROM Files WHERE \"Код\" = ? AND Doc_n_f = ?"), {id, kLetterTemplateTag});
  if (!q.next()) throw db::DbError(lU("Шаблон не найден."));
  QString error;
  const QString path = files::writeTempCopy(q.value(0).toString(), q.value(1).toByteArray(), &error);
  if (path.isEmpty()) throw Refusal(error.isEmpty() ? lU("Не удалось записать копию шаблона.") : error);
  return path;
}

// Listing a placeholder does not fill it: addLetterFromTemplate replaces just the pairs in
// `values`, so a new entry also needs a value from its caller.
QStringList letterPlaceholders() {
  return {lU("[Номер]"),       lU("[Тип]"),         lU("[Дата]"),     lU("[Отправитель]"),
          lU("[Получатель]"),  lU("[Дата рассмотрения]"), lU("[Исполнитель]"), lU("[Описание]"),
          lU("[Результат рассмотрения]"), lU("[Относится к договору]")};
}

// Fills the template in memory, writes the result as a temporary file and attaches that to the
// letter. The letter is named by number, the key its files are stored under. The stored template
// is not changed. Returns the key of the attached file.
qint64 addLetterFromTemplate(const Session& s, qint64 templateId, const QString& letterNumber, const LetterValues& values,
                             const QString& comment) {
  requireRight(s, kLetterFileBan);
  QSqlQuery q = s.database().exec(QStringLiteral("SELECT FILE, Dopf2 FROM Files WHERE \"Код\" = ? AND Doc_n_f = ?"),
                                  {templateId, kLetterTemplateTag});
  if (!q.next()) throw Refusal(lU("Файл шаблона не найден!"));
  const QString name = q.value(0).toString();
  if (!name.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
    throw Refusal(lU("Шаблон \"") + name + lU("\" в формате .doc не заполняется. Сохраните его в формате .docx и добавьте снова."));
  office::DocxFill fill;
  for (const auto& [placeholder, value] : values) fill.ReplacePlaceholder(placeholder, value);
  QString error;
  const std::optional<QByteArray> filled = fill.fill(q.value(1).toByteArray(), &error);
  if (!filled) throw Refusal(lU("Не удалось заполнить шаблон. ") + error);
  const QString path = files::writeTempCopy(name, *filled, &error);
  if (path.isEmpty()) throw Refusal(error);
  QStringList paths{path};
  const files::AttachResult r =
      files::AttachFilesToObject(s, {kLetterFileKind, letterNumber, lU(" для письма '") + letterNumber + QLatin1Char('\'')}, paths);
  // Removed before the result is tested, so a refused attachment does not leave the copy behind.
  QFile::remove(path);
  if (r.added.isEmpty()) throw Refusal(r.failureMessage());
  // The comment belongs to the attached file's row, so it can be set only once attaching has
  // returned a key.
  if (!comment.isEmpty()) files::setFileComment(s, files::FileTable::Object, r.added.first(), comment);
  return r.added.first();
}

}  // namespace kv::workflow
