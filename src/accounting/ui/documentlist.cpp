#include "accounting/ui/documentlist.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "accounting/ui/documentcard.h"
#include "accounting/ui/kindfilterstrip.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/pickers.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"

namespace kv::accounting {

namespace {
QString lt(const char* s) { return QString::fromUtf8(s); }
}  // namespace

static FromSpecification& fromSpecificationMaker() {
  static FromSpecification make;
  return make;
}

void setDocumentFromSpecification(FromSpecification make) { fromSpecificationMaker() = std::move(make); }

DocumentList::DocumentList(Session& session, DocKind kind, contracts::ContractContext contract, QWidget* parent)
    : QWidget(parent), session_(session), k_(documentKind(kind)), contract_(std::move(contract)) {
  setObjectName(k_.kind == DocKind::Act ? lt("TLIST_ACT") : k_.kind == DocKind::InvoiceFacture ? lt("TLIST_SHETF")
                                                                                                : lt("TLIST_SHET"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);

  // The kind filters and the sum line: the contract card's list only.
  filters_ = new QWidget(this);
  filters_->setObjectName(lt("docVidFilter"));
  auto* fl = new QVBoxLayout(filters_);
  fl->setContentsMargins(4, 2, 4, 2);
  strip_ = new KindFilterStrip(session_, filters_);
  fl->addWidget(strip_);
  sum_ = new QLabel(filters_);
  sum_->setObjectName(lt("labelSumm"));
  fl->addWidget(sum_);
  lay->addWidget(filters_);
  filters_->setVisible(contract_.id > 0);

  list_ = new ui::ListForm(session_, documentList(session_, k_, contract_.id), this);
  lay->addWidget(list_, 1);
  // The sum line follows every reload: a filter, "Обновить", a card saved or a document deleted.
  connect(list_, &ui::ListForm::reloaded, this, [this] { showSum(); });
  connect(strip_, &KindFilterStrip::changed, this, [this] { applyFilter(); });

  auto* fromSpec = list_->addCommand(
      lt("Добавить на основании спецификации"), lt("actAddFromSpecification"),
      [this] {
        const FromSpecification& make = fromSpecificationMaker();
        if (!make || !list_->mayEdit()) return;
        const qint64 id = make(session_, k_.kind, contract_.id, this);
        list_->reload();
        if (id > 0) list_->selectKey(id);
        if (contract_.countsChanged) contract_.countsChanged();
      },
      ui::ListForm::Place::End, true);
  if (!fromSpecificationMaker()) {
    fromSpec->setEnabled(false);
    fromSpec->setToolTip(lt("Создание документа по спецификации в этой сборке программы недоступно."));
  }

  openCard = [this](qint64 id) {
    DocumentCard card(session_, k_.kind, this);
    if (card.open(id)) card.exec();
  };
  list_->onAdd = [this] { addDocumentAsked(); };
  list_->onOpen = [this](qint64 id) {
    openCard(id);
    list_->reload();
    list_->selectKey(id);
    if (contract_.countsChanged) contract_.countsChanged();
  };
  list_->beforeDelete = [this](qint64) {
    list_->deleteQuestion = k_.deleteQuestion.contains(QLatin1String("%1"))
                                ? k_.deleteQuestion.arg(list_->currentValue(k_.numberColumn).toString())
                                : k_.deleteQuestion;
    return true;
  };
  list_->onDelete = [this](qint64 id) {
    const QList<qint64> files = deleteDocument(session_, k_, id);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ui::ShowInfo(error);
    if (contract_.countsChanged) contract_.countsChanged();
  };
  applyFilter();
}

KindFilter DocumentList::filter() const { return strip_->filter(); }

void DocumentList::setFilter(const KindFilter& f) {
  strip_->setFilter(f);
  applyFilter();
}

void DocumentList::applyFilter() {
  const KindFilter f = filter();
  const db::SqlPiece c = kindFilterCondition(f, lt("q."));
  list_->setCondition(c.sql, c.binds);
  list_->reload();
}

void DocumentList::showSum() {
  if (contract_.id > 0) ui::runAndReport([&] { sum_->setText(contractSumLine(session_.database(), k_, contract_.id, filter())); });
}

qint64 DocumentList::addDocumentAsked() {
  if (!list_->mayEdit()) return 0;
  QString contractNumber;
  if (contract_.id > 0)
    contractNumber = session_.database().scalar(lt("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contract_.id}).toString();
  const std::optional<QString> number = askDocumentNumber(k_, contractNumber);
  if (!number) return 0;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addDocument(session_, k_, *number, contract_.id); })) return 0;
  list_->reload();
  list_->selectKey(id);
  openCard(id);
  list_->reload();
  list_->selectKey(id);
  if (contract_.countsChanged) contract_.countsChanged();
  return id;
}

}  // namespace kv::accounting
