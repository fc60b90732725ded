#include "core/db/upgrade.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/db/ddl.h"

namespace kv::db {

namespace {

// SQLite compares names without regard to case for ASCII letters only; so must we.
QString nameKey(const QString& s) {
  QString k = s;
  for (QChar& c : k)
    if (c.unicode() < 128) c = c.toLower();
  return k;
}
QString nameKey(const char* s) { return nameKey(QString::fromUtf8(s)); }

QSet<QString> keysOf(const QStringList& names) {
  QSet<QString> out;
  for (const QString& n : names) out.insert(nameKey(n));
  return out;
}

bool hasTextIndex(const Database& db, const TextIndex& i) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                    {QString::fromUtf8(i.name)});
}

bool hasTable(const Database& db, const QString& name) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                    {name});
}

// The file's triggers by name key, with their SQL as stored.
QHash<QString, QString> triggersOf(const Database& db) {
  QHash<QString, QString> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'"));
  while (q.next()) out.insert(nameKey(q.value(0).toString()), q.value(1).toString());
  return out;
}

bool needsDeclared(const Schema& s, const std::vector<const char*>& needs) {
  for (const char* n : needs) {
    const QString item = QString::fromUtf8(n);
    const qsizetype dot = item.indexOf(QLatin1Char('.'));
    if (dot < 0 ? !s.find(item) : !s.hasColumn(item.left(dot), item.mid(dot + 1))) return false;
  }
  return true;
}

qint64 versionNumber(const QString& v) {
  bool ok = false;
  const qint64 n = v.trimmed().toLongLong(&ok);
  return ok ? n : -1;
}

}  // namespace

VersionInfo checkSchemaVersion(const Database& db, const QString& version) {
  VersionInfo info;
  if (!db.tableExists(QStringLiteral("REG"))) {
    info.state = VersionState::NoVersionTable;
    return info;
  }
  if (!keysOf(db.columns(QStringLiteral("REG"))).contains(nameKey("REG5"))) {
    info.state = VersionState::Older;
    return info;
  }
  QSqlQuery q = db.exec(QStringLiteral("SELECT REG5 FROM REG"));
  qint64 best = -1;
  bool current = false;
  const qint64 ours = versionNumber(version);
  while (q.next()) {
    const QString v = q.value(0).toString().trimmed();
    if (v == version) current = true;
    const qint64 n = versionNumber(v);
    if (n > best) {
      best = n;
      info.found = v;
    }
  }
  if (current) {
    info.state = VersionState::Current;
    info.found = version;
  } else if (best > ours && ours >= 0) {
    info.state = VersionState::Newer;
  } else {
    info.state = VersionState::Older;
  }
  return info;
}

bool schemaIsComplete(const Database& db, const Schema& schema) {
  const QSet<QString> existing = keysOf(db.tables());
  for (const Table& t : schema.tables) {
    if (!existing.contains(nameKey(t.name))) return false;
    const QSet<QString> have = keysOf(db.columns(QString::fromUtf8(t.name)));
    for (const Column& c : t.columns)
      if (!have.contains(nameKey(c.name))) return false;
  }
  const QSet<QString> indexes = keysOf(db.indexes());
  for (const Table& t : schema.tables)
    for (const Index& i : t.indexes)
      if (!indexes.contains(nameKey(indexName(schema, t, i)))) return false;
  // A text index's triggers as this program writes them: those of older files called the
  // program's own functions, which other SQLite tools lack.
  const QHash<QString, QString> triggers = triggersOf(db);
  for (const TextIndex& i : schema.textIndexes) {
    if (!hasTextIndex(db, i) || !hasTable(db, textIndexStaleTable(i))) return false;
    const QStringList names = textIndexTriggerNames(i), create = createTextIndexTriggersSql(i);
    for (int k = 0; k < names.size(); ++k)
      if (triggers.value(nameKey(names[k])) != create[k]) return false;
  }
  return true;
}

