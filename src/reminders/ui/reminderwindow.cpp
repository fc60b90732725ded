#include "reminders/ui/reminderwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "core/db/database.h"
#include "core/db/readworker.h"
#include "core/dialogs.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shapes/compactrows.h"
#include "core/shapes/listread.h"
#include "core/shell/shellservices.h"
#include "core/ui/commandbutton.h"
#include "core/ui/flowlayout.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shell/mainwindow.h"
#include "core/ui/shell/settingstab.h"
#include "core/ui/skins.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "reminders/ui/parammail.h"

namespace kv::reminders {

namespace {

struct Column {
  const char* field;
  const char* caption;
  bool check = false;  // a 0/1 column shown as a box
};

// The columns each list shows, and the columns of its contract's key and number.
struct ListDef {
  QList<Column> columns;
  const char* keyField;     // nullptr: the row opens nothing
  const char* numberField;
  bool toolbar = true;
};

const ListDef& listDef(ReminderKind kind) {
  static const std::array<ListDef, kReminderKinds> defs = {{
      {{{"TRUE_SEND", "Уведом. отправлено", true}, {"Doc_p_nom", "Номер договора"}, {"nom_plat", "Номер"},
        {"sosot", "Состояние"}, {"Data_graf", "Дата платежа"}, {"Summa_graf", "Сумма платежа"},
        {"data_plat", "Фактич. дата платежа"}, {"plat_sum", "Фактич. сумма"}, {"kontr", "Плательщик"},
        {"kontr_poluch", "Получатель"}, {"dop_p4", "Этап"}},
       "DOG_ID", "Doc_p_nom"},
      {{{"TRUE_SEND", "Уведом. отправлено", true}, {"Doc_kod_s", "Номер договора"}, {"data_soglas", "Дата согласования"},
        {"name_sog", "Согласователь"}, {"sost_soglas", "Состояние"}, {"Fact_sog", "Фактич. дата согласования"},
        {"dop5", "Этап"}, {"Dop1", "Пользователь"}, {"Coment", "Комментарий"}},
       "DOG_ID", "Doc_kod_s"},
      {{{"TRUE_SEND", "Уведом. отправлено", true}, {"Kod_doc_p", "Номер договора"}, {"Dop2", "Этап"},
        {"data_plat", "Дата начала"}, {"data_plat_e", "Дата окончания"}, {"Summa_plat", "Сумма"},
        {"Dop3", "Исполнитель"}, {"TEXT_MEMO", "Описание этапа"}, {"PODACH_AKT", "Дата передачи акта"},
        {"PODPIS_AKT", "Дата подписания акта"}},
       "DOG_ID", "Kod_doc_p"},
      {{{"TRUE_SEND", "Уведом. отправлено", true}, {"KOD_NOMER_DOC", "Номер договора"}, {"PREDMET", "Предмет претензии"},
        {"PERIOD_S", "Срок рассмотрения с"}, {"PERIOD_PO", "Срок рассмотрения по"}, {"STATUS", "Статус"},
        {"DATE_SMOTR", "Дата рассмотрения (планируемая)"}, {"DATE_SMOTR_FACT", "Дата рассмотрения (фактическая)"}},
       "DOG_ID", "KOD_NOMER_DOC"},
      {{{"NOMER", "Номер"}, {"DATE_SUD", "Дата слушания"}, {"SUMMA", "Цена иска"}, {"SUMMA_GOS", "Размер госпошлины"},
        {"ISTEC", "Истец"}, {"OTVET", "Ответчик"}, {"CHARAKTER", "Характер спора"}, {"PREDMET", "Предмет спора"}},
       nullptr, nullptr, false},
      {{{"NOMER", "Номер лицензии"}, {"NAME_LIC", "Название лицензии"}, {"DATE_START", "Дата выдачи"},
        {"DATE_END", "Дата окончания"}},
       nullptr, nullptr, false},
      {{{"TRUE_SEND", "Уведом. отправлено", true}, {"Dop2", "Номер договора"}, {"Name_Post", "Номер"},
        {"edit_summ", "Сумма"}, {"Contact_post", "Дата"}, {"DOP_START", "Дата начала"}, {"DOP_END", "Дата окончания"},
        {"DOP_STATUS", "Статус"}, {"Dop1", "Описание"}, {"DOP_COMMET", "Примечание"}},
       "DOG_ID", "Dop2"},
      {{{"IS_MAIL_SET", "Уведом. отправлено", true}, {"Data_z", "Дата заключения"}, {"Data_o", "Дата окончания"},
        {"summa", "Сумма"}, {"Noner_doc", "Номер"}, {"agent1", "Контрагенты"}, {"Dop_nomer", "Доп. номер"},
        {"Ispoln", "Исполнитель"}, {"Sost", "Состояние"}, {"Predmet", "Предмет"}, {"Dop3", "Пролонгация"},
        {"Papka", "Папка"}},
       "Код", "Noner_doc"},
  }};
  return defs[int(kind)];
}

// Rows that come after the first are handed to the grids this often, so a long read costs a few
// repaints a second and not one per chunk.
constexpr int kDrainMs = 250;
// Columns fit the rows of a first screen, not every row read.
constexpr int kFitRows = 40;
constexpr int kWidestColumn = 320;

shell::SmtpTestSettings mailOfMainWindow() {
  shell::SmtpTestSettings m;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<shell::TForm1*>(w)) {
      const shell::SettingsPage* p = main->settingsPage();
      m.server = p->mailServer->text().trimmed();
      m.login = p->mailLogin->text().trimmed();
      m.password = p->mailPassword->text();
      m.port = QString::number(p->mailPort->value());
      m.ssl = p->mailSsl->isChecked();
      break;
    }
  return m;
}

// One message sent off the window's thread; the window keeps painting meanwhile.
shell::SmtpSendResult sendWaiting(const shell::SmtpTestSettings& s, const shell::MailMessage& m) {
  QFutureWatcher<shell::SmtpSendResult> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<shell::SmtpSendResult>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run([s, m] { return shell::sendMail(s, m); }));
  if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return watcher.result();
}

