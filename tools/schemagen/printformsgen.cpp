// Makes the shipped "data.print" from the built-in print forms' sources at build time.
#include "generate.h"
#include "templates/report/builtinforms.h"

int main(int argc, char** argv) {
  return generateFile(argc, argv, "printformsgen OUTPUT", [](const QString& path) { kv::report::createPrintFormsFile(path); });
}
