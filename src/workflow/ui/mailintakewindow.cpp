#include "workflow/ui/mailintakewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "core/ui/flowlayout.h"
#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/filestore/fbconnect.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/gridfilterrow.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "contractregister/contractcommands.h"
#include "contractregister/ui/contractcommandsui.h"
#include "workflow/letters.h"
#include "workflow/ui/letterwindows.h"
#include "core/ui/filedialogs.h"

namespace kv::workflow::mail {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

std::function<int(TCreateDocByLetter&)>& dialogShower() {
  static std::function<int(TCreateDocByLetter&)> s;
  return s;
}
std::function<QString(QWidget*, const QString&)>& savePathAsker() {
  static std::function<QString(QWidget*, const QString&)> a;
  return a;
}

QColor rowColour(const MailRow& r) {
  if (r.processed()) return QColor(0x89, 0xE7, 0xBA);
  // Null counts as not processed, as the "Не обработанные" filter lists it.
  return QColor(0xFF, 0x53, 0x09);
}

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

class MailHtmlView : public QTextBrowser {
 public:
  explicit MailHtmlView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("htmlView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
      const files::LinkTarget t = files::classifyLink(url.toString());
      const QString scheme = t.url.scheme().toLower();
      if (t.kind == files::LinkTarget::Kind::Web &&
          (scheme == u("http") || scheme == u("https") || scheme == u("mailto")))
        files::openWithDesktop(t.url);
    });
  }
  // Images, style sheets and frames of a message are never fetched: not from the network, not
  // from a file.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

