#include "core/office/rtfreader.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <climits>

#include "core/office/readlimits.h"

namespace kv::office {

namespace {

QByteArray codecOfCodepage(int cp) {
  switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 866: return "IBM866";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 20866: return "KOI8-R";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(cp);
  }
}

// The code page of a font's \fcharsetN; -1 where the document's own code page applies.
int codepageOfCharset(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return -1;
  }
}

// Groups whose content is not text of the document body.
const QSet<QByteArray>& skippedDestinations() {
  static const QSet<QByteArray> names = {
      "annotation", "atnauthor", "atnid", "author", "buptim", "colortbl", "comment", "creatim", "datastore",
      "doccomm", "falt", "fldinst", "footer", "footerf", "footerl", "footerr", "footnote", "ftncn", "ftnsep",
      "ftnsepc", "header", "headerf", "headerl", "headerr", "info", "keywords", "listoverridetable",
      "listtable", "listtext", "objclass", "objdata", "objname", "operator", "pict", "pntext", "pntxta",
      "pntxtb", "printim", "private", "revtbl", "revtim", "rsidtbl", "stylesheet", "subject", "template",
      "themedata", "title", "txe", "xe", "tc", "colorschememapping", "latentstyles", "generator",
      "xmlnstbl", "filetbl", "bkmkstart", "bkmkend", "mmathPr", "wgrffmtfilter", "pgdsctbl", "shpinst",
      "nonshppict", "userprops", "docvar"};
  return names;
}

class RtfParser {
 public:
  RtfParser(const QByteArray& data, qsizetype start) : d_(data), pos_(start) {}

  bool full() const { return chars_ >= kMaxTextChars; }

  QStringList run() {
    while (pos_ < d_.size() && !full()) {
      const char c = d_[pos_++];
      if (c == '{') {
        flushBytes();
        if (stack_.size() < kMaxRtfDepth) stack_ << st_;
        else ++deeper_;
        skipUnits_ = 0;
      } else if (c == '}') {
        flushBytes();
        skipUnits_ = 0;
        if (deeper_ > 0) {
          --deeper_;
          continue;
        }
        if (stack_.isEmpty()) break;  // the document's own group has ended
        st_ = stack_.takeLast();
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        continue;
      } else if (!skipping()) {
        if (uchar(c) >= 0x80) addByte(uchar(c));
        else if (c == '\t') addText(QStringLiteral("\t"));
        else if (uchar(c) >= 0x20) addByte(uchar(c));
      }
    }
    flushBytes();
    if (!para_.isEmpty()) out_ << para_.left(qMax<qsizetype>(0, para_.size() - (chars_ - kMaxTextChars)));
    return out_;
  }

 private:
  enum class Dest { Text, FontTable, Skip };
  struct State {
    Dest dest = Dest::Text;
    int uc = 1;     // characters that stand in for each \uN
    int font = -1;  // -1: the default font
  };

  // The characters after \uN that stand in for it in older readers are dropped.
  bool skipping() {
    if (skipUnits_ > 0) {
      --skipUnits_;
      return true;
    }
    return false;
  }

  int currentCodepage() const {
    const int font = st_.font >= 0 ? st_.font : defaultFont_;
    const int cp = fontCp_.value(font, -1);
    return cp > 0 ? cp : ansiCp_;
  }

  void addByte(uchar b) {
    if (st_.dest != Dest::Text) return;
    const int cp = currentCodepage();
    if (!bytes_.isEmpty() && bytesCp_ != cp) flushBytes();
    bytesCp_ = cp;
    bytes_.append(char(b));
    // Long runs of 8-bit text are decoded in steps; the decoder keeps a split character.
    if (bytes_.size() >= 65536) flushBytes();
  }

  void flushBytes() {
    if (bytes_.isEmpty()) return;
    if (decoderCp_ != bytesCp_) {
      decoder_ = QStringDecoder(codecOfCodepage(bytesCp_).constData());
      decoderCp_ = bytesCp_;
    }
    append(decoder_.isValid() ? QString(decoder_.decode(bytes_)) : QString::fromLatin1(bytes_));
    bytes_.clear();
  }

  void append(const QString& s) {
    para_ += s;
    chars_ += s.size();
  }

  void addText(const QString& s) {
    if (st_.dest != Dest::Text) return;
    flushBytes();
    append(s);
  }

  void endParagraph() {
    if (st_.dest != Dest::Text) return;
    flushBytes();
    out_ << para_;
    para_.clear();
    ++chars_;  // its line break
  }

