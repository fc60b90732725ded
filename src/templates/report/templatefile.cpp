#include "templates/report/templatefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace kv::report {

namespace {

struct Named {
  const char* name;
  int value;
};

const Named kBandKinds[] = {{"title", int(Band::Kind::Title)},
                            {"pageHeader", int(Band::Kind::PageHeader)},
                            {"columnHeader", int(Band::Kind::ColumnHeader)},
                            {"groupHeader", int(Band::Kind::GroupHeader)},
                            {"data", int(Band::Kind::Data)},
                            {"groupFooter", int(Band::Kind::GroupFooter)},
                            {"pageTotal", int(Band::Kind::PageTotal)},
                            {"pageFooter", int(Band::Kind::PageFooter)},
                            {"summary", int(Band::Kind::Summary)}};
const Named kObjectKinds[] = {{"text", int(ReportObject::Kind::Text)},
                              {"line", int(ReportObject::Kind::Line)},
                              {"rect", int(ReportObject::Kind::Rect)},
                              {"picture", int(ReportObject::Kind::Picture)}};
const Named kHAligns[] = {{"left", int(HAlign::Left)},
                          {"center", int(HAlign::Center)},
                          {"right", int(HAlign::Right)},
                          {"justify", int(HAlign::Justify)}};
const Named kVAligns[] = {{"top", int(VAlign::Top)}, {"center", int(VAlign::Center)}, {"bottom", int(VAlign::Bottom)}};
const Named kSpecials[] = {{"page", int(Segment::Kind::PageNumber)},
                           {"pages", int(Segment::Kind::PageCount)},
                           {"today", int(Segment::Kind::Today)},
                           {"line", int(Segment::Kind::RowNumber)}};

template <size_t N>
QString nameOf(const Named (&table)[N], int value) {
  for (const Named& n : table)
    if (n.value == value) return QLatin1String(n.name);
  return QLatin1String(table[0].name);
}

// Thrown inside the reader only; readTemplate turns it into its message.
struct Broken {
  QString what;
};

template <size_t N>
int valueOf(const Named (&table)[N], const QJsonValue& v, const char* what) {
  const QString s = v.toString();
  for (const Named& n : table)
    if (s == QLatin1String(n.name)) return n.value;
  throw Broken{QStringLiteral("неизвестное значение «%1» поля %2").arg(s.left(40), QLatin1String(what))};
}

QJsonObject refJson(const FieldRef& f) {
  QJsonObject o{{QStringLiteral("set"), f.dataSet}, {QStringLiteral("alias"), f.alias}};
  if (!f.column.isEmpty()) o.insert(QStringLiteral("column"), f.column);
  return o;
}

QJsonValue segmentJson(const Segment& s) {
  switch (s.kind) {
    case Segment::Kind::Literal: return s.text;
    case Segment::Kind::Field: return QJsonObject{{QStringLiteral("field"), refJson(s.field)}};
    case Segment::Kind::Sum: return QJsonObject{{QStringLiteral("sum"), refJson(s.field)}};
    default: return QJsonObject{{QStringLiteral("special"), nameOf(kSpecials, int(s.kind))}};
  }
}

QJsonObject objectJson(const ReportObject& o) {
  QJsonObject j{{QStringLiteral("kind"), nameOf(kObjectKinds, int(o.kind))},
                {QStringLiteral("x"), o.x},
                {QStringLiteral("y"), o.y},
                {QStringLiteral("w"), o.width},
                {QStringLiteral("h"), o.height}};
  if (!o.name.isEmpty()) j.insert(QStringLiteral("name"), o.name);
  if (!o.text.empty()) {
    QJsonArray text;
    for (const Segment& s : o.text) text.append(segmentJson(s));
    j.insert(QStringLiteral("text"), text);
  }
  j.insert(QStringLiteral("font"), QJsonObject{{QStringLiteral("family"), o.font.family},
                                               {QStringLiteral("size"), o.font.size},
                                               {QStringLiteral("bold"), o.font.bold},
                                               {QStringLiteral("italic"), o.font.italic},
                                               {QStringLiteral("underline"), o.font.underline}});
  j.insert(QStringLiteral("align"), nameOf(kHAligns, int(o.align)));
  j.insert(QStringLiteral("valign"), nameOf(kVAligns, int(o.valign)));
  if (o.frame.any()) {
    QString sides;
    if (o.frame.left) sides += QLatin1Char('l');
    if (o.frame.top) sides += QLatin1Char('t');
    if (o.frame.right) sides += QLatin1Char('r');
    if (o.frame.bottom) sides += QLatin1Char('b');
    j.insert(QStringLiteral("frame"), QJsonObject{{QStringLiteral("sides"), sides}, {QStringLiteral("width"), o.frame.width}});
  }
  j.insert(QStringLiteral("wrap"), o.wordWrap);
  j.insert(QStringLiteral("stretch"), o.stretch);
  if (!o.format.isEmpty()) j.insert(QStringLiteral("format"), o.format);
  j.insert(QStringLiteral("color"), o.color);
  if (!o.fill.isEmpty()) j.insert(QStringLiteral("fill"), o.fill);
  if (!o.picture.isEmpty()) j.insert(QStringLiteral("picture"), QString::fromLatin1(o.picture.toBase64()));
  return j;
}

// ---- reading

int intIn(const QJsonObject& o, const char* key, int low, int high, int fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return fallback;
  if (!v.isDouble()) throw Broken{QStringLiteral("поле %1 не число").arg(QLatin1String(key))};
  const double d = v.toDouble();
  if (!(d >= low && d <= high)) throw Broken{QStringLiteral("поле %1 вне допустимых пределов").arg(QLatin1String(key))};
  return int(d);
}

QString textOf(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return fallback;
  if (!v.isString()) throw Broken{QStringLiteral("поле %1 не текст").arg(QLatin1String(key))};
  QString s = v.toString();
  if (s.size() > kMaxTextLength) throw Broken{QStringLiteral("поле %1 слишком длинное").arg(QLatin1String(key))};
  return s;
}

bool flagOf(const QJsonObject& o, const char* key, bool fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return fallback;
  if (!v.isBool()) throw Broken{QStringLiteral("поле %1 не логическое").arg(QLatin1String(key))};
  return v.toBool();
}

QJsonObject objectOf(const QJsonValue& v, const char* what) {
  if (!v.isObject()) throw Broken{QStringLiteral("%1 не объект").arg(QLatin1String(what))};
  return v.toObject();
}

FieldRef readRef(const QJsonValue& v) {
  const QJsonObject o = objectOf(v, "ссылка на поле");
  return {textOf(o, "set"), textOf(o, "alias"), textOf(o, "column")};
}

Segment readSegment(const QJsonValue& v) {
  if (v.isString()) {
    if (v.toString().size() > kMaxTextLength) throw Broken{QStringLiteral("текст объекта слишком длинный")};
    return Segment::literal(v.toString());
  }
  const QJsonObject o = objectOf(v, "часть текста");
  if (o.contains(QLatin1String("field"))) return Segment::of(readRef(o.value(QLatin1String("field"))));
  if (o.contains(QLatin1String("sum"))) return Segment::sumOf(readRef(o.value(QLatin1String("sum"))));
  if (o.contains(QLatin1String("special")))
    return Segment::special(Segment::Kind(valueOf(kSpecials, o.value(QLatin1String("special")), "special")));
  throw Broken{QStringLiteral("неизвестная часть текста")};
}

ReportObject readObject(const QJsonValue& v) {
  const QJsonObject j = objectOf(v, "объект");
  ReportObject o;
  o.kind = ReportObject::Kind(valueOf(kObjectKinds, j.value(QLatin1String("kind")), "kind"));
  o.name = textOf(j, "name");
  o.x = intIn(j, "x", -100000, 100000, 0);
  o.y = intIn(j, "y", -100000, 100000, 0);
  o.width = intIn(j, "w", 0, 100000, o.width);
  o.height = intIn(j, "h", 0, 100000, o.height);
  const QJsonValue text = j.value(QLatin1String("text"));
  if (!text.isUndefined()) {
    if (!text.isArray()) throw Broken{QStringLiteral("текст объекта не список")};
    const QJsonArray a = text.toArray();
    if (a.size() > kMaxSegments) throw Broken{QStringLiteral("текст объекта слишком длинный")};
    for (const QJsonValue& s : a) o.text.push_back(readSegment(s));
  }
  if (j.contains(QLatin1String("font"))) {
    const QJsonObject f = objectOf(j.value(QLatin1String("font")), "шрифт");
    o.font.family = textOf(f, "family", o.font.family).left(200);
    const QJsonValue size = f.value(QLatin1String("size"));
    if (!size.isUndefined()) {
      const double s = size.toDouble(-1);
      if (!(s >= 1 && s <= 500)) throw Broken{QStringLiteral("размер шрифта вне допустимых пределов")};
      o.font.size = s;
    }
    o.font.bold = flagOf(f, "bold", false);
    o.font.italic = flagOf(f, "italic", false);
    o.font.underline = flagOf(f, "underline", false);
  }
  if (j.contains(QLatin1String("align"))) o.align = HAlign(valueOf(kHAligns, j.value(QLatin1String("align")), "align"));
  if (j.contains(QLatin1String("valign")))
    o.valign = VAlign(valueOf(kVAligns, j.value(QLatin1String("valign")), "valign"));
  if (j.contains(QLatin1String("frame"))) {
    const QJsonObject f = objectOf(j.value(QLatin1String("frame")), "рамка");
    const QString sides = textOf(f, "sides");
    o.frame.left = sides.contains(QLatin1Char('l'));
    o.frame.top = sides.contains(QLatin1Char('t'));
    o.frame.right = sides.contains(QLatin1Char('r'));
    o.frame.bottom = sides.contains(QLatin1Char('b'));
    o.frame.width = intIn(f, "width", 0, 100, o.frame.width);
  }
  o.wordWrap = flagOf(j, "wrap", true);
  o.stretch = flagOf(j, "stretch", false);
  o.format = textOf(j, "format").left(200);
  o.color = textOf(j, "color", o.color).left(32);
  o.fill = textOf(j, "fill").left(32);
  const QJsonValue pic = j.value(QLatin1String("picture"));
  if (!pic.isUndefined()) {
    if (!pic.isString() || pic.toString().size() > kMaxPictureBytes / 3 * 4 + 4)
      throw Broken{QStringLiteral("рисунок слишком большой")};
    o.picture = QByteArray::fromBase64(pic.toString().toLatin1());
  }
  return o;
}

Band readBand(const QJsonValue& v, int& objects) {
  const QJsonObject j = objectOf(v, "полоса");
  Band b;
  b.kind = Band::Kind(valueOf(kBandKinds, j.value(QLatin1String("kind")), "kind"));
  b.height = intIn(j, "height", 0, 100000, b.height);
  b.dataSet = textOf(j, "dataSet").left(255);
  if (j.contains(QLatin1String("groupBy"))) b.groupBy = readRef(j.value(QLatin1String("groupBy")));
  b.newPageBefore = flagOf(j, "newPage", false);
  const QJsonValue list = j.value(QLatin1String("objects"));
  if (!list.isUndefined()) {
    if (!list.isArray()) throw Broken{QStringLiteral("объекты полосы не список")};
    const QJsonArray a = list.toArray();
    objects += int(qMin<qsizetype>(a.size(), kMaxObjects + 1));
    if (objects > kMaxObjects) throw Broken{QStringLiteral("слишком много объектов")};
    for (const QJsonValue& o : a) b.objects.push_back(readObject(o));
  }
  return b;
}

QString brokenText(const QString& why) { return QStringLiteral("Шаблон печатной формы повреждён: %1.").arg(why); }

}  // namespace

