#include <QCheckBox>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "core/files/fileopening.h"
#include "core/services.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/filesearch.h"
#include "contractregister/ui/filesearchwindow.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;
using kvtest::u;

namespace {

// The register's visibility fixture with a file on each contract, and files of the other owners.
struct SearchDb : kvtest::RegisterDb {
  qint64 agent = 0, letterOfDenied = 0;
  SearchDb() {
    fillVisibility();
    QSqlQuery q = db.exec(u("SELECT \"Код\", Noner_doc FROM Dogovor"));
    QList<std::pair<qint64, QString>> contracts;
    while (q.next()) contracts.append({q.value(0).toLongLong(), q.value(1).toString()});
    for (const auto& [id, number] : contracts)
      contractFile(id, number + u(".pdf"), u("к договору ") + number, u("2026-03-01"));
    agent = db.insert(u("ContrAgent"), {{u("name_agent"), u("Ромашка")}});
    objectFile(u("9"), u("___") + QString::number(agent), u("устав.docx"), u("устав"), u("Устав общества Ромашка"));
    const qint64 request = db.insert(u("REQUESTS"), {{u("NOMER"), u("З-5")}, {u("DATEREQUEST"), u("2026-02-10")}});
    objectFile(u("40"), QString::number(request), u("заявка.pdf"), u("к заявке"));
    db.insert(u("Letters"), {{u("NOMER"), u("П-1")}, {u("DATE_START"), u("2026-01-05")}});
    objectFile(u("2"), u("П-1"), u("письмо.pdf"), u("к письму"));
    letterOfDenied = db.insert(u("Letters"), {{u("NOMER"), u("П-2")}, {u("DOG_ID"), byNumber(u("inDenied"))}});
    objectFile(u("2"), u("П-2"), u("тайное письмо.pdf"), u("к письму"));
    const qint64 tender = db.insert(u("Tenders"), {{u("Name_tender"), u("Поставка труб")}, {u("Date_tender"), u("2026-04-01")}});
    objectFile(u("23"), QString::number(tender), u("конкурс.pdf"), u("к тендеру"));
  }
  qint64 byNumber(const QString& n) const {
    return value(u("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ?"), {n}).toLongLong();
  }
  qint64 contractFile(qint64 contract, const QString& name, const QString& comment, const QString& added,
                      const QString& text = {}) {
    QVariantMap v{{u("DOG_ID"), contract}, {u("file"), name}, {u("name_file"), comment}, {u("DATE_ADD"), added}};
    if (!text.isEmpty()) v.insert(u("TEXT_DATA"), text);
    return db.insert(u("Files"), v);
  }
  qint64 objectFile(const QString& kind, const QString& owner, const QString& name, const QString& comment,
                    const QString& text = {}) {
    QVariantMap v{{u("IS_FILES"), kind}, {u("KOD_OBJ"), owner}, {u("NAME_FILES"), name}, {u("COMMENT"), comment},
                  {u("DATE_ADD"), u("2026-03-02")}};
    if (!text.isEmpty()) v.insert(u("TEXT_DATA"), text);
    return db.insert(u("FILES_OTHE"), v);
  }
  QSet<QString> found(const FileSearchFilter& f) const {
    const db::SqlPiece q = fileSearchQuery(session, f);
    QSqlQuery r = db.exec(q.sql, q.binds);
    QSet<QString> out;
    while (r.next()) out.insert(r.value(u("FILENAME")).toString());
    return out;
  }
};

FileSearchFilter only(FileOwnerKind kind) {
  FileSearchFilter f;
  for (bool& k : f.kinds) k = false;
  f.kinds[int(kind)] = true;
  return f;
}

}  // namespace

Q_DECLARE_METATYPE(FileSearchFilter)

