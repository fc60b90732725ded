#include "construction/ksdirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/office/sheetreader.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::construction {

namespace {

QString dr(const char* s) { return QString::fromUtf8(s); }

QVariant costOf(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return QVariant(QMetaType(QMetaType::Double));
  const std::optional<Money> m = Money::parse(text);
  if (!m) throw Refusal(dr("Стоимость «%1» не распознана. Введите сумму цифрами, например 1 250,50.").arg(text));
  return Money::fromKopecks(m->kopecksRounded()).toDouble();
}

}  // namespace

const QStringList& ksDirectoryKinds() {
  static const QStringList k{dr("Виды работ"), dr("Материалы"), dr("Оборудование"), dr("Затраты"),
                             dr("Наименование пускового комплекса"), dr("Этапы"), dr("Объекты"), dr("Назначение строения")};
  return k;
}

QList<DirectoryEntry> directoryEntries(const Session& s, const QString& kind) {
  QSqlQuery q = s.database().exec(
      dr("SELECT \"Код\", SPR_VALUE, CODE, UNIT_NAME, SUMM_DEF FROM SPR WHERE SPR_TYPE = ? ORDER BY SPR_VALUE, \"Код\""), {kind});
  QList<DirectoryEntry> out;
  while (q.next())
    out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                q.value(4).isNull() ? Money() : Money::fromDouble(q.value(4).toDouble())});
  return out;
}

qint64 addDirectoryEntry(const Session& s, const QString& kind, const DirectoryInput& in) {
  requireRight(s, dr("IS_DOC"));
  const QVariant cost = costOf(in.cost);
  return s.database().insert(dr("SPR"), {{dr("SPR_TYPE"), kind}, {dr("SPR_VALUE"), in.value}, {dr("CODE"), in.code},
                                         {dr("UNIT_NAME"), in.unit}, {dr("SUMM_DEF"), cost}});
}

void replaceDirectoryEntry(const Session& s, qint64 id, const DirectoryInput& in) {
  requireRight(s, dr("IS_DOC"));
  const QVariant cost = costOf(in.cost);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (!db.hasRows(dr("SELECT 1 FROM SPR WHERE \"Код\" = ?"), {id}))
    throw db::DbError(dr("Запись не найдена. Возможно, её удалил другой пользователь."));
  db.exec(dr("UPDATE SPR SET SPR_VALUE = ?, CODE = ?, UNIT_NAME = ?, SUMM_DEF = ? WHERE \"Код\" = ?"),
          {in.value, in.code, in.unit, cost, id});
  t.commit();
}

void deleteDirectoryEntry(const Session& s, qint64 id) {
  requireRight(s, dr("IS_DOC"));
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(dr("SELECT SPR_TYPE, SPR_VALUE FROM SPR WHERE \"Код\" = ?"), {id});
  if (!q.next()) throw db::DbError(dr("Запись не найдена. Возможно, её удалил другой пользователь."));
  const QString kind = q.value(0).toString(), value = q.value(1).toString();
  q.finish();
  db.exec(dr("DELETE FROM SPR WHERE \"Код\" = ?"), {id});
  AddJournalEntry(s, dr("Удаление значение"), dr(" Из справочника '") + kind + dr("' удалено значение с '") + value + dr("'"));
  t.commit();
}

std::optional<QList<OkpdRow>> readOkpd(const QString& databaseFolder, QString* error) {
  const QString path = QDir(databaseFolder).filePath(kOkpdFile);
  if (!QFileInfo::exists(path)) {
    if (error) *error = dr("Не найден классификатор ОКПД: нет файла «%1» в папке базы данных.").arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  QString why;
  const std::optional<QList<office::Sheet>> book = office::readWorkbook(path, &why);
  if (!book) {
    if (error) *error = dr("Не удалось прочитать классификатор ОКПД «%1»: %2").arg(QDir::toNativeSeparators(path), why);
    return std::nullopt;
  }
  const office::Sheet* sheet = nullptr;
  for (const office::Sheet& s : *book)
    if (s.name == dr("Лист1")) sheet = &s;
  if (!sheet) {
    if (error) *error = dr("В классификаторе ОКПД «%1» нет листа «Лист1».").arg(QDir::toNativeSeparators(path));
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
        if (n.compare(dr("Kod"), Qt::CaseInsensitive) == 0) kod = c.column;
        else if (n.compare(dr("Name"), Qt::CaseInsensitive) == 0) name = c.column;
        else if (n.compare(dr("Razdel"), Qt::CaseInsensitive) == 0) razdel = c.column;
      }
      if (kod < 0 || name < 0) {
        if (error) *error = dr("В классификаторе ОКПД нет столбцов Kod и Name.");
        return std::nullopt;
      }
      continue;
    }
    OkpdRow o;
    for (const office::SheetCell& c : r.cells) {
      if (c.column == kod) o.code = c.value.trimmed();
      else if (c.column == name) o.name = c.value.trimmed();
      else if (c.column == razdel) o.section = c.value.trimmed().compare(dr("R"), Qt::CaseInsensitive) == 0;
    }
    if (!o.code.isEmpty() || !o.name.isEmpty()) out << o;
  }
  return out;
}

}  // namespace kv::construction
