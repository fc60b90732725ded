#include "core/office/docxreader.h"

#include <QBuffer>
#include <QList>
#include <QXmlStreamReader>

#include "core/office/readlimits.h"
#include "core/office/zippackage.h"

namespace kv::office {

namespace {

bool isWordNamespace(QStringView ns) {
  // Transitional and strict spellings of the same vocabulary.
  return ns.endsWith(QLatin1String("/wordprocessingml/2006/main")) ||
         ns.endsWith(QLatin1String("/wordprocessingml/main"));
}

bool isCompatNamespace(QStringView ns) {
  return ns == QLatin1String("http://schemas.openxmlformats.org/markup-compatibility/2006");
}

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

std::optional<QStringList> docxParagraphsFromXml(const QByteArray& documentXml, QString* error, QString* cut) {
  QBuffer buffer;
  buffer.setData(documentXml);
  buffer.open(QIODevice::ReadOnly);
  return docxParagraphsFromDevice(&buffer, error, cut);
}

std::optional<QStringList> docxParagraphsFromDevice(QIODevice* documentXml, QString* error, QString* cut) {
  QXmlStreamReader r(documentXml);
  QStringList out;
  // Characters held, each paragraph's line break counted too.
  qsizetype chars = 0;
  bool full = false;
  // Paragraphs nest (a text box's paragraphs sit inside a run of the outer one).
  QList<QString> open;
  // Names of the open elements (empty for other vocabularies), to tell a run's tab from a tab stop.
  QList<QString> names;
  while (!r.atEnd() && !full) {
    r.readNext();
    if (r.isStartElement()) {
      // Fallback content repeats what the chosen alternative already holds.
      if (isCompatNamespace(r.namespaceUri()) && r.name() == QLatin1String("Fallback")) {
        r.skipCurrentElement();
        continue;
      }
      const bool word = isWordNamespace(r.namespaceUri());
      const QString name = word ? r.name().toString() : QString();
      const QString parent = names.isEmpty() ? QString() : names.last();
      names << name;
      if (!word) continue;
      if (name == QLatin1String("p")) {
        open << QString();
      } else if (open.isEmpty()) {
        continue;
      } else if (name == QLatin1String("t")) {
        const QString t = r.readElementText();
        const qsizetype room = kMaxTextChars - chars;
        open.last() += t.left(room);
        chars += qMin(room, t.size());
        full = t.size() >= room;
        names.removeLast();
      } else if (parent == QLatin1String("r")) {
        if (name == QLatin1String("tab")) open.last() += u'\t';
        else if (name == QLatin1String("br") || name == QLatin1String("cr")) open.last() += u'\n';
        else if (name == QLatin1String("noBreakHyphen")) open.last() += u'-';
      }
    } else if (r.isEndElement()) {
      if (!names.isEmpty()) names.removeLast();
      if (isWordNamespace(r.namespaceUri()) && r.name() == QLatin1String("p") && !open.isEmpty()) {
        out << open.takeLast();
        full = ++chars >= kMaxTextChars;
      }
    }
  }
  if (full) {
    // What was read stands; the paragraphs still open keep their text so far.
    while (!open.isEmpty()) out << open.takeFirst();
    if (cut) *cut = textCutNote();
    return out;
  }
  if (r.hasError()) {
    setError(error, QStringLiteral("Документ повреждён: %1").arg(r.errorString()));
    return std::nullopt;
  }
  return out;
}

std::optional<QStringList> readDocxParagraphs(const QString& path, QString* error, QString* cut) {
  ZipPackage package(path);
  if (!package.isOpen()) {
    setError(error, package.error());
    return std::nullopt;
  }
  const QString main = mainPartName(package, QStringLiteral("word/document.xml"));
  std::unique_ptr<QIODevice> xml = package.openPart(main);
  if (!xml) {
    setError(error, QStringLiteral("В документе %1 нет основной части или она повреждена.").arg(path));
    return std::nullopt;
  }
  std::optional<QStringList> paragraphs = docxParagraphsFromDevice(xml.get(), error, cut);
  if (!paragraphs && !partReadError(xml.get()).isEmpty())
    setError(error, QStringLiteral("Документ %1 не прочитан: %2").arg(path, partReadError(xml.get())));
  return paragraphs;
}

}  // namespace kv::office
