/*
 * Checks the helpers that take text apart, replace and trim it, and turn it into money and dates.
 * The slots work in pairs: QTest calls the one ending in _data first and then runs its partner
 * once per row. The rows are the record of the conventions callers depend on, such as pieces
 * numbered from 1, money held in ten-thousandths and dates accepted in several written forms but
 * stored in one.
 */
#include "testregistry.h"

#include <QTest>

#include "core/util/dates.h"
#include "core/util/money.h"
#include "core/util/strings.h"

using namespace kv;

class StringsTest : public QObject {
  Q_OBJECT
 private slots:
  void token_data();
  void token();
  void count_data();
  void count();
  void replace_data();
  void replace();
  void trim_data();
  void trim();
  void money_data();
  void money();
  void dates_data();
  void dates();
};

void StringsTest::token_data() {
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("delim");
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("expected");
  QTest::newRow("first") << "a;b;c" << ";" << 1 << "a";
  QTest::newRow("last") << "a;b;c" << ";" << 3 << "c";
  QTest::newRow("past end") << "a;b;c" << ";" << 4 << "";
  // Pieces are numbered from 1, so 0 and negative numbers are out of range and give an empty text
  // instead of an error.
  QTest::newRow("zero") << "a;b;c" << ";" << 0 << "";
  QTest::newRow("negative") << "a;b;c" << ";" << -1 << "";
  QTest::newRow("empty middle") << "a;;c" << ";" << 2 << "";
  QTest::newRow("after empty middle") << "a;;c" << ";" << 3 << "c";
  // A delimiter at the end opens one more, empty piece: a;b; has three. CountDelimitedTokens
  // agrees, with two pieces in the row for a trailing comma.
  QTest::newRow("trailing delimiter") << "a;b;" << ";" << 3 << "";
  QTest::newRow("past trailing") << "a;b;" << ";" << 4 << "";
  QTest::newRow("no delimiter") << "abc" << ";" << 1 << "abc";
  QTest::newRow("no delimiter 2") << "abc" << ";" << 2 << "";
  QTest::newRow("empty source") << "" << ";" << 1 << "";
  QTest::newRow("key value") << "Сумма=1 234,56" << "=" << 2 << "1 234,56";
  QTest::newRow("caret") << "x^y^z" << "^" << 2 << "y";
}

void StringsTest::token() {
  QFETCH(QString, source);
  QFETCH(QString, delim);
  QFETCH(int, number);
  QFETCH(QString, expected);
  QCOMPARE(GetDelimitedToken(source, delim.at(0), number), expected);
}

void StringsTest::count_data() {
  QTest::addColumn<QString>("source");
  QTest::addColumn<int>("expected");
  // An empty source has no pieces at all, not one empty piece.
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("one") << "a" << 1;
  QTest::newRow("trailing") << "a," << 2;
  QTest::newRow("empty piece") << "a,b,,c" << 4;
}

void StringsTest::count() {
  QFETCH(QString, source);
  QFETCH(int, expected);
  QCOMPARE(CountDelimitedTokens(source, u','), expected);
}

void StringsTest::replace_data() {
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("find");
  QTest::addColumn<QString>("repl");
  QTest::addColumn<QString>("expected");
  // Text that closes up is searched again: taking ab out of aabb leaves ab, which goes too.
  QTest::newRow("closing up") << "aabb" << "ab" << "" << "";
  QTest::newRow("quotes") << "ООО 'Ромашка'" << "'" << "" << "ООО Ромашка";
  QTest::newRow("blanks in amount") << "1 234 567,00" << " " << "" << "1234567,00";
  QTest::newRow("date dots") << "01.02.2026" << "." << "/" << "01/02/2026";
  QTest::newRow("case sensitive") << "AbAB" << "ab" << "" << "AbAB";
  QTest::newRow("empty find") << "abc" << "" << "x" << "abc";
  // Here the expected text shows a single replacement: the inserted dashes are not replaced in
  // their turn.
  QTest::newRow("replacement holds find") << "a-b" << "-" << "--" << "a--b";
  // Replacing ab in xaab gives xab, where the new b has met the old a; the second replacement
  // gives xb.
  QTest::newRow("rescan builds new") << "xaab" << "ab" << "b" << "xb";
  // The text keeps its length but is still searched again: aab becomes aba and then baa.
  QTest::newRow("same length rescan") << "aab" << "ab" << "ba" << "baa";
  // Each replacement makes a new ab: aab, abbaa, bbaabaa, bbabbaaaa, bbbbaabaaaa. The result still
  // holds ab after these four steps, so the function has to stop by a limit of its own.
  QTest::newRow("endless growth is cut off") << "aab" << "ab" << "bbaa" << "bbbbaabaaaa";
}

void StringsTest::replace() {
  QFETCH(QString, source);
  QFETCH(QString, find);
  QFETCH(QString, repl);
  QFETCH(QString, expected);
  QCOMPARE(ReplaceAllSubstr(source, find, repl), expected);
}