TCreateDocByLetter::TCreateDocByLetter(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCreateDocByLetter"));
  setWindowTitle(u("Создание документа или добавление файлов из письма (настройки)"));
  auto* lay = new QVBoxLayout(this);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(new QLabel(u("Тип объекта"), this));
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("kind"));
  kind_->addItem(u("Договор"), int(MailObjectKind::Contract));
  kind_->addItem(u("Контрагент"), int(MailObjectKind::Counterparty));
  kind_->addItem(u("Письмо"), int(MailObjectKind::Letter));
  kind_->addItem(u("Заявка"), int(MailObjectKind::Request));
  kindRow->addWidget(kind_, 1);
  lay->addLayout(kindRow);
  text_ = new QCheckBox(u("Добавить текст письма в примечание договора/предмет письма"), this);
  text_->setObjectName(QStringLiteral("withText"));
  text_->setChecked(true);
  files_ = new QCheckBox(u("Добавить вложенные файлы для создаваемого документа"), this);
  files_->setObjectName(QStringLiteral("withFiles"));
  files_->setChecked(true);
  lay->addWidget(text_);
  lay->addWidget(files_);
  note_ = new QLabel(u("Включена настройка сохранения содержимого файлов, что может вызывать замедление добавления файлов."), this);
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);
  lay->addWidget(note_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = button(u("Создать/Добавить"), "createButton", this);
  QPushButton* cancel = button(u("Отмена"), "cancelButton", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCreateDocByLetter::showEvent(QShowEvent* e) {
  note_->setVisible(ui::fileTextLoadingOn());
  // A request can be made once its list takes part.
  const bool requests = mailObjectCreatorRegistered(MailObjectKind::Request);
  if (auto* model = qobject_cast<QStandardItemModel*>(kind_->model()))
    if (QStandardItem* item = model->item(3)) {
      item->setEnabled(requests);
      item->setToolTip(requests ? QString() : u("Заявки пока не ведутся в этой системе: заявку по письму создать нельзя."));
    }
  if (!requests && kind_->currentIndex() == 3) kind_->setCurrentIndex(0);
  QDialog::showEvent(e);
}

RunOptions TCreateDocByLetter::options(bool existing) const {
  RunOptions o;
  o.kind = static_cast<MailObjectKind>(kind_->currentData().toInt());
  o.existing = existing;
  o.withText = text_->isChecked();
  o.withFiles = files_->isChecked();
  return o;
}

TLETTER_AGENT::TLETTER_AGENT(Session& session, QWidget* parent)
    : QWidget(parent), session_(session), intake_(filestore::mailIntakeConnectionName) {
  setObjectName(QStringLiteral("TLETTER_AGENT"));
  setWindowTitle(u("Электронная почта"));
  auto* lay = new QVBoxLayout(this);

  // Seven long captions: the row wraps, so the window fits a small screen.
  auto* bar = new ui::FlowLayout;
  QPushButton* settingsButton = button(u("Настройки подключения"), "settingsButton", this);
  QPushButton* refreshButton = button(u("Обновить"), "refreshButton", this);
  QPushButton* openButton = button(u("Открыть письмо"), "openMessageButton", this);
  QPushButton* deleteButton = button(u("Удалить письмо"), "deleteMessageButton", this);
  auto* createButton = new QToolButton(this);
  createButton->setObjectName(QStringLiteral("createButton"));
  createButton->setText(u("Создать договор/письмо/контрагента/заявку"));
  createButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(createButton);
  QAction* createNew = menu->addAction(u("Создать новый"));
  createNew->setObjectName(QStringLiteral("createNewAction"));
  QAction* addExisting = menu->addAction(u("Добавить к существующему"));
  addExisting->setObjectName(QStringLiteral("addExistingAction"));
  createButton->setMenu(menu);
  QPushButton* objectButton = button(u("Открыть договор/письмо/контрагента"), "openObjectButton", this);
  QPushButton* helpButton = button(u("Справка"), "helpButton", this);
  for (QWidget* w : std::initializer_list<QWidget*>{settingsButton, refreshButton, openButton, deleteButton, createButton,
                                                    objectButton, helpButton})
    bar->addWidget(w);
  lay->addLayout(bar);

  settings_ = new QGroupBox(u("Настройки подключения к базе данных сервиса приема почты"), this);
  settings_->setObjectName(QStringLiteral("settingsGroup"));
  auto* sl = new QVBoxLayout(settings_);
  auto* note = new QLabel(u("Для работы данного модуля необходимо запустить утилиту для приема почты. Инструкция указана в справке."),
                          settings_);
  note->setWordWrap(true);
  sl->addWidget(note);
  auto* fields = new QHBoxLayout;
  fields->addWidget(new QLabel(u("Сервер"), settings_));
  server_ = new QLineEdit(u("127.0.0.1"), settings_);
  server_->setObjectName(QStringLiteral("serverEdit"));
  fields->addWidget(server_);
  fields->addWidget(new QLabel(u("Путь к базе"), settings_));
  path_ = new QLineEdit(u("C:\\KALVEROMAILAGENT\\MAILBASE.FDB"), settings_);
  path_->setObjectName(QStringLiteral("pathEdit"));
  fields->addWidget(path_, 1);
  sl->addLayout(fields);
  auto* sb = new QHBoxLayout;
  QPushButton* test = button(u("Проверить подключение"), "testButton", settings_);
  QPushButton* save = button(u("Подключиться и сохранить настройки"), "saveButton", settings_);
  QPushButton* close = button(u("Закрыть"), "closeSettingsButton", settings_);
  sb->addWidget(test);
  sb->addWidget(save);
  sb->addStretch();
  sb->addWidget(close);
  sl->addLayout(sb);
  lay->addWidget(settings_);

  auto* filters = new QHBoxLayout;
  fromOn_ = new QCheckBox(u("Период с"), this);
  fromOn_->setObjectName(QStringLiteral("fromOn"));
  from_ = new QDateEdit(QDate::currentDate(), this);
  from_->setObjectName(QStringLiteral("fromDate"));
  from_->setCalendarPopup(true);
  toOn_ = new QCheckBox(u("по"), this);
  toOn_->setObjectName(QStringLiteral("toOn"));
  to_ = new QDateEdit(QDate::currentDate(), this);
  to_->setObjectName(QStringLiteral("toDate"));
  to_->setCalendarPopup(true);
  senderFilter_ = new QLineEdit(this);
  senderFilter_->setObjectName(QStringLiteral("senderFilter"));
  senderFilter_->setPlaceholderText(u("Отправитель"));
  recipientFilter_ = new QLineEdit(this);
  recipientFilter_->setObjectName(QStringLiteral("recipientFilter"));
  recipientFilter_->setPlaceholderText(u("Получатель"));
  processed_ = new QComboBox(this);
  processed_->setObjectName(QStringLiteral("processedFilter"));
  processed_->addItems({u("Все"), u("Обработанные"), u("Не обработанные")});
  for (QWidget* w : std::initializer_list<QWidget*>{fromOn_, from_, toOn_, to_, senderFilter_, recipientFilter_, processed_})
    filters->addWidget(w);
  lay->addLayout(filters);

  auto* split = new QSplitter(Qt::Vertical, this);
  auto* gridBox = new QWidget(split);
  auto* gl = new QVBoxLayout(gridBox);
  gl->setContentsMargins(0, 0, 0, 0);
  gl->setSpacing(0);
  grid_ = new QTableWidget(0, 6, gridBox);
  grid_->setObjectName(QStringLiteral("messages"));
  grid_->setHorizontalHeaderLabels(
      {u("Обработано"), u("Получатель"), u("Отправитель"), u("Тема"), u("Дата отправки"), u("Дата получения")});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  {
    // The subject takes the room left; the addresses and dates start wide enough to be read.
    QHeaderView* h = grid_->horizontalHeader();
    const QFontMetrics fm(font());
    h->setStretchLastSection(false);
    h->resizeSection(0, fm.horizontalAdvance(u("Обработано")) + 24);
    h->resizeSection(1, fm.horizontalAdvance(QLatin1Char('x')) * 28);
    h->resizeSection(2, fm.horizontalAdvance(QLatin1Char('x')) * 28);
    h->setSectionResizeMode(3, QHeaderView::Stretch);
    h->resizeSection(4, fm.horizontalAdvance(u("00.00.0000 00:00:00")) + 20);
    h->resizeSection(5, fm.horizontalAdvance(u("00.00.0000 00:00:00")) + 20);
    h->setMinimumSectionSize(fm.horizontalAdvance(u("Тема")) + 20);
  }
  filterRow_ = new ui::GridFilterRow(grid_, gridBox);
  for (int c = 1; c < 6; ++c) {
    QLineEdit* e = filterRow_->addEditor(c, QStringLiteral("messagesFilter%1").arg(c));
    connect(e, &QLineEdit::textChanged, this, [this] { filterRows(0); });
  }
  gl->addWidget(filterRow_);
  gl->addWidget(grid_, 1);
  auto* lower = new QWidget(split);
  auto* ll = new QHBoxLayout(lower);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  fromView_ = new QLineEdit(lower);
  fromView_->setObjectName(QStringLiteral("senderView"));
  fromView_->setReadOnly(true);
  toView_ = new QLineEdit(lower);
  toView_->setObjectName(QStringLiteral("recipientView"));
  toView_->setReadOnly(true);
  left->addWidget(new QLabel(u("Отправитель"), lower));
  left->addWidget(fromView_);
  left->addWidget(new QLabel(u("Получатель"), lower));
  left->addWidget(toView_);
  tabs_ = new QTabWidget(lower);
  text_ = new QPlainTextEdit(tabs_);
  text_->setObjectName(QStringLiteral("textView"));
  text_->setReadOnly(true);
  html_ = new MailHtmlView(tabs_);
  tabs_->addTab(text_, u("Текст"));
  tabs_->addTab(html_, u("HTML"));
  left->addWidget(tabs_, 1);
  ll->addLayout(left, 3);
  auto* right = new QVBoxLayout;
  attachments_ = new QTableWidget(0, 2, lower);
  attachments_->setObjectName(QStringLiteral("attachments"));
  attachments_->setHorizontalHeaderLabels({u("Наименование"), u("Тип")});
  attachments_->setSelectionBehavior(QAbstractItemView::SelectRows);
  attachments_->setSelectionMode(QAbstractItemView::SingleSelection);
  attachments_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  attachments_->verticalHeader()->hide();
  attachments_->horizontalHeader()->setStretchLastSection(false);
  attachments_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  attachments_->horizontalHeader()->resizeSection(1, QFontMetrics(font()).horizontalAdvance(u("Тип")) * 3);
  right->addWidget(attachments_, 1);
  auto* ab = new QHBoxLayout;
  QPushButton* aOpen = button(u("Открыть"), "openAttachmentButton", lower);
  QPushButton* aSave = button(u("Сохранить"), "saveAttachmentButton", lower);
  QPushButton* aDelete = button(u("Удалить"), "deleteAttachmentButton", lower);
  ab->addWidget(aOpen);
  ab->addWidget(aSave);
  ab->addWidget(aDelete);
  right->addLayout(ab);
  ll->addLayout(right, 2);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  lay->addWidget(split, 1);
  status_ = new QLabel(kMailNoSettings, this);
  status_->setObjectName(QStringLiteral("statusLabel"));
  lay->addWidget(status_);

  dialog_ = new TCreateDocByLetter(this);
  commands_ = {refreshButton, openButton, deleteButton, createButton, objectButton, grid_, attachments_,
               aOpen, aSave, aDelete, fromOn_, from_, toOn_, to_, senderFilter_, recipientFilter_, processed_};
  setConnected(false);

  connect(settingsButton, &QPushButton::clicked, this, [this] { settings_->setVisible(!settings_->isVisible()); });
  connect(close, &QPushButton::clicked, settings_, &QWidget::hide);
  connect(test, &QPushButton::clicked, this, [this] { connectToService(false); });
  connect(save, &QPushButton::clicked, this, [this] { connectToService(true); });
  connect(refreshButton, &QPushButton::clicked, this, &TLETTER_AGENT::refresh);
  connect(senderFilter_, &QLineEdit::returnPressed, this, &TLETTER_AGENT::refresh);
  connect(recipientFilter_, &QLineEdit::returnPressed, this, &TLETTER_AGENT::refresh);
  connect(openButton, &QPushButton::clicked, this, &TLETTER_AGENT::openMessage);
  connect(deleteButton, &QPushButton::clicked, this, &TLETTER_AGENT::deleteMessage);
  connect(createNew, &QAction::triggered, this, [this] { createFromMessage(false); });
  connect(addExisting, &QAction::triggered, this, [this] { createFromMessage(true); });
  connect(objectButton, &QPushButton::clicked, this, &TLETTER_AGENT::openObject);
  connect(helpButton, &QPushButton::clicked, this, [] { ui::openHelpTopic(kMailHelp); });
  connect(aOpen, &QPushButton::clicked, this, &TLETTER_AGENT::openAttachment);
  connect(aSave, &QPushButton::clicked, this, &TLETTER_AGENT::saveAttachment);
  connect(aDelete, &QPushButton::clicked, this, &TLETTER_AGENT::deleteAttachment);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { openMessage(); });
  connect(attachments_, &QTableWidget::cellDoubleClicked, this, [this] { openAttachment(); });

  // The stored settings fill the editors.
  try {
    QSqlQuery q = session_.database().exec(u("SELECT SERVER_MAIL_DB, PATH_MAIL_DB FROM Setings ORDER BY \"Код\" LIMIT 1"));
    if (q.next() && !q.value(0).toString().trimmed().isEmpty()) {
      server_->setText(q.value(0).toString());
      path_->setText(q.value(1).toString());
    }
  } catch (const Refusal&) {
  }
  useExistingConnection();
}

QTextBrowser* TLETTER_AGENT::htmlView() const { return html_; }

void TLETTER_AGENT::setConnected(bool on) {
  for (QWidget* w : commands_) w->setEnabled(on);
  settings_->setVisible(!on);
  if (on) status_->clear();
}

void TLETTER_AGENT::useExistingConnection() {
  if (!intake_.connected()) return;
  setConnected(true);
  // The list is read when the window is first seen, or at once when it is already on screen.
  if (isVisible()) refresh();
}

void TLETTER_AGENT::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!shownOnce_ && intake_.connected()) {
    shownOnce_ = true;
    refresh();
  }
}

