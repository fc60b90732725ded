#include "workflow/ui/letterwindows.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <tuple>

#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/pickers.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/celltips.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "core/records/record.h"
#include "core/shapes/cardsave.h"
#include "core/util/dates.h"
#include "workflow/tasks.h"
#include "core/ui/filedialogs.h"

namespace kv::workflow {

namespace {

QString lwU(const char* s) { return QString::fromUtf8(s); }

std::function<std::optional<LetterNumberChoice>()>& letterAsker() {
  static std::function<std::optional<LetterNumberChoice>()> f;
  return f;
}

std::function<std::optional<qint64>()>& templateChooser() {
  static std::function<std::optional<qint64>()> f;
  return f;
}

std::function<void(TFormLetter&)>& letterShower() {
  static std::function<void(TFormLetter&)> f;
  return f;
}

void showLetterCard(TFormLetter& card) {
  if (letterShower()) letterShower()(card);
  else card.exec();
}

}  // namespace

// ---------------------------------------------------------------- number dialog

TLetterNomer::TLetterNomer(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TLetterNomer"));
  setWindowTitle(lwU("Номер письма"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("cxComboBox1"));
  type_->setEditable(true);
  type_->addItems({kLetterOutgoing, kLetterIncoming});
  type_->setCurrentIndex(-1);
  type_->setEditText(QString());
  number_ = new QLineEdit(this);
  number_->setObjectName(QStringLiteral("cxTextEdit1"));
  number_->setMaxLength(255);
  form->addRow(lwU("Тип"), type_);
  form->addRow(lwU("Номер"), number_);
  lay->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* random = new QPushButton(lwU("Случайный номер"), this);
  random->setObjectName(QStringLiteral("btnRandom"));
  auto* ok = new QPushButton(lwU("Продолжить"), this);
  ok->setObjectName(QStringLiteral("btnContinue"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(lwU("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(random);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  // The proposal is read afresh at each change of the type: another workstation may have taken one.
  connect(type_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    ui::runAndReport([&] {
      const QString n = proposedLetterNumber(session_.database(), t);
      if (!n.isEmpty()) number_->setText(n);
    });
  });
  connect(random, &QPushButton::clicked, this, &TLetterNomer::drawRandom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  number_->setFocus();
}

void TLetterNomer::drawRandom() {
  ui::runAndReport([&] { number_->setText(randomLetterNumber(session_.database(), type_->currentText())); });
}

LetterNumberChoice TLetterNomer::choice() const {
  LetterNumberChoice c{type_->currentText(), number_->text()};
  c.type.remove(QLatin1Char('\''));
  c.number.remove(QLatin1Char('\''));
  return c;
}

std::optional<LetterNumberChoice> askLetterNumber(Session& session, QWidget* parent) {
  if (letterAsker()) return letterAsker()();
  TLetterNomer d(session, parent);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.choice();
}

void setLetterNumberAsker(std::function<std::optional<LetterNumberChoice>()> asker) { letterAsker() = std::move(asker); }
void setLetterCardShower(std::function<void(TFormLetter&)> shower) { letterShower() = std::move(shower); }

// ---------------------------------------------------------------- the card

TFormLetter::TFormLetter(Session& s, QWidget* parent) : CardForm(s, letterRecord(), parent) {
  setObjectName(QStringLiteral("TFormLetter"));
  editBan = kLetterBan;
  printKind = kLetterPrintKind;
  addCommandBar(QStringLiteral("letterToolBar"), kLetterHelp, SaveClose | Save | Print | Close | Help);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("letterPages"));
  auto* main = new QWidget(pages_);
  main->setObjectName(QStringLiteral("TabSheetMain"));
  auto* lay = new QHBoxLayout(main);
  lay->addLayout(formRows(QStringList{"NOMER", "TYPE_LETTER", "N_PP", "DATE_START", "DATE_END", "name_letter", "COMMENT",
                                      "RESULT_LET", "ISPOLN_ID"}),
                 1);
  lay->addLayout(formRows(QStringList{"DOG_ID", "OTP_ID", "adress_otprav", "POL_ID", "adress_poluch", "primechanie", "PAPKA",
                                      "CAT_ID"}),
                 1);
  // The sender and the recipient share their row with two source buttons: their names keep room
  // on a small screen too.
  for (const char* party : {"OTP_ID", "POL_ID"})
    if (ui::PickerField* f = referenceEditor(QString::fromLatin1(party))) f->lineEdit()->setMinimumWidth(160);
  pages_->addTab(main, lwU("Основные"));
  pages_->addTab(formPage(lwU("Предмет письма"), QStringLiteral("TabSheetSubject")), lwU("Предмет письма"));

  ui::CardFiles f;
  f.fileKind = kLetterFileKind;
  f.objectKey = [this](qint64) { return letterNumber(); };
  f.journalSuffix = [this] { return lwU(" для письма '") + letterNumber() + QLatin1Char('\''); };
  f.readOnly = [this] {
    return readOnly() || (session().rights.banned(kLetterBan) && session().rights.banned(kLetterFileBan));
  };
  f.dropHint = lwU("Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел");
  QWidget* filesPage = makeFilesPage(QStringLiteral("TabSheetFiles"), std::move(f));
  auto* fromTemplate = new QPushButton(lwU("Добавить из шаблона"), filesPage);
  fromTemplate->setObjectName(QStringLiteral("btnFromTemplate"));
  connect(fromTemplate, &QPushButton::clicked, this, [this] { addFromTemplate(); });
  if (auto* fl = qobject_cast<QVBoxLayout*>(filesPage->layout())) fl->insertWidget(0, fromTemplate, 0, Qt::AlignLeft);
  pages_->addTab(filesPage, lwU("Файлы"));
  addTasksTab(pages_, QStringLiteral("TabSheetTasks"), [this] { return TaskOwner{kTaskOfLetter, letterNumber(), key()}; });
  auto* params = new QPlainTextEdit(pages_);
  params->setObjectName(QStringLiteral("TabSheetParams"));
  params->setReadOnly(true);
  params->setPlainText(lwU("Номер - [Номер]\nТип - [Тип]\nДата - [Дата]\nОтправитель - [Отправитель]\nПолучатель - [Получатель]\n"
                           "Дата рассмотрения - [Дата рассмотрения]\nИсполнитель - [Исполнитель]\nОписание - [Описание]\n"
                           "Результат рассмотрения - [Результат рассмотрения]\nОтносится к договору - [Относится к договору]"));
  pages_->addTab(params, lwU("Описание параметров для шаблонов"));
  auto* linksPage = new QWidget(pages_);
  linksPage->setObjectName(QStringLiteral("TabSheetLinks"));
  auto* linksLay = new QVBoxLayout(linksPage);
  linksLay->setContentsMargins(0, 0, 0, 0);
  pages_->addTab(linksPage, lwU("Связанные письма"));
  addLazyTab(pages_, linksPage, [this, linksLay, linksPage] { linksLay->addWidget(new TLETTER_LINKS(this->session(), key(), linksPage)); });
  outerLayout()->addWidget(pages_, 1);

  // The number is tested inside the save's transaction; a new number takes the files and tasks with it.
  checkInTransaction = [this](const db::Database& db) {
    const QString n = editorValue(QStringLiteral("NOMER")).toString().remove(QLatin1Char('\''));
    if (letterNumberTaken(db, n, key())) throw Refusal(letterDuplicateOnSave(n));
    return true;
  };
  writeExtra = [this](const db::Database& db) {
    rekeyLetter(db, storedValue(QStringLiteral("NOMER")).toString(), editorValue(QStringLiteral("NOMER")).toString());
  };
  // The card's key, file list and task list follow a new number at once.
  afterSave = [this] {
    if (letterNumber() != shownNumber_) open(key());
  };
  // Choosing a category puts its subject in.
  if (ui::PickerField* cat = referenceEditor(QStringLiteral("CAT_ID")))
    connect(cat, &ui::PickerField::picked, this, [this](const ui::PickedRef& p) {
      ui::runAndReport([&] {
        const QVariant subject = this->session().database().scalar(QStringLiteral("SELECT PREDMETKAT FROM LETTER_KAT WHERE ID = ?"), {p.key});
        if (auto* m = qobject_cast<QPlainTextEdit*>(editor(QStringLiteral("PREDMET")))) m->setPlainText(subject.toString());
      });
    });
  files::acceptFileDrops(this, [this](const QStringList& paths) { dropFiles(paths); });
  // Wider where the screen allows, so the sender's and recipient's names show whole beside their buttons.
  ui::resizeWithinScreen(this, QSize(1400, 760));
}

bool TFormLetter::open(qint64 letterId) {
  if (!load(letterId, false)) return false;
  shownNumber_ = letterNumber();
  setWindowTitle(lwU("Письмо № ") + shownNumber_);
  return true;
}

QString TFormLetter::letterNumber() const { return storedValue(QStringLiteral("NOMER")).toString(); }

int TFormLetter::dropFiles(const QStringList& paths) {
  if (!loaded() || !fileList() || fileList()->readOnly || session().rights.banned(kLetterFileBan)) return 0;
  const int added = fileList()->attachDroppedFiles(paths);
  if (added > 0) emit filesChanged();
  return added;
}

LetterValues TFormLetter::values() const {
  auto text = [this](const char* c) {
    const QString column = QString::fromLatin1(c);
    if (const ui::PickerField* r = referenceEditor(column)) return r->value().text;
    const rec::Field* f = letterRecord().field(column);
    return shapes::journalText(f ? f->valueKind() : rec::ValueKind::Text, editorValue(column));
  };
  const QStringList p = letterPlaceholders();
  const char* columns[] = {"NOMER", "TYPE_LETTER", "DATE_START", "OTP_ID", "POL_ID", "DATE_END", "ISPOLN_ID", "COMMENT", "RESULT_LET", "DOG_ID"};
  LetterValues out;
  for (int i = 0; i < p.size(); ++i) out.append({p[i], text(columns[i])});
  return out;
}

qint64 TFormLetter::addFromTemplate() {
  if (!loaded() || readOnly() || !fileList() || fileList()->readOnly) return 0;
  const std::optional<qint64> chosen = templateChooser() ? templateChooser()() : [&]() -> std::optional<qint64> {
    TSH_DOC d(session(), this);
    d.exec();
    return d.chosen();
  }();
  if (!chosen) return 0;
  QString comment;
  ui::InputText(lwU("Описание"), lwU("Введите описание файла"), comment);
  qint64 key = 0;
  ui::runAndReport([&] { key = addLetterFromTemplate(session(), *chosen, letterNumber(), values(), comment); });
  if (key != 0) {
    fileList()->requery();
    emit filesChanged();
  }
  return key;
}

bool openLetterCard(Session& session, qint64 letterId, QWidget* parent) {
  TFormLetter card(session, parent);
  if (!card.open(letterId)) return false;
  showLetterCard(card);
  return true;
}

// ---------------------------------------------------------------- the list

TLIST_LETERS::TLIST_LETERS(Session& session, qint64 contractId, const QString& contractNumber, bool picker, QWidget* parent)
    : QWidget(parent), session_(session), contractId_(contractId), contractNumber_(contractNumber) {
  setObjectName(QStringLiteral("TLIST_LETERS"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session_, letterListDeclaration(session_, contractId_), this);
  list_->deleteQuestion = kLetterDeleteQuestion;
  list_->onAdd = [this] { addLetter(); };
  list_->onOpen = [this](qint64) { openCurrent(); };
  list_->onDelete = [this](qint64) { deleteLetters(session_, list_->selectedKeys()); };
  if (picker) {
    list_->addCommand(lwU("Выбрать"), QStringLiteral("actPick"), [this] {
      picked_ = list_->currentKey();
      if (picked_ != 0 && onPicked) onPicked();
    });
  }
  list_->addCommand(lwU("Поиск по файлам"), QStringLiteral("actFileSearch"), [this] { openFileSearch(session_, this); },
                    ui::ListForm::Place::End)
      ->setEnabled(fileSearchWired());
  list_->addCommand(lwU("Все"), QStringLiteral("actAllLetters"), [this] {
    if (list_->folderPane()) list_->setFolder(list_->folderPane()->tree().rootId());
  }, ui::ListForm::Place::End);
  // A contract letter ban takes the whole tool bar away; a double click still opens the card.
  if (session_.rights.banned(kContractLetterBan)) list_->toolBar()->setEnabled(false);
  lay->addWidget(list_);
  list_->reloadFolders();
}

// The number loop of every add: an empty number told and asked again, a taken one told and
// cleared, then the letter `make` gives, with the handed-over files.
AddedLetter addLetterWithNumber(Session& s, QWidget* parent, const std::function<NewLetter(const LetterNumberChoice&)>& make,
                                const LetterHandOver& handOver) {
  std::optional<LetterNumberChoice> c = askLetterNumber(s, parent);
  if (!c) return {};
  for (;;) {
    if (c->number.trimmed().isEmpty()) {
      ui::ShowInfo(kLetterNumberEmpty);
      c = askLetterNumber(s, parent);
      if (!c) return {};
      continue;
    }
    const NewLetter l = make(*c);
    AddedLetter added;
    bool taken = false;
    const bool ok = ui::runAndReport([&] {
      taken = letterNumberTaken(s.database(), l.number);
      if (!taken) added = workflow::addLetter(s, l, handOver);
    });
    if (taken) {
      ui::ShowInfo(letterDuplicateOnAdd(l.number));
      c->number.clear();
      continue;
    }
    if (!ok) return {};
    if (!handOver.files.isEmpty()) {
      QStringList paths = handOver.files;
      ui::runAndReport([&] {
        const files::AttachResult r = files::AttachFilesToObject(s, {kLetterFileKind, l.number, {}}, paths);
        if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
      });
    }
    return added;
  }
}

AddedLetter TLIST_LETERS::addLetter(const LetterHandOver& handOver) {
  const qint64 folder = list_->folderPane() ? list_->currentFolder() : 0;
  const AddedLetter added = addLetterWithNumber(session_, this, [&](const LetterNumberChoice& c) {
    return NewLetter{c.number.trimmed(), c.type, contractId_, contractNumber_, folder, {}};
  }, handOver);
  if (added.key == 0) return added;
  list_->reload();
  list_->selectKey(added.key);
  openLetterCard(session_, added.key, this);
  list_->reload();
  list_->selectKey(added.key);
  return added;
}

void TLIST_LETERS::openCurrent() {
  const qint64 key = list_->currentKey();
  if (key == 0) return;
  openLetterCard(session_, key, this);
  list_->reload();
  list_->selectKey(key);
}

std::optional<Picked> pickLetter(Session& session, QWidget* parent) {
  QDialog d(parent);
  d.setWindowTitle(lwU("Письма"));
  auto* lay = new QVBoxLayout(&d);
  auto* list = new TLIST_LETERS(session, 0, {}, true, &d);
  lay->addWidget(list);
  list->onPicked = [&] { d.accept(); };
  QObject::connect(list->list(), &ui::ListForm::rowActivated, &d, [&](qint64 key) {
    if (key != 0) d.accept();
  });
  ui::resizeWithinScreen(&d, QSize(1000, 600));
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  const qint64 key = list->pickedId() ? list->pickedId() : list->list()->currentKey();
  if (key == 0) return std::nullopt;
  return Picked{key, list->list()->currentValue(QStringLiteral("NOMER")).toString(), {}};
}


// ---------------------------------------------------------------- linked letters

TLETTER_LINKS::TLETTER_LINKS(Session& session, qint64 letterId, QWidget* parent)
    : QWidget(parent), session_(session), letterId_(letterId) {
  setObjectName(QStringLiteral("TLETTER_LINKS"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* caption, const char* name, std::function<void()> run, bool writes) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, std::move(run));
    if (writes && session_.rights.banned(kLetterBan)) b->setEnabled(false);
    bar->addWidget(b);
  };
  button("Добавить связь с ранее созданным", "btnLinkExisting", [this] { linkExisting(std::nullopt); }, true);
  button("Добавить связь с новым", "btnLinkNew", [this] { linkNew(); }, true);
  button("Удалить связь", "btnUnlink", [this] { unlink(); }, true);
  button("Открыть письмо", "btnOpenLetter", [this] { openFocused(); }, false);
  button("Обновить", "btnRefreshLinks", [this] { reload(); }, false);
  bar->addStretch(1);
  lay->addLayout(bar);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("cxDBTreeList1"));
  tree_->setHeaderLabels({lwU("п/п"), lwU("Номер письма"), lwU("Тип"), lwU("Категория"), lwU("Дата получения"), lwU("Дата рассмотрения"),
                          lwU("Отправитель"), lwU("Получатель"), lwU("Исполнитель"), lwU("Описание"), lwU("Результат рассмотрения"),
                          lwU("Относится к договору")});
  // Headers and letters whole as they first show; a longer text whole on hover.
  ui::fitColumnsOnFirstShow(tree_);
  ui::showWholeTextsOnHover(tree_);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { openFocused(); });
  lay->addWidget(tree_, 1);
  reload();
}

void TLETTER_LINKS::reload() {
  const qint64 keep = focused();
  tree_->clear();
  ui::runAndReport([&] {
    const db::Database& db = session_.database();
    const QList<qint64> chain = letterChain(db, letterId_);
    if (chain.isEmpty()) return;
    const db::SqlPiece in = db::keyIn(QStringLiteral("l.KOD"), chain);
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.KOD, COALESCE(l.PARENT, 0), l.N_PP, l.NOMER, l.TYPE_LETTER, l.CAT, l.DATE_START, l.DATE_END, "
                                         "l.OTP, l.POL, l.ISPOLN, l.COMMENT, l.RESULT_LET, "
                                         "(SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = l.DOG_ID) FROM Letters l WHERE ") +
                              in.sql + QStringLiteral(" ORDER BY l.KOD"),
                          in.binds);
    QHash<qint64, QTreeWidgetItem*> items;
    QHash<qint64, qint64> parents;
    while (q.next()) {
      auto* item = new QTreeWidgetItem;
      item->setData(0, Qt::UserRole, q.value(0));
      for (int c = 2; c < 14; ++c) {
        const QDate d = (c == 6 || c == 7) ? dateOfValue(q.value(c)) : QDate();
        item->setText(c - 2, d.isValid() ? toShownDate(d) : q.value(c).toString());
      }
      items.insert(q.value(0).toLongLong(), item);
      parents.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    }
    // A parent outside the chain (the walk stopped there) makes the letter a top item.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
      QTreeWidgetItem* parent = items.value(parents.value(it.key()));
      if (parent && parent != it.value()) parent->addChild(it.value());
      else tree_->addTopLevelItem(it.value());
    }
    tree_->expandAll();
  });
  focus(keep ? keep : letterId_);
}

