#include <algorithm>

#include "core/db/schema.h"

namespace kv::db {

const Schema& printFormsSchema() {
  static const Schema s = [] {
    SchemaPart part;
    for (const Table& t : templateSchema().tables) {
      if (QByteArray(t.name) != "PRINT_FORMS") continue;
      Table forms = t;
      const auto after = std::find_if(forms.columns.begin(), forms.columns.end(),
                                      [](const Column& c) { return QByteArray(c.name) == "NAMEFORM"; });
      forms.columns.insert(after + 1, Column{"SORTS", ColType::Integer});
      forms.indexes.push_back({"PRINT_FORMS_TYPEID", {"TYPEID", "SORTS"}});
      part.tables.push_back(forms);
    }
    Schema schema;
    schema.add(part);
    return schema;
  }();
  return s;
}

}  // namespace kv::db