void StringsTest::trim_data() {
  QTest::addColumn<QString>("source");
  QTest::addColumn<QString>("expected");
  QTest::newRow("blanks only") << "   " << "";
  QTest::newRow("inner kept") << "  12 345 " << "12 345";
  // Just the ordinary blank is trimmed; a tab and a no-break space at the edge stay.
  QTest::newRow("tab kept") << "\t12 " << "\t12";
  QTest::newRow("nbsp kept") << QString(QChar(0xA0)) + "1" << QString(QChar(0xA0)) + "1";
}

void StringsTest::trim() {
  QFETCH(QString, source);
  QFETCH(QString, expected);
  QCOMPARE(TrimShort(source), expected);
}

void StringsTest::money_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<qint64>("units");
  QTest::addColumn<QString>("shown");
  // One whole unit of money is 10000 units inside, so 1234,56 is 12345600. The text shown back has
  // two decimals and no blanks between thousands.
  QTest::newRow("russian") << "1 234,56" << true << qint64(12345600) << "1234,56";
  // The escape takes exactly four hex digits, so the 234 after it remains plain text.
  QTest::newRow("nbsp") << QString("1\u00a0234,5") << true << qint64(12345000) << "1234,50";
  QTest::newRow("point") << "1234.56" << true << qint64(12345600) << "1234,56";
  // Halves are rounded away from zero when shown: -50 units are -0,005 and come out as -0,01, as
  // 1250 units come out as 0,13.
  QTest::newRow("negative") << "-0,005" << true << qint64(-50) << "-0,01";
  QTest::newRow("half up") << "0,125" << true << qint64(1250) << "0,13";
  // Half of the smallest unit is rounded up to 1 while parsing, yet it is too small to show in two
  // decimals.
  QTest::newRow("five decimals") << "0,00005" << true << qint64(1) << "0,00";
  QTest::newRow("integer") << "12" << true << qint64(120000) << "12,00";
  QTest::newRow("empty") << "" << false << qint64(0) << "";
  QTest::newRow("letters") << "12 руб" << false << qint64(0) << "";
  QTest::newRow("two points") << "1,2,3" << false << qint64(0) << "";
}

void StringsTest::money() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(qint64, units);
  QFETCH(QString, shown);
  const auto m = Money::parse(text);
  QCOMPARE(m.has_value(), ok);
  // A refused text has no value, and reading through the empty optional below would be undefined.
  if (!ok) return;
  QCOMPARE(qint64(m->units()), units);
  QCOMPARE(m->toText(), shown);
}

void StringsTest::dates_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("iso");
  QTest::newRow("ru") << "05.03.2026" << "2026-03-05 00:00:00";
  QTest::newRow("ru short") << "5.3.2026" << "2026-03-05 00:00:00";
  QTest::newRow("ru time") << "05.03.2026 9:05:07" << "2026-03-05 09:05:07";
  QTest::newRow("iso") << "2026-03-05" << "2026-03-05 00:00:00";
  QTest::newRow("iso T") << "2026-03-05T10:11:12" << "2026-03-05 10:11:12";
  QTest::newRow("early year") << "02.01.0987" << "0987-01-02 00:00:00";
  // The fraction of a second is dropped and the Z does not shift the hour to local time.
  QTest::newRow("iso space Z") << "2026-03-05 10:11:12.5Z" << "2026-03-05 10:11:12";
  QTest::newRow("slashes") << "05/03/2026" << "2026-03-05 00:00:00";
  QTest::newRow("blanks around") << " 05.03.2026 " << "2026-03-05 00:00:00";
  // A day the month does not have is refused, not carried over into March.
  QTest::newRow("bad day") << "31.02.2026" << "";
  QTest::newRow("garbage") << "вчера" << "";
  QTest::newRow("short year") << "05.03.26" << "";
  QTest::newRow("five-digit year") << "05.03.20261" << "";
  QTest::newRow("one-digit iso month") << "2026-3-05" << "";
  QTest::newRow("text after") << "05.03.2026 г." << "";
  QTest::newRow("bad time") << "2026-03-05 25:00" << "";
  QTest::newRow("iso T alone") << "2026-03-05T" << "";
}

void StringsTest::dates() {
  QFETCH(QString, text);
  QFETCH(QString, iso);
  const auto dt = parseDateTime(text);
  QCOMPARE(dt ? toDbDateTime(*dt) : QString(), iso);
  const auto d = parseDate(text);
  // The first ten characters of the database form are its date. One column serves both parsers, so
  // parseDate must also refuse 2026-03-05 25:00, where the date alone would be good.
  QCOMPARE(d ? toDbDate(*d) : QString(), iso.left(10));
  if (d) QCOMPARE(toShownDate(*d), d->toString(QStringLiteral("dd.MM.yyyy")));
}

KV_TEST(StringsTest)
#include "test_strings.moc"
