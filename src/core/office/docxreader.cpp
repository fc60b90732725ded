/*
 * Turns the XML of a Word main part into one string per paragraph. A path is opened as a package
 * and its main part streamed, bytes are wrapped in a buffer, and both end in
 * docxParagraphsFromDevice, which lets walkParagraphs drive a stream reader and joins the pieces
 * it gets back. The walker keeps a stack of open paragraphs beside one of element names, so text
 * lands in the innermost paragraph. Its bound on characters gives an overlong document a shortened
 * result, not an error.
 */
#include "core/office/docxreader.h"

#include <QBuffer>
#include <QList>
#include <QXmlStreamReader>
#include <limits>

#include "core/office/readlimits.h"
#include "core/office/zippackage.h"

namespace kv::office {

bool isWordNamespace(QStringView ns) {
  // Transitional and strict spellings of the same vocabulary.
  return ns.endsWith(QLatin1String("/wordprocessingml/2006/main")) ||
         ns.endsWith(QLatin1String("/wordprocessingml/main"));
}

namespace {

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
  // No source is set, as the text comes from a device: the pieces carry no places, and only their
  // text is used.
  WalkOptions how;
  how.maxChars = kMaxTextChars;
  bool wasCut = false;
  const bool ok = walkParagraphs(
      r, how,
      [&](QList<TextPiece>&& pieces) {
        QString text;
        for (const TextPiece& p : pieces) text += p.text;
        out << text;
      },
      &wasCut);
  // walkParagraphs returns true for a cut as well, so `ok` alone cannot tell a shortened text from
  // a whole one.
  if (wasCut) {
    // What was read stands; the paragraphs still open keep their text so far.
    if (cut) *cut = textCutNote();
    return out;
  }
  if (!ok) {
    setError(error, QStringLiteral("Документ повреждён: %1").arg(r.errorString()));
    return std::nullopt;
  }
  return out;
}

// An element either pushes its name and pops it at its end tag, or is read whole, end tag
// included, and pushes nothing. A new branch must keep to one of the two, or `parent` is wrong for
// everything after it.
bool walkParagraphs(QXmlStreamReader& r, const WalkOptions& how, const ParagraphSink& paragraph, bool* cut) {
  // Paragraphs nest (a text box's paragraphs sit inside a run of the outer one).
  QList<QList<TextPiece>> open;
  // Names of the open elements (empty for other vocabularies), to tell a run's tab from a tab stop.
  QList<QString> names;
  // Characters held, each paragraph's end counted too.
  qsizetype chars = 0;
  bool full = false;
  const qsizetype bound = how.maxChars > 0 ? how.maxChars : std::numeric_limits<qsizetype>::max();
  // Where the element whose start tag was just read begins: its "<" (no "<" stands inside a tag).
  auto tagBegin = [&]() -> qsizetype {
    return how.source ? how.source->lastIndexOf(u'<', qsizetype(r.characterOffset()) - 1) : -1;
  };
  auto piece = [&](TextPiece::Kind kind) {
    TextPiece p;
    p.kind = kind;
    if (how.source) {
      p.begin = tagBegin();
      p.prefix = r.prefix().toString();
    }
    return p;
  };
  while (!r.atEnd() && !full) {
    r.readNext();
    if (r.isStartElement()) {
      // The skip takes the end tag too, so no name is pushed for it.
      if (!how.fallbacks && isCompatNamespace(r.namespaceUri()) && r.name() == QLatin1String("Fallback")) {
        r.skipCurrentElement();
        continue;
      }
      const bool word = isWordNamespace(r.namespaceUri());
      const QString name = word ? r.name().toString() : QString();
      const QString parent = names.isEmpty() ? QString() : names.last();
      // The empty name keeps the stack level with the XML. It also means that a tab wrapped in a
      // foreign element has an empty parent and is not taken as the run's.
      if (!word) {
        names << name;
        continue;
      }
      if (name == QLatin1String("p")) {
        names << name;
        open << QList<TextPiece>();
        continue;
      }
      if (open.isEmpty()) {
        names << name;
        continue;
      }
      TextPiece::Kind kind;
      // Deleted text (w:delText) and field codes (w:instrText) have names of their own, so they
      // fall through to the last branch and give no piece.
      if (name == QLatin1String("t")) {
        kind = TextPiece::Kind::Text;
      } else if (parent == QLatin1String("r") && name == QLatin1String("tab")) {
        kind = TextPiece::Kind::Tab;
      } else if (parent == QLatin1String("r") && (name == QLatin1String("br") || name == QLatin1String("cr"))) {
        kind = TextPiece::Kind::Break;
      } else if (parent == QLatin1String("r") && name == QLatin1String("noBreakHyphen")) {
        kind = TextPiece::Kind::Hyphen;
      } else {
        names << name;
        continue;
      }
      // Made before the element is read on: later the search back for "<" would find the end tag,
      // not the start tag.
      TextPiece p = piece(kind);
      // The element is read to its end here, so its end tag never reaches the loop.
      QString text;
      if (kind == TextPiece::Kind::Text) {
        // A child element inside w:t is an error to readElementText(); the loop then ends.
        text = r.readElementText();
      } else {
        r.skipCurrentElement();
        text = kind == TextPiece::Kind::Tab     ? QStringLiteral("\t")
               : kind == TextPiece::Kind::Break ? QStringLiteral("\n")
                                                : QStringLiteral("-");
      }
      if (how.source) p.end = qsizetype(r.characterOffset());
      // `room` is at least 1, as the loop stops once `full` is set. With a bound of 10 and 7 held,
      // room is 3: "hello" is kept as "hel", chars becomes 10 and the walk ends. A text of exactly
      // 3 ends it too.
      const qsizetype room = bound - chars;
      p.text = text.size() > room ? text.left(room) : text;
      chars += p.text.size();
      full = text.size() >= room;
      open.last() << std::move(p);
    } else if (r.isEndElement()) {
      if (!names.isEmpty()) names.removeLast();
      if (isWordNamespace(r.namespaceUri()) && r.name() == QLatin1String("p") && !open.isEmpty()) {
        paragraph(open.takeLast());
        full = ++chars >= bound;
      }
    }
  }
  if (full) {
    while (!open.isEmpty()) paragraph(open.takeFirst());
    if (cut) *cut = true;
    return true;
  }
  return !r.hasError();
}

std::optional<QStringList> readDocxParagraphs(const QString& path, QString* error, QString* cut) {
  ZipPackage package(path);
  if (!package.isOpen()) {
    setError(error, package.error());
    return std::nullopt;
  }
  const QString main = mainPartName(package, QStringLiteral("word/document.xml"));
  // Declared after `package`, so the device is destroyed before the archive.
  std::unique_ptr<QIODevice> xml = package.openPart(main);
  if (!xml) {
    setError(error, QStringLiteral("В документе %1 нет основной части или она повреждена.").arg(path));
    return std::nullopt;
  }
  std::optional<QStringList> paragraphs = docxParagraphsFromDevice(xml.get(), error, cut);
  // A part that stops being readable looks like broken XML to the parser, so the device's own
  // error, when it has one, replaces the parser's message.
  if (!paragraphs && !partReadError(xml.get()).isEmpty())
    setError(error, QStringLiteral("Документ %1 не прочитан: %2").arg(path, partReadError(xml.get())));
  return paragraphs;
}

bool isWordDocumentXml(const QByteArray& xml) {
  // The root's start tag is all it takes.
  QXmlStreamReader r(xml.left(64 * 1024));
  // The first start element settles the answer, before the reader can meet the end of the
  // shortened bytes. A root tag that does not fit in them gives false.
  while (!r.atEnd())
    if (r.readNext() == QXmlStreamReader::StartElement)
      return r.name() == QLatin1String("document") && isWordNamespace(r.namespaceUri());
  return false;
}

}  // namespace kv::office
