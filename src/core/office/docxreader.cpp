#include "core/office/docxreader.h"

#include <QList>
#include <QXmlStreamReader>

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

std::optional<QStringList> docxParagraphsFromXml(const QByteArray& documentXml, QString* error) {
  QXmlStreamReader r(documentXml);
  QStringList out;
  // Paragraphs nest (a text box's paragraphs sit inside a run of the outer one).
  QList<QString> open;
  // Names of the open elements (empty for other vocabularies), to tell a run's tab from a tab stop.
  QList<QString> names;
  while (!r.atEnd()) {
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
        open.last() += r.readElementText();
        names.removeLast();
      } else if (parent == QLatin1String("r")) {
        if (name == QLatin1String("tab")) open.last() += u'\t';
        else if (name == QLatin1String("br") || name == QLatin1String("cr")) open.last() += u'\n';
        else if (name == QLatin1String("noBreakHyphen")) open.last() += u'-';
      }
    } else if (r.isEndElement()) {
      if (!names.isEmpty()) names.removeLast();
      if (isWordNamespace(r.namespaceUri()) && r.name() == QLatin1String("p") && !open.isEmpty())
        out << open.takeLast();
    }
  }
  if (r.hasError()) {
    setError(error, QStringLiteral("Документ повреждён: %1").arg(r.errorString()));
    return std::nullopt;
  }
  return out;
}

std::optional<QStringList> readDocxParagraphs(const QString& path, QString* error) {
  ZipPackage package(path);
  if (!package.isOpen()) {
    setError(error, package.error());
    return std::nullopt;
  }
  const QString main = mainPartName(package, QStringLiteral("word/document.xml"));
  const std::optional<QByteArray> xml = package.part(main);
  if (!xml) {
    setError(error, QStringLiteral("В документе %1 нет основной части или она повреждена.").arg(path));
    return std::nullopt;
  }
  return docxParagraphsFromXml(*xml, error);
}

}  // namespace kv::office
