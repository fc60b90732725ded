#include "construction/ksimport.h"

#include <QSqlQuery>

#include "accounting/documents.h"
#include "core/db/database.h"
#include "core/literals.h"
#include "core/office/sheetreader.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/money.h"

namespace kv::construction {

namespace {

using V = ImportTarget::Value;
using E = ImportTarget::Empty;

ImportTarget target(const char* column, const char* caption, V value, E empty) {
  ImportTarget t;
  t.column = QString::fromUtf8(column);
  t.caption = QString::fromUtf8(caption);
  t.value = value;
  t.empty = empty;
  return t;
}

// Rows are written in groups of this many between two progress calls.
constexpr int kProgressStep = 250;

QVariant convert(const ImportTarget& t, const QString& text, int row, const QString& columnName) {
  const auto bad = [&](const QString& why) {
    return Refusal(
        u"Строка %1, столбец «%2» (%3): %4 Данные не загружены."_s.arg(row).arg(columnName, t.caption.trimmed(), why));
  };
  switch (t.value) {
    case V::Text:
      return text;
    case V::Integer: {
      const std::optional<Money> m = Money::parse(text);
      if (!m || m->units() % 10000 != 0) throw bad(u"«%1» не целое число."_s.arg(text));
      return qint64(m->units() / 10000);
    }
    case V::Amount: {
      const std::optional<Money> m = Money::parse(text);
      if (!m) throw bad(u"«%1» не число."_s.arg(text));
      return m->toDouble();
    }
  }
  return text;
}

template <class Write>
int writeAll(const Session& s, const QList<QVariantMap>& rows, const ImportProgress& progress, Write write) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  int done = 0;
  for (const QVariantMap& row : rows) {
    write(db, row);
    ++done;
    if (progress && (done % kProgressStep == 0 || done == rows.size()) && !progress(done, int(rows.size())))
      throw Refusal(kImportCancelled);
  }
  t.commit();
  return done;
}

// One statement for every row: the columns of the first row, the same for all of them.
struct Inserter {
  QString table;
  QStringList columns;
  std::optional<QSqlQuery> query;
  void operator()(const db::Database& db, const QVariantMap& row) {
    if (!query) {
      columns = row.keys();
      QStringList quoted, marks;
      for (const QString& c : columns) {
        quoted << db::quoteName(c);
        marks << "?";
      }
      query.emplace(db.connection());
      if (!query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(db::quoteName(table), quoted.join(", "), marks.join(", "))))
        db.check(*query);
    }
    for (int i = 0; i < columns.size(); ++i) query->bindValue(i, row.value(columns[i]));
    if (!query->exec()) {
      db.check(*query);
      throw db::DbError(u"Не удалось записать строку загрузки."_s);
    }
  }
};

}  // namespace

const QList<ImportTarget>& lineImportTargets() {
  static const QList<ImportTarget> t{
      target("NOMER_PP", "Номер по порядку (0..n)", V::Integer, E::Written),
      target("NOMER_SMET", "Позиция по смете", V::Text, E::Written),
      target("NAME_JOB", "Наименование работ", V::Text, E::Written),
      target("NOMER_UNIT", "Номер единичной расценки", V::Text, E::Written),
      target("NAME_UNIT", "Единица измерения", V::Text, E::Written),
      target("COUNTS", "Количество (0,00)", V::Amount, E::Skipped),
      target("SUMM_UNIT", "Цена за единицу (0,00)", V::Amount, E::Written),
      target("SUMM_JOB", "Стоимость/Сумма (0,00)", V::Amount, E::Skipped),
      target("CODE", "Код", V::Text, E::Written),
      target("SUMM_START_WORK", "Сумма с начала проведения работ (0,00)", V::Amount, E::Skipped),
      target("SUMM_START_YAER", "Сумма с начала года (0,00)", V::Amount, E::Skipped),
      target("SUMM_OTCHET", "Сумма за отчетный период (0,00)", V::Amount, E::Skipped),
      target("NDS", "НДС% (0,00)", V::Amount, E::VatOff),
      target("SUMM_NDS", "Сумма НДС (0,00)", V::Amount, E::Skipped),
      target("SUMM_ALL", "Сумма с НДС/Стоимость КС6а (0,00)", V::Amount, E::Skipped),
      target("PERCENT_USE", "процент годности (0,00)", V::Amount, E::Skipped),
      target("COUNTS_PLAN", "Количество план (0,00)", V::Amount, E::Skipped),
      target("PERCENT_USE_PLAN", "процент годности план (0,00)", V::Amount, E::Skipped),
      target("COMMENTS", "Комментарий/Объяснения", V::Text, E::Written),
      target("YEAR_START", "Год ввода в экспл.", V::Integer, E::Written),
      target("OBJECT_CHAR", "Характеристика объекта ", V::Text, E::Written),
      target("KS_S", "Площадь (0,00)", V::Amount, E::Skipped),
      target("KS_H", "Высота (0,00)", V::Amount, E::Skipped),
      target("KS_V", "Объем (0,00)", V::Amount, E::Skipped),
  };
  return t;
}

