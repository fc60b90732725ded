/*
 * Checks that shell settings survive a trip through disk: values sealed with a per-user key file
 * or an install key, and the ini files for mail, default period, saved passwords, skin and service
 * token. init() gives each test function, or each data row of one, a new temporary folder and
 * points the user key path into it, so neither keys nor ini files pass from one run to the next.
 * Tests write raw bytes or call a writer, then compare what the readers return. Where the stored
 * form matters, they look at the bytes of the file as well.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/secrets.h"
#include "core/shell/shellsettings.h"
#include "core/users/login.h"
#include "core/util/plainini.h"
#include "testregistry.h"

using namespace kv::shell;
namespace secrets = kv::secrets;

namespace {
// Mode 0600 passes, while 0640 fails through ReadGroup. The ReadUser family of flags, which Qt may
// also report, lies outside the mask and does not affect the answer.
bool ownerOnly(const QString& path) {
  const QFile::Permissions p = QFile::permissions(path);
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  return p.testFlag(QFile::ReadOwner) && !(p & others);
}
}  // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each data
// row. A slot ending in _data only fills the table for the slot it is named after.
class ShellSettingsTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void userProtectionRoundTrip();
  void installKey_data();
  void installKey();
  void mailIniDefaultsAndFlags_data();
  void mailIniDefaultsAndFlags();
  void mailIniWriteKeepsOtherLinesAndHidesPassword();
  void mailIniOldClearPasswordIsNotUsed();
  void defaultPeriod_data();
  void defaultPeriod();
  void savePasswordSwitchAndSkin();
  void serviceToken();

 private:
  QString file(const char* name) const { return QDir(dir_->path()).filePath(QString::fromLatin1(name)); }
  void write(const char* name, const QByteArray& text) {
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A missing file reads as empty, so a check that something is absent proves little unless
  // another check finds something present.
  QByteArray read(const char* name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  std::unique_ptr<QTemporaryDir> dir_;
};

void ShellSettingsTest::init() {
  // Replacing the pointer deletes the previous test's folder with its files.
  dir_ = std::make_unique<QTemporaryDir>();
  secrets::setUserKeyPathForTests(QDir(dir_->path()).filePath(QStringLiteral("keys/secret.key")));
}

void ShellSettingsTest::cleanup() { secrets::setUserKeyPathForTests(QString()); }

void ShellSettingsTest::userProtectionRoundTrip() {
  // Nothing to read before any key exists.
  QVERIFY(!secrets::unprotectForUser(QStringLiteral("kv1:AAAA")));
  // No key file exists yet, so this call has to make one; the permission check below looks at that
  // file.
  const auto stored = secrets::protectForUser(QStringLiteral("пароль 1"));
  QVERIFY(stored);
  QVERIFY(secrets::looksProtected(*stored));
  QVERIFY(!stored->contains(QStringLiteral("пароль")));
  QVERIFY(ownerOnly(secrets::userKeyPath()));
  QCOMPARE(secrets::unprotectForUser(*stored).value_or(QString()), QStringLiteral("пароль 1"));
  // A second value gets its own nonce.
  QVERIFY(*secrets::protectForUser(QStringLiteral("пароль 1")) != *stored);
  // The fallback "x" tells a failed call from the expected result, which is present but empty.
  QCOMPARE(secrets::protectForUser(QString()).value_or(QStringLiteral("x")), QString());

  QString damaged = *stored;
  // Swapping between A and B changes the character whatever it was, so the value really is
  // damaged.
  damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == u'A' ? u'B' : u'A';
  QVERIFY(!secrets::unprotectForUser(damaged));
  QVERIFY(!secrets::unprotectForUser(QStringLiteral("пароль в открытом виде")));
  // Another account's key does not open it.
  secrets::setUserKeyPathForTests(QDir(dir_->path()).filePath(QStringLiteral("other/secret.key")));
  // Called for its side effect: it creates a key at the new path. Without it the next check would
  // pass merely because no key exists.
  QVERIFY(secrets::protectForUser(QStringLiteral("y")));
  QVERIFY(!secrets::unprotectForUser(*stored));
}

void ShellSettingsTest::installKey_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  // 64 digits make 32 bytes. The first half has lower case letters and the second upper case, so
  // both must be accepted.
  const QString good = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
  QTest::newRow("64 hex digits") << good << true;
  QTest::newRow("with blanks around") << (QStringLiteral("  ") + good + QStringLiteral(" ")) << true;
  QTest::newRow("63 digits") << good.left(63) << false;
  // The length is right here, so only the last character can cause the refusal.
  QTest::newRow("not hex") << (good.left(63) + QStringLiteral("g")) << false;
  QTest::newRow("empty") << QString() << false;
}

void ShellSettingsTest::installKey() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  const QByteArray key = secrets::parseInstallKey(text);
  QCOMPARE(!key.isEmpty(), valid);
  if (!valid) {
    // A rejected text gives an empty key, and sealing with that must fail rather than produce a
    // value.
    QVERIFY(!secrets::protectWithKey(QStringLiteral("x"), key));
    return;
  }
  const QString stored = *secrets::protectWithKey(QStringLiteral("smtp-пароль"), key);
  QCOMPARE(kv::storedMailPassword(stored, key), QStringLiteral("smtp-пароль"));
  // What an older program kept in clear, or another installation's value, is not used.
  QCOMPARE(kv::storedMailPassword(QStringLiteral("smtp-пароль"), key), QString());
  QByteArray other = key;
  // One flipped bit keeps the key's length valid, so the refusal can only come from the key not
  // matching.
  other[0] = char(other[0] ^ 1);
  QCOMPARE(kv::storedMailPassword(stored, other), QString());
}

void ShellSettingsTest::mailIniDefaultsAndFlags_data() {
  QTest::addColumn<QByteArray>("content");  // empty = no file
  QTest::addColumn<QString>("port");
  QTest::addColumn<bool>("ssl");
  QTest::newRow("no file") << QByteArray() << "25" << false;
  QTest::newRow("no PORT") << QByteArray("SERV=smtp.example\r\nSSL=1\r\n") << "25" << true;
  QTest::newRow("empty PORT") << QByteArray("PORT=\nSSL=0\n") << "25" << false;
  // Of the values tried here only 1 turns SSL on; "yes" and an empty value both read as off.
  QTest::newRow("SSL yes") << QByteArray("PORT=587\nSSL=yes\n") << "587" << false;
  QTest::newRow("SSL empty") << QByteArray("SSL=\n") << "25" << false;
}

void ShellSettingsTest::mailIniDefaultsAndFlags() {
  QFETCH(QByteArray, content);
  QFETCH(QString, port);
  QFETCH(bool, ssl);
  if (!content.isEmpty()) write("mail.ini", content);
  const MailIniSettings m = readMailIni(dir_->path());
  // In the "no file" row nothing was written beforehand, so this shows that reading creates
  // mail.ini.
  QVERIFY(QFile::exists(file("mail.ini")));
  QCOMPARE(m.port, port);
  QCOMPARE(m.ssl, ssl);
  QVERIFY(m.password.isEmpty());
  // Having no stored password is different from having one that cannot be read; only the latter
  // sets the flag.
  QVERIFY(!m.passwordUnreadable);
}

void ShellSettingsTest::mailIniWriteKeepsOtherLinesAndHidesPassword() {
  // The comment line and the unknown EXTRA key make sure the writer edits the existing file
  // instead of replacing it.
  write("mail.ini", "; заметка администратора\nSERV=old\nEXTRA=1\n");
  MailIniSettings m;
  m.server = QStringLiteral("smtp.example.ru");
  m.login = QStringLiteral("user@example.ru");
  // The = and ; characters have a meaning of their own in ini files, so the password must come
  // back with both intact.
  m.password = QStringLiteral("секрет=;42");
  m.port = QStringLiteral("465");
  m.ssl = true;
  QString error;
  QVERIFY2(writeMailIni(dir_->path(), m, &error), qPrintable(error));
  const QByteArray raw = read("mail.ini");
  QVERIFY(!raw.contains(QStringLiteral("секрет").toUtf8()));
  QVERIFY(raw.contains("EXTRA=1"));
  QVERIFY(raw.contains("; заметка администратора" + QByteArray()));
  QVERIFY(ownerOnly(file("mail.ini")));
  const MailIniSettings back = readMailIni(dir_->path());
  QCOMPARE(back.server, m.server);
  QCOMPARE(back.login, m.login);
  QCOMPARE(back.password, m.password);
  QCOMPARE(back.port, m.port);
  QVERIFY(back.ssl);
}

void ShellSettingsTest::mailIniOldClearPasswordIsNotUsed() {
  write("mail.ini", "SERV=smtp.example\nPASS=plain-text\n");
  const MailIniSettings m = readMailIni(dir_->path());
  // PASS without the protected form raises the flag and yields no password, while SERV from the
  // same file is still used.
  QVERIFY(m.passwordUnreadable);
  QVERIFY(m.password.isEmpty());
  QCOMPARE(m.server, QStringLiteral("smtp.example"));
}

void ShellSettingsTest::defaultPeriod_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("choice");
  QTest::newRow("no file") << QByteArray() << 1;
  QTest::newRow("2") << QByteArray("DEFALUT_SELECT=2\r\n") << 2;
  QTest::newRow("3") << QByteArray("DEFALUT_SELECT=3\n") << 3;
  QTest::newRow("garbage") << QByteArray("DEFALUT_SELECT=x\n") << 1;
  // The explicit length keeps the zero byte, which would otherwise end the string after two bytes.
  QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4) << 1;
}

void ShellSettingsTest::defaultPeriod() {
  QFETCH(QByteArray, content);
  QFETCH(int, choice);
  if (!content.isEmpty()) write("loaddogovors.ini", content);
  QCOMPARE(int(readDefaultPeriod(dir_->path())), choice);
  // Reading without a file also writes the default choice, 1, to disk.
  if (content.isEmpty()) QCOMPARE(read("loaddogovors.ini").trimmed(), QByteArray("DEFALUT_SELECT=1"));
  // Range is stored as 3. The write must also succeed over the garbage and binary contents of the
  // earlier rows.
  QVERIFY(writeDefaultPeriod(dir_->path(), PeriodChoice::Range));
  QCOMPARE(int(readDefaultPeriod(dir_->path())), 3);
}

void ShellSettingsTest::savePasswordSwitchAndSkin() {
  QVERIFY(!readSavePasswordForbidden(dir_->path()));
  QVERIFY(writeSavePasswordForbidden(dir_->path(), true));
  QVERIFY(readSavePasswordForbidden(dir_->path()));
  QVERIFY(read("userset.ini").contains("SAVEPASS=1"));
  // The skin shares userset.ini with the password switch, so clearing the switch afterwards must
  // leave the styles line alone.
  QVERIFY(writeSkinChoice(dir_->path(), QStringLiteral("Office2007Blue")));
  QVERIFY(writeSavePasswordForbidden(dir_->path(), false));
  QVERIFY(!readSavePasswordForbidden(dir_->path()));
  const QByteArray raw = read("userset.ini");
  // "Allowed" is stored by removing the key, not by writing 0.
  QVERIFY(!raw.contains("SAVEPASS"));
  QVERIFY(raw.contains("styles=Office2007Blue"));
}

void ShellSettingsTest::serviceToken() {
  QCOMPARE(readServiceToken(dir_->path()), QString());
  // The blanks around the value and the carriage return must not become part of the token.
  write("apidata.ini", "DadataAPIKey= abc123 \r\n");
  QCOMPARE(readServiceToken(dir_->path()), QStringLiteral("abc123"));
}

KV_TEST(ShellSettingsTest)
#include "test_shellsettings.moc"
