#include <QHash>
#include <QTest>
#include <iterator>

#include "core/folders/folderwalks.h"
#include "core/util/treewalk.h"
#include "testdb.h"
#include "testregistry.h"

using namespace kv::folders;
using Keys = QList<qint64>;

namespace {

struct Node {
  qint64 key;
  QVariant parent;  // null: a folder at the top written before parents were kept
  const char* name;
};

// 3 Договоры ─ 4 Поставки ─ 5 2024        7 Письма ─ 8 Входящие ─ 10 Срочные
//                                                  └ 9 Исходящие
// 20 and 21 are each other's parent, 22 hangs below 21; 23 is its own parent.
const QList<Node> kTree = {
    {3, 0, "Договоры"},   {4, 3, "Поставки"},   {5, 4, "2024"},    {7, QVariant(), "Письма"},
    {8, 7, "Входящие"},   {9, 7, "Исходящие"},  {10, 8, "Срочные"}, {20, 21, "Круг А"},
    {21, 20, "Круг Б"},   {22, 21, "Под кругом"}, {23, 23, "Сам себе"},
};

void fill(const kv::db::Database& db, const QString& table) {
  const bool contracts = table == QLatin1String("Papki");
  const QString sql =
      contracts ? QStringLiteral("INSERT INTO Papki (\"Код\", IS_PARENT, name_papka) VALUES (?, ?, ?)")
                : QStringLiteral("INSERT INTO %1 (KOD, IS_PARENT, NAME_PAPKA) VALUES (?, ?, ?)").arg(table);
  for (const Node& n : kTree) db.exec(sql, {n.key, n.parent, QString::fromUtf8(n.name)});
}

using Walk = Keys (*)(const kv::db::Database&, const Keys&);
const struct {
  const char* table;
  Walk walk;
} kTrees[] = {{"Papki", &FolderSubtreeIds},
              {"PAPKI_LETER", &LetterFolderSubtreeIds},
              {"PAPKI_IM", &PropertyFolderSubtreeIds}};

}  // namespace

class FolderWalksTest : public QObject {
  Q_OBJECT
 private slots:
  void walkerTakesEachKeyOnce();
  void subtrees_data();
  void subtrees();
  void subtreeListLeavesRootsOut();
  void wideLevels();
  void path_data();
  void path();
  void folderByName();
};

void FolderWalksTest::walkerTakesEachKeyOnce() {
  // 1 → 2 → 3 → 1 again, and 2 also lists itself: the walk ends, every key once.
  const QHash<qint64, Keys> children = {{1, {2}}, {2, {3, 2}}, {3, {1, 4}}};
  int steps = 0;
  const QList<Keys> levels = kv::walkTreeLevels({1, 1}, [&](const Keys& level) {
    ++steps;
    Keys below;
    for (qint64 k : level) below << children.value(k);
    return below;
  });
  QCOMPARE(levels, (QList<Keys>{{1}, {2}, {3}, {4}}));
  QCOMPARE(steps, 4);
  QCOMPARE(kv::flattenLevels(levels), (Keys{1, 2, 3, 4}));
}

void FolderWalksTest::subtrees_data() {
  QTest::addColumn<int>("tree");
  QTest::addColumn<Keys>("roots");
  QTest::addColumn<Keys>("expected");
  for (int i = 0; i < int(std::size(kTrees)); ++i) {
    const QString tag = QString::fromLatin1(kTrees[i].table) + QLatin1Char(' ');
    auto row = [&](const char* name, const Keys& roots, const Keys& expected) {
      QTest::newRow(qPrintable(tag + QLatin1String(name))) << i << roots << expected;
    };
    row("two roots by levels", {3, 7}, {3, 7, 4, 8, 9, 5, 10});
    row("leaf", {5}, {5});
    row("no roots", {}, {});
    row("cycle", {20}, {20, 21, 22});
    row("own parent", {23}, {23});
  }
}

void FolderWalksTest::subtrees() {
  QFETCH(int, tree);
  QFETCH(Keys, roots);
  QFETCH(Keys, expected);
  kvtest::MainDb m;
  fill(m.db, QString::fromLatin1(kTrees[tree].table));
  QCOMPARE(kTrees[tree].walk(m.db, roots), expected);
}