qint64 TLETTER_LINKS::focused() const {
  const QTreeWidgetItem* i = tree_->currentItem();
  return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

void TLETTER_LINKS::focus(qint64 key) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toLongLong() == key) {
      tree_->setCurrentItem(*it);
      return;
    }
}

void TLETTER_LINKS::linkExisting(std::optional<qint64> picked) {
  const qint64 at = focused();
  if (at == 0) return;
  if (!picked) {
    const std::optional<Picked> p = pickLetter(session_, this);
    if (!p) return;
    picked = p->key;
  }
  if (ui::runAndReport([&] { linkLetter(session_, at, *picked); })) {
    reload();
    focus(*picked);
  }
}

qint64 TLETTER_LINKS::linkNew() {
  const qint64 at = focused();
  if (at == 0) return 0;
  qint64 folder = 0;
  ui::runAndReport([&] { folder = session_.database().scalar(QStringLiteral("SELECT COALESCE(PAPKA, 0) FROM Letters WHERE KOD = ?"), {at}).toLongLong(); });
  const AddedLetter added = addLetterWithNumber(session_, this, [&](const LetterNumberChoice& c) {
    NewLetter l{c.number.trimmed(), c.type, 0, {}, folder, {}};
    l.parent = at;
    return l;
  }, {});
  if (added.key == 0) return 0;
  reload();
  focus(added.key);
  openLetterCard(session_, added.key, this);
  reload();
  focus(added.key);
  return added.key;
}

