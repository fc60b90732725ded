#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/html/htmlreport.h"
#include "core/rights.h"
#include "contractregister/archives.h"
#include "contractregister/ui/archivewindow.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::reg;

namespace {

// A session whose database folder and program folder (with the shipped empty archive) are
// temporary folders.
struct ArchiveFixture : kvtest::SessionDb {
  QTemporaryDir program;
  ArchiveFixture() {
    session.dbFolder = dir.path() + QLatin1Char('/');
    session.programFolder = program.path();
    db::createShippedDatabase(QDir(program.path()).filePath(kArchiveTemplate));
  }
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  qint64 contract(const QString& number, const QVariantMap& more = {}) const {
    QVariantMap v = more;
    v.insert(QStringLiteral("Noner_doc"), number);
    return db.insert(QStringLiteral("Dogovor"), v);
  }
  // An archive that is there, open.
  std::unique_ptr<ContractArchive> open(const QString& name = QStringLiteral("Архив")) {
    const QString p = path(name + QStringLiteral(".ARH"));
    if (!QFileInfo::exists(p)) createArchive(session, name);
    return std::make_unique<ContractArchive>(session, p, [] { return false; });
  }
};

QString refusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Refusal& e) {
    return e.message();
  }
  return {};
}

}  // namespace

class TestArchives : public QObject {
  Q_OBJECT
 private slots:
  void creationTakesAPlainName() {
    ArchiveFixture f;
    struct Case {
      QString typed, file, refusal;
    } cases[] = {
        {"Архив 2025", "Архив 2025.ARH", {}},
        {"О'Брайен", "ОБрайен.ARH", {}},  // apostrophes are dropped
        {"Архив 2025", {}, "Архив с данным именем уже существует!"},
        {"../соседняя", {}, "Недопустимое имя архива"},
        {"a/b", {}, "Недопустимое имя архива"},
        {"   ", {}, {}},  // nothing typed: nothing made
    };
    for (const Case& c : cases) {
      QString made;
      const QString why = refusalOf([&] { made = createArchive(f.session, c.typed); });
      QVERIFY2(c.refusal.isEmpty() ? why.isEmpty() : why.startsWith(c.refusal), qPrintable(c.typed + ": " + why));
      QCOMPARE(made, c.file.isEmpty() ? QString() : f.path(c.file));
    }
    QCOMPARE(listArchives(f.session), QStringList({"Архив 2025.ARH", "ОБрайен.ARH"}));
    QFile::remove(QDir(f.program.path()).filePath(kArchiveTemplate));
    QVERIFY(refusalOf([&] { createArchive(f.session, "Новый"); }).contains(kArchiveTemplate));
  }

  // Only an archive of this program, of its version or an older one the user lets upgrade, opens.
  void openingChecksTheFile() {
    ArchiveFixture f;
    const QString bad = f.path("Текст.ARH");
    {
      QFile t(bad);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write("это не база данных, а просто текст, достаточно длинный для заголовка файла");
    }
    QVERIFY(refusalOf([&] { ContractArchive(f.session, bad, {}); }).contains("не является архивом"));

    createArchive(f.session, "Новее");
    kvtest::execRaw(f.path("Новее.ARH"), {"UPDATE REG SET REG5 = '99999999'"});
    QVERIFY(refusalOf([&] { ContractArchive(f.session, f.path("Новее.ARH"), {}); }).contains("более новой версией"));

    createArchive(f.session, "Старый");
    kvtest::execRaw(f.path("Старый.ARH"), {"UPDATE REG SET REG5 = '1'"});
    int asked = 0;
    QVERIFY(!refusalOf([&] { ContractArchive(f.session, f.path("Старый.ARH"), [&] { return ++asked, false; }); }).isEmpty());
    ContractArchive upgraded(f.session, f.path("Старый.ARH"), [&] { return ++asked, true; });
    QCOMPARE(asked, 2);
    QCOMPARE(db::checkSchemaVersion(upgraded.database()).state, db::VersionState::Current);

    QVERIFY(refusalOf([&] { ContractArchive(f.session, f.path("Нет.ARH"), {}); }) == kArchiveMissing);
    QVERIFY(refusalOf([&] { ContractArchive(f.session, f.path("../BaseDocKV.BKV"), {}); }) == kArchiveMissing);

    f.restrict({"IS_ARH"});
    QVERIFY_THROWS_EXCEPTION(RightError, ContractArchive(f.session, f.path("Старый.ARH"), {}));
    QVERIFY_THROWS_EXCEPTION(RightError, createArchive(f.session, "Ещё"));
  }