void TLETTER_AGENT::connectToService(bool save, std::function<void()> done) {
  const QString server = server_->text(), path = path_->text();
  const QString user = session_.install.firebirdUser, password = session_.install.firebirdPassword;
  const int attempt = ++attempt_;
  status_->setText(u("Подключение..."));
  auto* watcher = new QFutureWatcher<filestore::FbCheck>(this);
  connect(watcher, &QFutureWatcher<filestore::FbCheck>::finished, this, [=, this] {
    const filestore::FbCheck probe = watcher->result();
    watcher->deleteLater();
    if (attempt != attempt_) return;
    QString failure;
    if (!probe.ok) {
      failure = probe.message;
    } else {
      const filestore::MailIntakeStatus s = filestore::connectMailIntake(server, path, user, password);
      if (!s.connected) failure = s.statusText.mid(kMailConnectFailed.size());
    }
    if (!failure.isEmpty()) {
      status_->setText(kMailConnectFailed + failure);
      ui::ShowInfo(kMailConnectFailed + failure);
    } else {
      bool stored = true;
      if (save) {
        // Stored only once the connection works, in one transaction.
        stored = ui::runAndReport([&] {
          const db::Database& db = session_.database();
          db::Transaction t(db);
          db.exec(u("UPDATE Setings SET SERVER_MAIL_DB = ?, PATH_MAIL_DB = ? WHERE \"Код\" <> 0"), {server, path});
          t.commit();
        });
      }
      setConnected(true);
      refresh();
      if (stored) ui::ShowInfo(kMailConnected);
    }
    if (done) done();
  });
  watcher->setFuture(QtConcurrent::run([=] { return filestore::probeFirebird(server, path, user, password); }));
}

