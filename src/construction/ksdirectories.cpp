#include "construction/ksdirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/literals.h"
#include "core/office/sheetreader.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::construction {

namespace {

QVariant costOf(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return QVariant(QMetaType(QMetaType::Double));
  const std::optional<Money> m = Money::parse(text);
  if (!m) throw Refusal(u"Стоимость «%1» не распознана. Введите сумму цифрами, например 1 250,50."_s.arg(text));
  return Money::fromKopecks(m->kopecksRounded()).toDouble();
}

}  // namespace

const QStringList& ksDirectoryKinds() {
  static const QStringList k{
      u"Виды работ"_s, u"Материалы"_s, u"Оборудование"_s,       u"Затраты"_s, u"Наименование пускового комплекса"_s,
      u"Этапы"_s,      u"Объекты"_s,   u"Назначение строения"_s};
  return k;
}

QList<DirectoryEntry> directoryEntries(const Session& s, const QString& kind) {
  QSqlQuery q = s.database().exec(
      u"SELECT \"Код\", SPR_VALUE, CODE, UNIT_NAME, SUMM_DEF FROM SPR WHERE SPR_TYPE = ? ORDER BY SPR_VALUE, \"Код\""_s,
      {kind});
  QList<DirectoryEntry> out;
  while (q.next())
    out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                q.value(4).isNull() ? Money() : Money::fromDouble(q.value(4).toDouble())});
  return out;
}

qint64 addDirectoryEntry(const Session& s, const QString& kind, const DirectoryInput& in) {
  requireRight(s, "IS_DOC");
  const QVariant cost = costOf(in.cost);
  return s.database().insert(
      "SPR", {{"SPR_TYPE", kind}, {"SPR_VALUE", in.value}, {"CODE", in.code}, {"UNIT_NAME", in.unit}, {"SUMM_DEF", cost}});
}

void replaceDirectoryEntry(const Session& s, qint64 id, const DirectoryInput& in) {
  requireRight(s, "IS_DOC");
  const QVariant cost = costOf(in.cost);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (!db.hasRows(u"SELECT 1 FROM SPR WHERE \"Код\" = ?"_s, {id}))
    throw db::DbError(u"Запись не найдена. Возможно, её удалил другой пользователь."_s);
  db.exec(u"UPDATE SPR SET SPR_VALUE = ?, CODE = ?, UNIT_NAME = ?, SUMM_DEF = ? WHERE \"Код\" = ?"_s,
          {in.value, in.code, in.unit, cost, id});
  t.commit();
}

void deleteDirectoryEntry(const Session& s, qint64 id) {
  requireRight(s, "IS_DOC");
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(u"SELECT SPR_TYPE, SPR_VALUE FROM SPR WHERE \"Код\" = ?"_s, {id});
  if (!q.next()) throw db::DbError(u"Запись не найдена. Возможно, её удалил другой пользователь."_s);
  const QString kind = q.value(0).toString(), value = q.value(1).toString();
  q.finish();
  db.exec(u"DELETE FROM SPR WHERE \"Код\" = ?"_s, {id});
  AddJournalEntry(s, u"Удаление значение"_s,
                  u" Из справочника '"_s + kind + u"' удалено значение с '"_s + value + QStringLiteral("'"));
  t.commit();
}

std::optional<QList<OkpdRow>> readOkpd(const QString& databaseFolder, QString* error) {
  const QString path = QDir(databaseFolder).filePath(kOkpdFile);
  if (!QFileInfo::exists(path)) {
    if (error)
      *error = u"Не найден классификатор ОКПД: нет файла «%1» в папке базы данных."_s.arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  QString why;
  const std::optional<QList<office::Sheet>> book = office::readWorkbook(path, &why);
  if (!book) {
    if (error) *error = u"Не удалось прочитать классификатор ОКПД «%1»: %2"_s.arg(QDir::toNativeSeparators(path), why);
    return std::nullopt;
  }
  const office::Sheet* sheet = nullptr;
  for (const office::Sheet& s : *book)
    if (s.name == u"Лист1"_s) sheet = &s;
  if (!sheet) {
    if (error) *error = u"В классификаторе ОКПД «%1» нет листа «Лист1»."_s.arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  // The columns by the header row's names.
  int kod = -1, name = -1, razdel = -1;
  int headerRow = -1;
  QList<OkpdRow> out;
  for (const office::SheetRow& r : sheet->rows) {
    if (headerRow < 0) {
      headerRow = r.row;
      for (const office::SheetCell& c : r.cells) {
        const QString n = c.value.trimmed();
        if (n.compare("Kod", Qt::CaseInsensitive) == 0)
          kod = c.column;
        else if (n.compare("Name", Qt::CaseInsensitive) == 0)
          name = c.column;
        else if (n.compare("Razdel", Qt::CaseInsensitive) == 0)
          razdel = c.column;
      }
      if (kod < 0 || name < 0) {
        if (error) *error = u"В классификаторе ОКПД нет столбцов Kod и Name."_s;
        return std::nullopt;
      }
      continue;
    }
    OkpdRow o;
    for (const office::SheetCell& c : r.cells) {
      if (c.column == kod) o.code = c.value.trimmed();
      else if (c.column == name) o.name = c.value.trimmed();
      else if (c.column == razdel)
        o.section = c.value.trimmed().compare("R", Qt::CaseInsensitive) == 0;
    }
    if (!o.code.isEmpty() || !o.name.isEmpty()) out << o;
  }
  return out;
}

}  // namespace kv::construction
