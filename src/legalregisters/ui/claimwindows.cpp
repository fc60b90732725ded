#include "legalregisters/ui/claimwindows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shapes/cardsave.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "legalregisters/claims.h"

namespace kv::legal {

namespace {

const QStringList kJournalled{QStringLiteral("PREDMET"),         QStringLiteral("PERIOD_S"), QStringLiteral("PERIOD_PO"),
                              QStringLiteral("DATE_SMOTR"),      QStringLiteral("DATE_SMOTR_FACT"),
                              QStringLiteral("STATUS"),          QStringLiteral("ISPOLN")};

rec::ValueKind kindOf(const QString& column) {
  const rec::Field* f = claimRecord().field(column);
  return f ? f->valueKind() : rec::ValueKind::Text;
}

QString contractNumberNow(const Session& s, const contracts::ContractContext& c) {
  const QVariant v = s.database().scalar(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {c.id});
  return v.isValid() ? v.toString() : c.number;
}

}  // namespace

// ---------------------------------------------------------------- the card

ClaimCard::ClaimCard(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : CardForm(session, claimRecord(), parent), contract_(contract) {
  setObjectName(QStringLiteral("TEDIT_PRETENZ"));
  editBan = kClaimBan;
  printKind = kClaimPrintKind;
  addCommandBar(QStringLiteral("claimCardToolBar"), QStringLiteral("topic12.htm"), Save | SaveClose | Print | Close | Help);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("claimPages"));

  auto* main = new QWidget(pages_);
  main->setObjectName(QStringLiteral("TabSheetMain"));
  auto* lay = new QVBoxLayout(main);
  auto* kind = new QGroupBox(u"Вид претензии"_s, main);
  auto* kindLay = new QHBoxLayout(kind);
  incoming_ = new QRadioButton(u"Входящая претензия"_s, kind);
  incoming_->setObjectName(QStringLiteral("TYPE_ID_IN"));
  outgoing_ = new QRadioButton(u"Исходящая претензия"_s, kind);
  outgoing_->setObjectName(QStringLiteral("TYPE_ID_OUT"));
  incoming_->setChecked(true);
  kindLay->addWidget(incoming_);
  kindLay->addWidget(outgoing_);
  kindLay->addStretch(1);
  lay->addWidget(kind);
  lay->addLayout(formRows(QStringList{"NUMBERS", "DATESTART", "FROM_ID", "TO_ID", "PREDMET", "PERIOD_S", "PERIOD_PO",
                                      "DATE_SMOTR", "DATE_SMOTR_FACT", "STATUS", "ISPOLN_ID", "SUMMS", "SUD_DELO_ID"}));
  lay->addStretch(1);
  fieldWidget(QStringLiteral("DOG_ID"))->hide();  // held for "Из договора" only
  pages_->addTab(main, u"Основные"_s);

  ui::CardFiles f;
  f.contractId = [this] { return contract_.id; };
  f.contractLinks = [this](qint64 key) {
    return files::ContractFileLinks{{}, {}, QString::number(key),
                                    u" для претензии '"_s + storedValue(QStringLiteral("PREDMET")).toString() +
                                        u"'. Для договора № : "_s + contractNumberNow(this->session(), contract_) +
                                        QLatin1Char('.')};
  };
  f.readOnly = [this] { return readOnly() || this->session().rights.banned(QStringLiteral("IS_DOG_FILE")); };
  f.dropHint = u"Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел"_s;
  pages_->addTab(makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(f)), u"Файлы"_s);
  addTasksTab(pages_, QStringLiteral("TabSheetTasks"), [this] {
    return TaskOwner{kClaimTaskKind, lineEditor(QStringLiteral("NUMBERS"))->text(), key()};
  });
  outerLayout()->addWidget(pages_, 1);

  // The court case's card, when one is linked.
  if (ui::PickerField* c = referenceEditor(QStringLiteral("SUD_DELO_ID")))
    c->setOpener([s = &session](const ui::PickedRef& held, QWidget* parent) {
      if (!openObjectCard(QStringLiteral("courtCase"), *s, held.key, held.text, parent))
        ui::ShowInfo(u"Карточка судебного дела недоступна в этой сборке программы."_s);
    });

  journalEntry = [](const QList<shapes::FieldChange>&) { return shapes::JournalEntry(); };
  extraColumns = {QStringLiteral("TYPE_ID"), QStringLiteral("KOD_NOMER_DOC")};
  checkInTransaction = [this](const db::Database& db) {
    const QString subject = editorValue(QStringLiteral("PREDMET")).toString();
    if (subject != storedValue(QStringLiteral("PREDMET")).toString() && claimSubjectTaken(db, contract_.id, key(), subject))
      throw Refusal(kClaimDuplicateMessage);
    return true;
  };
  writeExtra = [this](const db::Database&) { writeClaimExtras(this->session(), pendingSave()); };
  taskOffer = kClaimTaskOffer;
  afterSave = [this] {
    storedType_ = typeShown();
    ui::ShowInfo(u"Данные сохранены!"_s);
  };
  discardRecord = [s = &session, id = contract.id](qint64 key) { discardNewClaim(*s, id, key); };
  files::acceptFileDrops(this, [this](const QStringList& paths) { dropFiles(paths); });
  ui::resizeWithinScreen(this, QSize(760, 680));
}

