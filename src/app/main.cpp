#include <QApplication>

#include "core/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tessaly"));
  QApplication::setOrganizationName(QStringLiteral("Kalvero"));
  return kv::ProgramMain();
}
