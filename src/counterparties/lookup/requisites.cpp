#include "counterparties/lookup/requisites.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include "core/session.h"
#include "core/util/plainini.h"

namespace kv::counterparties::lookup {

namespace {

// The widths of the result tables, in characters; longer values are cut.
constexpr int kNameWidth = 255;
constexpr int kCompanyAddressWidth = 500;
constexpr int kPostalWidth = 100;
constexpr int kCodeWidth = 50;
constexpr int kPersonWidth = 100;
constexpr int kAddressWidth = 500;
constexpr int kAddressIndexWidth = 20;

// A member as text: strings as they are, whole numbers written out, anything else (null,
// missing, objects) empty.
QString text(const QJsonValue& v, int width) {
  QString s;
  if (v.isString()) {
    s = v.toString();
  } else if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == double(qint64(d))) s = QString::number(qint64(d));
  }
  return s.left(width);
}

QJsonValue member(const QJsonValue& v, const char* name) {
  return v.toObject().value(QLatin1String(name));
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress a(host);
  return !a.isNull() && a.isLoopback();
}

// The common part of every answer: the array of suggestions, or the failure.
template <class T>
std::optional<QJsonArray> suggestionsOf(const LookupReply& reply, const QString& token,
                                        LookupResult<T>& out) {
  out.rawAnswer = withoutToken(QString::fromUtf8(reply.body), token);
  out.status = LookupResult<T>::Status::Failed;
  if (!reply.failure.isEmpty()) {
    out.message = withoutToken(reply.failure, token);
    return std::nullopt;
  }
  if (reply.httpStatus == 401 || reply.httpStatus == 403) {
    out.message = kLoadFailedMessage +
                  QStringLiteral("\nСервис отказал в доступе (HTTP %1). Проверьте ключ «%2» в файле "
                                 "%3 в папке программы.")
                      .arg(reply.httpStatus)
                      .arg(kServiceTokenKey, kServiceIniFile);
    return std::nullopt;
  }
  if (reply.httpStatus != 200) {
    out.message = kLoadFailedMessage +
                  QStringLiteral("\nСервис ответил ошибкой (HTTP %1).").arg(reply.httpStatus);
    return std::nullopt;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
  const QJsonValue list = doc.object().value(QLatin1String("suggestions"));
  if (err.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()) {
    out.message = kLoadFailedMessage;
    return std::nullopt;
  }
  return list.toArray();
}

template <class T>
void finish(LookupResult<T>& out, LookupKind kind) {
  if (out.items.isEmpty()) {
    out.status = LookupResult<T>::Status::NotFound;
    out.message = notFoundMessage(kind);
  } else {
    out.status = LookupResult<T>::Status::Found;
    out.message.clear();
  }
}

}  // namespace

QString readServiceBaseUrl(const QString& programFolder) {
  PlainIni ini;
  if (!ini.load(QDir(programFolder).filePath(kServiceIniFile))) return kDefaultServiceBaseUrl;
  const QString v = ini.value(kServiceBaseUrlKey).trimmed();
  return v.isEmpty() ? kDefaultServiceBaseUrl : v;
}

LookupSettings lookupSettings(const Session& session) {
  LookupSettings s;
  s.baseUrl = readServiceBaseUrl(session.programFolder);
  s.token = session.serviceToken;
  s.iniPath = QDir(session.programFolder).filePath(kServiceIniFile);
  return s;
}

QString lookupPath(LookupKind kind) {
  switch (kind) {
    case LookupKind::Company: return QStringLiteral("/suggestions/api/4_1/rs/findById/party");
    case LookupKind::Bank: return QStringLiteral("/suggestions/api/4_1/rs/findById/bank");
    case LookupKind::Address: return QStringLiteral("/suggestions/api/4_1/rs/suggest/address");
  }
  return {};
}