  void control() {
    if (pos_ >= d_.size()) return;
    const char c = d_[pos_];
    if (!isAsciiLetter(c)) {
      ++pos_;
      symbol(c);
      return;
    }
    const qsizetype start = pos_;
    while (pos_ < d_.size() && isAsciiLetter(d_[pos_]) && pos_ - start < 32) ++pos_;
    const QByteArray word = d_.mid(start, pos_ - start);
    bool hasParam = false;
    qint64 param = 0;
    bool negative = false;
    if (pos_ < d_.size() && d_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const qsizetype digits = pos_;
    while (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9') {
      if (pos_ - digits < 10) param = param * 10 + (d_[pos_] - '0');
      ++pos_;
    }
    hasParam = pos_ > digits;
    if (negative) param = -param;
    if (pos_ < d_.size() && d_[pos_] == ' ') ++pos_;
    this->word(word, hasParam, int(qBound(qint64(INT_MIN), param, qint64(INT_MAX))));
  }

  static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void symbol(char c) {
    if (c == '*') {
      st_.dest = Dest::Skip;
      return;
    }
    if (c == '\'') {
      int v = -1;
      if (pos_ + 1 < d_.size()) {
        const int hi = hexValue(d_[pos_]), lo = hexValue(d_[pos_ + 1]);
        if (hi >= 0 && lo >= 0) v = hi * 16 + lo;
      }
      if (v < 0) return;
      pos_ += 2;
      if (!skipping()) addByte(uchar(v));
      return;
    }
    if (skipping()) return;
    switch (c) {
      case '\\': case '{': case '}': addByte(uchar(c)); break;
      case '~': addText(QString(QChar(0x00A0))); break;
      case '_': addText(QString(QChar(0x2011))); break;
      case '\r': case '\n': endParagraph(); break;
      default: break;  // \- optional hyphen, \: index subentry
    }
  }

  void word(const QByteArray& w, bool hasParam, int param) {
    if (w == "bin") {
      // Raw bytes follow; they are never text.
      if (hasParam && param > 0) pos_ = qMin<qsizetype>(d_.size(), pos_ + param);
      return;
    }
    if (st_.dest == Dest::Skip) return;
    if (st_.dest == Dest::FontTable) {
      if (w == "f" && hasParam) fontInTable_ = param;
      else if (w == "fcharset" && hasParam) {
        const int cp = codepageOfCharset(param);
        if (cp > 0 && !fontCp_.contains(fontInTable_)) fontCp_.insert(fontInTable_, cp);
      } else if (w == "cpg" && hasParam && param > 0) {
        fontCp_.insert(fontInTable_, param);
      } else if (skippedDestinations().contains(w)) {
        st_.dest = Dest::Skip;
      }
      return;
    }
    // Control words neither count as stand-in characters nor are dropped as one: writers that
    // announce a stand-in and write none would otherwise lose a paragraph end.
    if (w == "u" && hasParam) {
      addText(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
      skipUnits_ = st_.uc;
      return;
    }
    if (w == "fonttbl") st_.dest = Dest::FontTable;
    else if (skippedDestinations().contains(w)) st_.dest = Dest::Skip;
    else if (w == "ansicpg" && hasParam && param > 0) ansiCp_ = param;
    else if (w == "ansi") ansiCp_ = 1252;
    else if (w == "mac") ansiCp_ = 10000;
    else if (w == "pc") ansiCp_ = 437;
    else if (w == "pca") ansiCp_ = 850;
    else if (w == "deff" && hasParam) defaultFont_ = param;
    else if (w == "f" && hasParam) st_.font = param;
    else if (w == "plain") st_.font = -1;
    else if (w == "uc" && hasParam && param >= 0) st_.uc = param;
    else if (w == "par" || w == "cell" || w == "nestcell") endParagraph();
    else if (w == "row" || w == "nestrow") {
      flushBytes();
      if (!para_.isEmpty()) endParagraph();
    }
    else if (w == "line") addText(QStringLiteral("\n"));
    else if (w == "tab") addText(QStringLiteral("\t"));
    else if (w == "emdash") addText(QString(QChar(0x2014)));
    else if (w == "endash") addText(QString(QChar(0x2013)));
    else if (w == "emspace") addText(QString(QChar(0x2003)));
    else if (w == "enspace") addText(QString(QChar(0x2002)));
    else if (w == "qmspace") addText(QString(QChar(0x2005)));
    else if (w == "bullet") addText(QString(QChar(0x2022)));
    else if (w == "lquote") addText(QString(QChar(0x2018)));
    else if (w == "rquote") addText(QString(QChar(0x2019)));
    else if (w == "ldblquote") addText(QString(QChar(0x201C)));
    else if (w == "rdblquote") addText(QString(QChar(0x201D)));
  }

  const QByteArray& d_;
  qsizetype pos_ = 0;
  QList<State> stack_;
  State st_;
  int ansiCp_ = 1252;
  int defaultFont_ = -1;
  int fontInTable_ = -1;
  QHash<int, int> fontCp_;
  QByteArray bytes_;
  int bytesCp_ = 1252;
  int skipUnits_ = 0;
  int deeper_ = 0;  // groups opened past kMaxRtfDepth
  QStringDecoder decoder_;
  int decoderCp_ = -1;
  qsizetype chars_ = 0;
  QString para_;
  QStringList out_;
};

}  // namespace

std::optional<QStringList> rtfParagraphs(const QByteArray& rtf, QString* cut) {
  qsizetype start = 0;
  if (rtf.startsWith("\xEF\xBB\xBF")) start = 3;
  while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t')) ++start;
  if (rtf.mid(start, 5) != "{\\rtf") return std::nullopt;
  RtfParser parser(rtf, start + 1);  // inside the document's group
  QStringList paragraphs = parser.run();
  if (parser.full() && cut) *cut = textCutNote();
  return paragraphs;
}

std::optional<QStringList> readRtfParagraphs(const QString& path, QString* error, QString* cut) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString());
    return std::nullopt;
  }
  // The file is mapped, not copied: a large one costs no memory of its own.
  const qint64 size = f.size();
  const uchar* mapped = size > 0 ? f.map(0, size) : nullptr;
  const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
                                 : f.readAll();
  std::optional<QStringList> paragraphs = rtfParagraphs(data, cut);
  if (!paragraphs && error) *error = QStringLiteral("Файл %1 не является документом RTF.").arg(path);
  return paragraphs;
}

}  // namespace kv::office