void FolderWalksTest::subtreeListLeavesRootsOut() {
  kvtest::MainDb m;
  fill(m.db, QStringLiteral("Papki"));
  QCOMPARE(FolderSubtreeIdList(m.db, {3, 7}), (Keys{0, 4, 8, 9, 5, 10}));
  QCOMPARE(FolderSubtreeIdList(m.db, {5}), (Keys{0}));
  QCOMPARE(FolderSubtreeIdList(m.db, {20}), (Keys{0, 21, 22}));
  QCOMPARE(keyListText(FolderSubtreeIdList(m.db, {3})), QStringLiteral("0,4,5"));
}

// Levels wider than one statement's share of keys lose nothing at the seams.
void FolderWalksTest::wideLevels() {
  kvtest::MainDb m;
  kv::db::Transaction t(m.db);
  m.db.exec(QStringLiteral("INSERT INTO PAPKI_IM (KOD, IS_PARENT) VALUES (1000, 0)"));
  for (int i = 1; i <= 1201; ++i) {
    m.db.exec(QStringLiteral("INSERT INTO PAPKI_IM (KOD, IS_PARENT) VALUES (?, 1000)"), {1000 + i});
    m.db.exec(QStringLiteral("INSERT INTO PAPKI_IM (KOD, IS_PARENT) VALUES (?, ?)"), {5000 + i, 1000 + i});
  }
  t.commit();
  const Keys all = PropertyFolderSubtreeIds(m.db, {1000});
  QCOMPARE(all.size(), 1 + 2 * 1201);
  QCOMPARE(all.at(1201), qint64(2201));
  QCOMPARE(all.at(1202), qint64(5001));
  QCOMPARE(all.last(), qint64(6201));
}

void FolderWalksTest::path_data() {
  QTest::addColumn<Keys>("folders");
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<QString>("expected");
  QTest::newRow("top level") << Keys{3} << "" << "Договоры";
  QTest::newRow("top level with suffix") << Keys{3} << "Акты" << "Договоры\\Акты";
  QTest::newRow("two levels down") << Keys{5} << "" << "Договоры\\Поставки\\2024";
  QTest::newRow("parent left empty") << Keys{10} << "" << "Письма\\Входящие\\Срочные";
  // The register shows a folder as the path of its parent with its own name last.
  QTest::newRow("parent of a top folder") << Keys{0} << "Новая" << "Новая";
  QTest::newRow("no keys") << Keys{} << "Новая" << "Новая";
  QTest::newRow("unknown folder") << Keys{99} << "" << "";
  QTest::newRow("cycle") << Keys{22} << "" << "Круг А\\Круг Б\\Под кругом";
  QTest::newRow("own parent") << Keys{23} << "x" << "Сам себе\\x";
}

void FolderWalksTest::path() {
  QFETCH(Keys, folders);
  QFETCH(QString, suffix);
  QFETCH(QString, expected);
  kvtest::MainDb m;
  fill(m.db, QStringLiteral("Papki"));
  QCOMPARE(FolderPath(m.db, folders, suffix), expected);
}

void FolderWalksTest::folderByName() {
  kvtest::MainDb m;
  fill(m.db, QStringLiteral("Papki"));
  m.db.exec(QStringLiteral("INSERT INTO Papki (\"Код\", name_papka) VALUES (40, 'Поставки'), (41, 'O''Нил')"));
  QCOMPARE(FolderIdByName(m.db, QStringLiteral("Поставки")), qint64(4));
  QCOMPARE(FolderIdByName(m.db, QStringLiteral("O'Нил")), qint64(41));
  QCOMPARE(FolderIdByName(m.db, QStringLiteral("Нет такой")), qint64(0));
  QCOMPARE(FolderIdByName(m.db, QStringLiteral("x' OR '1'='1")), qint64(0));
  QVERIFY(FolderIdByName(m.db, QStringLiteral("Удалённые")) > 0);
}

KV_TEST(FolderWalksTest)
#include "test_folders.moc"