QList<int> horizonsOfMainWindow() {
  QList<int> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<shell::TForm1*>(w)) {
      for (QSpinBox* sb : main->settingsPage()->contractHorizons) out << sb->value();
      break;
    }
  return out;
}

}  // namespace

// The rows of one list as read: the columns it shows, then the keys and marks its notices need,
// kept compactly (no item or map per cell).
class ReminderRows : public QAbstractTableModel {
 public:
  ReminderRows(const ListDef& def, bool notices, QObject* parent) : QAbstractTableModel(parent), def_(def) {
    for (const Column& c : def.columns) fields_ << QString::fromUtf8(c.field);
    auto need = [this](const char* f) {
      if (f && !fields_.contains(QString::fromUtf8(f), Qt::CaseInsensitive)) fields_ << QString::fromUtf8(f);
    };
    need(def.keyField);
    need(def.numberField);
    if (notices) {
      need("Код");  // the row the notice marks
      need("date_send");
    }
  }
  const QStringList& fields() const { return fields_; }
  int fieldIndex(const char* name) const {
    return name ? int(fields_.indexOf(QString::fromUtf8(name), 0)) : -1;
  }

  void clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  void add(std::vector<shapes::ListRead::Chunk>& chunks) {
    qsizetype n = 0;
    for (const auto& c : chunks) n += c.rows.size();
    if (n == 0) return;
    beginInsertRows({}, rowCount(), rowCount() + int(n) - 1);
    for (auto& c : chunks) rows_.take(c.rows);
    endInsertRows();
  }
  // The read is over: the store gives back what it held in reserve.
  void finish() { rows_.shrink(); }

