#pragma once
// The plain "Name=Value" files beside the program (no sections). Lines are kept as read, so
// lines the program does not know survive a save.
#include <QString>
#include <QStringList>

namespace kv {

class PlainIni {
 public:
  // Missing or unreadable files read as empty (their keys give the defaults).
  static PlainIni load(const QString& path);
  QString value(const QString& key, const QString& defaultValue = {}) const;
  bool contains(const QString& key) const;
  void setValue(const QString& key, const QString& value);
  // Writes the file; `ownerOnly` for files that hold a secret.
  bool save(bool ownerOnly = false) const;
  QString path() const { return path_; }

 private:
  QString path_;
  QStringList lines_;
};

}  // namespace kv