MailFilter TLETTER_AGENT::filter() const {
  MailFilter f;
  if (fromOn_->isChecked()) f.from = from_->date();
  if (toOn_->isChecked()) f.to = to_->date();
  f.sender = senderFilter_->text();
  f.recipient = recipientFilter_->text();
  f.processed = static_cast<Processed>(processed_->currentIndex());
  return f;
}

TLETTER_AGENT::~TLETTER_AGENT() {
  if (read_) read_->cancel();
}

void TLETTER_AGENT::refresh() {
  if (!intake_.connected()) return;
  if (!reader_) reader_ = std::make_unique<MailListReader>(filestore::mailIntakeConnectionName);
  if (read_) read_->cancel();
  // A message chosen while the earlier rows were still coming is kept as well.
  if (currentId() || firstShown_) keep_ = currentId();
  firstShown_ = false;
  // Called on the reader's thread, never after the read is cancelled (the window's destructor
  // cancels it); a call still queued when the window goes is dropped with it.
  read_ = reader_->start(filter(), [this] { QMetaObject::invokeMethod(this, [this] { takeRows(); }, Qt::QueuedConnection); });
  // A list that answers within a moment replaces the old rows at once; a slower one keeps them
  // shown, the window going on, until its first rows come.
  const int wait = ui::ListForm::firstRowsWait();
  if (read_->wait(wait < 0 ? -1 : std::min(wait, 300))) takeRows();
}