  QVariant value(int row, int field) const { return field >= 0 ? rows_.value(row, field) : QVariant(); }
  QVariantMap rowMap(int row) const {
    QVariantMap out;
    if (row < 0 || row >= rowCount()) return out;
    for (int f = 0; f < fields_.size(); ++f) out.insert(fields_[f], rows_.value(row, f));
    return out;
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_.size(); }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(def_.columns.size());
  }
  Qt::ItemFlags flags(const QModelIndex& idx) const override {
    return idx.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
  }
  QVariant data(const QModelIndex& idx, int role) const override {
    if (!idx.isValid() || idx.column() >= def_.columns.size()) return {};
    const bool check = def_.columns.at(idx.column()).check;
    if (check && role == Qt::CheckStateRole)
      return rows_.value(idx.row(), idx.column()).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (check) return {};
    return reminderValueText(rows_.value(idx.row(), idx.column()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < def_.columns.size())
      return QString::fromUtf8(def_.columns.at(section).caption);
    return QAbstractTableModel::headerData(section, o, role);
  }

 private:
  const ListDef& def_;
  QStringList fields_;
  shapes::CompactRows rows_;
};

// ---- the window

TFormNap::TFormNap(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session) {
  setObjectName(QStringLiteral("TFormNap"));
  setWindowTitle(QStringLiteral("Напоминания"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* refreshButton = new QPushButton(QStringLiteral("Обновить"), this);
  refreshButton->setObjectName(QStringLiteral("refreshReminders"));
  connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
  auto* postponeButton = new QPushButton(QStringLiteral("Отложить напоминания до"), this);
  postponeButton->setObjectName(QStringLiteral("postponeReminders"));
  connect(postponeButton, &QPushButton::clicked, this, &TFormNap::postpone);
  postpone_ = new QDateTimeEdit(this);
  postpone_->setObjectName(QStringLiteral("postponeUntil"));
  postpone_->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
  postpone_->setCalendarPopup(true);
  bar->addWidget(refreshButton);
  bar->addWidget(postponeButton);
  bar->addWidget(postpone_);
  bar->addStretch(1);
  bar->addWidget(ui::helpButton(this, "reminderHelp", QStringLiteral("uvedomlenie.htm")));
  lay->addLayout(bar);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("reminderTabs"));
  for (int i = 0; i < kReminderKinds; ++i) {
    const auto kind = ReminderKind(i);
    const ListDef& d = listDef(kind);
    auto* page = new QWidget(tabs_);
    auto* pl = new QVBoxLayout(page);
    auto* grid = new QTableView(page);
    grid->setObjectName(QStringLiteral("reminderGrid%1").arg(i + 1));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    auto* model = new ReminderRows(d, hasNotices(kind), grid);
    grid->setModel(model);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setDefaultSectionSize(140);
    grid->horizontalHeader()->setResizeContentsPrecision(kFitRows);
    if (d.toolbar) {
      // Four long captions: the row wraps, so the window fits a small screen.
      auto* tb = new ui::FlowLayout;
      if (hasNotices(kind)) {
        auto* one = new QPushButton(QStringLiteral("Отправить автом. уведомление (Текущая строка)"), page);
        one->setObjectName(QStringLiteral("noticeCurrent%1").arg(i + 1));
        connect(one, &QPushButton::clicked, this, [this, kind] { sendNotices(kind, false); });
        auto* all = new QPushButton(QStringLiteral("Отправить автом. уведомление (Все)"), page);
        all->setObjectName(QStringLiteral("noticeAll%1").arg(i + 1));
        connect(all, &QPushButton::clicked, this, [this, kind] { sendNotices(kind, true); });
        auto* add = new QPushButton(QStringLiteral("Добавить в рассылку уведомлений"), page);
        add->setObjectName(QStringLiteral("mailingAdd%1").arg(i + 1));
        connect(add, &QPushButton::clicked, this, [this, kind] { addToMailing(kind); });
        tb->addWidget(one);
        tb->addWidget(all);
        tb->addWidget(add);
      }
      auto* excel = new QPushButton(QStringLiteral("Excel"), page);
      excel->setObjectName(QStringLiteral("reminderExcel%1").arg(i + 1));
      connect(excel, &QPushButton::clicked, this, [this, grid] {
        readToEnd();
        ui::ExportGridToExcel(grid, this);
      });
      tb->addWidget(excel);
      pl->addLayout(tb);
    }
    pl->addWidget(grid, 1);
    if (kind == ReminderKind::EndingContracts) {
      endingFooter_ = new QLabel(page);
      endingFooter_->setObjectName(QStringLiteral("endingFooter"));
      pl->addWidget(endingFooter_);
    }
    if (d.keyField)
      connect(grid, &QTableView::doubleClicked, this, [this, kind](const QModelIndex& idx) { openRow(kind, idx.row()); });
    grids_[i] = grid;
    models_[i] = model;
    tabs_->addTab(page, reminderCaption(kind));
  }
  {
    auto* page = new QWidget(tabs_);
    auto* pl = new QVBoxLayout(page);
    auto* tb = new QHBoxLayout;
    auto* send = new QPushButton(QStringLiteral("Отправить"), page);
    send->setObjectName(QStringLiteral("mailingSend"));
    connect(send, &QPushButton::clicked, this, [this] { sendMailingList(); });
    auto* remove = new QPushButton(QStringLiteral("Удалить"), page);
    remove->setObjectName(QStringLiteral("mailingRemove"));
    connect(remove, &QPushButton::clicked, this, &TFormNap::removeMailingRow);
    auto* excel = new QPushButton(QStringLiteral("Excel"), page);
    excel->setObjectName(QStringLiteral("mailingExcel"));
    tb->addWidget(send);
    tb->addWidget(remove);
    tb->addWidget(excel);
    tb->addStretch(1);
    pl->addLayout(tb);
    mailingGrid_ = new QTableView(page);
    mailingGrid_->setObjectName(QStringLiteral("mailingGrid"));
    mailingGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mailingGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    mailingGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    mailingGrid_->verticalHeader()->hide();
    mailingModel_ = new QStandardItemModel(0, 4, mailingGrid_);
    mailingModel_->setHorizontalHeaderLabels(
        {QStringLiteral("Тип"), QStringLiteral("Наименование"), QStringLiteral("E-MAIL"), QStringLiteral("Текст")});
    mailingGrid_->setModel(mailingModel_);
    mailingGrid_->horizontalHeader()->setDefaultSectionSize(200);
    mailingGrid_->horizontalHeader()->setStretchLastSection(true);
    connect(excel, &QPushButton::clicked, this, [this] { ui::ExportGridToExcel(mailingGrid_, this); });
    pl->addWidget(mailingGrid_, 1);
    progress_ = new QProgressBar(page);
    progress_->setObjectName(QStringLiteral("mailingProgress"));
    progress_->hide();
    pl->addWidget(progress_);
    tabs_->addTab(page, QStringLiteral("Рассылка уведомлений"));
  }
  mailDialog_ = new TFormParamMail(session_, this);
  runMailDialog = [](TFormParamMail& d) { return d.exec() == QDialog::Accepted; };
  lay->addWidget(tabs_, 1);
  failures_ = new QLabel(this);
  failures_->setObjectName(QStringLiteral("reminderFailures"));
  failures_->setWordWrap(true);
  failures_->setStyleSheet(QStringLiteral("color:#b00000;"));
  failures_->hide();
  lay->addWidget(failures_);
  resize(1180, 600);
  mailSettings = mailOfMainWindow;
  drainTimer_ = new QTimer(this);
  drainTimer_->setSingleShot(true);
  connect(drainTimer_, &QTimer::timeout, this, &TFormNap::takeRows);
  ui::ApplySkin(session_.skinName, this);
}

TFormNap::~TFormNap() { stopReads(); }

void TFormNap::refresh(const QList<int>& horizons) {
  horizons_ = horizons;
  refresh();
}

void TFormNap::refresh() {
  if (!session_.db || !session_.db->isOpen()) return;
  stopReads();
  const ReminderScope scope = reminderScope(session_, horizons_);
  counts_ = {};
  mailing_.clear();
  showMailing();
  for (int i = 0; i < kReminderKinds; ++i) {
    const auto kind = ReminderKind(i);
    fitted_[i] = false;
    // On screen the rows shown stay until the new ones come, so the grid does not flash empty.
    stale_[i] = isVisible();
    if (!stale_[i]) clearRows(i);
    const db::SqlPiece q = reminderListQuery(kind, scope, models_[i]->fields());
    if (q.isEmpty()) {
      clearRows(i);
      fitColumns(i);
      showCaption(i);
      continue;
    }
    reads_[i] = shapes::ListRead::start(session_.database().reader(), {q.sql, q.binds, std::nullopt, {}}, [this] {
      // On the worker's thread: the window takes the rows on its own.
      QMetaObject::invokeMethod(this, [this] { rowsArrived(); }, Qt::QueuedConnection);
    });
    if (!stale_[i]) showCaption(i);
  }
  showEndingFooter();
  showFailures();
  lastDrain_.invalidate();
  if (ui::ListForm::firstRowsWait() < 0) readToEnd();
}

void TFormNap::clearRows(int i) {
  stale_[i] = false;
  models_[i]->clear();
  if (ReminderKind(i) == ReminderKind::EndingContracts) endingSum_ = {};
}

bool TFormNap::reading() const {
  for (const auto& r : reads_)
    if (r) return true;
  return false;
}

void TFormNap::readToEnd() {
  for (int i = 0; i < kReminderKinds; ++i)
    while (reads_[i]) {
      reads_[i]->wait(-1);
      takeRows();
    }
}

void TFormNap::stopReads() {
  if (drainTimer_) drainTimer_->stop();
  for (auto& r : reads_)
    if (r) {
      r->cancel();
      r.reset();
    }
}

void TFormNap::rowsArrived() {
  if (!reading()) return;
  const qint64 since = lastDrain_.isValid() ? lastDrain_.elapsed() : kDrainMs;
  bool due = since >= kDrainMs;
  // A list's first rows and its end at once; the rows between a few times a second.
  for (int i = 0; i < kReminderKinds && !due; ++i)
    if (reads_[i] && (reads_[i]->ended() || !fitted_[i])) due = true;
  if (due)
    takeRows();
  else if (!drainTimer_->isActive())
    drainTimer_->start(int(kDrainMs - since));
}

void TFormNap::takeRows() {
  drainTimer_->stop();
  lastDrain_.restart();
  for (int i = 0; i < kReminderKinds; ++i) {
    if (!reads_[i]) continue;
    bool ended = false;
    std::vector<shapes::ListRead::Chunk> chunks = reads_[i]->take(&ended);
    if (stale_[i] && (ended || !chunks.empty())) clearRows(i);
    if (ReminderKind(i) == ReminderKind::EndingContracts) {
      const int at = models_[i]->fieldIndex("summa");
      for (const auto& c : chunks)
        for (int r = 0; r < c.rows.size(); ++r)
          if (const auto m = Money::parse(c.rows.value(r, at).toString())) endingSum_ += *m;
    }
    models_[i]->add(chunks);
    if (!fitted_[i] && models_[i]->rowCount() > 0) fitColumns(i);
    if (ended) {
      endRead(i);
    } else if (!chunks.empty()) {
      showCaption(i);
    }
  }
  showEndingFooter();
}

void TFormNap::endRead(int i) {
  const std::exception_ptr failure = reads_[i]->failure();
  reads_[i].reset();
  const auto kind = ReminderKind(i);
  if (failure) {
    // One list that cannot be read leaves the others, and keeps no rows.
    QString message;
    try {
      std::rethrow_exception(failure);
    } catch (const db::DbError& e) {
      message = e.message();
    } catch (const std::exception& e) {
      message = QString::fromUtf8(e.what());
    }
    clearRows(i);
    counts_.failures << reminderCaption(kind) + QStringLiteral(": ") + message;
    showFailures();
  }
  models_[i]->finish();
  counts_.counts[i] = models_[i]->rowCount();
  if (!fitted_[i]) fitColumns(i);
  showCaption(i, bool(failure));
}

void TFormNap::fitColumns(int i) {
  // Headers and the first screen's values whole, a long text kept within reach.
  fitted_[i] = true;
  QTableView* grid = grids_[i];
  grid->resizeColumnsToContents();
  for (int c = 0; c < models_[i]->columnCount(); ++c)
    grid->setColumnWidth(c, std::min(grid->columnWidth(c) + 8, kWidestColumn));
}

void TFormNap::showCaption(int i, bool failed) {
  tabs_->setTabText(i, reminderCaption(ReminderKind(i)) + (failed ? QStringLiteral(" (ошибка)")
                                                                   : QStringLiteral(" (%1)").arg(models_[i]->rowCount())));
}

void TFormNap::showEndingFooter() {
  const int n = models_[int(ReminderKind::EndingContracts)]->rowCount();
  endingFooter_->setText(QStringLiteral("Всего - %1    Сумма - %2").arg(n).arg(endingSum_.toText()));
}

void TFormNap::showFailures() {
  failures_->setText(counts_.failures.isEmpty() ? QString()
                                                : QStringLiteral("Не удалось прочитать: ") + counts_.failures.join(QStringLiteral("; ")));
  failures_->setVisible(!counts_.failures.isEmpty());
}

int TFormNap::rowCount(ReminderKind kind) const { return models_[int(kind)]->rowCount(); }

QVariantMap TFormNap::row(ReminderKind kind, int row) const { return models_[int(kind)]->rowMap(row); }

std::pair<qint64, QString> TFormNap::contractOf(ReminderKind kind, int row) const {
  const ReminderRows* m = models_[int(kind)];
  const ListDef& d = listDef(kind);
  if (row < 0 || row >= m->rowCount() || !d.keyField) return {0, {}};
  return {m->value(row, m->fieldIndex(d.keyField)).toLongLong(), m->value(row, m->fieldIndex(d.numberField)).toString()};
}

void TFormNap::openRow(ReminderKind kind, int row) {
  const auto [id, number] = contractOf(kind, row);
  if (id <= 0) return;
  if (!openContractCard(session_, id, number, this))
    ui::ShowInfo(QStringLiteral("Карточка договора недоступна в этой сборке программы."));
}

QList<NoticeResult> TFormNap::sendNotices(ReminderKind kind, bool allRows) {
  QList<NoticeResult> results;
  const ReminderRows* model = models_[int(kind)];
  // The rows to notify, by their place in the list; every row once all are read.
  int first = 0, last = -1;
  if (allRows) {
    readToEnd();
    last = model->rowCount() - 1;
  } else {
    first = last = grids_[int(kind)]->currentIndex().row();
    if (first < 0 || first >= model->rowCount()) return results;
  }
  if (last < first) return results;
  const shell::SmtpTestSettings settings = mailSettings ? mailSettings() : shell::SmtpTestSettings{};
  if (settings.server.trimmed().isEmpty()) {
    ui::ShowInfo(shell::smtpNoSettingsMessage());
    return results;
  }
  const MailSender send = sender ? sender : MailSender([settings](const shell::MailMessage& m) { return sendWaiting(settings, m); });
  int sent = 0, nobody = 0, skipped = 0;
  QStringList failures;
  for (int at = first; at <= last; ++at) {
    const QVariantMap row = model->rowMap(at);
    NoticeResult r;
    if (!ui::runAndReport([&] { r = sendAutoNotice(session_, kind, row, send, allRows); })) break;
    results << r;
    switch (r.outcome) {
      case NoticeOutcome::Sent: ++sent; break;
      case NoticeOutcome::NoRecipients: ++nobody; break;
      case NoticeOutcome::Skipped: ++skipped; break;
      case NoticeOutcome::Failed: failures << r.message; break;
    }
  }
  QString text = failures.isEmpty() ? QStringLiteral("Рассылка закончена!") : QStringLiteral("Рассылка закончена с ошибками.");
  text += QStringLiteral("\nОтправлено уведомлений: %1").arg(sent);
  if (nobody) text += QStringLiteral("\nБез получателей (не отправлено): %1").arg(nobody);
  if (skipped) text += QStringLiteral("\nУже отправлено сегодня: %1").arg(skipped);
  if (!failures.isEmpty()) text += QStringLiteral("\nНе отправлено из-за ошибки: %1").arg(failures.size());
  ui::ShowInfo(text, failures.join(QLatin1Char('\n')));
  refresh();
  return results;
}

void TFormNap::addToMailing(ReminderKind kind) {
  if (!hasNotices(kind)) return;
  const int at = grids_[int(kind)]->currentIndex().row();
  if (at < 0 || at >= rowCount(kind)) return;
  const QVariantMap picked = row(kind, at);
  const qint64 contractId = noticeContract(kind, picked);
  QString number;
  if (!ui::runAndReport([&] { number = noticeContractNumber(session_.database(), contractId); })) return;
  const Notice n = composeNotice(kind, picked, number);
  mailDialog_->prepare(contractId, n.subject, n.body);
  if (!runMailDialog || !runMailDialog(*mailDialog_)) return;
  for (const MailPick& p : mailDialog_->chosen()) mailing_ << MailingRow{n.subject, p.name, p.email, mailDialog_->text()};
  showMailing();
  ui::ShowInfo(QStringLiteral("Параметры переданы в рассылку"));
}

void TFormNap::showMailing() {
  if (!mailingModel_) return;
  mailingModel_->removeRows(0, mailingModel_->rowCount());
  for (const MailingRow& r : mailing_) {
    QString shown = r.text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* text = new QStandardItem(shown);
    text->setToolTip(r.text);
    mailingModel_->appendRow({new QStandardItem(r.type), new QStandardItem(r.name), new QStandardItem(r.email), text});
  }
}

QList<shell::SmtpSendResult> TFormNap::sendMailingList() {
  QList<shell::SmtpSendResult> results;
  if (mailing_.isEmpty()) {
    ui::ShowInfo(QStringLiteral("Список рассылки пуст: добавьте в него уведомления кнопкой \"Добавить в рассылку уведомлений\"."));
    return results;
  }
  const shell::SmtpTestSettings settings = mailSettings ? mailSettings() : shell::SmtpTestSettings{};
  if (settings.server.trimmed().isEmpty()) {
    ui::ShowInfo(shell::smtpNoSettingsMessage());
    return results;
  }
  const MailSender send = sender ? sender : MailSender([settings](const shell::MailMessage& m) { return sendWaiting(settings, m); });
  progress_->setRange(0, int(mailing_.size()));
  progress_->setValue(0);
  progress_->show();
  const QList<MailingRow> rows = mailing_;
  for (const MailingRow& r : rows) {
    results << sendMailing({r}, send);
    progress_->setValue(progress_->value() + 1);
  }
  progress_->hide();
  QStringList failures;
  for (const shell::SmtpSendResult& r : results)
    if (!r.ok) failures << r.message;
  QString text = failures.isEmpty() ? QStringLiteral("Рассылка закончена!") : QStringLiteral("Рассылка закончена с ошибками.");
  text += QStringLiteral("\nОтправлено писем: %1").arg(results.size() - failures.size());
  if (!failures.isEmpty()) text += QStringLiteral("\nНе отправлено из-за ошибки: %1").arg(failures.size());
  ui::ShowInfo(text, failures.join(QLatin1Char('\n')));
  return results;
}

void TFormNap::removeMailingRow() {
  const int row = mailingGrid_->currentIndex().row();
  if (row < 0 || row >= mailing_.size()) return;
  if (ui::AskYesNo(QStringLiteral("Удалить запись из рассылки?")) != ui::kYes) return;
  mailing_.removeAt(row);
  showMailing();
}

void TFormNap::postpone() {
  const QDateTime until = postpone_->dateTime();
  // A moment already passed would postpone nothing: the window would come straight back.
  if (until <= session_.now()) {
    ui::ShowInfo(QStringLiteral("Укажите дату и время позже текущего: напоминания откладываются до этого момента."));
    return;
  }
  emit postponed(until);
  postponing_ = true;
  close();
  postponing_ = false;
}

void TFormNap::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A date and a time: an hour from now may be tomorrow.
  postpone_->setDateTime(session_.now().addSecs(3600));
  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
    const QRect g = main->frameGeometry();
    move(g.center() - rect().center());
  }
}