QList<ImportTarget> lineImportTargets(const KsKind& k) {
  QList<ImportTarget> out;
  for (const ImportTarget& t : lineImportTargets())
    if (k.importRows.contains(t.column)) out << t;
  return out;
}

const QList<ImportTarget>& directoryImportTargets() {
  static const QList<ImportTarget> t{
      target("SPR_VALUE", "Наименование", V::Text, E::Written),
      target("CODE", "Код", V::Text, E::Written),
      target("UNIT_NAME", "Единица измерения", V::Text, E::Written),
      target("SUMM_DEF", "Стоимость по умолчанию (0,00)", V::Amount, E::Skipped),
  };
  return t;
}

ImportSheet importSheet(const office::Sheet& sheet) {
  ImportSheet out;
  const office::CellRange used = office::usedRange(sheet);
  if (used.isEmpty()) return out;
  int width = used.right + 1;
  const auto rowTexts = [&](const office::SheetRow& r) {
    QStringList texts(width);
    for (const office::SheetCell& c : r.cells)
      if (c.column < width) texts[c.column] = c.value;
    return texts;
  };
  bool first = true;
  for (const office::SheetRow& r : sheet.rows) {
    if (first) {
      // The first row names the columns; a column without a name gets its letter-free number.
      out.names = rowTexts(r);
      for (int i = 0; i < out.names.size(); ++i)
        if (out.names[i].trimmed().isEmpty()) out.names[i] = u"Столбец %1"_s.arg(i + 1);
      first = false;
      continue;
    }
    const QStringList texts = rowTexts(r);
    bool any = false;
    for (const QString& t : texts) any = any || !t.trimmed().isEmpty();
    if (any) out.rows << texts;
  }
  return out;
}

std::optional<ImportSheet> readImportSheet(const QString& path, QString* error) {
  const std::optional<QList<office::Sheet>> book = office::readWorkbook(path, error);
  if (!book) return std::nullopt;
  if (book->isEmpty()) return ImportSheet{};
  return importSheet(book->first());
}

QList<QVariantMap> planImport(const QList<ImportTarget>& targets, const ImportSheet& sheet, const ImportMapping& mapping) {
  QList<QVariantMap> out;
  out.reserve(sheet.rows.size());
  for (int r = 0; r < sheet.rows.size(); ++r) {
    const QStringList& cells = sheet.rows[r];
    QVariantMap row;
    for (const ImportTarget& t : targets) {
      const auto m = mapping.constFind(t.column);
      if (m == mapping.cend() || m.value() < 0 || m.value() >= sheet.names.size()) continue;
      const QString text = m.value() < cells.size() ? cells[m.value()].trimmed() : QString();
      // Row numbers as the sheet shows them: the names are row 1.
      const int shownRow = r + 2;
      if (text.isEmpty()) {
        switch (t.empty) {
          case E::Skipped:
            break;
          case E::Written:
            row.insert(t.column, t.value == V::Text ? QVariant(QString()) : QVariant());
            break;
          case E::VatOff:
            row.insert(t.column, 0.0);
            row.insert("CHECK_NDS", 0);
            break;
        }
        continue;
      }
      row.insert(t.column, convert(t, text, shownRow, sheet.names[m.value()]));
      if (t.empty == E::VatOff) row.insert("CHECK_NDS", 1);
    }
    out << row;
  }
  return out;
}

int importLines(const Session& s, qint64 actId, const QList<QVariantMap>& rows, const ImportProgress& progress) {
  accounting::requireDocumentRight(s, accounting::documentKind(accounting::DocKind::Act), actId);
  // Every row with the same columns, so one statement serves them all.
  QSet<QString> columns;
  for (const QVariantMap& r : rows)
    for (auto c = r.begin(); c != r.end(); ++c) columns.insert(c.key());
  Inserter insert{"ACT_JOB", {}, {}};
  return writeAll(s, rows, progress, [&](const db::Database& db, const QVariantMap& given) {
    QVariantMap row;
    for (const QString& c : columns) row.insert(c, given.value(c));
    row.insert("ACT_ID", actId);
    row.insert("NAME_JOB_ID", 0);
    insert(db, row);
  });
}

int importDirectory(const Session& s, const QString& kind, const QList<QVariantMap>& rows, const ImportProgress& progress) {
  requireRight(s, "IS_DOC");
  QSet<QString> columns;
  for (const QVariantMap& r : rows)
    for (auto c = r.begin(); c != r.end(); ++c) columns.insert(c.key());
  Inserter insert{"SPR", {}, {}};
  return writeAll(s, rows, progress, [&](const db::Database& db, const QVariantMap& given) {
    QVariantMap row;
    for (const QString& c : columns) row.insert(c, given.value(c));
    row.insert("SPR_TYPE", kind);
    insert(db, row);
  });
}

}  // namespace kv::construction