bool TLETTER_AGENT::reading() const { return read_ && !read_->ended(); }

void TLETTER_AGENT::readToEnd() {
  while (read_) {
    read_->wait(-1);
    takeRows();
    if (!read_ || read_->ended()) {
      takeRows();
      break;
    }
  }
}

void TLETTER_AGENT::takeRows() {
  if (!read_) return;
  bool ended = false;
  std::vector<QList<MailRow>> chunks = read_->take(&ended);
  if (!firstShown_ && (!chunks.empty() || ended)) {
    // The new read's first rows replace the old list.
    firstShown_ = true;
    QSignalBlocker block(grid_);
    rows_.clear();
    grid_->clearContents();
    grid_->setRowCount(0);
  }
  const int before = int(rows_.size());
  for (const QList<MailRow>& c : chunks) appendRows(c);
  if (ended) {
    const QString error = read_->error();
    read_.reset();
    if (!error.isEmpty()) ui::ShowInfo(error);
  }
  // The kept message once its row is in, unless the user chose another meanwhile; the first row
  // until then.
  int at = -1;
  for (int r = before; keep_ && r < rows_.size() && at < 0; ++r)
    if (rows_.at(r).id == keep_) at = r;
  const int cur = grid_->currentRow();
  if (at >= 0 && cur <= 0) {
    grid_->setCurrentCell(at, 3);
  } else if (cur < 0 && !rows_.isEmpty()) {
    grid_->setCurrentCell(0, 3);
  } else if (cur < 0 && before == 0) {
    showCurrent();  // an empty list clears the message's views
  }
  if (at >= 0 || !read_) keep_ = 0;
}