void TFormNap::closeEvent(QCloseEvent* e) {
  if (!postponing_) emit closedByUser();
  QWidget::closeEvent(e);
}

void TFormNap::hideEvent(QHideEvent* e) {
  // Hidden by the program or the user (not minimised), it is shown again only after a refresh:
  // the rows are of no use meanwhile.
  if (!e->spontaneous()) {
    stopReads();
    for (int i = 0; i < kReminderKinds; ++i) clearRows(i);
  }
  QWidget::hideEvent(e);
}

// ---- the scan

ReminderScanner::ReminderScanner(QObject* parent) : QObject(parent) {
  connect(&dismissal_, &QFutureWatcher<ReminderCounts>::finished, this, &ReminderScanner::settleDismissal);
}

void ReminderScanner::settleDismissal() {
  if (!dismissalDue_) return;
  dismissalDue_ = false;
  dismissal_.waitForFinished();
  if (dismissal_.future().isResultReadyAt(0)) schedule_.dismissed(dismissal_.result(), dismissedOn_);
}

ReminderScanner& reminderScanner() {
  static auto* s = new ReminderScanner(qApp);
  return *s;
}

bool ReminderScanner::windowShowing() const { return window_ && window_->isVisible(); }

void ReminderScanner::ensureWindow(Session& session) {
  if (window_ && windowSession_ == &session) return;
  delete window_.data();
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<shell::TForm1*>(w)) main = w;
  window_ = new TFormNap(session, main);
  windowSession_ = &session;
  connect(window_, &TFormNap::postponed, this, [this](const QDateTime& until) { schedule_.postpone(until); });
  connect(window_, &TFormNap::closedByUser, this, [this] {
    if (!window_ || !windowSession_) return;
    const QDate today = windowSession_->now().date();
    if (!window_->reading()) {
      schedule_.dismissed(window_->counts(), today);
      return;
    }
    // Closed before its lists were all read: what it would have counted, counted on the worker
    // ahead of any later scan.
    const ReminderScope scope = reminderScope(*windowSession_, window_->horizons());
    settleDismissal();
    dismissedOn_ = today;
    dismissalDue_ = true;
    dismissal_.setFuture(
        windowSession_->db->reader().run<ReminderCounts>([scope](const db::Database& db) { return countReminders(db, scope); }));
  });
}