  void aNumberGoesInOnce() {
    ArchiveFixture f;
    const qint64 id = f.contract("Д-1");
    f.db.insert("Spisok_agent", {{"DOG_ID", id}, {"Name_ag", "ООО Ромашка"}});
    auto arh = f.open();
    const contracts::ContractMove m = arh->add(f.session, id, false);
    QVERIFY(arh->hasNumber("Д-1"));
    QVERIFY(!m.sourceDeleted);
    QVERIFY(f.db.hasRows("SELECT 1 FROM Dogovor WHERE \"Код\" = ?", {id}));  // the menu's way keeps it
    QCOMPARE(refusalOf([&] { arh->add(f.session, id, true); }),
             QString("В данном архиве уже существует договор с номером Д-1. Данный договор не добавлен в архив!"));
    QCOMPARE(arh->database().scalar("SELECT COUNT(*) FROM Spisok_agent").toInt(), 1);
    QVERIFY(f.db.hasRows("SELECT 1 FROM Dogovor WHERE \"Код\" = ?", {id}));

    arh->remove(m.targetId);
    QVERIFY(!arh->hasNumber("Д-1"));
    QCOMPARE(arh->database().scalar("SELECT COUNT(*) FROM Spisok_agent").toInt(), 0);
  }

  // Every stored value is escaped; sums follow the hidden-sums right.
  void cardEscapesAndHidesSums() {
    ArchiveFixture f;
    const qint64 id = f.contract("<b>Д-2</b>", {{"Summa", "1500,5"}, {"Predmet", "Трубы & <script>alert(1)</script>"},
                                                {"Prolong", 1}, {"Data_z", "01.03.2025"}});
    f.db.insert("Grafic_Plat", {{"DOG_ID", id}, {"nom_plat", "1"}, {"Summa_graf", "1000"}, {"plat_Sum", "250"}});
    f.db.insert("pretenz", {{"DOG_ID", id}, {"PREDMET", "Просрочка \"поставки\""}});
    auto arh = f.open();
    const qint64 archived = arh->add(f.session, id, false).targetId;

    for (bool hidden : {false, true}) {
      Session s = arh->session();
      s.hideContractSums = hidden;
      f.session.hideContractSums = hidden;
      ContractArchive again(f.session, arh->path(), {});
      html::HtmlReport report;
      again.card(archived, report);
      const QString page = report.page();
      QVERIFY(page.contains("Карточка договора № &lt;b&gt;Д-2&lt;/b&gt;"));
      QVERIFY(page.contains("&lt;script&gt;"));
      QVERIFY(!page.contains("<script>"));
      QVERIFY(page.contains("Просрочка &quot;поставки&quot;"));
      QVERIFY(page.contains("<h4>Дата заключения : 01.03.2025</h4>"));
      QCOMPARE(page.contains("<h4>Сумма : 1 500,50</h4>"), !hidden);
      QCOMPARE(page.contains("750,00"), !hidden);  // the payment's remainder
      for (const char* section : {"Контрагенты", "Согласования", "Файлы", "Платежи", "Прочее", "Доп. соглашения",
                                  "Шаблоны", "Пользователи", "Этапы", "Претензии"})
        QVERIFY2(page.contains(QStringLiteral("<h4>%1</h4>").arg(QString::fromUtf8(section))), section);
      QCOMPARE(again.listSql().contains("NULL AS \"Summa\""), hidden);
    }
  }

  void windowModes() {
    ArchiveFixture f;
    createArchive(f.session, "Первый");
    {
      contractreg::TFormARH w(f.session, contractreg::TFormARH::Mode::Choose);
      QVERIFY(w.findChild<QPushButton*>("btnChoose")->isVisibleTo(&w));
      QVERIFY(!w.findChild<QPushButton*>("btnView")->isVisibleTo(&w));
      QVERIFY(!w.tabs()->isTabVisible(1));
      QCOMPARE(w.files()->count(), 1);
      w.choose();
      QVERIFY(w.archiveChosen);
      QVERIFY(w.archive());
    }
    contractreg::TFormARH w(f.session, contractreg::TFormARH::Mode::Manage);
    QCOMPARE(kvtest::tooLargeFor(&w, {1024, 768}), QStringList());
    QVERIFY(!w.findChild<QPushButton*>("btnChoose")->isVisibleTo(&w));
    for (QAction* a : w.editBar()->actions()) QVERIFY(!a->isEnabled());
    const qint64 id = f.contract("Д-3");
    w.view();
    QVERIFY(f.dialogs.calls().isEmpty());
    QCOMPARE(w.tabs()->currentIndex(), 1);
    for (QAction* a : w.editBar()->actions()) QVERIFY(a->isEnabled());
    QVERIFY(w.add(id, false));
    w.relist();
    QCOMPARE(w.grid()->model()->rowCount(), 1);
    QCOMPARE(w.addedNumbers, QString("Д-3; "));
    QVERIFY(!w.add(id, false));  // refused, told, nothing added
    QCOMPARE(w.addedNumbers, QString("Д-3; "));
  }
};

KV_TEST(TestArchives)
#include "test_archives.moc"
