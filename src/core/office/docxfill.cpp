#include "core/office/docxfill.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>

#include "core/office/docxreader.h"
#include "core/office/docxwriter.h"
#include "core/office/zippackage.h"

namespace kv::office {

namespace {

struct Match {
  qsizetype from = 0;  // in the paragraph's joined text
  qsizetype to = 0;    // past the placeholder's "]"
  const QString* value = nullptr;
};

struct Edit {
  qsizetype begin = 0;
  qsizetype end = 0;
  QString xml;
};

bool allowedInXml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void escapeInto(QString& out, QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate() || !allowedInXml(c.unicode())) continue;
    switch (c.unicode()) {
      case u'&': out += QLatin1String("&amp;"); break;
      case u'<': out += QLatin1String("&lt;"); break;
      case u'>': out += QLatin1String("&gt;"); break;
      case u'"': out += QLatin1String("&quot;"); break;
      default: out += c;
    }
  }
}

// Writes the new content of one w:t element: its own text pieces and the values placed in it.
class RunText {
 public:
  explicit RunText(const QString& prefix) : p_(prefix.isEmpty() ? QString() : prefix + u':') { open(); }
  void text(QStringView t) { escapeInto(xml_, t); }
  void value(const QString& v) {
    for (qsizetype i = 0; i < v.size(); ++i) {
      const QChar c = v[i];
      if (c == u'\r' || c == u'\n') {
        if (c == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') ++i;
        element(QStringLiteral("br"));
      } else if (c == u'\t') {
        element(QStringLiteral("tab"));
      } else {
        const qsizetype len = (c.isHighSurrogate() && i + 1 < v.size()) ? 2 : 1;
        escapeInto(xml_, QStringView(v).mid(i, len));
        i += len - 1;
      }
    }
  }
  QString finish() {
    xml_ += QLatin1String("</") + p_ + QLatin1String("t>");
    return xml_;
  }

 private:
  void open() { xml_ += u'<' + p_ + QLatin1String("t xml:space=\"preserve\">"); }
  // A break or tab stands between two texts of the same run.
  void element(const QString& name) {
    xml_ += QLatin1String("</") + p_ + QLatin1String("t><") + p_ + name + QLatin1String("/>");
    open();
  }

  QString p_;
  QString xml_;
};

QString brokenMessage(const QString& why) { return QStringLiteral("Шаблон повреждён: %1").arg(why); }

// The main part's text, and how to write it back the same way.
struct XmlText {
  QString text;
  enum class Form { Utf8, Utf8Bom, Utf16Le, Utf16Be } form = Form::Utf8;
};

std::optional<XmlText> decodeXml(const QByteArray& bytes) {
  XmlText x;
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QByteArrayView data(bytes);
  if (data.startsWith("\xEF\xBB\xBF")) {
    x.form = XmlText::Form::Utf8Bom;
    data = data.sliced(3);
  } else if (data.startsWith("\xFF\xFE")) {
    x.form = XmlText::Form::Utf16Le;
    dec = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    data = data.sliced(2);
  } else if (data.startsWith("\xFE\xFF")) {
    x.form = XmlText::Form::Utf16Be;
    dec = QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    data = data.sliced(2);
  }
  x.text = dec.decode(data);
  if (dec.hasError()) return std::nullopt;
  return x;
}

QByteArray encodeXml(const XmlText& x) {
  switch (x.form) {
    case XmlText::Form::Utf8: return x.text.toUtf8();
    case XmlText::Form::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + x.text.toUtf8();
    case XmlText::Form::Utf16Le: {
      QStringEncoder enc(QStringEncoder::Utf16LE);
      return QByteArray("\xFF\xFE") + QByteArray(enc.encode(x.text));
    }
    case XmlText::Form::Utf16Be: {
      QStringEncoder enc(QStringEncoder::Utf16BE);
      return QByteArray("\xFE\xFF") + QByteArray(enc.encode(x.text));
    }
  }
  return {};
}

}  // namespace

QString foldedText(const QString& text) {
  QString out(text.size(), Qt::Uninitialized);
  // One unit for one unit, so places in the folded text are places in the text.
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = text[i].toCaseFolded();
  return out;
}