void TLETTER_AGENT::appendRows(const QList<MailRow>& rows) {
  if (rows.isEmpty()) return;
  QSignalBlocker block(grid_);
  const int first = int(rows_.size());
  rows_ << rows;
  grid_->setRowCount(int(rows_.size()));
  for (int i = 0; i < rows.size(); ++i) fillRow(first + i, rows.at(i));
  filterRows(first);
}

void TLETTER_AGENT::fillRow(int r, const MailRow& m) {
  auto* check = new QTableWidgetItem;
  check->setCheckState(m.processed() ? Qt::Checked : Qt::Unchecked);
  check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  grid_->setItem(r, 0, check);
  const QStringList cells{m.to, m.from, m.theme, m.dateSend.toString(u("dd.MM.yyyy hh:mm:ss")),
                          m.dateGet.toString(u("dd.MM.yyyy hh:mm:ss"))};
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells.at(c));
    // Several addresses or a long subject do not fit their column: the whole text on hover.
    if (c < 3) item->setToolTip(cells.at(c));
    grid_->setItem(r, c + 1, item);
  }
  const QColor colour = rowColour(m);
  for (int c = 0; c < 6; ++c) grid_->item(r, c)->setBackground(colour);
}

void TLETTER_AGENT::updateRow(qint64 id) {
  int r = -1;
  for (int i = 0; i < rows_.size() && r < 0; ++i)
    if (rows_.at(i).id == id) r = i;
  if (r < 0) return;
  const auto row = intake_.row(id);
  QSignalBlocker block(grid_);
  if (row) {
    rows_[r] = *row;
    fillRow(r, *row);
  } else {
    rows_.removeAt(r);
    grid_->removeRow(r);
  }
  block.unblock();
  showCurrent();
}

void TLETTER_AGENT::filterRows(int from) {
  QList<std::pair<int, QString>> wanted;
  for (int c = 1; c < 6; ++c)
    if (const QString t = filterRow_->editor(c)->text().trimmed(); !t.isEmpty()) wanted.append({c, t});
  for (int r = from; r < grid_->rowCount(); ++r) {
    bool shown = true;
    for (const auto& [c, t] : wanted)
      if (!grid_->item(r, c)->text().contains(t, Qt::CaseInsensitive)) {
        shown = false;
        break;
      }
    grid_->setRowHidden(r, !shown);
  }
}

const MailRow* TLETTER_AGENT::current() const {
  const int r = grid_->currentRow();
  return r >= 0 && r < rows_.size() ? &rows_.at(r) : nullptr;
}

qint64 TLETTER_AGENT::currentId() const {
  const MailRow* m = current();
  return m ? m->id : 0;
}

void TLETTER_AGENT::showCurrent() {
  detail_ = {};
  attachments_->setRowCount(0);
  text_->clear();
  html_->clear();
  fromView_->clear();
  toView_->clear();
  const MailRow* m = current();
  if (!m) return;
  fromView_->setText(m->from);
  toView_->setText(m->to);
  QString error;
  const auto d = intake_.detail(m->id, &error);
  if (!d) {
    status_->setText(error);
    return;
  }
  detail_ = *d;
  text_->setPlainText(detail_.bodyText);
  // A body that cannot be shown leaves the view empty.
  if (!detail_.bodyHtml.isEmpty()) html_->setHtml(decodeHtmlBody(detail_.bodyHtml));
  attachments_->setRowCount(int(detail_.attachments.size()));
  for (int r = 0; r < detail_.attachments.size(); ++r) {
    attachments_->setItem(r, 0, new QTableWidgetItem(detail_.attachments.at(r).name));
    attachments_->setItem(r, 1, new QTableWidgetItem(detail_.attachments.at(r).format));
  }
  if (!detail_.attachments.isEmpty()) attachments_->setCurrentCell(0, 0);
}

