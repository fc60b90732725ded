#pragma once
// The paragraphs of a Word document (.docx): the text of the main story, paragraph by paragraph,
// table cells and text boxes included, in document order; and the paragraph walker behind it,
// which the template fill (docxfill.h) shares.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;
class QXmlStreamReader;

namespace kv::office {

// nullopt with a Russian message when the file is no .docx package, its main part is missing, or
// that part is damaged. A document of more text than kMaxTextChars (readlimits.h) gives its
// first paragraphs up to that bound, and `cut` says so.
std::optional<QStringList> readDocxParagraphs(const QString& path, QString* error = nullptr, QString* cut = nullptr);

// The same from the main part's XML (word/document.xml). A tab stays '\t', a line break '\n'.
std::optional<QStringList> docxParagraphsFromXml(const QByteArray& documentXml, QString* error = nullptr,
                                                 QString* cut = nullptr);
std::optional<QStringList> docxParagraphsFromDevice(QIODevice* documentXml, QString* error = nullptr,
                                                    QString* cut = nullptr);

// The WordprocessingML namespace, in its transitional or strict spelling.
bool isWordNamespace(QStringView ns);
// True when the XML's root is a WordprocessingML w:document (not a workbook's or a slide's part).
bool isWordDocumentXml(const QByteArray& xml);

// ---- the paragraph walker

// One piece of a paragraph's text: the text of a run's w:t, or a run's tab, line break or
// non-breaking hyphen as one character.
struct TextPiece {
  enum class Kind { Text, Tab, Break, Hyphen };
  Kind kind = Kind::Text;
  QString text;
  // With a source text (WalkOptions::source): where the element stands in it, from its "<" to
  // past its end tag, and the namespace prefix it is written with.
  qsizetype begin = -1;
  qsizetype end = -1;
  QString prefix;
};

struct WalkOptions {
  // The alternative content that stands in for what a reader cannot show is read too (a text
  // box drawn both ways holds its text twice); text readers leave it out.
  bool fallbacks = false;
  // The text the reader reads, when it reads a QString: the pieces get their places in it.
  const QString* source = nullptr;
  // Characters of text taken at most, each paragraph's end counting one; 0 = no bound. At the
  // bound the walk stops: the paragraphs still open are given as they are, outermost first.
  qsizetype maxChars = 0;
};

// Gives every paragraph, at its end, with its own pieces: a paragraph inside another (a text
// box in a run) is given alone, before the one around it, and its text is no part of that one.
// Proofing marks, bookmarks, field codes and deleted text hold no pieces; runs inside
// hyperlinks, smart tags, fields and content controls are the paragraph's own. False when the
// XML is broken (the reader says why); `cut` is set when the bound stopped the walk.
using ParagraphSink = std::function<void(QList<TextPiece>&& pieces)>;
bool walkParagraphs(QXmlStreamReader& reader, const WalkOptions& options, const ParagraphSink& paragraph,
                    bool* cut = nullptr);

}  // namespace kv::office