UpgradeResult upgradeSchema(const Database& db, const Schema& schema, const QString& version) {
  UpgradeResult result;
  QString step = QStringLiteral("начало обновления");  // BEGIN waits for other users' writes
  try {
    Transaction tx(db);
    const QSet<QString> existing = keysOf(db.tables());
    for (const Table& t : schema.tables) {
      const QString table = QString::fromUtf8(t.name);
      if (!existing.contains(nameKey(t.name))) {
        step = QStringLiteral("создание таблицы %1").arg(table);
        db.exec(createTableSql(t));
        result.createdTables << table;
        continue;
      }
      const QSet<QString> have = keysOf(db.columns(table));
      for (const Column& c : t.columns) {
        if (have.contains(nameKey(c.name))) continue;
        step = QStringLiteral("добавление поля %1.%2").arg(table, QString::fromUtf8(c.name));
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteName(table), addColumnDefinition(c)));
        result.addedColumns << table + QLatin1Char('.') + QString::fromUtf8(c.name);
      }
    }
    const QSet<QString> indexesBefore = keysOf(db.indexes());
    for (const Table& t : schema.tables)
      for (const Index& i : t.indexes) {
        step = QStringLiteral("создание индекса %1").arg(indexName(schema, t, i));
        if (indexesBefore.contains(nameKey(indexName(schema, t, i)))) continue;
        db.exec(createIndexSql(schema, t, i));
        ++result.indexesCreated;
      }
    // The text indexes, filled where they lack rows (all of them, when new).
    // Triggers written otherwise (by an older program) are replaced.
    const QHash<QString, QString> triggers = triggersOf(db);
    for (const TextIndex& i : schema.textIndexes) {
      step = QStringLiteral("создание поискового индекса %1").arg(QString::fromUtf8(i.name));
      if (!hasTextIndex(db, i)) db.exec(createTextIndexSql(i));
      if (!hasTable(db, textIndexStaleTable(i))) db.exec(createTextIndexStaleSql(i));
      const QStringList names = textIndexTriggerNames(i), create = createTextIndexTriggersSql(i);
      for (int k = 0; k < names.size(); ++k) {
        const auto found = triggers.constFind(nameKey(names[k]));
        if (found != triggers.cend() && *found == create[k]) continue;
        if (found != triggers.cend()) db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoteName(names[k])));
        db.exec(create[k]);
      }
      for (const QString& sql : mendTextIndexSql(i)) db.exec(sql);
    }
    // Seeds first: data steps may point rows at them (contracts to their folder by name).
    for (const Seed& s : schema.seeds) {
      const QString table = QString::fromUtf8(s.table);
      step = QStringLiteral("начальная запись таблицы %1").arg(table);
      QStringList where;
      QVariantList whereValues;
      for (const char* m : s.match)
        for (const auto& [col, value] : s.values)
          if (nameKey(col) == nameKey(m)) {
            where << quoteName(QString::fromUtf8(col)) + QStringLiteral(" = ?");
            whereValues << value;
          }
      const QString probe = QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
                                .arg(quoteName(table), where.isEmpty() ? QString()
                                                                       : QStringLiteral(" WHERE ") +
                                                                             where.join(QStringLiteral(" AND ")));
      if (db.hasRows(probe, whereValues)) continue;
      QStringList cols, marks;
      QVariantList values;
      for (const auto& [col, value] : s.values) {
        cols << quoteName(QString::fromUtf8(col));
        marks << QStringLiteral("?");
        values << value;
      }
      db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteName(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              values);
      ++result.seedsInserted;
    }
    for (const DataStep& d : schema.dataSteps) {
      if (!needsDeclared(schema, d.needs)) continue;
      step = QString::fromUtf8(d.what);
      if (d.countSql && d.note)
        if (const int n = db.scalar(QString::fromUtf8(d.countSql)).toInt(); n > 0)
          result.notes << QString::fromUtf8(d.note).arg(n);
      db.exec(QString::fromUtf8(d.sql));
    }
    // The version goes in last: a file whose upgrade failed never claims to be current.
    step = QStringLiteral("запись версии базы данных");
    // A file of another schema (the print forms' "data.print") keeps no version.
    if (!schema.find(QStringLiteral("REG"))) {
    } else if (db.hasRows(QStringLiteral("SELECT 1 FROM REG LIMIT 1")))
      db.exec(QStringLiteral("UPDATE REG SET REG5 = ?"), {version});
    else
      db.exec(QStringLiteral("INSERT INTO REG (REG5) VALUES (?)"), {version});
    step = QStringLiteral("завершение обновления");
    tx.commit();
  } catch (const DbError& e) {
    throw DbError(QStringLiteral("Не удалось обновить базу данных (%1). Изменения отменены.").arg(step),
                  e.fullText());
  }
  return result;
}