class TestFileSearch : public QObject {
  Q_OBJECT
 private slots:
  // A user never finds a file whose contract is hidden from him, nor a letter of such a contract;
  // an administrator finds every file but those of snapshots and of "Удалённые".
  void ownersHiddenFromTheUser() {
    SearchDb f;
    const QSet<QString> others{u("устав.docx"), u("заявка.pdf"), u("письмо.pdf"), u("конкурс.pdf")};
    QCOMPARE(f.found({}), QSet<QString>({u("inA.pdf"), u("inB.pdf"), u("inDenied.pdf"), u("deniedButAll.pdf"),
                                         u("othersOnly.pdf"), u("mine.pdf"), u("otherDept.pdf"), u("ourDept.pdf"),
                                         u("тайное письмо.pdf")}) + others);
    f.restrict();
    f.session.departmentFilter = u("Корпоративное управление");
    QCOMPARE(f.found({}),
             QSet<QString>({u("inA.pdf"), u("inB.pdf"), u("deniedButAll.pdf"), u("mine.pdf"), u("ourDept.pdf")}) + others);
  }

  void filters_data() {
    QTest::addColumn<FileSearchFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    FileSearchFilter f;
    f.fileName = u("INA.");
    QTest::newRow("file name, any case") << f << QStringList{u("inA.pdf")};
    f = {};
    f.comment = u("к ЗАЯВКЕ");
    QTest::newRow("description") << f << QStringList{u("заявка.pdf")};
    f = {};
    f.fileName = u("%");  // no wildcard: no name holds a percent sign
    QTest::newRow("percent is a letter") << f << QStringList{};
    for (const auto& [owner, file] : {std::pair{"mine", "mine.pdf"}, std::pair{"ромаш", "устав.docx"},
                                      std::pair{"З-5", "заявка.pdf"}, std::pair{"П-1", "письмо.pdf"},
                                      std::pair{"труб", "конкурс.pdf"}}) {
      f = {};
      f.owner = u(owner);
      QTest::newRow(owner) << f << QStringList{u(file)};
    }
    f = only(FileOwnerKind::Letter);
    QTest::newRow("one kind") << f << QStringList{u("письмо.pdf"), u("тайное письмо.pdf")};
    f = {};
    for (bool& k : f.kinds) k = false;
    f.fileName = u("pdf");
    QTest::newRow("no kind is every kind") << f
        << QStringList{u("inA.pdf"), u("inB.pdf"), u("inDenied.pdf"), u("deniedButAll.pdf"), u("othersOnly.pdf"),
                       u("mine.pdf"), u("otherDept.pdf"), u("ourDept.pdf"), u("заявка.pdf"), u("письмо.pdf"),
                       u("тайное письмо.pdf"), u("конкурс.pdf")};
    f = {};
    f.ownerFrom = QDate(2026, 1, 1);
    f.ownerTo = QDate(2026, 2, 10);
    QTest::newRow("document date keeps counterparties, last day counts")
        << f << QStringList{u("устав.docx"), u("заявка.pdf"), u("письмо.pdf")};
    f = {};
    f.ownerFrom = QDate(2026, 1, 1);
    QTest::newRow("one end is no range") << f
        << QStringList{u("inA.pdf"), u("inB.pdf"), u("inDenied.pdf"), u("deniedButAll.pdf"), u("othersOnly.pdf"),
                       u("mine.pdf"), u("otherDept.pdf"), u("ourDept.pdf"), u("устав.docx"), u("заявка.pdf"),
                       u("письмо.pdf"), u("тайное письмо.pdf"), u("конкурс.pdf")};
  }
  void filters() {
    QFETCH(FileSearchFilter, filter);
    QFETCH(QStringList, expected);
    SearchDb f;
    QCOMPARE(f.found(filter), QSet<QString>(expected.begin(), expected.end()));
  }

