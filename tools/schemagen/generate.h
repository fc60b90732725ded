#pragma once
// The body of the build's file makers: the file is made under a temporary name, then put in place.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <functional>

#include "core/refusal.h"

inline int generateFile(int argc, char** argv, const char* usage, const std::function<void(const QString&)>& make) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString tmp = out + QStringLiteral(".tmp");
  QFile::remove(tmp);
  try {
    make(tmp);
  } catch (const kv::Refusal& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.fullText()));
    QFile::remove(tmp);
    return 1;
  }
  QFile::remove(out);
  if (!QFile::rename(tmp, out)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
