#include "templates/ui/documentpages.h"

#include <QAction>
#include <QUrl>
#include <QVBoxLayout>

#include "core/contracts/cardtabs.h"
#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/files/tempcopies.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/agentcard.h"
#include "templates/ui/templatewindows.h"
#include "templates/ui/wordeditors.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

namespace {

const QString kGone = QStringLiteral("Документ не найден: возможно, его удалил другой пользователь.");

}  // namespace

GeneratedDocumentsPage::GeneratedDocumentsPage(Session& session, DocumentOwner owner, std::function<qint64(QWidget*)> add,
                                               std::function<void()> countsChanged, QWidget* parent)
    : QWidget(parent), session_(session), owner_(std::move(owner)), add_(std::move(add)),
      countsChanged_(std::move(countsChanged)) {
  setObjectName(owner_.kind == DocumentOwner::Kind::Contract ? QStringLiteral("wordDocsPage") : QStringLiteral("agentWordDocsPage"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, generatedDocumentList(owner_), this);
  lay->addWidget(list_);
  using P = ui::ListForm::Place;
  changing_ << list_->addCommand(QStringLiteral("Добавить"), QStringLiteral("btnAddDocument"), [this] { addDocument(); }, P::Start);
  list_->addCommand(QStringLiteral("Просмотр"), QStringLiteral("btnViewDocument"), [this] { viewDocument(); }, P::Start);
  changing_ << list_->addCommand(QStringLiteral("Редактировать"), QStringLiteral("btnEditDocument"), [this] { editDocument(); }, P::Start)
            << list_->addCommand(QStringLiteral("Переименовать"), QStringLiteral("btnRenameDocument"), [this] { renameDocument(); }, P::Start)
            << list_->addCommand(QStringLiteral("Удалить"), QStringLiteral("btnDeleteDocument"), [this] { deleteDocument(); }, P::Start);
  connect(list_, &ui::ListForm::rowActivated, this, [this] { viewDocument(); });
}

void GeneratedDocumentsPage::showEvent(QShowEvent* e) {
  // The owner's ban locks the commands that change its documents; viewing stays.
  const bool may = mayChangeDocuments(session_, owner_);
  for (QAction* a : changing_) a->setEnabled(may);
  list_->reload();
  QWidget::showEvent(e);
}

void GeneratedDocumentsPage::changed() {
  list_->reload();
  if (countsChanged_) countsChanged_();
}

void GeneratedDocumentsPage::addDocument() {
  if (!ui::runAndReport([&] {
        if (!mayChangeDocuments(session_, owner_)) throw RightError(kNoRightMessage);
      }))
    return;
  const qint64 created = add_ ? add_(this) : 0;
  changed();
  if (created > 0 && list_->selectKey(created)) viewDocument();
}

void GeneratedDocumentsPage::viewDocument() {
  const qint64 id = list_->currentKey();
  if (id <= 0) {
    ui::ShowInfo(QStringLiteral("Список пуст."));
    return;
  }
  std::optional<GeneratedDocument> doc;
  if (!ui::runAndReport([&] { doc = readGeneratedDocument(session_.database(), owner_, id); })) return;
  if (!doc) {
    ui::ShowInfo(kGone);
    return;
  }
  if (doc->format == DocumentFormat::Other && owner_.kind == DocumentOwner::Kind::Contract) {
    // A document of an older kind is no file: the template window shows the templates.
    TForm8 w(session_, 0, this);
    w.setViewMode();
    w.exec();
    return;
  }
  QString error;
  const QString copy = files::writeTempCopy(viewFileName(*doc), doc->body, &error);
  if (copy.isEmpty()) {
    ui::ShowInfo(error);
    return;
  }
  if (!files::openWithDesktop(QUrl::fromLocalFile(copy)))
    ui::ShowInfo(QStringLiteral("Не удалось открыть документ «%1»: не найдена программа для файлов этого типа.")
                     .arg(viewFileName(*doc)));
}

std::optional<GeneratedDocument> GeneratedDocumentsPage::currentToChange() {
  const qint64 id = list_->currentKey();
  if (id <= 0) return std::nullopt;
  std::optional<GeneratedDocument> doc;
  if (!ui::runAndReport([&] {
        if (!mayChangeDocuments(session_, owner_)) throw RightError(kNoRightMessage);
        doc = readGeneratedDocument(session_.database(), owner_, id);
      }))
    return std::nullopt;
  if (!doc) ui::ShowInfo(kGone);
  return doc;
}

void GeneratedDocumentsPage::editDocument() {
  const std::optional<GeneratedDocument> doc = currentToChange();
  if (!doc) return;
  const qint64 id = doc->id;
  if (wordFileKind(doc->body) == WordFileKind::Other) {
    ui::ShowInfo(QStringLiteral("Документ «%1» не является документом Word и не редактируется: откройте его "
                                "кнопкой «Просмотр».")
                     .arg(doc->name));
    return;
  }
  if (editWordDocument(session_, WordEditor::Kind::Document, QString(), doc->name, doc->body,
                       [this, id](const QByteArray& bytes) { storeGeneratedDocumentBody(session_, owner_, id, bytes); },
                       this))
    list_->reload();
}

void GeneratedDocumentsPage::renameDocument() {
  const std::optional<GeneratedDocument> doc = currentToChange();
  if (!doc) return;
  const qint64 id = doc->id;
  QString name;
  if (ui::InputText(QStringLiteral("Переименование"), QStringLiteral("Введите наименование файла"), name, doc->name) != ui::kYes)
    return;
  if (ui::runAndReport([&] { renameGeneratedDocument(session_, owner_, id, name); })) list_->reload();
}

void GeneratedDocumentsPage::deleteDocument() {
  const qint64 id = list_->currentKey();
  if (id <= 0) return;
  if (!ui::runAndReport([&] {
        if (!mayChangeDocuments(session_, owner_)) throw RightError(kNoRightMessage);
      }))
    return;
  if (ui::AskYesNo(QStringLiteral("Удалить из списка?")) != ui::kYes) return;
  if (ui::runAndReport([&] { deleteGeneratedDocument(session_, owner_, id); })) changed();
}

void registerDocumentPages() {
  contracts::registerCardTab(
      {QStringLiteral("tabWordDocs"),
       [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
         const qint64 contract = c.id;
         return new GeneratedDocumentsPage(
             s, DocumentOwner::contract(c.id, c.number),
             [&s, contract](QWidget* w) { return addContractDocument(s, contract, w); }, c.countsChanged, parent);
       },
       [](const db::Database& db, const contracts::ContractContext& c) {
         return generatedDocumentCount(db, DocumentOwner::contract(c.id, c.number));
       }});
  counterparties::registerAgentPage(
      {QStringLiteral("TabSheet7"),
       [](counterparties::PageHost& host, QWidget* parent) -> QWidget* {
         Session& s = host.pageSession();
         const qint64 agent = host.pageAgentId();
         return new GeneratedDocumentsPage(
             s, DocumentOwner::counterparty(agent), [&s, agent](QWidget* w) { return addCounterpartyDocument(s, agent, w); },
             [&host] { host.pageCountsChanged(); }, parent);
       },
       [](Session& s, qint64 agentId) { return generatedDocumentCount(s.database(), DocumentOwner::counterparty(agentId)); }});
}

}  // namespace kv::templates