namespace {

struct ChildLink {
  const char* table;
  const char* numberColumn;
  const char* extraCondition;  // fixed SQL over the child's columns, or nullptr
  std::vector<const char*> extraColumns;
};

const std::vector<ChildLink>& childLinks() {
  static const std::vector<ChildLink> links = {
      {"Spisok_agent", "Kod_doc", nullptr, {}},
      {"Files", "Doc_n_f", nullptr, {}},
      {"Soglas_tab", "Doc_kod_s", nullptr, {}},
      {"Grafic_Plat", "Doc_p_nom", nullptr, {}},
      {"Prochee", "Dop_kod_d", nullptr, {}},
      {"Postavshik", "Dop2", nullptr, {}},
      {"tab_dop", "Pol2", nullptr, {}},
      {"Potrebitel", "Dop1", nullptr, {}},
      {"Plateg", "Kod_doc_p", nullptr, {}},
      {"Letters", "DOC_NOMER", nullptr, {}},
      {"pretenz", "KOD_NOMER_DOC", nullptr, {}},
      {"ESTIMATE", "Num_dogovor", nullptr, {}},
      {"DOC", "DOCNOMER", nullptr, {}},
      {"sud_del", "DOC", nullptr, {}},
      {"SOTR_PROPUSK", "DOC", nullptr, {}},
      {"TRAT", "DOC_NOM", "(c.IDDOPSOG IS NULL OR c.IDDOPSOG = 0)", {"IDDOPSOG"}},
      {"DOVER", "NOMER_DOC", nullptr, {}},
      {"DopParamVal", "doc_id", nullptr, {}},
      {"DOC_USER", "DOCNOMER", nullptr, {}},
  };
  return links;
}

bool hasColumns(const Database& db, const QString& table, const QStringList& cols) {
  if (!db.tableExists(table)) return false;
  const QSet<QString> have = keysOf(db.columns(table));
  for (const QString& c : cols)
    if (!have.contains(nameKey(c))) return false;
  return true;
}

// Links `child.<target>` to the one row of `parent` whose `<parentName>` equals `child.<number>`.
// Returns how many rows stayed unlinked.
int linkByName(const Database& db, const QString& child, const QString& target, const QString& number,
               const QString& parent, const QString& parentKey, const QString& parentName,
               const QString& parentFilter, const QString& extra, int& linked) {
  const QString c = quoteName(child), tgt = quoteName(target), num = quoteName(number);
  const QString candidates = QStringLiteral("FROM %1 p WHERE p.%2 = c.%3%4")
                                 .arg(quoteName(parent), quoteName(parentName), num,
                                      parentFilter.isEmpty() ? QString() : QStringLiteral(" AND ") + parentFilter);
  const QString pending = QStringLiteral("c.%1 IS NULL AND c.%2 IS NOT NULL AND c.%2 <> ''%3")
                              .arg(tgt, num, extra.isEmpty() ? QString() : QStringLiteral(" AND ") + extra);
  QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 AS c SET %2 = (SELECT p.%3 %4) WHERE %5 AND (SELECT count(*) %4) = 1")
                            .arg(c, tgt, quoteName(parentKey), candidates, pending));
  linked += q.numRowsAffected();
  return db.scalar(QStringLiteral("SELECT count(*) FROM %1 AS c WHERE %2").arg(c, pending)).toInt();
}

}  // namespace