bool DocxFill::ReplacePlaceholder(const QString& placeholder, const QString& value) {
  if (placeholder.isEmpty()) return false;
  const QString key = foldedText(placeholder);
  if (byFolded_.contains(key)) return false;
  byFolded_.insert(key, values_.size());
  values_.append({placeholder, value});
  longest_ = std::max(longest_, placeholder.size());
  return true;
}

namespace {

// The placeholders as the walk looks them up: the value of a folded placeholder text, if any.
struct Lookup {
  std::function<const QString*(const QString& folded)> value;
  qsizetype longest = 0;
};

// The edits of every paragraph the walk over `source` gives; each edit's place is moved by
// `shift` into the text the edits apply to. False when the XML is broken (the reader says why).
bool collectEdits(QXmlStreamReader& r, const QString& source, qsizetype shift, const Lookup& lookup, QList<Edit>& edits) {
  WalkOptions how;
  how.fallbacks = true;
  how.source = &source;
  return walkParagraphs(r, how, [&](QList<TextPiece>&& pieces) {
    QString text;
    QList<qsizetype> starts;
    for (const TextPiece& p : pieces) {
      starts << text.size();
      text += p.text;
    }
    if (!text.contains(u'[')) return;
    const QString folded = foldedText(text);
    QList<qsizetype> closes;
    for (qsizetype i = folded.indexOf(u']'); i >= 0; i = folded.indexOf(u']', i + 1)) closes << i;
    QList<Match> matches;
    qsizetype next = 0;  // the first close that may still end a placeholder
    for (qsizetype i = folded.indexOf(u'['); i >= 0; i = folded.indexOf(u'[', i + 1)) {
      if (!matches.isEmpty() && i < matches.last().to) continue;
      while (next < closes.size() && closes[next] <= i) ++next;
      // The shortest placeholder that starts here.
      for (qsizetype c = next; c < closes.size() && closes[c] - i + 1 <= lookup.longest; ++c) {
        const QString* value = lookup.value(folded.mid(i, closes[c] - i + 1));
        if (!value) continue;
        matches.append({i, closes[c] + 1, value});
        break;
      }
    }
    if (matches.isEmpty()) return;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
      const TextPiece& p = pieces[k];
      const qsizetype a = starts[k], b = a + p.text.size();
      if (p.kind != TextPiece::Kind::Text) {
        // A tab or break inside a placeholder goes with it.
        const bool covered = std::any_of(matches.cbegin(), matches.cend(),
                                         [&](const Match& m) { return m.from <= a && m.to >= b; });
        if (covered) edits.append({p.begin + shift, p.end + shift, QString()});
        continue;
      }
      bool touched = false;
      RunText out(p.prefix);
      qsizetype pos = a;
      for (const Match& m : matches) {
        if (m.to <= a || m.from >= b) continue;
        touched = true;
        if (m.from >= a) {
          out.text(QStringView(text).mid(pos, m.from - pos));
          out.value(*m.value);
        }
        pos = std::max(pos, std::min(m.to, b));
      }
      if (!touched) continue;
      out.text(QStringView(text).mid(pos, b - pos));
      edits.append({p.begin + shift, p.end + shift, out.finish()});
    }
  });
}

