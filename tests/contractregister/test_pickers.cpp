#include <QListWidget>
#include <QTest>

#include "core/db/database.h"
#include "core/ui/shapes/listform.h"
#include "contractregister/ui/docpickers.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contractreg;

namespace {

QSet<QString> pickerRowsOf(const ui::ListForm* list, const QString& field) {
  QSet<QString> out;
  for (int r = 0; r < list->rowCount(); ++r) out.insert(list->value(r, field).toString());
  return out;
}

}  // namespace

class TestPickers : public QObject {
  Q_OBJECT
 private slots:
  // The contract picker lists what the register lists: the same visibility function.
  void contractsThroughThePicker() {
    kvtest::RegisterDb f;
    f.fillVisibility();
    f.restrict();
    f.session.departmentFilter = QStringLiteral("Корпоративное управление");
    TSelectDOC dlg(f.session, DocKind::Contract);
    QCOMPARE(pickerRowsOf(dlg.list(), QStringLiteral("Noner_doc")),
             (QSet<QString>{"inA", "inB", "deniedButAll", "mine", "ourDept"}));
    dlg.list()->setFolder(f.deleted);
    QCOMPARE(pickerRowsOf(dlg.list(), QStringLiteral("Noner_doc")), QSet<QString>{"inDeleted"});
    dlg.list()->setFolder(f.a);
    QVERIFY(dlg.list()->selectKey(f.value(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = 'mine'")).toLongLong()));
    dlg.pickCurrent();
    QVERIFY(dlg.picked());
    QCOMPARE(dlg.picked()->number, QStringLiteral("mine"));
  }

  // Documents, letters and estimates follow their contract's visibility; those of no contract
  // are offered to everyone.
  void documentsFollowTheirContract_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("numberField");
    QTest::newRow("internal documents") << int(DocKind::InternalDocument) << "DOC" << "NOMER_DOC";
    QTest::newRow("letters") << int(DocKind::Letter) << "Letters" << "NOMER";
    QTest::newRow("estimates") << int(DocKind::Estimate) << "ESTIMATE" << "Number_Est";
  }
  void documentsFollowTheirContract() {
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, numberField);
    kvtest::RegisterDb f;
    f.fillVisibility();
    auto doc = [&](const QString& number, const QString& contract) {
      QVariantMap v{{numberField, number}};
      if (!contract.isEmpty())
        v.insert(QStringLiteral("DOG_ID"), f.value(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ?"), {contract}));
      f.db.insert(table, v);
    };
    doc(QStringLiteral("free"), {});
    doc(QStringLiteral("ofMine"), QStringLiteral("mine"));
    doc(QStringLiteral("ofOthers"), QStringLiteral("othersOnly"));
    doc(QStringLiteral("ofDenied"), QStringLiteral("inDenied"));
    {
      TSelectDOC admin(f.session, DocKind(kind));
      QCOMPARE(pickerRowsOf(admin.list(), numberField), (QSet<QString>{"free", "ofMine", "ofOthers", "ofDenied"}));
    }
    f.restrict();
    TSelectDOC dlg(f.session, DocKind(kind));
    QCOMPARE(pickerRowsOf(dlg.list(), numberField), (QSet<QString>{"free", "ofMine"}));
  }

  // A user-defined kind gets "Номер" and its parameters' columns (150 wide when none is given).
  void userDocumentKinds() {
    kvtest::RegisterDb f;
    const qint64 k1 = f.db.insert(QStringLiteral("DOC_SH"), {{QStringLiteral("NAME_SH"), QStringLiteral("Без параметров")}});
    const qint64 k2 = f.db.insert(QStringLiteral("DOC_SH"), {{QStringLiteral("NAME_SH"), QStringLiteral("С параметром")}});
    const qint64 par = f.db.insert(QStringLiteral("PARAMETR"), {{QStringLiteral("NAME_PAR"), QStringLiteral("Договор")},
                                                               {QStringLiteral("NAME_FIELD"), QStringLiteral("DOCNOMER")}});
    f.db.insert(QStringLiteral("PARAMETR"), {{QStringLiteral("NAME_PAR"), QStringLiteral("Чужое поле")},
                                            {QStringLiteral("NAME_FIELD"), QStringLiteral("NOSUCH) FROM USERS --")}});
    f.db.insert(QStringLiteral("PARAM_DOC"), {{QStringLiteral("KOD_SH"), k2}, {QStringLiteral("KOD_PAR"), par}});
    f.db.insert(QStringLiteral("PARAM_DOC"), {{QStringLiteral("KOD_SH"), k2}, {QStringLiteral("KOD_PAR"), par + 1}});
    f.db.insert(QStringLiteral("DOC_USER"), {{QStringLiteral("TYPE_DOC"), k1}, {QStringLiteral("NOMER_DOC"), QStringLiteral("u1")}});
    f.db.insert(QStringLiteral("DOC_USER"), {{QStringLiteral("TYPE_DOC"), k2}, {QStringLiteral("NOMER_DOC"), QStringLiteral("u2")}});
    TSelectDOC dlg(f.session, DocKind::UserDocument);
    QCOMPARE(dlg.kinds()->count(), 2);
    QCOMPARE(dlg.list()->definition().columns.size(), 1);
    QCOMPARE(pickerRowsOf(dlg.list(), QStringLiteral("NOMER_DOC")), QSet<QString>{"u1"});
    dlg.kinds()->setCurrentRow(1);
    const auto& cols = dlg.list()->definition().columns;
    QCOMPARE(cols.size(), 2);  // the stored name that is no column of DOC_USER is left out
    QCOMPARE(cols[1].caption, QStringLiteral("Договор"));
    QCOMPARE(cols[1].width, 150);
    QCOMPARE(pickerRowsOf(dlg.list(), QStringLiteral("NOMER_DOC")), QSet<QString>{"u2"});
  }
};

KV_TEST(TestPickers)
#include "test_pickers.moc"