const MailAttachment* TLETTER_AGENT::currentAttachment() const {
  const int r = attachments_->currentRow();
  return r >= 0 && r < detail_.attachments.size() ? &detail_.attachments.at(r) : nullptr;
}

void TLETTER_AGENT::openBytes(const QString& name, const QByteArray& body) {
  if (files::isExecutableName(name) && ui::AskYesNo(files::executableQuestion(name)) != ui::kYes) return;
  QString error;
  const QString path = files::writeTempCopy(name, body, &error);
  if (path.isEmpty()) return ui::ShowInfo(error);
  if (!files::openWithDesktop(QUrl::fromLocalFile(path))) ui::ShowInfo(u("Не удалось открыть файл ") + name);
}

void TLETTER_AGENT::openMessage() {
  const MailRow* m = current();
  if (!m) return;
  QString error;
  const auto eml = intake_.eml(m->id, &error);
  if (!eml) return ui::ShowInfo(error);
  if (eml->isEmpty()) return ui::ShowInfo(u("Файл письма не сохранён сервисом приема почты."));
  openBytes(messageFileName(m->theme), *eml);
}

void TLETTER_AGENT::deleteMessage() {
  const MailRow* m = current();
  if (!m) return;
  if (ui::AskYesNo(u("Удалить письмо?")) != ui::kYes) return;
  QString error;
  const qint64 id = m->id;
  if (!intake_.deleteMessage(id, &error)) return ui::ShowInfo(error);
  // Gone from the grid at once; the list is read again behind it.
  updateRow(id);
  refresh();
}

void TLETTER_AGENT::openAttachment() {
  const MailAttachment* a = currentAttachment();
  if (!a) return;
  QString error;
  const auto data = intake_.attachmentData(a->id, &error);
  if (!data) return ui::ShowInfo(error);
  openBytes(attachmentFileName(a->name, a->format), *data);
}

void TLETTER_AGENT::saveAttachment() {
  const MailAttachment* a = currentAttachment();
  if (!a) return;
  const QString name = attachmentFileName(a->name, a->format);
  const QString path = savePathAsker() ? savePathAsker()(this, name)
                                       : kv::ui::saveFileName(this, u("Сохранить как"), name);
  if (path.isEmpty()) return;
  QString error;
  const auto data = intake_.attachmentData(a->id, &error);
  if (!data) return ui::ShowInfo(error);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(*data) != data->size() || !f.commit())
    ui::ShowInfo(u("Не удалось сохранить файл ") + path);
}

void TLETTER_AGENT::deleteAttachment() {
  const MailAttachment* a = currentAttachment();
  if (!a) return;
  if (ui::AskYesNo(u("Удалить файл?")) != ui::kYes) return;
  QString error;
  if (!intake_.deleteAttachment(a->id, &error)) return ui::ShowInfo(error);
  showCurrent();
}

void TLETTER_AGENT::createFromMessage(bool existing) {
  const MailRow* m = current();
  if (!m) return;
  const qint64 id = m->id;
  if (!existing && m->processed() && ui::AskYesNo(kMailAgainQuestion) != ui::kYes) return;
  const int answer = dialogShower() ? dialogShower()(*dialog_) : dialog_->exec();
  if (answer != QDialog::Accepted) return;
  const RunResult r = runMailToObject(session_, intake_, id, dialog_->options(existing), this);
  if (!r.message.isEmpty()) ui::ShowInfo(r.message);
  // The message's marks at once (what "Открыть..." reads), the list read again behind it.
  updateRow(id);
  // A cancelled pick opens nothing.
  if (existing && r.made && r.marked) openObject();
  refresh();
}