  // The text of the files: long words through the text index, short ones by comparison alone, in
  // either table, letters of any case; a file added on the last day of the period, late in the
  // day, is in it.
  void contentAndPeriod() {
    SearchDb f;
    const qint64 a = f.byNumber(u("inA"));
    f.contractFile(a, u("акт.docx"), u("акт"), u("2026-03-14 18:45:00"), u("Акт сверки взаимных расчётов №7"));
    f.contractFile(a, u("счёт.docx"), u("счёт"), u("2026-03-15"), u("Счёт на оплату"));
    f.objectFile(u("9"), u("___") + QString::number(f.agent), u("письмо.txt"), u("ответ"), u("ВЗАИМНЫХ претензий нет"));
    FileSearchFilter s;
    s.content = u("взаимных");
    QCOMPARE(f.found(s), (QSet<QString>{u("акт.docx"), u("письмо.txt")}));
    s.content = u("№7");
    QCOMPARE(f.found(s), QSet<QString>{u("акт.docx")});
    s.content = u("сверки расчётов");  // a phrase, not words
    QCOMPARE(f.found(s), QSet<QString>{});
    s = {};
    s.addedFrom = QDate(2026, 3, 10);
    s.addedTo = QDate(2026, 3, 14);
    QCOMPARE(f.found(s), QSet<QString>{u("акт.docx")});
    // A text changed later is found by its new words only.
    f.db.exec(u("UPDATE Files SET TEXT_DATA = 'Протокол разногласий' WHERE file = 'акт.docx'"));
    s = {};
    s.content = u("взаимных");
    QCOMPARE(f.found(s), QSet<QString>{u("письмо.txt")});
    s.content = u("разноглас");
    QCOMPARE(f.found(s), QSet<QString>{u("акт.docx")});
  }

  void hits() {
    const FileHit c = fileHit(12, u("0"), u("Договор"), u("5"), u("Д-1"));
    QCOMPARE(c.table, files::FileTable::Contract);
    QCOMPARE(c.fileKey, 12);
    QCOMPARE(c.owner, FileOwnerKind::Contract);
    QCOMPARE(c.ownerId, 5);
    const FileHit a = fileHit(-7, u("9"), u("Контрагент"), u("___31"), {});
    QCOMPARE(a.table, files::FileTable::Object);
    QCOMPARE(a.fileKey, 7);
    QCOMPARE(a.ownerId, 31);
    QVERIFY(!fileHit(-7, u("99"), u("Склад"), u("1"), {}).owner);
  }

  // The window: the panel's filter, the hits, a link opened by its scheme, a stored file through a
  // fresh copy, the owner's card, and "Очистить".
  void window() {
    SearchDb f;
    const qint64 a = f.byNumber(u("inA"));
    f.db.insert(u("Files"), {{u("DOG_ID"), a}, {u("file"), u("https://example.ru/d")}, {u("name_file"), u("ссылка")},
                            {u("IS_LINK"), true}});
    QList<QUrl> opened;
    files::setDesktopOpener([&](const QUrl& url) { opened << url; return true; });
    qint64 cardOf = 0;
    setContractCardOpener([&](Session&, qint64 id, const QString&, QWidget*, const QString&) { cardOf = id; });
    TReportFiles w(f.session);
    w.commentEdit()->setText(u("ссылка"));
    ui::setDateOf(w.addedTo(), QDate(2026, 1, 1));  // one end: no range
    w.kindBox(FileOwnerKind::Tender)->setChecked(false);
    QCOMPARE(w.filter().comment, u("ссылка"));
    QVERIFY(!w.filter().kinds[int(FileOwnerKind::Tender)]);
    w.search();
    w.results()->readToEnd();
    QCOMPARE(w.results()->rowCount(), 1);
    w.openFile();
    QCOMPARE(opened, QList<QUrl>{QUrl(u("https://example.ru/d"))});
    w.openOwner();
    QCOMPARE(cardOf, a);
    w.clear();
    w.results()->readToEnd();
    QCOMPARE(w.results()->rowCount(), 0);
    QVERIFY(w.commentEdit()->text().isEmpty());
    QVERIFY(w.kindBox(FileOwnerKind::Tender)->isChecked());
    w.openFile();  // nothing to open
    QCOMPARE(opened.size(), 1);
    files::setDesktopOpener({});
    setContractCardOpener({});
  }
};

KV_TEST(TestFileSearch)
#include "test_filesearch.moc"