QByteArray writeTemplate(const ReportTemplate& tpl) {
  QJsonObject root{{QStringLiteral("format"), QLatin1String(kTemplateFormat)},
                   {QStringLiteral("version"), kTemplateVersion}};
  root.insert(QStringLiteral("page"), QJsonObject{{QStringLiteral("width"), tpl.page.width},
                                                  {QStringLiteral("height"), tpl.page.height},
                                                  {QStringLiteral("landscape"), tpl.page.landscape},
                                                  {QStringLiteral("margins"), QJsonArray{tpl.page.left, tpl.page.top,
                                                                                         tpl.page.right, tpl.page.bottom}}});
  QJsonArray bands;
  for (const Band& b : tpl.bands) {
    QJsonObject j{{QStringLiteral("kind"), nameOf(kBandKinds, int(b.kind))}, {QStringLiteral("height"), b.height}};
    if (!b.dataSet.isEmpty()) j.insert(QStringLiteral("dataSet"), b.dataSet);
    if (!b.groupBy.alias.isEmpty() || !b.groupBy.column.isEmpty()) j.insert(QStringLiteral("groupBy"), refJson(b.groupBy));
    if (b.newPageBefore) j.insert(QStringLiteral("newPage"), true);
    QJsonArray objects;
    for (const ReportObject& o : b.objects) objects.append(objectJson(o));
    j.insert(QStringLiteral("objects"), objects);
    bands.append(j);
  }
  root.insert(QStringLiteral("bands"), bands);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<ReportTemplate> readTemplate(const QByteArray& bytes, QString* error) {
  auto refuse = [error](const QString& text) -> std::optional<ReportTemplate> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (error) error->clear();
  if (bytes.isEmpty()) return std::nullopt;
  if (bytes.size() > kMaxTemplateBytes) return refuse(brokenText(QStringLiteral("файл слишком большой")));
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject())
    return refuse(QStringLiteral("Шаблон печатной формы не прочитан: это не шаблон этой программы или он повреждён."));
  const QJsonObject root = doc.object();
  if (root.value(QLatin1String("format")).toString() != QLatin1String(kTemplateFormat))
    return refuse(QStringLiteral("Шаблон печатной формы не прочитан: это не шаблон этой программы."));
  const QJsonValue version = root.value(QLatin1String("version"));
  if (!version.isDouble() || version.toDouble() < 1) return refuse(brokenText(QStringLiteral("нет версии формата")));
  if (version.toDouble() > kTemplateVersion)
    return refuse(QStringLiteral("Шаблон печатной формы записан более новой версией программы (формат %1). "
                                 "Обновите программу.")
                      .arg(version.toInt()));
  try {
    ReportTemplate tpl;
    if (root.contains(QLatin1String("page"))) {
      const QJsonObject p = objectOf(root.value(QLatin1String("page")), "страница");
      tpl.page.width = intIn(p, "width", 100, 100000, tpl.page.width);
      tpl.page.height = intIn(p, "height", 100, 100000, tpl.page.height);
      tpl.page.landscape = flagOf(p, "landscape", false);
      const QJsonValue m = p.value(QLatin1String("margins"));
      if (!m.isUndefined()) {
        const QJsonArray a = m.toArray();
        if (!m.isArray() || a.size() != 4) throw Broken{QStringLiteral("поля страницы заданы неверно")};
        int* sides[] = {&tpl.page.left, &tpl.page.top, &tpl.page.right, &tpl.page.bottom};
        for (int i = 0; i < 4; ++i) {
          const double d = a.at(i).toDouble(-1);
          if (!(d >= 0 && d <= 10000)) throw Broken{QStringLiteral("поля страницы вне допустимых пределов")};
          *sides[i] = int(d);
        }
      }
      if (tpl.page.contentWidth() < 10 || tpl.page.contentHeight() < 10)
        throw Broken{QStringLiteral("поля страницы больше самой страницы")};
    }
    const QJsonValue bands = root.value(QLatin1String("bands"));
    if (!bands.isUndefined()) {
      if (!bands.isArray()) throw Broken{QStringLiteral("полосы не список")};
      const QJsonArray a = bands.toArray();
      if (a.size() > kMaxBands) throw Broken{QStringLiteral("слишком много полос")};
      int objects = 0;
      for (const QJsonValue& b : a) tpl.bands.push_back(readBand(b, objects));
    }
    return tpl;
  } catch (const Broken& b) {
    return refuse(brokenText(b.what));
  }
}

ReportTemplate blankTemplate(const QString& title) {
  ReportTemplate t;
  Band b;
  b.kind = Band::Kind::Title;
  b.height = 150;
  ReportObject o;
  o.width = t.page.contentWidth();
  o.height = 100;
  o.text = {Segment::literal(title)};
  o.font.size = 14;
  o.font.bold = true;
  o.align = HAlign::Center;
  b.objects.push_back(o);
  t.bands.push_back(b);
  return t;
}

}  // namespace kv::report
