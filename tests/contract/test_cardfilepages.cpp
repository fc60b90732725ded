#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "contract/ui/filespages.h"
#include "core/contracts/partychoice.h"
#include "core/dialogs.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;
using kvtest::u;

class TestCardFilePages : public QObject {
  Q_OBJECT
 private slots:
  // Files dropped on the card: asked, added to the contract and shown in its files page; under
  // the files ban the page is read-only and a drop is ignored without a question.
  void dropsReachTheFilesPage() {
    kvtest::RegisterDb f;
    const qint64 dog = f.contract(u("12"), f.a);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("акт.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PDF");
    file.close();
    QWidget card;
    files::TLIST_FILE* page = makeContractFilesPage(f.session, {dog, u("12")}, &card);
    card.show();
    QVERIFY(!page->readOnly);
    f.dialogs.answer(ui::kNo);
    QCOMPARE(dropOnContractCard(f.session, dog, {path}, &card), 0);
    QCOMPARE(f.dialogs.calls().last().text, files::contractDropQuestion());
    f.dialogs.answer(ui::kYes);
    QCOMPARE(dropOnContractCard(f.session, dog, {path}, &card), 1);
    QTRY_COMPARE(page->list()->rowCount(), 1);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), {dog}), 1);

    f.restrict({u("IS_DOG_FILE")});
    const int asked = f.dialogs.calls().size();
    QCOMPARE(dropOnContractCard(f.session, dog, {path}, &card), 0);
    QCOMPARE(f.dialogs.calls().size(), asked);
    QWidget other;
    QVERIFY(makeContractFilesPage(f.session, {dog, u("12")}, &other)->readOnly);
  }

  // "Добавить" on the snapshots page asks the party choice with the contract's parties and
  // document name; a cancelled choice takes nothing, a chosen one is listed and current.
  void snapshotsPageAsksTheParties() {
    kvtest::RegisterDb f;
    const qint64 dog = f.contract(u("A-1"), f.a);
    std::optional<contracts::PartyChoice> answer;
    QList<contracts::PartyChoiceRequest> asked;
    contracts::setPartyChoiceDialog([&](Session&, const contracts::PartyChoiceRequest& r, QWidget*) {
      asked << r;
      return answer;
    });
    SnapshotsPage page(f.session, {dog, u("A-1")});
    page.show();
    QCOMPARE(page.addSnapshot(), 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].contractId, dog);
    QCOMPARE(asked[0].documentName, u("Договор №A-1"));
    QVERIFY(asked[0].askParties);
    answer = contracts::PartyChoice{{}, u("Договор поставки"), QDate(2026, 3, 14)};
    const qint64 copy = page.addSnapshot();
    QVERIFY(copy > 0);
    page.list()->readToEnd();
    QCOMPARE(page.list()->currentKey(), copy);
    QCOMPARE(page.list()->currentValue(u("DOC_NAME")).toString(), u("Договор поставки"));
    QCOMPARE(page.list()->definition().printKind, 27);
    contracts::setPartyChoiceDialog({});
    QCOMPARE(page.addSnapshot(), 0);  // no dialog wired: said, nothing taken
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Dogovor WHERE ORIGIN_ID = ?"), {dog}), 1);
  }
};

KV_TEST(TestCardFilePages)
#include "test_cardfilepages.moc"
