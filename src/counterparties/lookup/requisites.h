#pragma once
// The requisites suggestion service: where it is, what a request looks like and what its answers
// give (companies by taxpayer number, banks by bank code, addresses by free text). No widgets and
// no network here; the client and the dialogs use these, and so do the tests.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace kv {
struct Session;
}

namespace kv::counterparties::lookup {

enum class LookupKind { Company, Bank, Address };

// "apidata.ini" in the program folder, kept by the administrator (owner-only): the token and,
// optionally, another base address of the service.
inline const QString kServiceIniFile = QStringLiteral("apidata.ini");
inline const QString kServiceTokenKey = QStringLiteral("DadataAPIKey");
inline const QString kServiceBaseUrlKey = QStringLiteral("DadataBaseUrl");
inline const QString kDefaultServiceBaseUrl = QStringLiteral("https://suggestions.dadata.ru");
constexpr int kDefaultLookupTimeoutMs = 15000;

struct LookupSettings {
  QString baseUrl = kDefaultServiceBaseUrl;
  QString token;  // never shown, logged or put into a message
  int timeoutMs = kDefaultLookupTimeoutMs;
  QString iniPath;  // where the token is kept, for the message when it is missing
};

// "DadataBaseUrl" of "apidata.ini"; the public address when the file or key is missing or empty.
QString readServiceBaseUrl(const QString& programFolder);
// The session's token and the base address of its program folder.
LookupSettings lookupSettings(const Session& session);

// "/suggestions/api/4_1/rs/findById/party", ".../findById/bank", ".../suggest/address".
QString lookupPath(LookupKind kind);
// The base address followed by the kind's path. The token travels in a header, so only https is
// accepted (plain http only to this computer); nullopt with a Russian message otherwise.
std::optional<QUrl> lookupUrl(const QString& baseUrl, LookupKind kind, QString* error = nullptr);
// {"query": text}, the text escaped as JSON requires.
QByteArray lookupRequestBody(const QString& query);
// The "Authorization" header value, or nullopt when the token holds characters a header line
// cannot carry (it is then not sent at all).
std::optional<QByteArray> authorizationHeader(const QString& token);
// text with every occurrence of the token replaced, for anything shown to the user.
QString withoutToken(const QString& text, const QString& token);

// What came back for one request. `failure` is empty when an HTTP answer arrived (any status);
// otherwise it is the Russian message of the transport failure (no connection, time limit).
struct LookupReply {
  LookupKind kind = LookupKind::Company;
  int httpStatus = 0;
  QByteArray body;
  QString failure;
};

// Every failure message begins with this.
inline const QString kLoadFailedMessage = QStringLiteral("Не удалось загрузить данные!");
// The "nothing found" text of each dialog.
QString notFoundMessage(LookupKind kind);
// Without a token nothing is sent: this says so and where the key goes (iniPath, or
// "apidata.ini" in the program folder when that is not known).
QString missingTokenMessage(const QString& iniPath);
// The messages of the transport failures (none holds the token or the address).
QString timeoutMessage(int timeoutMs);
QString networkFailureMessage(const QString& detail);

// One suggestion of the company lookup, with the service's values cut to the grid's widths.
struct CompanySuggestion {
  QString fullName;      // f_Name: "name"."full_with_opf"
  QString shortName;     // f_ShortName: "name"."short_with_opf"
  QString address;       // f_UrFullAddress: "address"."unrestricted_value"
  QString postalCode;    // postal_code: "address"."data"."postal_code"
  QString inn, kpp, ogrn, okato, okpo, okfs;
  QString okved;         // "okved": the main activity's code
  QString opfCode;       // "opf"."code": the legal form's code
  QString state;         // "state"."status": ACTIVE, LIQUIDATING, LIQUIDATED, BANKRUPT, REORGANIZING
  QDate stateDate;       // "state"."liquidation_date" when the answer gives one
  bool soleTrader = false;  // "type" is "INDIVIDUAL" (or, without a type, a 12-digit number)
  // A sole trader's own name: "fio" (surname, name, patronymic), else "name"."full".
  QString traderName;
  // "management": a director's post and name, each only when the answer gives it.
  QString post;          // f_Post
  QString firstName;     // f_FirstName: the name's first word
  QString secondName;    // f_SecondName: its second word
  QString patronymic;    // f_patronymic: the remaining words joined by one blank
  bool hasDirectorName() const;
  bool hasDirectorPost() const { return !post.isEmpty(); }
  // The name's words joined by one blank (what FIO_DIR gets).
  QString directorName() const;
  // The question asked before loading a company that has ceased (or is ceasing) to exist; empty
  // for one that works.
  QString stateQuestion() const;
};

struct BankSuggestion {
  QString name;                  // "Наименование": "name"."payment"
  QString city;                  // "Город": "payment_city"
  QString bik;                   // "БИК": "bic"
  QString correspondentAccount;  // "Кор. счет": "correspondent_account"
  bool isEmpty() const { return name.isEmpty() && bik.isEmpty() && correspondentAccount.isEmpty(); }
};

struct AddressSuggestion {
  QString postalCode;  // indexStr: "data"."postal_code"
  QString address;     // Adress: "unrestricted_value"
};

template <class T>
struct LookupResult {
  enum class Status { Found, NotFound, Failed };
  Status status = Status::Failed;
  QList<T> items;      // in the service's order
  QString message;     // what the dialog shows for NotFound and Failed
  QString rawAnswer;   // the answer's text (token removed), shown when it could not be read
  bool found() const { return status == Status::Found; }
};

// Reads an answer: a transport failure, a refused token, any other status but 200, text that is
// not a JSON object with the array "suggestions" all fail with a message; an empty array (or one
// without a usable element) is NotFound. Null and missing members give empty values.
LookupResult<CompanySuggestion> readCompanyAnswer(const LookupReply& reply, const QString& token = {});
LookupResult<BankSuggestion> readBankAnswer(const LookupReply& reply, const QString& token = {});
LookupResult<AddressSuggestion> readAddressAnswer(const LookupReply& reply, const QString& token = {});

// The filter row of the result grids: a filter matches values beginning with it, "%fragment"
// values containing the fragment; case-insensitive (Cyrillic too); an empty filter matches all.
bool matchesColumnFilter(const QString& value, const QString& filter);

}  // namespace kv::counterparties::lookup
