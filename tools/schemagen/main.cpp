// Makes the shipped empty main database from the declared schema.
#include "core/db/upgrade.h"
#include "generate.h"

int main(int argc, char** argv) {
  return generateFile(argc, argv, "schemagen OUTPUT.BKV", [](const QString& path) { kv::db::createShippedDatabase(path); });
}