bool ClaimCard::open(qint64 key, bool isNew) {
  if (!load(key, isNew)) return false;
  storedType_ = session().database().scalar(u"SELECT COALESCE(TYPE_ID, 0) FROM pretenz WHERE \"Код\" = ?"_s, {key}).toInt();
  (storedType_ != 0 ? outgoing_ : incoming_)->setChecked(true);
  return true;
}

int ClaimCard::typeShown() const { return outgoing_->isChecked() ? 1 : 0; }

bool ClaimCard::hasUnsavedChanges() const { return CardForm::hasUnsavedChanges() || typeShown() != storedType_; }

ClaimSave ClaimCard::pendingSave() const {
  ClaimSave s;
  s.key = key();
  s.contractId = contract_.id;
  s.isNew = isNew();
  s.type = typeShown();
  s.number = editorValue(QStringLiteral("NUMBERS")).toString();
  s.drawnUp = shapes::journalText(rec::ValueKind::Date, editorValue(QStringLiteral("DATESTART")));
  s.oldCase = storedValue(QStringLiteral("SUD_DELO_ID")).toLongLong();
  s.newCase = editorValue(QStringLiteral("SUD_DELO_ID")).toLongLong();
  for (const QString& c : kJournalled) {
    s.before.insert(c, shapes::journalText(kindOf(c), storedValue(c)));
    s.after.insert(c, shapes::journalText(kindOf(c), editorValue(c)));
  }
  return s;
}

int ClaimCard::dropFiles(const QStringList& paths) {
  if (!loaded() || readOnly() || !fileList() || fileList()->readOnly) return 0;
  const int added = fileList()->attachDroppedFiles(paths);
  if (added > 0) emit filesChanged();
  return added;
}

// ---------------------------------------------------------------- the tab

ClaimsTab::ClaimsTab(Session& session, const contracts::ContractContext& contract, QWidget* parent)
    : QWidget(parent), session_(session), contract_(contract) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, contractClaimsDeclaration(contract_.id), this);
  list_->deleteQuestion = kClaimDeleteQuestion;
  list_->onAdd = [this] { addClaim(); };
  list_->onOpen = [this](qint64) { editCurrent(); };
  list_->onDelete = [this](qint64 key) {
    legal::deleteClaim(session_, contract_.id, key);
    if (contract_.countsChanged) contract_.countsChanged();
  };
  lay->addWidget(list_);
  showCard = [](ClaimCard& card) { card.exec(); };
}

void ClaimsTab::openCard(qint64 key, bool isNew) {
  ClaimCard card(session_, contract_, this);
  if (!card.open(key, isNew)) return;
  showCard(card);
  card.discardNew();  // a new claim closed without a save goes, whatever closed the card
  list_->reload();
  list_->selectKey(key);
  if (contract_.countsChanged) contract_.countsChanged();
}

qint64 ClaimsTab::addClaim() {
  qint64 key = 0;
  if (!ui::runAndReport([&] { key = legal::addClaim(session_, contract_.id); })) return 0;
  openCard(key, true);
  const bool kept = session_.database().hasRows(u"SELECT 1 FROM pretenz WHERE \"Код\" = ?"_s, {key});
  return kept ? key : 0;
}

void ClaimsTab::editCurrent() {
  const qint64 key = list_->currentKey();
  if (key != 0) openCard(key, false);
}

// ---------------------------------------------------------------- registration

void registerClaims() {
  contracts::registerCardTab({QStringLiteral("TabSheet17"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new ClaimsTab(s, c, parent);
                              },
                              {}});
  // The court cases a claim may be linked to; the court case list replaces it once it exists.
  if (!pickerRegistered(QStringLiteral("courtCase")))
    registerPicker(QStringLiteral("courtCase"), [](Session& session, const PickContext& c, QWidget* parent) -> std::optional<Picked> {
      ui::PickerDeclaration d;
      d.list = courtCasesDeclaration(c.contractId);
      d.objectName = QStringLiteral("TLIST_SUDDELO");
      d.caption = u"Судебные дела"_s;
      d.nameField = QStringLiteral("NOMER");
      const std::optional<ui::PickResult> r = ui::pick(session, d, parent);
      if (!r) return std::nullopt;
      return Picked{r->id, courtCaseText(session.database(), r->id), {}};
    });
}

}  // namespace kv::legal
