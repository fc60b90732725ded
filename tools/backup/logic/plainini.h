#pragma once
#include <QString>
#include <QStringList>

namespace kv::backup {

// A plain "Name=Value" file without sections, kept as its whole list of lines so that lines
// the program does not know survive a rewrite. Names compare case-insensitively.
class PlainIni {
 public:
  // A missing file is an empty list. False with a Russian message when it cannot be read.
  bool load(const QString& path, QString* error = nullptr);
  // Written whole under a temporary name and renamed, so a failed write keeps the old file.
  bool save(const QString& path, QString* error = nullptr) const;

  bool contains(const QString& name) const { return indexOf(name) >= 0; }
  QString value(const QString& name) const;
  // Replaces the value of the first line with that name, or appends a line.
  void setValue(const QString& name, const QString& value);

  const QStringList& lines() const { return lines_; }
  void setLines(const QStringList& lines) { lines_ = lines; }

 private:
  int indexOf(const QString& name) const;
  QStringList lines_;
};

// Text of a file: UTF-8 when valid, else CP1251.
QString decodeText(const QByteArray& bytes);

}  // namespace kv::backup