// Where the outermost paragraphs stand in a main part's UTF-8 text, found without parsing it,
// and the root's start tag and end tag to read each one alone.
struct ParagraphScan {
  QString rootStart;
  QString rootEnd;
  QList<std::pair<qsizetype, qsizetype>> paragraphs;  // from its "<" to past its end tag, in bytes
};

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// nullopt for whatever the scan does not vouch for: a root that does not declare the Word
// vocabulary, a document type, an unterminated tag or comment, unbalanced paragraphs, or a
// namespace declared between the root and a paragraph.
std::optional<ParagraphScan> scanParagraphs(QByteArrayView xml) {
  ParagraphScan scan;
  QList<QByteArray> paragraphNames;  // the qualified names a Word paragraph is written with
  bool rooted = false;
  int depth = 0;
  qsizetype start = 0;
  const qsizetype n = xml.size();
  const auto skipTo = [&](qsizetype from, const char* end) {
    const qsizetype at = xml.indexOf(QByteArrayView(end), from);
    return at < 0 ? -1 : at + qsizetype(qstrlen(end));
  };
  for (qsizetype i = xml.indexOf('<'); i >= 0; i = i < n ? xml.indexOf('<', i) : -1) {
    const QByteArrayView rest = xml.sliced(i);
    if (rest.startsWith("<?")) {
      if ((i = skipTo(i + 2, "?>")) < 0) return std::nullopt;
      continue;
    }
    if (rest.startsWith("<!--")) {
      if ((i = skipTo(i + 4, "-->")) < 0) return std::nullopt;
      continue;
    }
    if (rest.startsWith("<![CDATA[")) {
      if ((i = skipTo(i + 9, "]]>")) < 0) return std::nullopt;
      continue;
    }
    if (rest.startsWith("<!")) return std::nullopt;
    // The tag's end: the first ">" outside a quoted value.
    qsizetype end = i + 1;
    for (char quote = 0; end < n; ++end) {
      const char c = xml[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (end >= n) return std::nullopt;
    const bool closing = xml[i + 1] == '/';
    const bool empty = !closing && xml[end - 1] == '/';
    const qsizetype nameFrom = i + (closing ? 2 : 1);
    qsizetype nameEnd = nameFrom;
    while (nameEnd < end && !isXmlSpace(xml[nameEnd]) && xml[nameEnd] != '/') ++nameEnd;
    const QByteArrayView name = xml.sliced(nameFrom, nameEnd - nameFrom);
    const QByteArrayView tag = xml.sliced(i, end + 1 - i);
    if (!rooted) {
      if (closing || empty) return std::nullopt;
      rooted = true;
      scan.rootStart = QString::fromUtf8(tag);
      scan.rootEnd = QStringLiteral("</") + QString::fromUtf8(name) + u'>';
      static const QRegularExpression decl(QStringLiteral("xmlns(?::([^\\s=]+))?\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
      for (const QRegularExpressionMatch& m : decl.globalMatch(scan.rootStart)) {
        if (!isWordNamespace(QString(m.captured(2) + m.captured(3)))) continue;
        paragraphNames << (m.captured(1).isEmpty() ? QByteArray("p") : m.captured(1).toUtf8() + ":p");
      }
      // A root that does not declare the vocabulary: the whole reading says what is wrong.
      if (paragraphNames.isEmpty()) return std::nullopt;
    } else if (paragraphNames.contains(name)) {
      if (closing) {
        if (--depth < 0) return std::nullopt;
        if (depth == 0) scan.paragraphs.append({start, end + 1});
      } else if (!empty && depth++ == 0) {
        start = i;
      }
    } else if (depth == 0 && !closing && tag.contains("xmlns")) {
      return std::nullopt;
    }
    i = end + 1;
  }
  if (!rooted || depth != 0) return std::nullopt;
  return scan;
}

// The UTF-8 length of UTF-16 text.
qsizetype utf8Length(QStringView text) {
  qsizetype bytes = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isHighSurrogate() ? 4 : c.isLowSurrogate() ? 0 : 3;
  }
  return bytes;
}

// The edits in the bytes, and what they become.
struct ByteEdit {
  qsizetype begin = 0;
  qsizetype end = 0;
  QByteArray xml;
};

// Most paragraphs hold no placeholder: only those with a "[" (or a character reference) are
// read, each alone inside a copy of the root's start tag, which declares the namespaces, and
// every other byte stays as it is. nullopt when the scan or a paragraph's reading fails: the
// caller then reads the whole text.
std::optional<QByteArray> quickFill(QByteArrayView xml, const Lookup& lookup) {
  const std::optional<ParagraphScan> scan = scanParagraphs(xml);
  if (!scan) return std::nullopt;
  QList<ByteEdit> edits;
  for (const auto& [from, to] : scan->paragraphs) {
    const QByteArrayView slice = xml.sliced(from, to - from);
    if (!slice.contains('[') && !slice.contains("&#")) continue;
    const QString text = QString::fromUtf8(slice);
    const QString wrapped = scan->rootStart + text + scan->rootEnd;
    QXmlStreamReader r(wrapped);
    QList<Edit> found;
    if (!collectEdits(r, wrapped, -scan->rootStart.size(), lookup, found)) return std::nullopt;
    for (Edit& e : found) {
      const qsizetype begin = from + utf8Length(QStringView(text).first(e.begin));
      const qsizetype end = begin + utf8Length(QStringView(text).sliced(e.begin, e.end - e.begin));
      edits.append({begin, end, e.xml.toUtf8()});
    }
  }
  std::sort(edits.begin(), edits.end(), [](const ByteEdit& x, const ByteEdit& y) { return x.begin < y.begin; });
  QByteArray out;
  out.reserve(xml.size() + xml.size() / 8);
  qsizetype at = 0;
  for (const ByteEdit& e : edits) {
    out += xml.sliced(at, e.begin - at);
    out += e.xml;
    at = e.end;
  }
  out += xml.sliced(at);
  return out;
}

}  // namespace

const QString* DocxFill::valueOf(const QString& folded) const {
  const auto it = byFolded_.constFind(folded);
  return it == byFolded_.constEnd() ? nullptr : &values_[*it].value;
}

std::optional<QString> DocxFill::fillXml(const QString& xml, QString* error) const {
  QList<Edit> edits;
  QXmlStreamReader r(xml);
  const Lookup lookup{[this](const QString& folded) { return valueOf(folded); }, longest_};
  if (!collectEdits(r, xml, 0, lookup, edits)) {
    if (error) *error = brokenMessage(r.errorString());
    return std::nullopt;
  }
  if (edits.isEmpty()) return xml;
  // Paragraphs end inner first: the edits are put in document order.
  std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.begin < y.begin; });
  QString out;
  out.reserve(xml.size() + xml.size() / 8);
  qsizetype at = 0;
  for (const Edit& e : edits) {
    out += QStringView(xml).mid(at, e.begin - at);
    out += e.xml;
    at = e.end;
  }
  out += QStringView(xml).mid(at);
  return out;
}

