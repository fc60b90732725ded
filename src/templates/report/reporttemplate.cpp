#include "templates/report/reporttemplate.h"

namespace kv::report {

namespace {

struct SpecialName {
  Segment::Kind kind;
  const char* text;
};
const SpecialName kSpecialNames[] = {{Segment::Kind::PageNumber, "[PAGE#]"},
                                     {Segment::Kind::PageCount, "[TOTALPAGES#]"},
                                     {Segment::Kind::Today, "[DATE]"},
                                     {Segment::Kind::RowNumber, "[LINE#]"}};

QString refText(const FieldRef& f) { return f.dataSet + QLatin1Char('.') + f.alias; }

}  // namespace

QString bandKindName(Band::Kind kind) {
  switch (kind) {
    case Band::Kind::Title: return QStringLiteral("Заголовок отчёта");
    case Band::Kind::PageHeader: return QStringLiteral("Верх страницы");
    case Band::Kind::ColumnHeader: return QStringLiteral("Шапка таблицы");
    case Band::Kind::GroupHeader: return QStringLiteral("Заголовок группы");
    case Band::Kind::Data: return QStringLiteral("Данные");
    case Band::Kind::GroupFooter: return QStringLiteral("Итог группы");
    case Band::Kind::PageTotal: return QStringLiteral("Итог страницы");
    case Band::Kind::PageFooter: return QStringLiteral("Низ страницы");
    case Band::Kind::Summary: return QStringLiteral("Итог отчёта");
  }
  return {};
}

QString segmentsToText(const std::vector<Segment>& segments) {
  QString out;
  for (const Segment& s : segments) {
    switch (s.kind) {
      case Segment::Kind::Literal: {
        QString t = s.text;
        out += t.replace(QLatin1Char('['), QLatin1String("[["));
        break;
      }
      case Segment::Kind::Field: out += QLatin1Char('[') + refText(s.field) + QLatin1Char(']'); break;
      case Segment::Kind::Sum: out += QLatin1String("[SUM(") + refText(s.field) + QLatin1String(")]"); break;
      default:
        for (const SpecialName& n : kSpecialNames)
          if (n.kind == s.kind) out += QLatin1String(n.text);
    }
  }
  return out;
}

std::vector<Segment> segmentsFromText(const QString& text, const std::vector<Segment>& known,
                                      const std::function<QString(const QString&, const QString&)>& columnOf) {
  std::vector<Segment> out;
  QString literal;
  auto flush = [&] {
    if (!literal.isEmpty()) out.push_back(Segment::literal(literal));
    literal.clear();
  };
  auto ref = [&](const QString& inner) -> std::optional<FieldRef> {
    const qsizetype dot = inner.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == inner.size() - 1) return std::nullopt;
    FieldRef f{inner.left(dot), inner.mid(dot + 1), {}};
    for (const Segment& k : known) {
      if ((k.kind == Segment::Kind::Field || k.kind == Segment::Kind::Sum) && k.field.dataSet == f.dataSet &&
          k.field.alias == f.alias) {
        f.column = k.field.column;
        return f;
      }
    }
    if (columnOf) f.column = columnOf(f.dataSet, f.alias);
    return f;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('[')) {
      literal += c;
      continue;
    }
    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
      literal += c;
      ++i;
      continue;
    }
    bool matched = false;
    for (const SpecialName& n : kSpecialNames) {
      const QLatin1String name(n.text);
      if (text.mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
        flush();
        out.push_back(Segment::special(n.kind));
        i += name.size() - 1;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
    if (close < 0) {
      literal += c;
      continue;
    }
    QString inner = text.mid(i + 1, close - i - 1);
    const bool sum = inner.startsWith(QLatin1String("SUM("), Qt::CaseInsensitive) && inner.endsWith(QLatin1Char(')'));
    if (sum) inner = inner.mid(4, inner.size() - 5);
    if (const std::optional<FieldRef> f = ref(inner)) {
      flush();
      out.push_back(sum ? Segment::sumOf(*f) : Segment::of(*f));
      i = close;
    } else {
      literal += c;
    }
  }
  flush();
  return out;
}

}  // namespace kv::report