void TLETTER_LINKS::unlink() {
  const qint64 at = focused();
  if (at == 0 || ui::AskYesNo(lwU("Удалить связь с письмом?")) != ui::kYes) return;
  if (ui::runAndReport([&] { unlinkLetter(session_, at); })) reload();
}

void TLETTER_LINKS::openFocused() {
  const qint64 at = focused();
  if (at == 0) return;
  openLetterCard(session_, at, this);
  reload();
  focus(at);
}

// ---------------------------------------------------------------- categories

TSPR_LETTER_KAT::TSPR_LETTER_KAT(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TSPR_LETTER_KAT"));
  setWindowTitle(lwU("Категория письма"));
  auto* lay = new QVBoxLayout(this);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("cxGridLetterKat"));
  grid_->setColumnCount(1);
  grid_->setHorizontalHeaderLabels({lwU("Наименование категории")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->hide();
  lay->addWidget(grid_, 1);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("editName"));
  name_->setMaxLength(255);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("editText"));
  form->addRow(lwU("Наименование"), name_);
  form->addRow(lwU("Текст"), text_);
  lay->addLayout(form);
  auto* bar = new QHBoxLayout;
  const bool banned = session_.rights.banned(kLetterBan);
  for (const auto& [caption, name, run, writes] :
       {std::tuple{"Добавить", "btnAdd", &TSPR_LETTER_KAT::add, true}, std::tuple{"Заменить", "btnReplace", &TSPR_LETTER_KAT::replace, true},
        std::tuple{"Удалить", "btnDelete", &TSPR_LETTER_KAT::remove, true}, std::tuple{"Выбрать", "btnChoose", &TSPR_LETTER_KAT::choose, false}}) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(!(writes && banned));
    connect(b, &QPushButton::clicked, this, run);
    bar->addWidget(b);
  }
  bar->addStretch(1);
  lay->addLayout(bar);
  // Wrapped: on one line the hint made the dialog wider than a 1024 px screen.
  auto* hint = new QLabel(shapes::kFilterRowHint, this);
  hint->setWordWrap(true);
  lay->addWidget(hint);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int r) {
    if (r < 0 || !grid_->item(r, 0)) return;
    name_->setText(grid_->item(r, 0)->text());
    text_->setPlainText(grid_->item(r, 0)->data(Qt::UserRole + 1).toString());
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
  reload();
  ui::resizeWithinScreen(this, QSize(520, 520));
}