std::optional<QByteArray> DocxFill::fill(const QByteArray& package, QString* error) const {
  ZipPackage zip(package);
  if (!zip.isOpen()) {
    if (error) *error = zip.error();
    return std::nullopt;
  }
  const QString main = mainPartName(zip, QStringLiteral("word/document.xml"));
  // The archive's own spelling of the name, which the writer matches.
  QString stored;
  for (const QString& name : zip.partNames())
    if (name.compare(main, Qt::CaseInsensitive) == 0) stored = name;
  QString why;
  const std::optional<QByteArray> bytes = stored.isEmpty() ? std::nullopt : zip.part(stored, &why);
  if (!bytes) {
    if (error)
      *error = why.isEmpty() ? QStringLiteral("В шаблоне нет основной части документа или она повреждена.")
                             : brokenMessage(why);
    return std::nullopt;
  }
  const QString notUnicode = brokenMessage(QStringLiteral("текст документа не в кодировке UTF-8 или UTF-16."));
  // Sound XML of another kind: a workbook's or a presentation's package.
  const QString notWord = QStringLiteral("Файл не является документом Word.");
  // A UTF-8 text, as every writer makes it, is filled in its own bytes.
  if (!bytes->startsWith("\xFF\xFE") && !bytes->startsWith("\xFE\xFF")) {
    const qsizetype bom = bytes->startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView text = QByteArrayView(*bytes).sliced(bom);
    if (!text.isValidUtf8()) {
      if (error) *error = notUnicode;
      return std::nullopt;
    }
    const Lookup lookup{[this](const QString& folded) { return valueOf(folded); }, longest_};
    if (std::optional<QByteArray> quick = quickFill(text, lookup)) {
      if (!isWordDocumentXml(*bytes)) {
        if (error) *error = notWord;
        return std::nullopt;
      }
      if (bom) quick->prepend(bytes->first(bom));
      return rewritePackage(zip, {{stored, *quick}}, error);
    }
  }
  std::optional<XmlText> xml = decodeXml(*bytes);
  if (!xml) {
    if (error) *error = notUnicode;
    return std::nullopt;
  }
  std::optional<QString> filled = fillXml(xml->text, error);
  if (!filled) return std::nullopt;
  if (!isWordDocumentXml(*bytes)) {
    if (error) *error = notWord;
    return std::nullopt;
  }
  xml->text = std::move(*filled);
  return rewritePackage(zip, {{stored, encodeXml(*xml)}}, error);
}

}  // namespace kv::office
