#include "templates/report/builtinforms.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "core/db/database.h"
#include "core/db/ddl.h"
#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "core/refusal.h"
#include "templates/report/documentsets.h"
#include "templates/report/printcolumns.h"
#include "templates/report/templatefile.h"

namespace kv::report {

namespace {

const QString kSources = QStringLiteral(":/printforms/");

QByteArray sourceBytes(const QString& name) {
  QFile f(kSources + name);
  if (!f.open(QIODevice::ReadOnly)) throw Refusal(QStringLiteral("Нет файла печатной формы %1 в программе.").arg(name));
  return f.readAll();
}

QString sqlOf(const QJsonObject& set) {
  const QString sql = set.value(QLatin1String("sql")).toString();
  if (sql.endsWith(QLatin1String(".sql"))) return QString::fromUtf8(sourceBytes(sql)).trimmed();
  return sql;
}

DataSetQuery setOf(const QJsonObject& j) {
  DataSetQuery q;
  q.name = j.value(QLatin1String("name")).toString();
  const QString declared = j.value(QLatin1String("declared")).toString();
  if (declared == QLatin1String("contract")) {
    q.sql = contractSelectSql(j.value(QLatin1String("where")).toString());
    q.aliases = aliasesOf(contractPrintColumns());
  } else if (declared == QLatin1String("counterparty")) {
    q.sql = counterpartySelectSql(j.value(QLatin1String("key")).toString());
    q.aliases = aliasesOf(counterpartyPrintColumns());
  } else if (declared == QLatin1String("contractBasis")) {
    q = contractBasisQuery(q.name, j.value(QLatin1String("key")).toString(), j.value(QLatin1String("number")).toString());
  } else if (declared == QLatin1String("party")) {
    q = partyQuery(q.name, j.value(QLatin1String("key")).toString());
  } else if (declared == QLatin1String("goodsLines") || declared == QLatin1String("goodsTotals") ||
             declared == QLatin1String("vatRates")) {
    const std::optional<QString> table = goodsLineTable(j.value(QLatin1String("table")).toString());
    if (!table) throw Refusal(QStringLiteral("Набор данных %1: нет таблицы строк документа.").arg(q.name));
    q = declared == QLatin1String("goodsLines")    ? goodsLinesQuery(q.name, *table)
        : declared == QLatin1String("goodsTotals") ? goodsTotalsQuery(q.name, *table)
                                                   : vatRatesQuery(q.name, *table);
  } else {
    q.sql = sqlOf(j);
  }
  for (const QJsonValue& a : j.value(QLatin1String("aliases")).toArray())
    q.aliases.append({a.toArray().at(0).toString(), a.toArray().at(1).toString()});
  return q;
}

// A plain form of an object's row: each column's name and value, one line each.
ReportTemplate plainTemplate(const QString& name) {
  ReportTemplate t = blankTemplate(name);
  const int w = t.page.contentWidth();
  auto cell = [](int x, int width, const FieldRef& ref) {
    ReportObject o;
    o.x = x;
    o.width = width;
    o.height = 50;
    o.text = {Segment::of(ref)};
    o.frame = {true, true, true, true, 2};
    o.stretch = true;
    return o;
  };
  Band rows;
  rows.kind = Band::Kind::Data;
  rows.height = 50;
  rows.dataSet = QStringLiteral("Реквизиты");
  rows.objects = {cell(0, 500, {rows.dataSet, QStringLiteral("Поле"), QStringLiteral("FIELD")}),
                  cell(500, w - 500, {rows.dataSet, QStringLiteral("Значение"), QStringLiteral("VALUE")})};
  rows.objects[0].font.bold = true;
  Band foot;
  foot.kind = Band::Kind::PageFooter;
  foot.height = 60;
  ReportObject page;
  page.y = 10;
  page.width = w;
  page.height = 50;
  page.align = HAlign::Right;
  page.font.size = 8;
  page.text = {Segment::literal(QStringLiteral("Страница ")), Segment::special(Segment::Kind::PageNumber),
               Segment::literal(QStringLiteral(" из ")), Segment::special(Segment::Kind::PageCount)};
  foot.objects = {page};
  t.bands.push_back(rows);
  t.bands.push_back(foot);
  return t;
}

BuiltinForm plainForm(const QJsonObject& j) {
  BuiltinForm f;
  f.staticKey = j.value(QLatin1String("statickey")).toInt();
  f.kind = j.value(QLatin1String("kind")).toInt();
  f.sorts = j.value(QLatin1String("sorts")).toInt(1);
  f.name = j.value(QLatin1String("name")).toString();
  f.kindText = j.value(QLatin1String("kindText")).toString(f.name);
  const QString table = j.value(QLatin1String("table")).toString();
  const QString key = j.value(QLatin1String("key")).toString();
  const QString where = QString::fromUtf8(j.value(QLatin1String("where")).toString().toUtf8());
  const db::Table* t = db::mainSchema().find(table);
  if (!t) throw Refusal(QStringLiteral("Печатная форма %1: нет таблицы %2.").arg(f.name, table));
  const QString filter = db::quoteName(key) + QStringLiteral(" = :param1") + (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where);
  QStringList lines;
  for (const db::Column& c : t->columns) {
    if (c.type == db::ColType::Image) continue;
    const QString column = QString::fromUtf8(c.name);
    QString label = column;
    lines << QStringLiteral("SELECT '%1' AS FIELD, CAST(%2 AS TEXT) AS VALUE FROM %3 WHERE %4")
                 .arg(label.replace(QLatin1Char('\''), QLatin1String("''")), db::quoteName(column), db::quoteName(table), filter);
  }
  f.sets = {{QStringLiteral("Реквизиты"), lines.join(QStringLiteral(" UNION ALL ")),
             {{QStringLiteral("FIELD"), QStringLiteral("Поле")}, {QStringLiteral("VALUE"), QStringLiteral("Значение")}}},
            {QStringLiteral("Объект"),
             QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db::quoteName(table), filter),
             {}}};
  f.templateBytes = writeTemplate(plainTemplate(f.name));
  return f;
}

std::vector<BuiltinForm> readSources() {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(sourceBytes(QStringLiteral("forms.json")), &pe);
  if (pe.error != QJsonParseError::NoError) throw Refusal(QStringLiteral("Список печатных форм программы повреждён."), pe.errorString());
  std::vector<BuiltinForm> out;
  for (const QJsonValue& v : doc.object().value(QLatin1String("forms")).toArray()) {
    const QJsonObject j = v.toObject();
    BuiltinForm f;
    f.staticKey = j.value(QLatin1String("statickey")).toInt();
    f.kind = j.value(QLatin1String("kind")).toInt();
    f.sorts = j.value(QLatin1String("sorts")).toInt(1);
    f.name = j.value(QLatin1String("name")).toString();
    f.kindText = j.value(QLatin1String("kindText")).toString();
    f.templateBytes = sourceBytes(j.value(QLatin1String("template")).toString());
    QString error;
    if (!readTemplate(f.templateBytes, &error)) throw Refusal(f.name + QStringLiteral(": ") + error);
    for (const QJsonValue& s : j.value(QLatin1String("sets")).toArray()) f.sets.push_back(setOf(s.toObject()));
    out.push_back(std::move(f));
  }
  for (const QJsonValue& v : doc.object().value(QLatin1String("plain")).toArray()) out.push_back(plainForm(v.toObject()));
  QSet<int> keys;
  for (const BuiltinForm& f : out) {
    if (f.staticKey <= 0 || keys.contains(f.staticKey) || f.sets.size() > size_t(kDataSetSlots))
      throw Refusal(QStringLiteral("Печатная форма %1 программы описана неверно.").arg(f.name));
    keys.insert(f.staticKey);
  }
  return out;
}

void insertForm(const db::Database& db, const BuiltinForm& f) {
  QVariantMap values{{QStringLiteral("STATICKEY"), f.staticKey}, {QStringLiteral("TYPEID"), f.kind},
                     {QStringLiteral("TYPESTR"), f.kindText},    {QStringLiteral("USERFORM"), 0},
                     {QStringLiteral("NAMEFORM"), f.name},       {QStringLiteral("SORTS"), f.sorts},
                     {QStringLiteral("DATAFORM"), f.templateBytes}};
  for (size_t i = 0; i < f.sets.size(); ++i) {
    const QString n = QString::number(i + 1);
    values.insert(QStringLiteral("QUERY") + n, f.sets[i].sql);
    values.insert(QStringLiteral("PARAM") + n, aliasLines(f.sets[i].aliases));
    values.insert(QStringLiteral("NAMEPARAM") + n, f.sets[i].name);
  }
  db.insert(QStringLiteral("PRINT_FORMS"), values);
}

}  // namespace

const std::vector<BuiltinForm>& builtinForms() {
  static const std::vector<BuiltinForm> forms = readSources();
  return forms;
}

int addMissingBuiltinForms(const db::Database& db) {
  QSet<int> have;
  QSqlQuery q = db.exec(QStringLiteral("SELECT STATICKEY FROM PRINT_FORMS WHERE STATICKEY IS NOT NULL"));
  while (q.next()) have.insert(q.value(0).toInt());
  db.check(q);
  std::vector<const BuiltinForm*> missing;
  for (const BuiltinForm& f : builtinForms())
    if (!have.contains(f.staticKey)) missing.push_back(&f);
  if (missing.empty()) return 0;
  db::Transaction tx(db);
  for (const BuiltinForm* f : missing) insertForm(db, *f);
  tx.commit();
  return int(missing.size());
}

void createPrintFormsFile(const QString& path) {
  db::createDatabaseFile(path, db::printFormsSchema());
  db::Database db;
  db.open(path);
  addMissingBuiltinForms(db);
  db.exec(QStringLiteral("VACUUM"));
}

}  // namespace kv::report