void TSPR_LETTER_KAT::reload() {
  const QSignalBlocker b(grid_);
  grid_->setRowCount(0);
  ui::runAndReport([&] {
    QSqlQuery q = session_.database().exec(QStringLiteral("SELECT ID, NAMEPKAT, PREDMETKAT FROM LETTER_KAT ORDER BY ID"));
    while (q.next()) {
      const int r = grid_->rowCount();
      grid_->insertRow(r);
      auto* item = new QTableWidgetItem(q.value(1).toString());
      item->setData(Qt::UserRole, q.value(0));
      item->setData(Qt::UserRole + 1, q.value(2));
      grid_->setItem(r, 0, item);
    }
  });
}

void TSPR_LETTER_KAT::add() {
  if (ui::runAndReport([&] { addLetterCategory(session_, name_->text(), text_->toPlainText()); })) {
    name_->clear();
    text_->clear();
    reload();
  }
}

void TSPR_LETTER_KAT::replace() {
  const int r = grid_->currentRow();
  if (r < 0) return;
  const qint64 id = grid_->item(r, 0)->data(Qt::UserRole).toLongLong();
  if (ui::runAndReport([&] { replaceLetterCategory(session_, id, name_->text(), text_->toPlainText()); })) {
    name_->clear();
    text_->clear();
    reload();
  }
}