RelinkResult RelinkContractChildren(const Database& db) {
  RelinkResult r;
  const QString code = QStringLiteral("Код");
  if (!hasColumns(db, QStringLiteral("Dogovor"), {code, QStringLiteral("Noner_doc")})) return r;
  const bool hasOrigin = hasColumns(db, QStringLiteral("Dogovor"), {QStringLiteral("ORIGIN_ID")});
  // Current contracts: ORIGIN_ID 0 or empty; a snapshot copy carries its contract's key there.
  const QString current = hasOrigin ? QStringLiteral("(p.ORIGIN_ID IS NULL OR p.ORIGIN_ID = 0)") : QString();
  auto report = [&](const QString& table, int left) {
    if (left > 0)
      r.notLinked << QStringLiteral("%1: %2 — договор с таким номером не найден или номер не уникален")
                         .arg(table)
                         .arg(left);
  };
  Transaction tx(db);
  // Subcontracts point to the contract whose number they keep in DOC_SUB_NUM.
  if (hasColumns(db, QStringLiteral("Dogovor"), {QStringLiteral("DOC_SUB_NUM"), QStringLiteral("DOG_ID")}))
    report(QStringLiteral("Dogovor"),
           linkByName(db, QStringLiteral("Dogovor"), QStringLiteral("DOG_ID"), QStringLiteral("DOC_SUB_NUM"),
                      QStringLiteral("Dogovor"), code, QStringLiteral("Noner_doc"),
                      current + (current.isEmpty() ? QString() : QStringLiteral(" AND ")) +
                          QStringLiteral("p.\"Код\" <> c.\"Код\""),
                      {}, r.linked));
  for (const ChildLink& l : childLinks()) {
    const QString table = QString::fromUtf8(l.table);
    QStringList need = {QStringLiteral("DOG_ID"), QString::fromUtf8(l.numberColumn)};
    for (const char* e : l.extraColumns) need << QString::fromUtf8(e);
    if (!hasColumns(db, table, need)) continue;
    report(table, linkByName(db, table, QStringLiteral("DOG_ID"), QString::fromUtf8(l.numberColumn),
                             QStringLiteral("Dogovor"), code, QStringLiteral("Noner_doc"), current,
                             l.extraCondition ? QString::fromUtf8(l.extraCondition) : QString(), r.linked));
  }
  // Approval rows name their executor; link them to the executor's key.
  if (hasColumns(db, QStringLiteral("Soglas_tab"), {QStringLiteral("ID_ISPOL"), QStringLiteral("name_sog")}) &&
      hasColumns(db, QStringLiteral("ispoln"), {code, QStringLiteral("name_ispoln")}))
    report(QStringLiteral("Soglas_tab (исполнитель)"),
           linkByName(db, QStringLiteral("Soglas_tab"), QStringLiteral("ID_ISPOL"), QStringLiteral("name_sog"),
                      QStringLiteral("ispoln"), code, QStringLiteral("name_ispoln"), {}, {}, r.linked));
  tx.commit();
  return r;
}

void createDatabaseFile(const QString& path, const Schema& schema) {
  Database::createFile(path);
  try {
    Database db;
    db.open(path);  // rollback journal: a shipped file must not depend on a -wal beside it
    upgradeSchema(db, schema);
    db.exec(QStringLiteral("VACUUM"));
  } catch (...) {
    QFile::remove(path);
    throw;
  }
}

void createShippedDatabase(const QString& path) {
  createDatabaseFile(path);
  try {
    Database db;
    db.open(path);
    db.exec(QStringLiteral("INSERT INTO Valuta (name_valuta) VALUES (?)"), {QStringLiteral("рубль")});
  } catch (...) {
    QFile::remove(path);
    throw;
  }
}

QString compactDatabase(const QString& path) {
  const QFileInfo fi(path);
  const QString safety = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                         QStringLiteral(".RBC");
  if (QFileInfo::exists(safety))
    throw DbError(QStringLiteral("Файл резервной копии %1 уже существует.").arg(safety));
  Database db;
  db.open(path);
  try {
    // A consistent copy even while others read the file; VACUUM then rewrites the file in place
    // through its journal, so an interrupted compaction leaves the original intact.
    db.exec(QStringLiteral("VACUUM INTO ?"), {safety});
    db.exec(QStringLiteral("VACUUM"));
  } catch (const DbError& e) {
    throw DbError(QStringLiteral("Не удалось сжать базу данных. Файл базы данных не изменён."), e.fullText());
  }
  return safety;
}

}  // namespace kv::db
