#include "counterparties/ui/scanwindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/skins.h"
#include "counterparties/counterpartystore.h"
#include "counterparties/people.h"
#include "counterparties/ui/bankpicker.h"
#include "counterparties/ui/lookup/lookupdialogs.h"
#include "core/ui/filedialogs.h"

namespace kv::counterparties {

namespace {

const QString kLoadNew = QStringLiteral("Загрузить контрагента по ИНН");
const QString kUpdate = QStringLiteral("Обновить текущего контрагента по ИНН");
const QString kBank = QStringLiteral("Загрузить банк по БИК для текущего контрагента ");
const QString kEmail = QStringLiteral("Добавить EMAIL для текущего контрагента");
const QString kPhone = QStringLiteral("Добавить телефон для текущего контрагента");
const QString kAccount = QStringLiteral("Загрузить рас. счет для банка текущего контрагента");
const QString kCorr = QStringLiteral("Загрузить кор. счет для банка текущего контрагента");

struct Recognised {
  QStringList texts;
  QStringList warnings;
  bool cancelled = false;
};

}  // namespace

ScanWindow::ScanWindow(Session& session, const ScanTarget& target, QWidget* parent)
    : QDialog(parent), session_(session), target_(target) {
  setObjectName(QStringLiteral("TSCANDOC"));
  setWindowTitle(QStringLiteral("Распознавание реквизитов "));
  auto* lay = new QVBoxLayout(this);

  auto* current = new QGroupBox(QStringLiteral("Данные текущего выбранного контрагента"), this);
  auto* cl = new QHBoxLayout(current);
  agentLabel_ = new QLabel(current);
  agentLabel_->setObjectName(QStringLiteral("agentName"));
  folderLabel_ = new QLabel(current);
  folderLabel_->setObjectName(QStringLiteral("folderName"));
  cl->addWidget(new QLabel(QStringLiteral("Контрагент:"), current));
  cl->addWidget(agentLabel_, 1);
  cl->addWidget(new QLabel(QStringLiteral("Папка:"), current));
  cl->addWidget(folderLabel_, 1);
  lay->addWidget(current);

  auto* bar = new QHBoxLayout;
  QPushButton* addFilesBtn = ui::commandButton(QStringLiteral("Добавить файлы"), QStringLiteral("btnAddFiles"), this);
  QPushButton* scanBtn = ui::commandButton(QStringLiteral("Сканировать"), QStringLiteral("btnScan"), this);
  auto* again = new QToolButton(this);
  again->setObjectName(QStringLiteral("btnExtractAgain"));
  again->setText(QStringLiteral("↻"));
  again->setToolTip(QStringLiteral("Найти реквизиты в исправленном тексте"));
  loadBtn_ = ui::commandButton(QStringLiteral("Загрузить данные"), QStringLiteral("btnLoadData"), this);
  QPushButton* close = ui::commandButton(QStringLiteral("Закрыть"), QStringLiteral("btnClose"), this);
  auto* help = new QToolButton(this);
  help->setObjectName(QStringLiteral("btnHelp"));
  help->setText(QStringLiteral("?"));
  for (QWidget* w : std::initializer_list<QWidget*>{addFilesBtn, scanBtn, again, loadBtn_}) bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(help);
  bar->addWidget(close);
  lay->addLayout(bar);

  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* filesBox = new QGroupBox(QStringLiteral("Список файлов"), split);
  auto* fl = new QVBoxLayout(filesBox);
  fileGrid_ = new QTableWidget(0, 1, filesBox);
  fileGrid_->setObjectName(QStringLiteral("gridFiles"));
  fileGrid_->setHorizontalHeaderLabels({QStringLiteral("Файлы")});
  fileGrid_->horizontalHeader()->setStretchLastSection(true);
  fileGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fl->addWidget(fileGrid_);
  auto* textBox = new QGroupBox(QStringLiteral("Распознанный текст"), split);
  auto* tl = new QVBoxLayout(textBox);
  text_ = new QPlainTextEdit(textBox);
  text_->setObjectName(QStringLiteral("memoText"));
  text_->setContextMenuPolicy(Qt::CustomContextMenu);
  tl->addWidget(text_);
  auto* foundBox = new QGroupBox(QStringLiteral("Найденные для загрузки данные"), split);
  auto* dl = new QVBoxLayout(foundBox);
  foundGrid_ = new QTableWidget(0, 3, foundBox);
  foundGrid_->setObjectName(QStringLiteral("gridFound"));
  foundGrid_->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение"), QStringLiteral("Уже выбрано")});
  foundGrid_->horizontalHeader()->setStretchLastSection(true);
  foundGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  foundGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  foundGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
  foundGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
  dl->addWidget(foundGrid_);
  split->setSizes({220, 420, 360});
  lay->addWidget(split, 1);

  connect(addFilesBtn, &QPushButton::clicked, this, [this] {
    addFiles(kv::ui::openFileNames(this, QStringLiteral("Файлы-сканы"), QString(), kScanFileFilter));
  });
  connect(scanBtn, &QPushButton::clicked, this, &ScanWindow::scan);
  connect(again, &QToolButton::clicked, this, &ScanWindow::extract);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QToolButton::clicked, this, [] { ui::openHelpTopic(QStringLiteral("partner_edit.htm")); });
  connect(text_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    const QList<std::pair<QString, QString>> items = {
        {QStringLiteral("Добавить как \"ИНН\""), kFoundInn},       {QStringLiteral("Добавить как \"БИК\""), kFoundBik},
        {QStringLiteral("Добавить как \"EMAIL\""), kFoundEmail},   {QStringLiteral("Добавить как \"Телефон\""), kFoundPhone},
        {QStringLiteral("Добавить как \"РАС. СЧЕТ\""), kFoundAccount},
        {QStringLiteral("Добавить как \"КОР. СЧЕТ\""), kFoundCorrAccount}};
    for (const auto& [caption, kind] : items) {
      QAction* a = menu.addAction(caption);
      a->setEnabled(text_->textCursor().hasSelection());
      connect(a, &QAction::triggered, this, [this, k = kind] { addByHand(k); });
    }
    menu.exec(text_->mapToGlobal(pos));
  });
  auto loadMenu = [this](const QPoint& global) {
    const int row = foundGrid_->currentRow();
    QMenu menu(this);
    for (const QString& item : loadItems(row))
      connect(menu.addAction(item), &QAction::triggered, this, [this, row, item] { runLoadItem(row, item); });
    if (!menu.isEmpty()) menu.exec(global);
  };
  connect(foundGrid_, &QWidget::customContextMenuRequested, this,
          [this, loadMenu](const QPoint& pos) { loadMenu(foundGrid_->viewport()->mapToGlobal(pos)); });
  connect(loadBtn_, &QPushButton::clicked, this,
          [this, loadMenu] { loadMenu(loadBtn_->mapToGlobal(QPoint(0, loadBtn_->height()))); });
  files::acceptFileDrops(this, [this](const QStringList& paths) { addFiles(paths); });

  showTarget();
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(1100, 640);
}