void TSPR_LETTER_KAT::remove() {
  const int r = grid_->currentRow();
  if (r < 0 || ui::AskYesNo(lwU("Удалить категорию письма?")) != ui::kYes) return;
  const qint64 id = grid_->item(r, 0)->data(Qt::UserRole).toLongLong();
  if (ui::runAndReport([&] { deleteLetterCategory(session_, id); })) reload();
}

void TSPR_LETTER_KAT::choose() {
  const int r = grid_->currentRow();
  if (r < 0) return;
  const QTableWidgetItem* i = grid_->item(r, 0);
  picked_ = Picked{i->data(Qt::UserRole).toLongLong(), i->text(), {{QStringLiteral("PREDMETKAT"), i->data(Qt::UserRole + 1)}}};
  accept();
}

// ---------------------------------------------------------------- templates

void setLetterTemplateChooser(std::function<std::optional<qint64>()> chooser) { templateChooser() = std::move(chooser); }

TSH_DOC::TSH_DOC(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TSH_DOC"));
  setWindowTitle(lwU("Шаблоны писем"));
  auto* lay = new QVBoxLayout(this);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("cxGridShLetter"));
  grid_->setColumnCount(1);
  grid_->setHorizontalHeaderLabels({lwU("Наименование шаблона")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->hide();
  lay->addWidget(grid_, 1);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* caption, const char* name, std::function<void()> run) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, std::move(run));
    bar->addWidget(b);
    return b;
  };
  auto choose = [this] {
    const int r = grid_->currentRow();
    if (r < 0) return;
    chosen_ = grid_->item(r, 0)->data(Qt::UserRole).toLongLong();
    accept();
  };
  button("Добавить", "btnAdd", [this] {
    const QString path = kv::ui::openFileName(this, lwU("Шаблон письма"), {}, lwU("MS Word (*.docx *.doc)"));
    if (!path.isEmpty()) addFile(path);
  })->setEnabled(session_.rights.may(kLetterBan));
  button("Удалить", "btnDelete", [this] {
    const int r = grid_->currentRow();
    if (r < 0 || ui::AskYesNo(lwU("Удалить шаблон ?")) != ui::kYes) return;
    const qint64 id = grid_->item(r, 0)->data(Qt::UserRole).toLongLong();
    if (ui::runAndReport([&] { requireRight(session_, kLetterBan); deleteLetterTemplate(session_, id); })) reload();
  })->setEnabled(session_.rights.may(kLetterBan));
  button("Выбрать", "btnChoose", choose);
  button("Закрыть", "btnClose", [this] { reject(); });
  bar->addStretch(1);
  lay->addLayout(bar);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, choose);
  reload();
  ui::resizeWithinScreen(this, QSize(460, 420));
}

