#include "core/db/schema.h"

#include <QString>

namespace kv::db {

void Schema::add(SchemaPart part) {
  for (auto& t : part.tables) tables.push_back(std::move(t));
  for (auto& s : part.seeds) seeds.push_back(std::move(s));
  for (auto& d : part.dataSteps) dataSteps.push_back(std::move(d));
  for (auto& i : part.textIndexes) textIndexes.push_back(std::move(i));
  for (auto& c : part.secrets) secrets.push_back(c);
}

bool Schema::isSecret(const char* table, const char* column) const {
  if (!table || !column) return false;
  for (const SecretColumn& c : secrets)
    if (qstricmp(c.table, table) == 0 && qstricmp(c.column, column) == 0) return true;
  return false;
}

const Table* Schema::find(const QString& table) const {
  for (const Table& t : tables)
    if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

bool Schema::hasColumn(const QString& table, const QString& column) const {
  const Table* t = find(table);
  if (!t) return false;
  for (const Column& c : t->columns)
    if (column.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

const Schema& mainSchema() {
  static const Schema schema = [] {
    Schema s;
    s.add(coreSchema());
    s.add(counterpartySchema());
    s.add(contractSchema());
    s.add(templateSchema());
    s.add(accountingSchema());
    s.add(workflowSchema());
    s.add(constructionSchema());
    s.add(registersSchema());
    return s;
  }();
  return schema;
}

}  // namespace kv::db