std::optional<QUrl> lookupUrl(const QString& baseUrl, LookupKind kind, QString* error) {
  QString base = baseUrl.trimmed();
  while (base.endsWith(u'/')) base.chop(1);
  const QUrl url(base + lookupPath(kind), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool ok = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
                  !url.hasQuery() && !url.hasFragment() &&
                  (scheme == QLatin1String("https") ||
                   (scheme == QLatin1String("http") && isLoopbackHost(url.host())));
  if (!ok) {
    if (error)
      *error = kLoadFailedMessage +
               QStringLiteral("\nАдрес сервиса «%1» в файле %2 указан неверно: нужен адрес, "
                              "начинающийся с https://.")
                   .arg(kServiceBaseUrlKey, kServiceIniFile);
    return std::nullopt;
  }
  return url;
}

QByteArray lookupRequestBody(const QString& query) {
  QJsonObject o;
  o.insert(QLatin1String("query"), query);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> authorizationHeader(const QString& token) {
  for (const QChar c : token)
    if (c.unicode() < 0x21 || c.unicode() > 0x7e) return std::nullopt;
  return QByteArrayLiteral("Token ") + token.toLatin1();
}

QString withoutToken(const QString& text, const QString& token) {
  const QString t = token.trimmed();
  if (t.isEmpty()) return text;
  QString out = text;
  out.replace(t, QStringLiteral("***"));
  return out;
}

QString notFoundMessage(LookupKind kind) {
  switch (kind) {
    case LookupKind::Company: return QStringLiteral("Данные не найдены! Возможно введен не корректный ИНН!");
    case LookupKind::Bank: return QStringLiteral("Данные не найдены! Возможно введен не корректный БИК!");
    case LookupKind::Address: return QStringLiteral("Данные не найдены! Возможно введен не корректный индекс!");
  }
  return {};
}

QString missingTokenMessage(const QString& iniPath) {
  const QString where = iniPath.isEmpty() ? QStringLiteral("файле %1 в папке программы").arg(kServiceIniFile)
                                          : QStringLiteral("файле «%1»").arg(QDir::toNativeSeparators(iniPath));
  return kLoadFailedMessage +
         QStringLiteral("\nНе задан ключ доступа к сервису реквизитов. Укажите ключ своей учётной записи сервиса "
                        "в %1 строкой «%2=ключ» и запустите программу снова.")
             .arg(where, kServiceTokenKey);
}

QString timeoutMessage(int timeoutMs) {
  return kLoadFailedMessage +
         QStringLiteral("\nСервис не ответил за %1 с. Повторите поиск позже.").arg((timeoutMs + 999) / 1000);
}

QString networkFailureMessage(const QString& detail) {
  QString m = kLoadFailedMessage + QStringLiteral("\nНет связи с сервисом.");
  if (!detail.isEmpty()) m += u' ' + detail;
  return m;
}

bool CompanySuggestion::hasDirectorName() const {
  return !firstName.isEmpty() || !secondName.isEmpty() || !patronymic.isEmpty();
}

QString CompanySuggestion::directorName() const {
  QStringList words;
  for (const QString& w : {firstName, secondName, patronymic})
    if (!w.isEmpty()) words << w;
  return words.join(u' ');
}

QString CompanySuggestion::stateQuestion() const {
  const QString who = soleTrader ? QStringLiteral("Индивидуальный предприниматель «%1»")
                                 : QStringLiteral("Организация «%1»");
  const QString name = who.arg(shortName.isEmpty() ? fullName : shortName);
  const QString on = stateDate.isValid() ? u' ' + stateDate.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  QString said;
  if (state == QLatin1String("LIQUIDATED"))
    said = soleTrader ? QStringLiteral("%1 прекратил деятельность%2.").arg(name, on)
                      : QStringLiteral("%1 ликвидирована%2.").arg(name, on);
  else if (state == QLatin1String("LIQUIDATING"))
    said = QStringLiteral("%1 в стадии ликвидации.").arg(name);
  else if (state == QLatin1String("BANKRUPT"))
    said = QStringLiteral("%1 признан%2 банкротом.").arg(name, soleTrader ? QString() : QStringLiteral("а"));
  else
    return {};
  return said + QStringLiteral(" Всё равно загрузить реквизиты?");
}

LookupResult<CompanySuggestion> readCompanyAnswer(const LookupReply& reply, const QString& token) {
  LookupResult<CompanySuggestion> out;
  const auto list = suggestionsOf(reply, token, out);
  if (!list) return out;
  for (const QJsonValue& s : *list) {
    const QJsonValue data = member(s, "data");
    if (!data.isObject()) continue;
    CompanySuggestion c;
    const QJsonValue name = member(data, "name");
    c.fullName = text(member(name, "full_with_opf"), kNameWidth);
    c.shortName = text(member(name, "short_with_opf"), kNameWidth);
    const QJsonValue address = member(data, "address");
    c.address = text(member(address, "unrestricted_value"), kCompanyAddressWidth);
    c.postalCode = text(member(member(address, "data"), "postal_code"), kPostalWidth);
    c.inn = text(member(data, "inn"), kCodeWidth);
    c.kpp = text(member(data, "kpp"), kCodeWidth);
    c.ogrn = text(member(data, "ogrn"), kCodeWidth);
    c.okato = text(member(data, "okato"), kCodeWidth);
    c.okpo = text(member(data, "okpo"), kCodeWidth);
    c.okfs = text(member(data, "okfs"), kCodeWidth);
    c.okved = text(member(data, "okved"), kCodeWidth);
    c.opfCode = text(member(member(data, "opf"), "code"), kCodeWidth);
    const QJsonValue state = member(data, "state");
    c.state = text(member(state, "status"), kCodeWidth);
    // Milliseconds since 1970 at midnight UTC of the day.
    if (const QJsonValue at = member(state, "liquidation_date"); at.isDouble())
      c.stateDate = QDateTime::fromMSecsSinceEpoch(qint64(at.toDouble()), QTimeZone::utc()).date();
    const QString type = text(member(data, "type"), kCodeWidth);
    c.soleTrader = type == QLatin1String("INDIVIDUAL") || (type.isEmpty() && c.inn.size() == 12);
    if (c.soleTrader) {
      const QJsonValue fio = member(data, "fio");
      QStringList parts;
      for (const char* part : {"surname", "name", "patronymic"}) {
        const QString w = text(member(fio, part), kPersonWidth).trimmed();
        if (!w.isEmpty()) parts << w;
      }
      c.traderName = parts.isEmpty() ? text(member(name, "full"), kPersonWidth).simplified() : parts.join(u' ');
    }
    const QJsonValue management = member(data, "management");
    c.post = text(member(management, "post"), kPersonWidth);
    // Every word of the name is kept: the first two, then all the rest (not only words 3 and 4).
    const QStringList words = text(member(management, "name"), 1000).split(u' ', Qt::SkipEmptyParts);
    c.firstName = words.value(0).left(kPersonWidth);
    c.secondName = words.value(1).left(kPersonWidth);
    c.patronymic = words.mid(2).join(u' ').left(kPersonWidth);
    out.items << c;
  }
  finish(out, LookupKind::Company);
  return out;
}

LookupResult<BankSuggestion> readBankAnswer(const LookupReply& reply, const QString& token) {
  LookupResult<BankSuggestion> out;
  const auto list = suggestionsOf(reply, token, out);
  if (!list) return out;
  for (const QJsonValue& s : *list) {
    const QJsonValue data = member(s, "data");
    if (!data.isObject()) continue;
    BankSuggestion b;
    b.name = text(member(member(data, "name"), "payment"), kNameWidth);
    b.city = text(member(data, "payment_city"), kNameWidth);
    b.bik = text(member(data, "bic"), kCodeWidth);
    b.correspondentAccount = text(member(data, "correspondent_account"), kCodeWidth);
    out.items << b;
  }
  finish(out, LookupKind::Bank);
  return out;
}

LookupResult<AddressSuggestion> readAddressAnswer(const LookupReply& reply, const QString& token) {
  LookupResult<AddressSuggestion> out;
  const auto list = suggestionsOf(reply, token, out);
  if (!list) return out;
  for (const QJsonValue& s : *list) {
    if (!s.isObject()) continue;
    AddressSuggestion a;
    a.address = text(member(s, "unrestricted_value"), kAddressWidth);
    a.postalCode = text(member(member(s, "data"), "postal_code"), kAddressIndexWidth);
    out.items << a;
  }
  finish(out, LookupKind::Address);
  return out;
}

bool matchesColumnFilter(const QString& value, const QString& filter) {
  if (filter.isEmpty()) return true;
  if (filter.startsWith(u'%')) return value.contains(filter.mid(1), Qt::CaseInsensitive);
  return value.startsWith(filter, Qt::CaseInsensitive);
}

}  // namespace kv::counterparties::lookup