void TSH_DOC::addFile(const QString& path) {
  if (ui::runAndReport([&] {
        requireRight(session_, kLetterBan);
        addLetterTemplate(session_, path);
      }))
    reload();
}

void TSH_DOC::reload() {
  grid_->setRowCount(0);
  ui::runAndReport([&] {
    QSqlQuery q = session_.database().exec(QStringLiteral("SELECT \"Код\", name_file FROM Files WHERE Doc_n_f = ? ORDER BY \"Код\""),
                                           {kLetterTemplateTag});
    while (q.next()) {
      const int r = grid_->rowCount();
      grid_->insertRow(r);
      auto* item = new QTableWidgetItem(q.value(1).toString());
      item->setData(Qt::UserRole, q.value(0));
      grid_->setItem(r, 0, item);
    }
  });
}

// ---------------------------------------------------------------- registration

void registerLetterWindows() {
  shell::registerDockedList(shell::DockSlot::Letters, [](Session& s, QWidget* host) -> QWidget* {
    return new TLIST_LETERS(s, 0, {}, false, host);
  });
  contracts::registerCardTab({QStringLiteral("TabSheet34"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                auto* list = new TLIST_LETERS(s, c.id, c.number, false, parent);
                                // The card's caption counts follow what the list added or deleted.
                                if (c.countsChanged) QObject::connect(list->list(), &ui::ListForm::reloaded, list, c.countsChanged);
                                return list;
                              },
                              {}});
  registerObjectCardOpener(kTaskOfLetter, [](Session& s, qint64 id, const QString&, QWidget* parent) {
    openLetterCard(s, id, parent);
  });
  registerPicker(QStringLiteral("letter"), [](Session& s, const PickContext&, QWidget* parent) { return pickLetter(s, parent); });
  registerPicker(QStringLiteral("letterCategory"), [](Session& s, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    TSPR_LETTER_KAT d(s, parent);
    d.exec();
    return d.picked();
  });
}

}  // namespace kv::workflow