void ScanWindow::showTarget() {
  agentLabel_->setText(target_.agentName);
  folderLabel_->setText(target_.folderName);
}

void ScanWindow::addFiles(const QStringList& paths) {
  QStringList refused;
  for (const QString& p : paths) {
    if (!isScanFile(p)) {
      refused << QFileInfo(p).fileName();
      continue;
    }
    const QString abs = QFileInfo(p).absoluteFilePath();
    if (files_.contains(abs)) continue;
    files_ << abs;
    const int r = fileGrid_->rowCount();
    fileGrid_->insertRow(r);
    fileGrid_->setItem(r, 0, new QTableWidgetItem(abs));
  }
  if (!refused.isEmpty())
    ui::ShowInfo(QStringLiteral("Эти файлы не распознаются (нужны PDF или изображения):\n") + refused.join(u'\n'));
}

void ScanWindow::scan() {
  if (files_.isEmpty()) return;
  QProgressDialog progress(QStringLiteral("Сканирование реквизитов. Дождитесь завершения..."), QStringLiteral("Отмена"),
                           0, int(files_.size()), this);
  progress.setObjectName(QStringLiteral("scanProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  const QStringList files = files_;
  QFutureWatcher<Recognised> watcher;
  QEventLoop loop;
  connect(&watcher, &QFutureWatcher<Recognised>::finished, &loop, &QEventLoop::quit);
  connect(&progress, &QProgressDialog::canceled, this, [&] { cancel = true; });
  QTimer tick;
  connect(&tick, &QTimer::timeout, this, [&] { progress.setValue(done.load()); });
  tick.start(200);
  watcher.setFuture(QtConcurrent::run([files, &cancel, &done] {
    Recognised r;
    for (const QString& f : files) {
      const ScanText t = recogniseFile(f, &cancel);
      if (t.cancelled || cancel) {
        r.cancelled = true;
        break;
      }
      r.texts << t.text;
      if (!t.warning.isEmpty()) r.warnings << t.warning;
      ++done;
    }
    return r;
  }));
  loop.exec();
  tick.stop();
  progress.reset();
  const Recognised r = watcher.result();
  if (r.cancelled) return;  // the text stays as it was
  setRecognisedText(r.texts.join(u'\n'));
  if (!r.warnings.isEmpty()) ui::ShowInfo(r.warnings.join(u'\n'));
}

void ScanWindow::setRecognisedText(const QString& text) {
  text_->setPlainText(text);
  extract();
}

void ScanWindow::extract() {
  found_ = findRequisites(text_->toPlainText());
  showFound();
}

void ScanWindow::showFound() {
  foundGrid_->setRowCount(int(found_.size()));
  for (int r = 0; r < found_.size(); ++r) {
    foundGrid_->setItem(r, 0, new QTableWidgetItem(found_[r].kind));
    foundGrid_->setItem(r, 1, new QTableWidgetItem(found_[r].value));
    foundGrid_->setItem(r, 2, new QTableWidgetItem(found_[r].loaded ? QStringLiteral("Да") : QString()));
  }
}

void ScanWindow::addByHand(const QString& kind) {
  const QString selected = text_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u' ').trimmed();
  if (selected.isEmpty()) return;
  found_ << FoundValue{kind, selected, false};
  showFound();
}

QStringList ScanWindow::loadItems(int row) const {
  if (row < 0 || row >= found_.size()) return {};
  const QString& kind = found_[row].kind;
  const bool current = target_.agentId > 0;
  QStringList items;
  if (kind == kFoundInn) {
    items << kLoadNew;
    if (current) items << kUpdate;
  }
  if (!current) return items;
  if (kind == kFoundBik) items << kBank;
  if (kind == kFoundEmail) items << kEmail;
  if (kind == kFoundPhone) items << kPhone;
  if (kind == kFoundAccount) items << kAccount;
  if (kind == kFoundCorrAccount) items << kCorr;
  return items;
}

void ScanWindow::runLoadItem(int row, const QString& item) {
  if (!loadItems(row).contains(item)) return;
  FoundValue& f = found_[row];
  if (item == kLoadNew || item == kUpdate) {
    loadCounterparty(row, item == kUpdate);
  } else if (item == kBank) {
    lookup::runBankLookup(session_, target_.agentId, f.value, this);
    f.loaded = true;
  } else if (item == kEmail || item == kPhone) {
    if (ui::runAndReport([&] { addFoundContact(session_, target_.agentId, f); })) {
      f.loaded = true;
      ui::ShowInfo(QStringLiteral("Данные добавлены!"));
    }
  } else {
    const std::optional<qint64> bank = chooseBank();
    if (!bank) return;
    if (ui::runAndReport([&] { setFoundAccount(session_, *bank, f); })) {
      f.loaded = true;
      ui::ShowInfo(QStringLiteral("Данные загружены!"));
    }
  }
  showFound();
}

void ScanWindow::loadCounterparty(int row, bool update) {
  lookup::CompanyTarget t;
  t.updateExisting = update;
  t.agentId = update ? target_.agentId : 0;
  t.folderId = target_.folderId;
  const std::optional<lookup::LoadedCompany> loaded = lookup::runCompanyLookup(session_, found_[row].value, t, this);
  if (!loaded || loaded->agentId == 0) return;
  target_.agentId = loaded->agentId;
  ui::runAndReport([&] {
    target_.agentName = counterpartyName(session_.database(), target_.agentId);
  });
  showTarget();
  offerFiles();
  found_[row].loaded = true;
}

void ScanWindow::offerFiles() {
  if (files_.isEmpty() || ui::AskYesNo(QStringLiteral("Добавить файлы из списка загруженному контрагенту?")) != ui::kYes)
    return;
  // Each file once: a PDF of several pages is one file.
  QStringList list = files_;
  ui::runAndReport([&] {
    const files::ObjectOwner owner{kCounterpartyFileKind, counterpartyFileKey(target_.agentId), {}};
    const files::AttachResult r = files::AttachFilesToObject(session_, owner, list);
    if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
  });
}

std::optional<qint64> ScanWindow::chooseBank() {
  std::optional<PickedBank> b;
  if (!ui::runAndReport([&] { b = pickBank(session_, target_.agentId, this); }) || !b) return std::nullopt;
  return b->id;
}

qint64 runScanWindow(Session& session, const ScanTarget& target, const QStringList& files, QWidget* parent) {
  ScanWindow w(session, target, parent);
  w.addFiles(files);
  w.exec();
  return w.target().agentId;
}

}  // namespace kv::counterparties
