/*
 * Exercises the lookup of counterparty requisites from request to database row, with a local HTTP
 * server standing in for the service. Each test that needs data builds its own LookupFixture,
 * which joins a test database, an administrator session, the fake service and scripted message
 * boxes. A test prepares canned JSON, runs a search through RequisitesClient or a dialog, then
 * checks the parsed suggestion, the rows written, the journal and the messages shown. Server,
 * client and dialogs share one thread, so a request advances only while an event loop runs, which
 * is why tests wait on signals after starting one. Scripted answers must be queued before the
 * click that raises the question.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "core/db/database.h"
#include "core/session.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "counterparties/ui/lookup/lookupdialogs.h"
#include "counterparties/lookup/requisites.h"
#include "counterparties/lookup/requisitesclient.h"
#include "counterparties/lookup/requisitesstore.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::counterparties::lookup;

namespace {

// The fixture puts this value in both the session and the ini file, and the fake compares the
// Authorization header with it. Several tests also search messages and raw answers for it, so it
// must be long enough never to occur there by chance.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// ---- recorded answers of the service ----

const QByteArray kPartyAnswer = R"({"suggestions":[
 {"value":"ООО «Ромашка»","data":{"inn":"7701234567","kpp":"770101001","ogrn":"1027700000001",
  "okato":"45286555000","okpo":"12345678","okfs":16,"type":"LEGAL","okved":"62.01",
  "opf":{"code":"12300","full":"Общество с ограниченной ответственностью","short":"ООО"},
  "state":{"status":"ACTIVE","liquidation_date":null},
  "name":{"full_with_opf":"ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ \"РОМАШКА\"","short_with_opf":"ООО \"РОМАШКА\""},
  "management":{"name":"Мамедов  Рашид Гейдар оглы","post":"ГЕНЕРАЛЬНЫЙ ДИРЕКТОР"},
  "address":{"unrestricted_value":"101000, г Москва, ул Мясницкая, д 1","data":{"postal_code":"101000"}}}},
 {"value":"Филиал","data":{"inn":"7701234567","kpp":"771401002","ogrn":"1027700000001","okato":null,
  "type":"LEGAL","name":{"full_with_opf":"ФИЛИАЛ ООО \"РОМАШКА\"","short_with_opf":null},
  "management":null,"address":null}},
 {"value":"без данных"}
]})";

// A person instead of a company: a 12-digit number, no KPP, and the name given twice, split up in
// "fio" and whole in "name"."full". There is no "management", so the head's name has to come from
// the trader's own.
const QByteArray kSoleTraderAnswer = R"({"suggestions":[
 {"data":{"inn":"500100732259","kpp":null,"ogrn":"304500116000157","type":"INDIVIDUAL",
  "fio":{"surname":"Петров","name":"Пётр","patronymic":"Петрович"},
  "name":{"full_with_opf":"Индивидуальный предприниматель Петров Пётр Петрович","short_with_opf":"ИП Петров П П",
          "full":"Петров Пётр Петрович"},
  "address":{"unrestricted_value":"г Химки, ул Ленина, д 3","data":{"postal_code":null}}}}]})";
// An answer that names the trader only in "name"."full".
const QByteArray kSoleTraderWithoutFio = R"({"suggestions":[
 {"data":{"inn":"500100732260","ogrn":"304500116000158","type":"INDIVIDUAL",
  "name":{"full_with_opf":"ИП Смирнова Анна Сергеевна","full":"Смирнова  Анна Сергеевна"}}}]})";

// Two banks under one BIC, the second with null account and city. A single search can therefore
// give several suggestions, and the user has to pick one.
const QByteArray kBankAnswer = R"({"suggestions":[
 {"data":{"bic":"044525999","correspondent_account":"30101810400000000999","payment_city":"г. Москва",
  "name":{"payment":"АО \"БАНК СЕВЕРНЫЙ\""}}},
 {"data":{"bic":"044525999","correspondent_account":null,"payment_city":null,
  "name":{"payment":"ФИЛИАЛ АО \"БАНК СЕВЕРНЫЙ\""}}}]})";

// Three ways for the postal code to appear: present, null inside "data", and "data" itself null.
// Unlike a company without "data", an address without it still gives a row, because its text lies
// outside "data".
const QByteArray kAddressAnswer = R"({"suggestions":[
 {"value":"г Москва, ул Ленина, д 1","unrestricted_value":"101000, г Москва, ул Ленина, д 1","data":{"postal_code":"101000"}},
 {"unrestricted_value":"г Москва, ул Ленинская Слобода, д 1","data":{"postal_code":null}},
 {"unrestricted_value":"г Тула, пр-кт Ленина, д 1","data":null}]})";

// A well-formed answer with nothing in it. It must be reported as "not found", which is a
// different outcome from an answer that can't be read.
const QByteArray kEmptyAnswer = R"({"suggestions":[]})";

// A company struck off the register on 15.03.2021.
const QByteArray kLiquidatedAnswer = R"({"suggestions":[
 {"data":{"inn":"7709876543","kpp":"770901001","type":"LEGAL",
  "name":{"full_with_opf":"ООО \"ЗАКРЫТАЯ\"","short_with_opf":"ООО \"ЗАКРЫТАЯ\""},
  "state":{"status":"LIQUIDATED","liquidation_date":1615766400000}}}]})";

// ---- a fake of the service on 127.0.0.1 ----

class FakeService : public QObject {
 public:
  // A canned reply for one path. The defaults make a normal 200, so a test names a status or
  // silence only where it matters.
  struct Answer {
    int status = 200;
    QByteArray body;
    bool silent = false;  // accepts the request and never answers
  };
  // One complete request as it arrived. It is recorded before the token check and before a silent
  // answer is dropped, so refused and unanswered requests appear here too.
  struct Seen {
    QByteArray method, path, body;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
  };

  // Accepts connections through signals, with no thread of its own. One newConnection signal may
  // stand for several pending sockets, hence the inner loop. Each socket is made a child of the
  // service so that it lives no longer than the service does.
  FakeService() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
    // Port 0 lets the system pick a free port, so parallel runs don't collide. The number is known
    // only after listen(), and baseUrl() reads it from the server.
    server_.listen(QHostAddress::LocalHost, 0);
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  // Answers are keyed by request path, so a second call for the same path replaces the first. A
  // path without an entry gets a 404 with an empty object.
  void answer(const QString& path, Answer a) { answers_[path.toUtf8()] = std::move(a); }
  void answer(LookupKind kind, const QByteArray& body, int status = 200) { answer(lookupPath(kind), {status, body}); }
  QList<Seen> seen;

 private:
  // Collects one request per socket across as many readyRead signals as it takes, then records it
  // and replies. It returns early, keeping the buffer, until both the headers and the announced
  // length of body have arrived.
  void onData(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Seen req;
    // Splitting at '\n' leaves a '\r' at the end of each line; the trimmed() calls below remove
    // it. The first line, such as "POST /path HTTP/1.1", then splits at blanks into method and
    // path.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      // HTTP header names are case-insensitive, so they are stored in lower case and tests must
      // look them up that way. Only the first colon divides name from value, so a value may
      // contain colons itself.
      if (colon > 0) req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const int length = req.headers.value("content-length").toInt();
    // The 4 is the blank line "\r\n\r\n" after the headers. With headers ending at 150 and a
    // length of 30, fewer than 184 bytes means that part of the body is still on its way. A
    // missing content-length reads as 0.
    if (buf.size() < end + 4 + length) return;
    req.body = buf.mid(end + 4, length);
    // buf refers to the entry removed here and must not be used afterwards, so the body is taken
    // out first.
    buffers_.remove(s);
    seen << req;
    // The real service refuses a request without the right token.
    Answer a = answers_.value(req.path, Answer{404, "{}"});
    if (req.headers.value("authorization") != "Token " + kToken.toLatin1())
      a = Answer{403, R"({"family":"CLIENT_ERROR","reason":"Forbidden"})"};
    // The token is checked first, so even a silent path answers 403 to a wrong token. Leaving here
    // keeps the connection open, which makes the client run into its own timeout instead of seeing
    // a closed socket.
    if (a.silent) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                     "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
    s->write(out);
    // disconnectFromHost() waits until the pending bytes have been written before it closes, so
    // the reply isn't cut short.
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QByteArray, Answer> answers_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

// The surroundings of one test: the database from MainDb, a session with full rights, the fake
// service and the scripted dialogs. Tests change the public session members after construction to
// try other rights or another token.
struct LookupFixture : kvtest::MainDb {
  kv::Session session;
  FakeService service;
  kv::ui::ScriptedDialogs dialogs;
  LookupFixture() {
    session.db = &db;
    session.userId = 1;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
    session.programFolder = dir.path();
    session.serviceToken = kToken;
    // The ini file sends the client to the fake: lookupSettings() and the dialogs take the base
    // address from it. The service must already be listening at this point, because the port
    // becomes part of the text.
    QFile ini(dir.filePath(kServiceIniFile));
    if (ini.open(QIODevice::WriteOnly))
      ini.write(QStringLiteral("%1=%2\r\n%3=%4\r\n").arg(kServiceTokenKey, kToken, kServiceBaseUrlKey, service.baseUrl()).toUtf8());
    ini.close();
    kv::ui::setDialogs(&dialogs);
  }
  // The dialogs object was installed globally by address. It has to be taken out before it is
  // destroyed, or the global would point at a dead fixture.
  ~LookupFixture() { kv::ui::setDialogs(nullptr); }

  // The settings the program itself would derive from the session, with only the timeout replaced.
  // Tests that expect no answer pass a short one, so that the client gives up well before the
  // 10-second limit of ask().
  LookupSettings settings(int timeoutMs = 5000) const {
    LookupSettings s = lookupSettings(session);
    s.timeoutMs = timeoutMs;
    return s;
  }
  // One request through the real client.
  LookupReply ask(LookupKind kind, const QString& query, const LookupSettings& s) {
    RequisitesClient client(s);
    QSignalSpy spy(&client, &RequisitesClient::finished);
    client.start(kind, query);
    if (!spy.wait(10000)) return {};
    return spy.at(0).at(0).value<LookupReply>();
  }
  // Inserts directly, past the journal, so later checks on Jurnal count only what the lookup
  // wrote. The head's fields, the basis and MYORG = 1 are filled in on purpose: tests show which
  // of them a lookup overwrites and which it leaves. INN stays unset.
  qint64 addCounterparty(const QString& name, const QString& tip = QStringLiteral("Юридическое лицо")) {
    return db.exec(QStringLiteral("INSERT INTO ContrAgent (name_agent, Tip, FIO_DIR, FIO_DIR_ROD, DOLJN_DIR, "
                                  "FAMILY_INIC, OSN_ACTION, MYORG) VALUES (?, ?, 'Сидоров С. С.', "
                                  "'Сидорова С. С.', 'Директор', 'Сидоров С.С.', 'Доверенность', 1)"),
                   {name, tip})
        .lastInsertId()
        .toLongLong();
  }
  // The lookup's write into an existing counterparty.
  qint64 updateCompany(qint64 id, const CompanySuggestion& c) {
    CompanyTarget t;
    t.updateExisting = true;
    t.agentId = id;
    return saveLoadedCompany(session, t, c);
  }
  QVariant value(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds); }
  int count(const QString& table) const { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
  // The texts of all dialogs shown since the start or the last dialogs.clear(), in order.
  // Questions and plain messages are listed together, so comparing the whole list also proves that
  // nothing else was shown.
  QStringList messages() const {
    QStringList out;
    for (const auto& c : dialogs.calls()) out << c.text;
    return out;
  }
};

// Parses a body as if it had come with status 200 and returns the first row. value(0) gives an
// empty suggestion when there is none, so a parse failure shows up as a failed comparison and not
// as a crash.
CompanySuggestion firstCompany(const QByteArray& body) {
  LookupReply r;
  r.httpStatus = 200;
  r.body = body;
  return readCompanyAnswer(r).items.value(0);
}

// Call this after find(). The spy is created only then, and wait() needs a new signal, so
// searchFinished must be emitted from the event loop and not inside find() itself.
bool waitSearch(LookupDialog& d) {
  QSignalSpy spy(&d, &LookupDialog::searchFinished);
  return spy.wait(10000);
}

// The company dialog shown for `inn`, its search answered.
bool searchInn(TLoadAgentINN& d, const QString& inn) {
  d.initialInn = inn;
  d.show();
  d.find();
  return waitSearch(d);
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name without the suffix, which then runs once per row.
class LookupTest : public QObject {
  Q_OBJECT
 private slots:
  // the service's wire format and answers
  void requestsFollowTheWireFormat();
  void answersAreMapped();
  void failuresAreReported_data();
  void failuresAreReported();
  void columnFilter_data();
  void columnFilter();

  // writing what was found
  void companyUpdateRewritesLegalAddress();
  void companyWithoutDirectorOrAddressKeepsThem();
  void soleTraderStaysSoleTrader();
  void sameHeadKeepsWhatTheUserTyped_data();
  void sameHeadKeepsWhatTheUserTyped();
  void sameLegalAddressKeepsItsMarks();
  void companyIsWrittenWholeOrNotAtAll();
  void writesCheckRights_data();
  void writesCheckRights();

  // the dialogs
  void companyDialogLoadsRowUnderCursor();
  void stateQuestion_data();
  void stateQuestion();
  void ceasedCompanyIsAskedAbout();
  void cardLookupOnlyHandsTheChoiceBack();
  void bankDialogOffersEverySuggestionAndLoadsOnce();
  void addressDialogLoadsWithKinds();
  void failedSearchWritesNothingAndNeverShowsToken();
  void missingTokenIsToldAndNothingSent();
  void windowStaysResponsiveWhileWaiting();
};

// Sends one awkward query through each kind of lookup and inspects what the fake received. The
// query holds text that would close the JSON object and open a member "x" if it were pasted in
// unescaped.
void LookupTest::requestsFollowTheWireFormat() {
  LookupFixture f;
  f.service.answer(LookupKind::Company, kEmptyAnswer);
  f.service.answer(LookupKind::Bank, kEmptyAnswer);
  f.service.answer(LookupKind::Address, kEmptyAnswer);
  // Quotes, a backslash and a line break must reach the service as the same text.
  const QString query = QStringLiteral("Ромашка \"ООО\" \\ 1\n}, \"x\": {");
  for (LookupKind kind : {LookupKind::Company, LookupKind::Bank, LookupKind::Address})
    QCOMPARE(f.ask(kind, query, f.settings()).httpStatus, 200);
  QCOMPARE(f.service.seen.size(), 3);
  const QByteArray paths[] = {"/suggestions/api/4_1/rs/findById/party", "/suggestions/api/4_1/rs/findById/bank",
                              "/suggestions/api/4_1/rs/suggest/address"};
  // ask() waits for each reply before the next request goes out, so the recorded requests have the
  // same order as the kinds above, and index i fits both lists.
  for (int i = 0; i < 3; ++i) {
    const auto& req = f.service.seen[i];
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, paths[i]);
    QCOMPARE(req.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(req.headers.value("authorization"), "Token " + kToken.toLatin1());
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    // Exactly one key proves that the query's quotes and braces stayed inside the string; the
    // comparison below proves that they came back unchanged.
    QCOMPARE(body.keys(), QStringList{QStringLiteral("query")});
    QCOMPARE(body.value(QLatin1String("query")).toString(), query);
  }
  // The base address comes from "apidata.ini"; without the key, the public one.
  QCOMPARE(readServiceBaseUrl(f.dir.path()), f.service.baseUrl());
  // This folder has no ini file, which is handled like a file without the key.
  QCOMPARE(readServiceBaseUrl(f.dir.filePath(QStringLiteral("none"))), kDefaultServiceBaseUrl);
}

// Checks the translation from JSON to suggestions without any network: ready-made replies go
// straight into the read functions. It covers full, null and missing members, the recognition of
// sole traders, the splitting of names and the cutting of overlong values.
void LookupTest::answersAreMapped() {
  LookupReply party{LookupKind::Company, 200, kPartyAnswer, {}};
  const auto companies = readCompanyAnswer(party);
  QVERIFY(companies.found());
  QCOMPARE(companies.items.size(), 2);  // the element without "data" gives no row
  const CompanySuggestion& c = companies.items[0];
  QCOMPARE(c.fullName, QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ \"РОМАШКА\""));
  QCOMPARE(c.shortName, QStringLiteral("ООО \"РОМАШКА\""));
  QCOMPARE(c.address, QStringLiteral("101000, г Москва, ул Мясницкая, д 1"));
  QCOMPARE(c.postalCode, QStringLiteral("101000"));
  // "okfs" is a number in the JSON but is expected as the text "16", so the reader must accept
  // both kinds of value.
  QCOMPARE(QStringList({c.inn, c.kpp, c.ogrn, c.okato, c.okpo, c.okfs, c.okved, c.opfCode, c.state}),
           QStringList({"7701234567", "770101001", "1027700000001", "45286555000", "12345678", "16", "62.01",
                        "12300", "ACTIVE"}));
  QVERIFY(!c.stateDate.isValid() && c.stateQuestion().isEmpty());
  const CompanySuggestion closed = firstCompany(kLiquidatedAnswer);
  QCOMPARE(closed.state, QStringLiteral("LIQUIDATED"));
  // The service gives the date as milliseconds since 1970, here midnight UTC on 15 March. It has
  // to be converted in UTC: local time west of Greenwich would give 14 March.
  QCOMPARE(closed.stateDate, QDate(2021, 3, 15));
  QVERIFY(!c.soleTrader);
  QCOMPARE(c.post, QStringLiteral("ГЕНЕРАЛЬНЫЙ ДИРЕКТОР"));
  // Every word of a four-word name is kept, the double blank gives no empty word.
  QCOMPARE(QStringList({c.firstName, c.secondName, c.patronymic}), QStringList({"Мамедов", "Рашид", "Гейдар оглы"}));
  QCOMPARE(c.directorName(), QStringLiteral("Мамедов Рашид Гейдар оглы"));
  // Null and missing members are empty.
  const CompanySuggestion& branch = companies.items[1];
  QCOMPARE(branch.kpp, QStringLiteral("771401002"));
  QVERIFY(branch.okato.isEmpty() && branch.shortName.isEmpty() && branch.address.isEmpty() && branch.okpo.isEmpty());
  QVERIFY(branch.okved.isEmpty() && branch.opfCode.isEmpty() && branch.state.isEmpty());
  QVERIFY(!branch.hasDirectorName() && !branch.hasDirectorPost());

  const CompanySuggestion trader = firstCompany(kSoleTraderAnswer);
  QVERIFY(trader.soleTrader);
  // A trader's name is kept apart from the director's, so hasDirectorName() is false although the
  // answer names a person. Code that needs the head of a sole trader has to look at traderName.
  QVERIFY(trader.kpp.isEmpty() && trader.postalCode.isEmpty() && !trader.hasDirectorName());
  // Without a type, a 12-digit taxpayer number is a person's.
  QVERIFY(firstCompany(R"({"suggestions":[{"data":{"inn":"500100732259"}}]})").soleTrader);
  QVERIFY(!firstCompany(R"({"suggestions":[{"data":{"inn":"7701234567"}}]})").soleTrader);
  // A three-word name leaves no trailing blank.
  const CompanySuggestion three = firstCompany(R"({"suggestions":[{"data":{"management":{"name":"Иванов Иван Иванович"}}}]})");
  QCOMPARE(three.patronymic, QStringLiteral("Иванович"));
  QCOMPARE(three.directorName(), QStringLiteral("Иванов Иван Иванович"));

  const auto banks = readBankAnswer({LookupKind::Bank, 200, kBankAnswer, {}});
  QCOMPARE(banks.items.size(), 2);
  QCOMPARE(QStringList({banks.items[0].name, banks.items[0].city, banks.items[0].bik, banks.items[0].correspondentAccount}),
           QStringList({"АО \"БАНК СЕВЕРНЫЙ\"", "г. Москва", "044525999", "30101810400000000999"}));
  QVERIFY(banks.items[1].city.isEmpty() && banks.items[1].correspondentAccount.isEmpty());

  const auto addresses = readAddressAnswer({LookupKind::Address, 200, kAddressAnswer, {}});
  QCOMPARE(addresses.items.size(), 3);
  QCOMPARE(addresses.items[0].address, QStringLiteral("101000, г Москва, ул Ленина, д 1"));
  QCOMPARE(addresses.items[0].postalCode, QStringLiteral("101000"));
  QVERIFY(addresses.items[1].postalCode.isEmpty() && addresses.items[2].postalCode.isEmpty());

  // Values longer than their column are cut.
  const QByteArray longName = "{\"suggestions\":[{\"data\":{\"name\":{\"full_with_opf\":\"" + QByteArray(300, 'x') +
                              "\"},\"inn\":\"" + QByteArray(60, '1') + "\"}}]}";
  // Input of 300 and 60 characters must come out as 255 and 50. The cut happens while reading, so
  // what the user sees in the grid is already what would be stored.
  const CompanySuggestion cut = firstCompany(longName);
  QCOMPARE(cut.fullName.size(), 255);
  QCOMPARE(cut.inn.size(), 50);
}

// Each row describes one way in which a company search can end without a result. The notFound
// column separates an answer that is valid but empty from one that is broken, since the user gets
// a different message for each.
void LookupTest::failuresAreReported_data() {
  QTest::addColumn<QString>("path");  // the kind's path gets this answer; empty: none
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("base");   // another base address; "closed": a port nobody listens on
  QTest::addColumn<QString>("token");
  QTest::addColumn<bool>("notFound");  // "Данные не найдены!" rather than a failure
  QTest::addColumn<QString>("detail");  // a text the message must hold
  const QString path = lookupPath(LookupKind::Company);
  const QString bad = QStringLiteral("x") + kToken;
  QTest::newRow("empty list") << path << 200 << kEmptyAnswer << QString() << kToken << true << QString();
  // Elements without usable "data" are skipped, and a list in which none is left counts as "not
  // found", exactly like an empty list.
  QTest::newRow("no element with data")
      << path << 200 << QByteArray(R"({"suggestions":[{"value":"x"},{"data":null}]})") << QString() << kToken << true
      << QString();
  // Status 200 alone doesn't make a success. This row and the next three have bodies of the wrong
  // shape, which must be reported as failures and not as "not found".
  QTest::newRow("garbage") << path << 200 << QByteArray("<html>Bad Gateway</html>") << QString() << kToken << false
                           << QString();
  QTest::newRow("object without suggestions")
      << path << 200 << QByteArray(R"({"message":"x"})") << QString() << kToken << false << QString();
  QTest::newRow("suggestions not an array")
      << path << 200 << QByteArray(R"({"suggestions":{"data":{}}})") << QString() << kToken << false << QString();
  QTest::newRow("array") << path << 200 << QByteArray("[]") << QString() << kToken << false << QString();
  // The fake refuses any other token; its reply body names the token sent.
  QTest::newRow("refused token") << path << 200 << kPartyAnswer << QString() << bad << false << "DadataAPIKey";
  QTest::newRow("server error, token echoed")
      << path << 500 << ("{\"error\":\"Token " + kToken.toLatin1() + "\"}") << QString() << kToken << false
      << "HTTP 500";
  // "silent" is a marker for the test body and not a path: it makes the fake accept the request
  // without replying.
  QTest::newRow("never answers") << QStringLiteral("silent") << 200 << QByteArray() << QString() << kToken << false
                                 << QStringLiteral("не ответил");
  QTest::newRow("no connection") << path << 200 << kPartyAnswer << QStringLiteral("closed") << kToken << false
                                 << QStringLiteral("Нет связи");
  QTest::newRow("plain http elsewhere") << path << 200 << kPartyAnswer << QStringLiteral("http://example.org")
                                        << kToken << false << QStringLiteral("https://");
  // Pasted into the Authorization line, the line break would begin a second header, X-A. The
  // message must complain about forbidden characters instead.
  QTest::newRow("token breaking the header") << path << 200 << kPartyAnswer << QString()
                                             << kToken + QStringLiteral("\r\nX-A: 1") << false
                                             << QStringLiteral("недопустимые");
}

// Runs one row through the real client and the answer reader. Whatever the cause, there must be no
// items, the right status, a message with the expected beginning, and no trace of the token.
void LookupTest::failuresAreReported() {
  QFETCH(QString, path);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, base);
  QFETCH(QString, token);
  QFETCH(bool, notFound);
  QFETCH(QString, detail);
  LookupFixture f;
  if (path == QLatin1String("silent"))
    f.service.answer(lookupPath(LookupKind::Company), FakeService::Answer{200, {}, true});
  else
    f.service.answer(path, FakeService::Answer{status, body});
  // 400 ms keeps the row that never gets an answer quick, while the local replies of the other
  // rows fit into it easily.
  LookupSettings s = f.settings(400);
  s.token = token;
  if (base == QLatin1String("closed")) {
    // Listening for a moment obtains a port number that was free. The server is destroyed at the
    // end of this block, so a connection to that port is refused.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
  } else if (!base.isEmpty()) {
    s.baseUrl = base;
  }
  const LookupReply reply = f.ask(LookupKind::Company, QStringLiteral("7701234567"), s);
  // The token is passed along so that the reader can remove it from the message and the raw
  // answer, which may quote it, as the row with status 500 does.
  const auto r = readCompanyAnswer(reply, token);
  QVERIFY(r.items.isEmpty());
  if (notFound) {
    QCOMPARE(r.status, LookupResult<CompanySuggestion>::Status::NotFound);
    QCOMPARE(r.message, QStringLiteral("Данные не найдены! Возможно введен не корректный ИНН!"));
  } else {
    QCOMPARE(r.status, LookupResult<CompanySuggestion>::Status::Failed);
    QVERIFY2(r.message.startsWith(QStringLiteral("Не удалось загрузить данные!")), qPrintable(r.message));
    // A row with an empty detail passes here always, since every string contains the empty one;
    // for those rows only the beginning of the message is checked.
    QVERIFY2(r.message.contains(detail), qPrintable(r.message));
  }
  // The changed tokens in two of the rows contain kToken as a part, so this check covers them as
  // well.
  QVERIFY(!r.message.contains(kToken) && !r.rawAnswer.contains(kToken));
  // A header line was never split by the token.
  for (const auto& seen : f.service.seen) QVERIFY(!seen.headers.contains("x-a"));
}

// Without a percent sign the filter must match the beginning of the value; with a leading one it
// may match anywhere. Letter case is ignored in both forms, Cyrillic included, and an empty filter
// or a lone "%" lets everything through.
void LookupTest::columnFilter_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<bool>("matches");
  QTest::newRow("empty") << "Ромашка" << "" << true;
  QTest::newRow("beginning") << "Ромашка" << "Ром" << true;
  QTest::newRow("Cyrillic case") << "РОМАШКА" << "ромаш" << true;
  QTest::newRow("middle without %") << "Ромашка" << "машк" << false;
  QTest::newRow("middle with %") << "ООО «Ромашка»" << "%ромаш" << true;
  QTest::newRow("% alone") << "x" << "%" << true;
  QTest::newRow("% not found") << "Ромашка" << "%Лютик" << false;
}

void LookupTest::columnFilter() {
  QFETCH(QString, value);
  QFETCH(QString, filter);
  QFETCH(bool, matches);
  QCOMPARE(matchesColumnFilter(value, filter), matches);
}

// Follows a full company answer into an existing counterparty and then into a new one. It checks
// every column the lookup fills, the user's fields it must not touch, the addresses and the
// journal.
void LookupTest::companyUpdateRewritesLegalAddress() {
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"), QStringLiteral("Физическое лицо"));
  const qint64 other = f.addCounterparty(QStringLiteral("Лютик"));
  // An actual address of the same counterparty and a legal address of another one are there as
  // bystanders. An update whose condition was too wide would change one of them.
  f.db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, ur_adr, fact_adr) VALUES (?, 'старый фактический', 0, 1), "
                           "(?, 'старый юридический', 1, 0), (?, 'юридический другого', 1, 0)"),
            {id, id, other});
  const CompanySuggestion c = readCompanyAnswer({LookupKind::Company, 200, kPartyAnswer, {}}).items[0];
  CompanyTarget t;
  t.updateExisting = true;
  t.agentId = id;
  QCOMPARE(saveLoadedCompany(f.session, t, c), id);

  QSqlQuery q = f.db.exec(QStringLiteral("SELECT name_agent, NAME_SHORT, Tip, OSN_ACTION, FIO_DIR, FIO_DIR_ROD, DOLJN_DIR, "
                                         "DOLJN_DIR_ROD, FAMILY_INIC, INN, KPP, OGRN, OKATO, OKFS, OKPO, OKVD, OKPOF, "
                                         "MYORG, dop1, dop3 FROM ContrAgent WHERE \"Код\" = ?"),
                          {id});
  QVERIFY(q.next());
  QStringList got;
  // The 20 columns are read in SELECT order and compared as one list, so a column added to the
  // query needs its value at the same place below, and this limit raised. A NULL becomes an empty
  // string here.
  for (int i = 0; i < 20; ++i) got << q.value(i).toString();
  // The head differs from the stored one, so the genitive and initials that belonged to the old
  // head are emptied. In dop1 the codes stand at fixed places among twelve comma-separated parts;
  // a missing one leaves its place empty, as the third and the last three do here.
  QCOMPARE(got, QStringList({c.fullName, c.shortName, "Юридическое лицо", "Устав", "Мамедов Рашид Гейдар оглы",
                             "", "ГЕНЕРАЛЬНЫЙ ДИРЕКТОР", "", "",
                             "7701234567", "770101001", "1027700000001", "45286555000", "16", "12345678", "62.01",
                             "12300",
                             "1",  // "Наша организация" is not lost by a lookup
                             "7701234567,770101001,,12300,1027700000001,45286555000,62.01,16,12345678,,,",
                             "7701234567"}));
  // The legal address is rewritten in place; the other addresses stay.
  QCOMPARE(f.count(QStringLiteral("Adress")), 3);
  QCOMPARE(f.value(QStringLiteral("SELECT Adress || '|' || IndexStr || '|' || fact_adr || kor_adr FROM Adress "
                                  "WHERE Contr_cod = ? AND ur_adr = 1"),
                   {id})
               .toString(),
           QStringLiteral("101000, г Москва, ул Мясницкая, д 1|101000|00"));
  QCOMPARE(f.value(QStringLiteral("SELECT Adress FROM Adress WHERE Contr_cod = ?"), {other}).toString(),
           QStringLiteral("юридический другого"));
  // One save makes two journal entries, the address first and then the counterparty. The rows
  // inserted by the test itself are not in the journal.
  QCOMPARE(f.value(QStringLiteral("SELECT group_concat(TYPE_ADD, '|') FROM Jurnal")).toString(),
           QStringLiteral("Изменение адреса|Изменение контрагента"));

  // A new counterparty goes into the folder with its legal address, not "our organisation".
  t = CompanyTarget{};
  // A fresh target has updateExisting off, so the same suggestion is now inserted, and the
  // returned code must be a new one.
  t.folderId = 7;
  const qint64 added = saveLoadedCompany(f.session, t, c);
  QVERIFY(added != id && added != other);
  QCOMPARE(f.value(QStringLiteral("SELECT PAPKA || '|' || MYORG FROM ContrAgent WHERE \"Код\" = ?"), {added}).toString(),
           QStringLiteral("7|0"));
  // The answer has no genitive forms: a new counterparty's are left for the user.
  QCOMPARE(f.value(QStringLiteral("SELECT FIO_DIR || '|' || COALESCE(FIO_DIR_ROD, '') || '|' || DOLJN_DIR || '|' || "
                                  "COALESCE(DOLJN_DIR_ROD, '') || '|' || COALESCE(FAMILY_INIC_ROD, '') FROM ContrAgent "
                                  "WHERE \"Код\" = ?"),
                   {added})
               .toString(),
           QStringLiteral("Мамедов Рашид Гейдар оглы||ГЕНЕРАЛЬНЫЙ ДИРЕКТОР||"));
  QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM Adress WHERE Contr_cod = ? AND ur_adr = 1"), {added}).toInt(), 1);
  // The duplicate check ignores the case of Cyrillic letters, which SQLite's built-in comparison
  // does only for ASCII. The number has to match in full: the nine-digit beginning of the
  // ten-digit INN below is no duplicate.
  QVERIFY(companyDuplicateExists(f.db, QStringLiteral("общество с ограниченной ответственностью \"ромашка\""),
                                 QStringLiteral("7701234567")));
  QVERIFY(!companyDuplicateExists(f.db, c.fullName, QStringLiteral("770123456")));
}

// Parts missing from an answer must not erase what is stored. The head's four fields and the
// address stay, while KPP, which the branch does have, is replaced; this shows that the update
// really ran.
void LookupTest::companyWithoutDirectorOrAddressKeepsThem() {
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  f.db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, ur_adr) VALUES (?, 'юридический', 1)"), {id});
  // The branch has neither "management" nor "address".
  const CompanySuggestion branch = readCompanyAnswer({LookupKind::Company, 200, kPartyAnswer, {}}).items[1];
  CompanyTarget t;
  t.updateExisting = true;
  t.agentId = id;
  saveLoadedCompany(f.session, t, branch);
  QCOMPARE(f.value(QStringLiteral("SELECT FIO_DIR || '|' || FIO_DIR_ROD || '|' || DOLJN_DIR || '|' || FAMILY_INIC || '|' || KPP "
                                  "FROM ContrAgent WHERE \"Код\" = ?"),
                   {id})
               .toString(),
           QStringLiteral("Сидоров С. С.|Сидорова С. С.|Директор|Сидоров С.С.|771401002"));
  QCOMPARE(f.value(QStringLiteral("SELECT group_concat(Adress) FROM Adress")).toString(), QStringLiteral("юридический"));
}

// For a trader the lookup keeps Tip as "ИП" and leaves the basis alone, where a company would get
// "Устав". The registration number goes to OGRNIP and OGRN stays empty. A new trader gets no basis
// at all.
void LookupTest::soleTraderStaysSoleTrader() {
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Петров"), QStringLiteral("ИП"));
  const CompanySuggestion trader = firstCompany(kSoleTraderAnswer);
  f.updateCompany(id, trader);
  QCOMPARE(f.value(QStringLiteral("SELECT Tip || '|' || OSN_ACTION FROM ContrAgent WHERE \"Код\" = ?"), {id}).toString(),
           QStringLiteral("ИП|Доверенность"));
  // The trader's registration number is its OGRNIP, the trader's name the head's.
  QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(OGRN, '') || '|' || OGRNIP || '|' || FIO_DIR || '|' || COALESCE(FIO_DIR_ROD, '') || "
                                  "'|' || COALESCE(FAMILY_INIC, '') FROM ContrAgent WHERE \"Код\" = ?"),
                   {id}).toString(),
           QStringLiteral("|304500116000157|Петров Пётр Петрович||"));
  const CompanySuggestion plain = firstCompany(kSoleTraderWithoutFio);
  QVERIFY(plain.soleTrader);
  // Without "fio" the name comes from "name"."full", and its double blank is reduced to one.
  QCOMPARE(plain.traderName, QStringLiteral("Смирнова Анна Сергеевна"));
  const qint64 added = saveLoadedCompany(f.session, CompanyTarget{}, trader);
  QCOMPARE(f.value(QStringLiteral("SELECT Tip || '|' || COALESCE(OSN_ACTION, '') FROM ContrAgent WHERE \"Код\" = ?"), {added})
               .toString(),
           QStringLiteral("ИП|"));
}

// The answer is compared with a stored head and post. Genitive forms and initials survive as long
// as the person is the same, ignoring case and extra blanks, and are emptied once the person
// changes. The genitive of the post depends on the post alone, in the same way.
void LookupTest::sameHeadKeepsWhatTheUserTyped_data() {
  QTest::addColumn<QString>("name");  // the head's name in the answer
  QTest::addColumn<QString>("post");
  QTest::addColumn<QString>("genitiveName");  // what the counterparty has now
  QTest::addColumn<QString>("expected");      // FIO_DIR_ROD|FAMILY_INIC|FAMILY_INIC_ROD|DOLJN_DIR_ROD, "*" not set
  QTest::newRow("same head and post") << "ИВАНОВ  ИВАН ИВАНОВИЧ" << "директор" << "Иванова Ивана Ивановича"
                                      << "*|*|*|*";
  // The nominative is never put where the genitive belongs.
  QTest::newRow("same head, genitive empty") << "Иванов Иван Иванович" << "Директор" << "" << "*|*|*|*";
  // Three empty parts and a star: a new person clears the genitive name and both forms of the
  // initials, but the unchanged post keeps its genitive.
  QTest::newRow("another head") << "Петров Пётр Петрович" << "Директор" << "Иванова Ивана Ивановича" << "|||*";
  QTest::newRow("same head, new post") << "Иванов Иван Иванович" << "Генеральный директор"
                                       << "Иванова Ивана Ивановича" << "*|*|*|";
}

// Tests companyColumnValues() alone, without a database: it takes the suggestion and the current
// values and returns the columns to write. A column missing from its result is left as it is,
// which differs from a column set to an empty value.
void LookupTest::sameHeadKeepsWhatTheUserTyped() {
  QFETCH(QString, name);
  QFETCH(QString, post);
  QFETCH(QString, genitiveName);
  QFETCH(QString, expected);
  CompanySuggestion c;
  c.fullName = QStringLiteral("ООО «Ромашка»");
  // Splits the name as the answer reader does: first word, second word, and the rest joined as
  // patronymic. Double blanks give no empty word.
  const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
  c.firstName = words.value(0);
  c.secondName = words.value(1);
  c.patronymic = words.mid(2).join(u' ');
  c.post = post;
  const QVariantMap current = {{QStringLiteral("FIO_DIR"), QStringLiteral("Иванов Иван Иванович")},
                               {QStringLiteral("FIO_DIR_ROD"), genitiveName},
                               {QStringLiteral("FAMILY_INIC"), QStringLiteral("Иванов И. И.")},
                               {QStringLiteral("FAMILY_INIC_ROD"), QStringLiteral("Иванова И. И.")},
                               {QStringLiteral("DOLJN_DIR"), QStringLiteral("Директор")},
                               {QStringLiteral("DOLJN_DIR_ROD"), QStringLiteral("Директора")}};
  QHash<QString, QString> set;
  for (const auto& [column, v] : companyColumnValues(c, current)) set.insert(column, v.toString());
  QStringList got;
  // A star marks a column that was not returned. Without it, "leave alone" and "make empty" would
  // look the same in the comparison.
  for (const char* col : {"FIO_DIR_ROD", "FAMILY_INIC", "FAMILY_INIC_ROD", "DOLJN_DIR_ROD"})
    got << set.value(QLatin1String(col), QStringLiteral("*"));
  QCOMPARE(got.join(u'|'), expected);
  // FIO_DIR is written even for the same person, in the spelling of the answer with single blanks.
  QCOMPARE(set.value(QStringLiteral("FIO_DIR")), words.join(u' '));
  QCOMPARE(set.value(QStringLiteral("OGRN"), QStringLiteral("*")), QString());  // a legal entity's number
}

// When the stored legal address already has the same text and postal code, it must not be written
// again. Its marks as actual and correspondence address therefore survive.
void LookupTest::sameLegalAddressKeepsItsMarks() {
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  const CompanySuggestion c = firstCompany(kPartyAnswer);
  f.db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, IndexStr, ur_adr, fact_adr, kor_adr) VALUES (?, ?, ?, 1, 1, 1)"),
            {id, c.address, c.postalCode});
  f.updateCompany(id, c);
  QCOMPARE(f.value(QStringLiteral("SELECT ur_adr || fact_adr || kor_adr FROM Adress WHERE Contr_cod = ?"), {id}).toString(),
           QStringLiteral("111"));
  // Nothing written to the address, so nothing journalled for it.
  QCOMPARE(f.value(QStringLiteral("SELECT group_concat(TYPE_ADD, '|') FROM Jurnal")).toString(),
           QStringLiteral("Изменение контрагента"));
}

// Counterparty, address and journal must be saved in one transaction. The trigger makes the
// address insert fail, and both the update and the insert of a counterparty must then leave no
// trace.
void LookupTest::companyIsWrittenWholeOrNotAtAll() {
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  // The counterparty has no address yet, so an update also has to insert one and meets the trigger
  // just as a new counterparty does.
  kvtest::execRaw(f.path, {QStringLiteral("CREATE TRIGGER no_address BEFORE INSERT ON Adress "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")});
  const CompanySuggestion c = firstCompany(kPartyAnswer);
  CompanyTarget t;
  t.updateExisting = true;
  t.agentId = id;
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, saveLoadedCompany(f.session, t, c));
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, saveLoadedCompany(f.session, CompanyTarget{}, c));
  QCOMPARE(f.value(QStringLiteral("SELECT name_agent || '|' || COALESCE(INN, '') FROM ContrAgent")).toString(),
           QStringLiteral("Ромашка|"));
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), 1);
  QCOMPARE(f.count(QStringLiteral("Jurnal")), 0);
  // A counterparty deleted meanwhile is not brought back.
  t.agentId = id + 100;
  QVERIFY_THROWS_EXCEPTION(kv::db::DbError, saveLoadedCompany(f.session, t, c));
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), 1);
}

// Each kind of write is refused by two bans: the general one on the card and the one for its own
// part. A company is refused by the address ban too, because its save includes the legal address.
void LookupTest::writesCheckRights_data() {
  QTest::addColumn<QString>("write");
  QTest::addColumn<QString>("ban");
  QTest::newRow("company, read-only card") << "company" << "IS_SPR_KONTR";
  QTest::newRow("company, addresses banned") << "company" << "IS_SPR_KONTR_ADRESS";
  QTest::newRow("bank, read-only card") << "bank" << "IS_SPR_KONTR";
  QTest::newRow("bank, banks banned") << "bank" << "IS_SPR_KONTR_BANK";
  QTest::newRow("address, read-only card") << "address" << "IS_SPR_KONTR";
  QTest::newRow("address, addresses banned") << "address" << "IS_SPR_KONTR_ADRESS";
}

// The rights are checked in the save functions themselves, so these are called directly, without a
// dialog. Each row runs the same write twice, first under a ban that must stop it and then under
// bans that have nothing to do with it.
void LookupTest::writesCheckRights() {
  QFETCH(QString, write);
  QFETCH(QString, ban);
  LookupFixture f;
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  f.session.rights = kv::UserRights::restricted({ban});
  const BankSuggestion bank{QStringLiteral("Банк"), {}, QStringLiteral("044525999"), {}};
  const AddressSuggestion address{QStringLiteral("101000"), QStringLiteral("г Москва")};
  // Everything is captured by reference, so the second call sees the rights changed in between.
  auto run = [&] {
    if (write == QLatin1String("company")) {
      CompanyTarget t;
      t.updateExisting = true;
      t.agentId = id;
      saveLoadedCompany(f.session, t, firstCompany(kPartyAnswer));
    } else if (write == QLatin1String("bank")) {
      saveLoadedBank(f.session, id, bank);
    } else {
      saveSuggestedAddress(f.session, id, address, {});
    }
  };
  QVERIFY_THROWS_EXCEPTION(kv::RightError, run());
  QCOMPARE(f.value(QStringLiteral("SELECT name_agent FROM ContrAgent")).toString(), QStringLiteral("Ромашка"));
  // Counts can't be negative, so a sum of zero means that each of the tables is empty.
  QCOMPARE(f.count(QStringLiteral("BANK")) + f.count(QStringLiteral("Adress")) + f.count(QStringLiteral("Jurnal")), 0);
  // The other bans leave the write alone.
  f.session.rights = kv::UserRights::restricted({QStringLiteral("IS_SPR_KONTR_CON"), QStringLiteral("IS_SPR_KONTR_FIZ")});
  run();
  QVERIFY(f.count(QStringLiteral("Jurnal")) >= 1);
}

// Walks through the company dialog as a user would: search with Return, choose the second row,
// meet the duplicate question, answer "no" and then "yes". After that a second dialog adds a new
// counterparty.
void LookupTest::companyDialogLoadsRowUnderCursor() {
  LookupFixture f;
  f.service.answer(LookupKind::Company, kPartyAnswer);
  // The name is the branch's in small letters, and the next line gives it the same INN, so loading
  // the second row meets the duplicate check while the first row would not.
  const qint64 id = f.addCounterparty(QStringLiteral("филиал ооо \"ромашка\""));
  f.db.exec(QStringLiteral("UPDATE ContrAgent SET INN = '7701234567'"));
  TLoadAgentINN d(f.session);
  d.initialInn = QStringLiteral("7701234567");
  d.updateExisting = true;
  d.agentCode = id;
  d.show();
  QCOMPARE(d.searchEdit()->text(), QStringLiteral("7701234567"));
  QVERIFY(!d.loadButton()->isEnabled());
  QTest::keyClick(d.searchEdit(), Qt::Key_Return);
  QVERIFY(waitSearch(d));
  QCOMPARE(f.service.seen.size(), 1);
  QCOMPARE(d.resultGrid()->model()->rowCount(), 2);
  // Column 3 is the KPP, the value that tells the branch from its parent, since both have the same
  // INN.
  QCOMPARE(d.resultGrid()->model()->index(1, 3).data().toString(), QStringLiteral("771401002"));
  QVERIFY(d.loadButton()->isEnabled());
  d.resultGrid()->setCurrentIndex(d.resultGrid()->model()->index(1, 0));

  // The stored name differs only in letter case: still a duplicate, and "Нет" writes nothing.
  f.dialogs.answer(kv::ui::kNo);
  d.loadButton()->click();
  QCOMPARE(f.messages(), QStringList{QStringLiteral("Контрагент с таким наименованием и ИНН уже есть! Продолжить?")});
  QCOMPARE(f.count(QStringLiteral("Jurnal")), 0);
  // Clearing drops the recorded calls, so the list starts again with the next click; the new
  // answer is queued after that.
  f.dialogs.clear();
  f.dialogs.answer(kv::ui::kYes);
  d.loadButton()->click();
  QCOMPARE(f.messages().last(), QStringLiteral("Данные загружены!"));
  QCOMPARE(f.value(QStringLiteral("SELECT KPP FROM ContrAgent WHERE \"Код\" = ?"), {id}).toString(),
           QStringLiteral("771401002"));
  // loaded() tells the caller which counterparty was written and whether it was inserted. The
  // dialog stays open after a load, unlike one with chooseOnly set.
  QVERIFY(d.loaded() && d.loaded()->agentId == id && !d.loaded()->inserted);
  QVERIFY(d.isVisible());

  // A new counterparty: its code comes back in agentCode.
  TLoadAgentINN n(f.session);
  n.folderId = 3;
  n.initialInn = QStringLiteral("7701234567");
  n.show();
  n.find();
  QVERIFY(waitSearch(n));
  f.dialogs.clear();
  n.loadButton()->click();  // the first row has no stored twin: no question
  QCOMPARE(f.messages(), QStringList{QStringLiteral("Данные загружены!")});
  QVERIFY(n.agentCode > 0 && n.agentCode != id);
  QCOMPARE(f.value(QStringLiteral("SELECT PAPKA FROM ContrAgent WHERE \"Код\" = ?"), {n.agentCode}).toInt(), 3);
}

// Only states that mean an end or a coming end give a question; an empty state, a working company
// and a reorganisation give none. A missing date leaves out just the date, and a trader "ceases
// activity" where a company is "liquidated".
void LookupTest::stateQuestion_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<bool>("soleTrader");
  QTest::addColumn<QDate>("date");
  QTest::addColumn<QString>("question");
  const QString more = QStringLiteral(" Всё равно загрузить реквизиты?");
  QTest::newRow("working") << "ACTIVE" << false << QDate() << "";
  QTest::newRow("no state") << "" << false << QDate() << "";
  QTest::newRow("reorganising") << "REORGANIZING" << false << QDate() << "";
  QTest::newRow("liquidated") << "LIQUIDATED" << false << QDate(2021, 3, 15)
                              << "Организация «ООО Ромашка» ликвидирована 15.03.2021." + more;
  QTest::newRow("liquidated, no date") << "LIQUIDATED" << false << QDate()
                                       << "Организация «ООО Ромашка» ликвидирована." + more;
  QTest::newRow("trader ceased") << "LIQUIDATED" << true << QDate(2020, 1, 9)
                                 << "Индивидуальный предприниматель «ООО Ромашка» прекратил деятельность 09.01.2020." + more;
  QTest::newRow("liquidating") << "LIQUIDATING" << false << QDate()
                               << "Организация «ООО Ромашка» в стадии ликвидации." + more;
  QTest::newRow("bankrupt") << "BANKRUPT" << false << QDate() << "Организация «ООО Ромашка» признана банкротом." + more;
}

void LookupTest::stateQuestion() {
  QFETCH(QString, state);
  QFETCH(bool, soleTrader);
  QFETCH(QDate, date);
  QFETCH(QString, question);
  CompanySuggestion c;
  // The full name differs from the short one so that the expected texts prove which of them the
  // question uses.
  c.fullName = QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ РОМАШКА");
  c.shortName = QStringLiteral("ООО Ромашка");
  c.state = state;
  c.soleTrader = soleTrader;
  c.stateDate = date;
  QCOMPARE(c.stateQuestion(), question);
}

// A liquidated company can still be loaded, but only after the user agrees. The test declines,
// accepts, and then repeats the refusal in a dialog that only chooses.
void LookupTest::ceasedCompanyIsAskedAbout() {
  LookupFixture f;
  f.service.answer(LookupKind::Company, kLiquidatedAnswer);
  const QString question =
      QStringLiteral("Организация «ООО \"ЗАКРЫТАЯ\"» ликвидирована 15.03.2021. Всё равно загрузить реквизиты?");
  const int before = f.count(QStringLiteral("ContrAgent"));
  TLoadAgentINN d(f.session);
  QVERIFY(searchInn(d, QStringLiteral("7709876543")));
  // "Нет": nothing written, nothing more said.
  f.dialogs.answer(kv::ui::kNo);
  d.loadButton()->click();
  QCOMPARE(f.messages(), QStringList{question});
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), before);
  // "Да": loaded as any other.
  f.dialogs.clear();
  f.dialogs.answer(kv::ui::kYes);
  d.loadButton()->click();
  QCOMPARE(f.messages(), (QStringList{question, QStringLiteral("Данные загружены!")}));
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), before + 1);

  // The card's lookup asks the same before it hands the choice back.
  TLoadAgentINN card(f.session);
  card.chooseOnly = true;
  QVERIFY(searchInn(card, QStringLiteral("7709876543")));
  f.dialogs.clear();
  f.dialogs.answer(kv::ui::kNo);
  card.loadButton()->click();
  QCOMPARE(f.messages(), QStringList{question});
  // After "no" there is no choice and the dialog is still open, so the user can pick another row.
  QVERIFY(!card.chosen() && card.isVisible());
}

// With chooseOnly the dialog acts as a picker: the load button stores the current row in chosen()
// and closes. Saving is left to the card that opened it.
void LookupTest::cardLookupOnlyHandsTheChoiceBack() {
  LookupFixture f;
  f.service.answer(LookupKind::Company, kPartyAnswer);
  const int before = f.count(QStringLiteral("ContrAgent"));
  TLoadAgentINN d(f.session);
  d.chooseOnly = true;
  QVERIFY(searchInn(d, QStringLiteral("7701234567")));
  d.resultGrid()->setCurrentIndex(d.resultGrid()->model()->index(1, 0));
  d.loadButton()->click();
  QVERIFY(d.chosen());
  QCOMPARE(d.chosen()->kpp, QStringLiteral("771401002"));
  QVERIFY(!d.isVisible());
  // The card saves it with itself: nothing is written here, nothing asked or said.
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), before);
  QCOMPARE(f.count(QStringLiteral("Jurnal")), 0);
  QVERIFY(f.messages().isEmpty());
}

// The bank grid lies on its side: each suggestion is a column and its four fields are the rows, so
// two banks give 4 rows by 2 columns. The current column decides which bank is loaded.
void LookupTest::bankDialogOffersEverySuggestionAndLoadsOnce() {
  LookupFixture f;
  f.service.answer(LookupKind::Bank, kBankAnswer);
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  TLoadBankBIK d(f.session);
  d.agentId = id;
  d.initialBik = QStringLiteral("044525999");
  d.show();
  d.find();
  QVERIFY(waitSearch(d));
  QTableWidget* g = d.resultGrid();
  QCOMPARE(g->rowCount(), 4);
  QCOMPARE(g->columnCount(), 2);
  QCOMPARE(g->item(0, 1)->text(), QStringLiteral("ФИЛИАЛ АО \"БАНК СЕВЕРНЫЙ\""));
  g->setCurrentCell(0, 0);
  d.loadButton()->click();
  QCOMPARE(f.messages(), QStringList{QStringLiteral("Данные загружены!")});
  // A loaded bank isn't marked as the main one, and its settlement account stays empty because the
  // service can't know it.
  QCOMPARE(f.value(QStringLiteral("SELECT Contr_nom || '|' || name_ba || '|' || Krat_ba || '|' || BIK_ba || '|' || osn || '|' || "
                                  "COALESCE(RAS_ba, '') FROM BANK"))
               .toString(),
           QStringLiteral("%1|АО \"БАНК СЕВЕРНЫЙ\"|30101810400000000999|044525999|0|").arg(id));
  // A second "Загрузить" without a new search adds no empty bank.
  QVERIFY(!d.loadButton()->isEnabled());
  // Called directly, since a disabled button would ignore the click. The method itself must refuse
  // a second load, or a further row would be added to BANK.
  d.loadCurrent();
  QCOMPARE(f.count(QStringLiteral("BANK")), 1);
  QCOMPARE(d.loaded().size(), 1);
  QCOMPARE(f.count(QStringLiteral("Jurnal")), 1);
}

// Checks the filter row, the boxes for the kind of address and how their state passes from one
// dialog to the next.
void LookupTest::addressDialogLoadsWithKinds() {
  LookupFixture f;
  f.service.answer(LookupKind::Address, kAddressAnswer);
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  f.db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, ur_adr) VALUES (?, 'прежний', 1)"), {id});
  {
    TLoadAdress d(f.session);
    d.agentId = id;
    d.show();
    QVERIFY(d.legalBox()->isChecked());
    d.searchEdit()->setText(QStringLiteral("Ленина 1"));
    d.find();
    QVERIFY(waitSearch(d));
    QCOMPARE(d.resultGrid()->model()->rowCount(), 3);
    // The filter row keeps only the Tula address; the cursor follows it.
    auto* filter = d.findChild<QLineEdit*>(QStringLiteral("filter_1"));
    QVERIFY(filter);
    // "%тула" finds the word anywhere and leaves one row of three. The load below takes the
    // current row, so the cursor must have moved to the visible one.
    filter->setText(QStringLiteral("%тула"));
    QCOMPARE(d.resultGrid()->model()->rowCount(), 1);
    d.actualBox()->setChecked(true);
    d.correspondenceBox()->setChecked(true);
    // With the legal box off, the new address gets the marks 0, 1, 1, and the existing legal
    // address must keep its own.
    d.legalBox()->setChecked(false);
    d.loadButton()->click();
  }
  QCOMPARE(f.messages(), QStringList{QStringLiteral("Данные загружены!")});
  QCOMPARE(f.value(QStringLiteral("SELECT Adress || '|' || COALESCE(IndexStr, '') || '|' || ur_adr || fact_adr || kor_adr "
                                  "FROM Adress WHERE Adress <> 'прежний'"))
               .toString(),
           QStringLiteral("г Тула, пр-кт Ленина, д 1||011"));
  QCOMPARE(f.value(QStringLiteral("SELECT ur_adr FROM Adress WHERE Adress = 'прежний'")).toInt(), 1);
  // The boxes keep their state for the next showing.
  TLoadAdress again(f.session);
  QVERIFY(!again.legalBox()->isChecked() && again.actualBox()->isChecked() && again.correspondenceBox()->isChecked());
  // The state of the boxes outlives the dialog, so the test puts back the initial one. Otherwise
  // the next run in the same surroundings would fail where it expects the legal box to be checked.
  again.legalBox()->setChecked(true);
  again.actualBox()->setChecked(false);
  again.correspondenceBox()->setChecked(false);
}

// Covers a broken answer in the company dialog and an empty one in the bank dialog. Only the
// broken one shows the raw answer, with the token removed. loadCurrent() after either must write
// nothing.
void LookupTest::failedSearchWritesNothingAndNeverShowsToken() {
  LookupFixture f;
  // The status is 200 but the body isn't JSON and quotes the token, so the raw text can't be shown
  // as it came.
  f.service.answer(LookupKind::Company, "<html>" + kToken.toLatin1() + "</html>");
  f.service.answer(LookupKind::Bank, kEmptyAnswer);
  const qint64 id = f.addCounterparty(QStringLiteral("Ромашка"));
  TLoadAgentINN d(f.session);
  d.updateExisting = true;
  d.agentCode = id;
  d.initialInn = QStringLiteral("7701234567");
  d.show();
  d.find();
  QVERIFY(waitSearch(d));
  QCOMPARE(f.messages(), QStringList{QStringLiteral("Не удалось загрузить данные!")});
  QVERIFY(d.rawAnswer()->isVisible());
  QVERIFY(!d.rawAnswer()->toPlainText().contains(kToken));
  QVERIFY(!d.loadButton()->isEnabled());
  d.loadCurrent();

  TLoadBankBIK b(f.session);
  b.agentId = id;
  b.initialBik = QStringLiteral("000");
  b.show();
  b.find();
  QVERIFY(waitSearch(b));
  QCOMPARE(f.messages().last(), QStringLiteral("Данные не найдены! Возможно введен не корректный БИК!"));
  QVERIFY(!b.rawAnswer()->isVisible());
  b.loadCurrent();

  QCOMPARE(f.count(QStringLiteral("BANK")) + f.count(QStringLiteral("Adress")) + f.count(QStringLiteral("Jurnal")), 0);
  QCOMPARE(f.count(QStringLiteral("ContrAgent")), 1);
  for (const QString& m : f.messages()) QVERIFY(!m.contains(kToken));
}

// A token of blanks counts as none. The ini file still holds the right one at this point, which
// shows that the dialog takes the token from the session. The message has to name the file and the
// key, so the user knows what to fill in.
void LookupTest::missingTokenIsToldAndNothingSent() {
  LookupFixture f;
  f.service.answer(LookupKind::Company, kPartyAnswer);
  f.session.serviceToken = QStringLiteral("  ");
  TLoadAgentINN d(f.session);
  d.initialInn = QStringLiteral("7701234567");
  d.show();
  d.find();
  QVERIFY(waitSearch(d));
  QVERIFY(f.service.seen.isEmpty());
  QCOMPARE(f.messages().size(), 1);
  const QString m = f.messages().first();
  QVERIFY2(m.contains(QStringLiteral("Не задан ключ")) && m.contains(QDir::toNativeSeparators(f.dir.filePath(kServiceIniFile))) &&
               m.contains(kServiceTokenKey),
           qPrintable(m));
  QCOMPARE(d.resultGrid()->model()->rowCount(), 0);
}

// A silent service shows the waiting state for as long as the test needs it. The first search runs
// into its timeout and is reported once; the second is dropped by closing the window.
void LookupTest::windowStaysResponsiveWhileWaiting() {
  LookupFixture f;
  f.service.answer(lookupPath(LookupKind::Address), FakeService::Answer{200, {}, true});
  TLoadAdress d(f.session);
  // Replaces the settings derived from the session, so the timeout comes after 300 ms.
  d.setLookupSettings(f.settings(300));
  d.show();
  d.searchEdit()->setText(QStringLiteral("Москва"));
  d.find();
  // find() returns at once; the window goes on painting while the service is silent.
  QVERIFY(d.busy());
  QVERIFY(!d.findButton()->isEnabled());
  QVERIFY(d.findChild<QLabel*>(QStringLiteral("waitLabel"))->isVisible());
  QVERIFY(waitSearch(d));
  QVERIFY(!d.busy());
  QCOMPARE(f.messages().size(), 1);
  QVERIFY(f.messages().at(0).startsWith(QStringLiteral("Не удалось загрузить данные!\nСервис не ответил")));
  // Closing during a request drops it: no message afterwards.
  d.find();
  QVERIFY(d.busy());
  d.reject();
  QVERIFY(!d.busy());
  // Longer than the 300 ms timeout, so a request that was still alive after reject() would have
  // added its message by now.
  QTest::qWait(500);
  QCOMPARE(f.messages().size(), 1);
}

// LookupTest has Q_OBJECT and is defined in a .cpp, so the code generated by moc is included
// below, after the class is complete. Without that include the meta-object would be missing at
// link time.
KV_TEST(LookupTest)
#include "test_lookup.moc"
