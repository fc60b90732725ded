#include "core/util/plainini.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kv {

QString decodeLegacyText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder cp1251("windows-1251");
  if (cp1251.isValid()) return cp1251.decode(bytes);
  return QString::fromLatin1(bytes);
}

bool PlainIni::load(const QString& path, QString* error) {
  lines_.clear();
  QFile f(path);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удалось прочитать файл настроек %1: %2").arg(path, f.errorString());
    return false;
  }
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QString text = decodeLegacyText(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  if (text.endsWith(u'\n')) text.chop(1);
  if (!text.isEmpty() || bytes.size() > 0) lines_ = text.split(u'\n');
  return true;
}

bool PlainIni::save(const QString& path, QString* error, bool ownerOnly) const {
  QSaveFile f(path);
  QByteArray bytes;
  for (const QString& line : lines_) {
    bytes += line.toUtf8();
    bytes += '\n';
  }
  // The temporary file is made owner-only before anything is written to it, so a secret is
  // never readable by others, not even for a moment.
  if (!f.open(QIODevice::WriteOnly) || (ownerOnly && !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) ||
      f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = QStringLiteral("Не удалось записать файл настроек %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

std::optional<QStringList> readLegacyTextLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  QString text = decodeLegacyText(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

PathFileLines readPathFileLines(const QString& path, int maxLines) {
  PathFileLines r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return r;
  // Enough for every line asked for at its longest, and one byte more to tell a longer one.
  const QByteArray head = f.read(qint64(maxLines) * (kMaxPathBytes + 2) + 1);
  const bool whole = f.atEnd();
  QList<QByteArray> lines;
  qsizetype from = 0;
  while (lines.size() < maxLines && from < head.size()) {
    qsizetype end = from;
    while (end < head.size() && head.at(end) != '\n' && head.at(end) != '\r') ++end;
    const QByteArray line = head.mid(from, end - from);
    if (line.size() > kMaxPathBytes || (end == head.size() && !whole)) {
      // Cut on a character boundary of what the line decodes to.
      const QString text = decodeLegacyText(line.left(kMaxPathBytes)).left(60);
      r.problem = QStringLiteral("Строка %1 файла %2 длиннее %3 байт и не может быть путём: «%4…». "
                                 "Укажите путь к базе данных заново.")
                      .arg(lines.size() + 1)
                      .arg(path)
                      .arg(kMaxPathBytes)
                      .arg(text);
      return r;
    }
    lines << line;
    if (end < head.size() && head.at(end) == '\r' && end + 1 < head.size() && head.at(end + 1) == '\n') ++end;
    from = end + 1;
  }
  // Decoded as one text, so every line is read in the same code page.
  QString text = decodeLegacyText(lines.join('\n'));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  r.lines = lines.isEmpty() ? QStringList() : text.split(u'\n');
  return r;
}

bool writeLegacyTextLines(const QString& path, const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  QStringEncoder cp1251("windows-1251");
  QByteArray bytes;
  if (cp1251.isValid()) {
    bytes = cp1251.encode(text);
    // A character the code page lacks would turn into "?": keep the text exact in UTF-8.
    QStringDecoder back("windows-1251");
    if (cp1251.hasError() || back.decode(bytes) != text) bytes = text.toUtf8();
  } else {
    bytes = text.toUtf8();
  }
  // Owner-only from its first byte: the file names where the database is.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) return false;
  f.write(bytes);
  return f.commit();
}

int PlainIni::indexOf(const QString& name) const {
  for (int i = 0; i < lines_.size(); ++i) {
    const QString& line = lines_.at(i);
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString PlainIni::value(const QString& name, const QString& defaultValue) const {
  const int i = indexOf(name);
  if (i < 0) return defaultValue;
  const QString& line = lines_.at(i);
  return line.mid(line.indexOf(u'=') + 1);
}

void PlainIni::setValue(const QString& name, const QString& value) {
  const int i = indexOf(name);
  if (i < 0) {
    lines_.append(name + u'=' + value);
    return;
  }
  // The name keeps the spelling the file gave it.
  QString& line = lines_[i];
  line = line.left(line.indexOf(u'=') + 1) + value;
}

void PlainIni::remove(const QString& name) {
  for (int i = indexOf(name); i >= 0; i = indexOf(name)) lines_.removeAt(i);
}

}  // namespace kv