void TLETTER_AGENT::openObject() {
  const MailRow* m = current();
  if (!m || !m->processed() || m->idDoc <= 0) return;
  switch (m->typeDoc) {
    case int(MailObjectKind::Contract): {
      const QVariant number =
          session_.database().scalar(u("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {m->idDoc});
      if (!number.isValid()) return ui::ShowInfo(u("Договор, созданный по письму, удалён."));
      openContractCard(session_, m->idDoc, number.toString(), this);
      break;
    }
    case int(MailObjectKind::Counterparty):
      if (!session_.database().hasRows(u("SELECT 1 FROM ContrAgent WHERE \"Код\" = ?"), {m->idDoc}))
        return ui::ShowInfo(u("Контрагент, созданный по письму, удалён."));
      openCounterpartyCard(session_, m->idDoc, false, this);
      break;
    case int(MailObjectKind::Letter):
      if (!openLetterCard(session_, m->idDoc, this)) ui::ShowInfo(u("Письмо, созданное по письму, удалено."));
      break;
    default:
      ui::ShowInfo(u("Заявки пока не ведутся в этой системе."));
  }
  refresh();
}

void setCreateDialogShower(std::function<int(TCreateDocByLetter&)> shower) { dialogShower() = std::move(shower); }
void setMailSavePathAsker(std::function<QString(QWidget*, const QString&)> asker) { savePathAsker() = std::move(asker); }

namespace {

template <class T>
T* docked(QWidget* parent, shell::DockSlot slot) {
  auto* main = parent ? qobject_cast<shell::TForm1*>(parent->window()) : nullptr;
  return main ? qobject_cast<T*>(main->dockedList(slot)) : nullptr;
}

std::optional<MadeObject> newContract(Session& s, const MailHandOver& h, QWidget* parent) {
  const auto n = contractreg::askContractNumber(s, parent);
  if (!n) return std::nullopt;
  qint64 id = 0;
  if (!ui::runAndReport([&] {
        contractreg::NewContract c;
        c.number = n->number;
        c.type = n->type;
        c.note = h.text;
        c.mailId = h.mailId;
        id = contractreg::createContract(s, c);
      }))
    return std::nullopt;
  if (!h.files.isEmpty()) {
    QStringList pending = h.files;
    ui::runAndReport([&] {
      const files::AttachResult r = files::AddFilesToContract(s, id, pending);
      if (!r.failed.isEmpty()) ui::ShowInfo(r.failureMessage());
    });
  }
  openContractCard(s, id, n->number, parent);
  return MadeObject{id, contractDescription(s, id)};
}

std::optional<MadeObject> newCounterparty(Session& s, const MailHandOver& h, QWidget* parent) {
  qint64 id = 0;
  if (auto* list = docked<counterparties::CounterpartyListWindow>(parent, shell::DockSlot::Counterparties)) {
    id = list->addCounterparty(h.mailId, h.files);
  } else {
    counterparties::CounterpartyListWindow own(s, {}, parent);
    id = own.addCounterparty(h.mailId, h.files);
  }
  if (id <= 0) return std::nullopt;
  return MadeObject{id, u("Контрагент")};
}

std::optional<MadeObject> newLetter(Session& s, const MailHandOver& h, QWidget* parent) {
  const LetterHandOver handOver{h.text, h.mailId, h.files};
  AddedLetter added;
  if (auto* list = docked<TLIST_LETERS>(parent, shell::DockSlot::Letters)) {
    added = list->addLetter(handOver);
  } else {
    TLIST_LETERS own(s, 0, {}, false, parent);
    added = own.addLetter(handOver);
  }
  if (added.key <= 0) return std::nullopt;
  return MadeObject{added.key, added.description};
}

}  // namespace

void registerMailIntake() {
  shell::registerDockedList(shell::DockSlot::MailIntake, [](Session& s, QWidget* host) -> QWidget* {
    auto* w = new TLETTER_AGENT(s, host);
    if (auto* main = qobject_cast<shell::TForm1*>(host ? host->window() : nullptr)) {
      QPointer<TLETTER_AGENT> agent(w);
      QObject::connect(main, &shell::TForm1::mailIntakeStatusChanged, w, [agent, main] {
        if (!agent) return;
        agent->useExistingConnection();
        if (!main->mailIntakeStatus().isEmpty()) agent->statusLabel()->setText(main->mailIntakeStatus());
      });
    }
    return w;
  });
  registerMailObjectCreator(MailObjectKind::Contract, newContract);
  registerMailObjectCreator(MailObjectKind::Counterparty, newCounterparty);
  registerMailObjectCreator(MailObjectKind::Letter, newLetter);
}

}  // namespace kv::workflow::mail
