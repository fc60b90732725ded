#include "core/office/docxfill.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <algorithm>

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

std::optional<QString> DocxFill::fillXml(const QString& xml, QString* error) const {
  QXmlStreamReader r(xml);
  WalkOptions how;
  how.fallbacks = true;
  how.source = &xml;
  QList<Edit> edits;
  const bool ok = walkParagraphs(r, how, [&](QList<TextPiece>&& pieces) {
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
      for (qsizetype c = next; c < closes.size() && closes[c] - i + 1 <= longest_; ++c) {
        const auto it = byFolded_.constFind(folded.mid(i, closes[c] - i + 1));
        if (it == byFolded_.constEnd()) continue;
        matches.append({i, closes[c] + 1, &values_[*it].value});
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
        if (covered) edits.append({p.begin, p.end, QString()});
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
      edits.append({p.begin, p.end, out.finish()});
    }
  });
  if (!ok) {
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
  std::optional<XmlText> xml = decodeXml(*bytes);
  if (!xml) {
    if (error) *error = brokenMessage(QStringLiteral("текст документа не в кодировке UTF-8 или UTF-16."));
    return std::nullopt;
  }
  std::optional<QString> filled = fillXml(xml->text, error);
  if (!filled) return std::nullopt;
  xml->text = std::move(*filled);
  return rewritePackage(zip, {{stored, encodeXml(*xml)}}, error);
}

}  // namespace kv::office
