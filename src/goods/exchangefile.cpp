#include "goods/exchangefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <algorithm>

#include "core/util/plainini.h"

namespace kv::goods {

const std::array<ExchangeFieldInfo, kExchangeFieldCount>& exchangeFields() {
  static const std::array<ExchangeFieldInfo, kExchangeFieldCount> fields{{
      {"name_doc", 255, "Наименование договора"},
      {"nom_doc", 255, "Номер договора"},
      {"id_doc", 100, nullptr},
      {"org_doc", 255, "Организация"},
      {"nom_shet", 100, "Номер счета"},
      {"id_shet", 100, nullptr},
      {"date_shet", 20, "Дата оплаты"},
      {"fact_date", 20, "Факт. дата оплаты"},
      {"nom_plat", 100, "Номер платежки"},
      {"id_plat", 100, nullptr},
      {"summa", 100, "Сумма"},
      {"act_nom", 100, "Номер акта"},
      {"id_act", 100, nullptr},
      {"act_summa", 100, "Сумма по акту"},
      {"shet_facture", 255, "Данные по счет-фактуре"},
  }};
  return fields;
}

namespace {

bool blank(QStringView line) {
  for (QChar c : line)
    if (!c.isSpace()) return false;
  return true;
}

// A line of the export: text without control characters but the tab, whose first field is
// "key=value" with a key that is not blank. A binary file or a text of another kind fails on its
// first line; later fields are taken as they come (one without "=" is an empty value).
bool exchangeLine(QStringView line) {
  for (QChar c : line)
    if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F || c == QChar::ReplacementCharacter) return false;
  qsizetype end = line.indexOf(u';');
  const QStringView first = line.left(end < 0 ? line.size() : end);
  const qsizetype eq = first.indexOf(u'=');
  return eq > 0 && !first.left(eq).trimmed().isEmpty();
}

void readLine(QStringView line, ExchangeRecord& r) {
  const auto& fields = exchangeFields();
  std::array<QStringView, kExchangeFieldCount> values;
  qsizetype at = 0, size = 0;
  for (int field = 0; field < kExchangeFieldCount && at <= line.size(); ++field) {
    qsizetype end = line.indexOf(u';', at);
    if (end < 0) end = line.size();
    const QStringView part = line.sliced(at, end - at);
    const qsizetype eq = part.indexOf(u'=');
    if (eq >= 0) values[size_t(field)] = part.sliced(eq + 1).left(fields[size_t(field)].kept);
    size += values[size_t(field)].size();
    at = end + 1;
  }
  r.text.reserve(size);
  for (int field = 0; field < kExchangeFieldCount; ++field) {
    r.at[size_t(field)] = quint16(r.text.size());
    r.text += values[size_t(field)];
  }
  r.at[kExchangeFieldCount] = quint16(r.text.size());
}

}  // namespace

std::optional<QList<ExchangeRecord>> readExchangeFile(const QByteArray& bytes, QString* error) {
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
  const QString text = decodeLegacyText(body);
  body = QByteArray();
  QList<ExchangeRecord> out;
  const QStringView all(text);
  qsizetype at = 0;
  int lineNo = 0;
  while (at < all.size()) {
    qsizetype end = at;
    while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
    ++lineNo;
    const QStringView line = all.sliced(at, end - at);
    if (end < all.size() && all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n') ++end;
    at = end + 1;
    if (blank(line)) continue;
    if (!exchangeLine(line)) {
      if (error)
        *error = QStringLiteral("Файл не является выгрузкой из 1С: строка %1 не начинается с поля «ключ=значение». "
                                "Ничего не загружено.")
                     .arg(lineNo);
      return std::nullopt;
    }
    if (out.size() >= kMaxExchangeRecords) {
      if (error)
        *error = QStringLiteral("В файле больше %1 записей: выгрузите данные из 1С за меньший период.")
                     .arg(kMaxExchangeRecords);
      return std::nullopt;
    }
    ExchangeRecord r;
    r.line = lineNo;
    readLine(line, r);
    out << std::move(r);
  }
  return out;
}

std::optional<QList<ExchangeRecord>> readExchangeFileAt(const QString& path, QString* error) {
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("Не удалось открыть файл %1: %2").arg(QFileInfo(path).fileName(), f.errorString()));
  if (f.size() > kMaxExchangeFileBytes)
    return fail(QStringLiteral("Файл %1 больше %2 МБ: выгрузите данные из 1С за меньший период.")
                    .arg(QFileInfo(path).fileName())
                    .arg(kMaxExchangeFileBytes >> 20));
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    return fail(QStringLiteral("Не удалось прочитать файл %1: %2").arg(QFileInfo(path).fileName(), f.errorString()));
  return readExchangeFile(bytes, error);
}

void sortByContractNumber(QList<ExchangeRecord>& records) {
  std::stable_sort(records.begin(), records.end(), [](const ExchangeRecord& a, const ExchangeRecord& b) {
    return a.view(NomDoc) < b.view(NomDoc);
  });
}

}  // namespace kv::goods
