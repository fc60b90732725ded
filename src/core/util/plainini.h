#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// A plain "Name=Value" file without sections, kept as its whole list of lines so that lines
// the program does not know survive a rewrite. Names compare case-insensitively.
class PlainIni {
 public:
  // A missing file is an empty list. False with a Russian message when it cannot be read.
  bool load(const QString& path, QString* error = nullptr);
  // Written whole (UTF-8) under a temporary name and renamed, so a failed write keeps the old
  // file; `ownerOnly` for files that hold a secret.
  bool save(const QString& path, QString* error = nullptr, bool ownerOnly = false) const;

  bool contains(const QString& name) const { return indexOf(name) >= 0; }
  QString value(const QString& name, const QString& defaultValue = {}) const;
  // Replaces the value of the first line with that name, or appends a line.
  void setValue(const QString& name, const QString& value);
  // Drops every line with that name.
  void remove(const QString& name);

  const QStringList& lines() const { return lines_; }
  void setLines(const QStringList& lines) { lines_ = lines; }

 private:
  int indexOf(const QString& name) const;
  QStringList lines_;
};

// Text of a file we read: UTF-8 when valid, else CP1251.
QString decodeLegacyText(const QByteArray& bytes);

// The lines of such a file (CR LF, CR or LF ends); nullopt when it is missing or unreadable.
std::optional<QStringList> readLegacyTextLines(const QString& path);
// A path is at most this many bytes; a longer line of a file that names paths is no path.
inline constexpr int kMaxPathBytes = 4096;

// The lines of a file that names paths ("BASE.pat"), read as readLegacyTextLines reads, but only its
// first `maxLines` lines and never a line longer than kMaxPathBytes: such a file is refused with
// `problem`, a Russian message that shows the line shortened. `lines` is nullopt when the file is
// missing, unreadable or refused.
struct PathFileLines {
  std::optional<QStringList> lines;
  QString problem;
};
PathFileLines readPathFileLines(const QString& path, int maxLines = 16);

// Writes lines with CR LF in code page 1251, as the older programs read them; UTF-8 when a line
// has a character the code page lacks. The file is readable by its owner only.
bool writeLegacyTextLines(const QString& path, const QStringList& lines);

}  // namespace kv