void ReminderScanner::tick(Session& session, const QList<int>& horizons) {
  if (!session.db || !session.db->isOpen() || windowShowing() || watcher_.isRunning()) return;
  if (!schedule_.scanDue(session.now())) return;
  const ReminderScope scope = reminderScope(session, horizons);
  Session* s = &session;
  disconnect(&watcher_, nullptr, this, nullptr);
  connect(&watcher_, &QFutureWatcher<ReminderCounts>::finished, this, [this, s, horizons] {
    ReminderCounts counts;
    try {
      counts = watcher_.result();
    } catch (const std::exception&) {
      return;  // the next tick tries again
    }
    counted(*s, counts, horizons);
  });
  watcher_.setFuture(session.db->reader().run<ReminderCounts>([scope](const db::Database& db) { return countReminders(db, scope); }));
}

ReminderCounts ReminderScanner::scanNow(Session& session, const QList<int>& horizons) {
  if (!session.db || !session.db->isOpen() || !schedule_.scanDue(session.now())) return {};
  const ReminderCounts counts = countReminders(session.database(), reminderScope(session, horizons));
  counted(session, counts, horizons);
  return counts;
}

void ReminderScanner::counted(Session& session, const ReminderCounts& counts, const QList<int>& horizons) {
  // A close still being counted counts first.
  settleDismissal();
  // Each failure once, in the window's line rather than a box over the user's work.
  QStringList fresh;
  for (const QString& f : counts.failures)
    if (!reported_.contains(f)) fresh << f;
  reported_ << fresh;
  emit scanned(counts);
  if (windowShowing() || !(schedule_.shouldOpen(counts, session.now().date()) || !fresh.isEmpty())) return;
  // Not over a modal dialog: the next tick shows it once the dialog has closed.
  if (QApplication::activeModalWidget()) return;
  ensureWindow(session);
  window_->refresh(horizons);
  window_->show();
}

void ReminderScanner::openByUser(Session& session, const QList<int>& horizons) {
  ensureWindow(session);
  window_->refresh(horizons);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void registerReminders() {
  shell::ShellHooks& h = shell::shellHooks();
  h.reminderTick = [](Session& session) { reminderScanner().tick(session, horizonsOfMainWindow()); };
  h.reminderWindowShowing = [] { return reminderScanner().windowShowing(); };
  shell::registerShellCommand(shell::ShellCommand::OpenReminders, [](Session& session, QWidget*) {
    reminderScanner().openByUser(session, horizonsOfMainWindow());
  });
}

}  // namespace kv::reminders
