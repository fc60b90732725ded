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
#include "core/ui/dialogwindows.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "workflow/tasks.h"

namespace kv::workflow {

namespace {

QString lwU(const char* s) { return QString::fromUtf8(s); }

std::function<std::optional<LetterNumberChoice>()>& letterAsker() {
  static std::function<std::optional<LetterNumberChoice>()> f;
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
  // "Добавить из шаблона" waits for the letter templates' fill.
  auto* fromTemplate = new QPushButton(lwU("Добавить из шаблона"), filesPage);
  fromTemplate->setObjectName(QStringLiteral("btnFromTemplate"));
  fromTemplate->setEnabled(false);
  fromTemplate->setToolTip(lwU("Заполнение шаблонов писем в этой версии программы не подключено"));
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
  ui::resizeWithinScreen(this, QSize(1200, 720));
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

AddedLetter TLIST_LETERS::addLetter(const LetterHandOver& handOver) {
  std::optional<LetterNumberChoice> c = askLetterNumber(session_, this);
  if (!c) return {};
  for (;;) {
    if (c->number.trimmed().isEmpty()) {
      ui::ShowInfo(kLetterNumberEmpty);
      c = askLetterNumber(session_, this);
      if (!c) return {};
      continue;
    }
    NewLetter l{c->number.trimmed(), c->type, contractId_, contractNumber_, 0, {}};
    if (list_->folderPane()) l.folder = list_->currentFolder();
    AddedLetter added;
    bool taken = false;
    const bool ok = ui::runAndReport([&] {
      if (letterNumberTaken(session_.database(), l.number)) {
        taken = true;
        return;
      }
      added = workflow::addLetter(session_, l, handOver);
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
        const files::AttachResult r = files::AttachFilesToObject(session_, {kLetterFileKind, l.number, {}}, paths);
        if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
      });
    }
    list_->reload();
    list_->selectKey(added.key);
    openLetterCard(session_, added.key, this);
    list_->reload();
    list_->selectKey(added.key);
    return added;
  }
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

// ---------------------------------------------------------------- registration

void registerLetterWindows() {
  shell::registerDockedList(shell::DockSlot::Letters, [](Session& s, QWidget* host) -> QWidget* {
    return new TLIST_LETERS(s, 0, {}, false, host);
  });
  contracts::registerCardTab({QStringLiteral("TabSheet34"),
                              [](Session& s, const contracts::ContractContext& c, QWidget* parent) -> QWidget* {
                                return new TLIST_LETERS(s, c.id, c.number, false, parent);
                              },
                              {}});
  registerObjectCardOpener(kTaskOfLetter, [](Session& s, qint64 id, const QString&, QWidget* parent) {
    openLetterCard(s, id, parent);
  });
  registerPicker(QStringLiteral("letter"), [](Session& s, const PickContext&, QWidget* parent) { return pickLetter(s, parent); });
  registerPicker(QStringLiteral("letterCategory"), [](Session& s, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    ui::PickerDeclaration d;
    d.list.objectName = QStringLiteral("cxGridLetterKat");
    d.list.selectSql = QStringLiteral("SELECT ID, NAMEPKAT, PREDMETKAT FROM LETTER_KAT");
    d.list.keyColumn = QStringLiteral("ID");
    d.list.columns = {{QStringLiteral("NAMEPKAT"), lwU("Категория")}, {QStringLiteral("PREDMETKAT"), lwU("Предмет")}};
    d.objectName = QStringLiteral("TSPR_LETTER_KAT");
    d.caption = lwU("Категории писем");
    d.nameField = QStringLiteral("NAMEPKAT");
    const std::optional<ui::PickResult> r = ui::pick(s, d, parent);
    if (!r) return std::nullopt;
    return Picked{r->id, r->name, {}};
  });
}

}  // namespace kv::workflow
