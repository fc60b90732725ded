#include "goods/ui/exchange1cwindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/shellservices.h"
#include "core/ui/commandbutton.h"
#include "core/ui/progresswindow.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "contractregister/ui/contractregisterwindow.h"
#include "core/ui/filedialogs.h"

namespace kv::goods {

namespace {

QString xw(const char* s) { return QString::fromUtf8(s); }

// A preview of this many rows or fewer is fitted to its text; a longer one keeps its sizes.
constexpr int kFittedRows = 2000;

const char* kInstructions =
    "<ol>"
    "<li>Запустите 1С.</li>"
    "<li>Через меню «Файл \\ Открыть» откройте файл обработки из папки программы: "
    "«ВыгрузкаПлатежей.epf» для интегрированной конфигурации 1С 8.2, «ВыгрузкаПлатежейБП.epf.epf» для "
    "конфигурации бухгалтерского учёта, «ВыгрузкаПлатежейБГУ.epf.epf» для конфигурации бухгалтерского "
    "учёта государственных учреждений.</li>"
    "<li>Укажите период и файл, в который будут выгружены данные, и выполните выгрузку.</li>"
    "<li>В этой программе откройте «Настройки \\ Обмен данными с 1С».</li>"
    "<li>Нажмите «Выбрать файл».</li>"
    "<li>Выберите выгруженный файл и дождитесь, пока данные появятся на вкладке «Данные».</li>"
    "<li>Нажмите «Загрузить».</li>"
    "</ol>"
    "<p>Если в файле указан номер договора, которого нет в базе, договор создаётся автоматически; иначе данные "
    "добавляются к существующему договору. Загруженные данные видны в карточке договора на вкладке "
    "«Сведения из 1С».</p>";

}  // namespace

// The preview: the shown fields of the records.
class ExchangeRowsModel : public QAbstractTableModel {
 public:
  explicit ExchangeRowsModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int f = 0; f < kExchangeFieldCount; ++f)
      if (exchangeFields()[size_t(f)].caption) shown_ << f;
  }
  void setRecords(const QList<ExchangeRecord>* r) {
    beginResetModel();
    records_ = r;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !records_ ? 0 : int(records_->size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!records_ || role != Qt::DisplayRole) return {};
    return (*records_)[index.row()][ExchangeField(shown_[index.column()])];
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return QAbstractTableModel::headerData(section, o, role);
    return xw(exchangeFields()[size_t(shown_.value(section))].caption);
  }

 private:
  const QList<ExchangeRecord>* records_ = nullptr;
  QList<int> shown_;
};

TFormIM1C::TFormIM1C(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(xw("TFormIM1C"));
  setWindowTitle(xw("Загрузка данных из 1С"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  open_ = ui::commandButton(xw("Выбрать файл"), xw("btnOpen"), this);
  load_ = ui::commandButton(xw("Загрузить"), xw("btnLoad"), this);
  auto* print = ui::commandButton(xw("Печать"), xw("btnPrint"), this);
  auto* excel = ui::commandButton(xw("Excel"), xw("btnExcel"), this);
  auto* html = ui::commandButton(xw("HTML"), xw("btnHtml"), this);
  for (QPushButton* b : {open_, load_, print, excel, html}) bar->addWidget(b);
  bar->addStretch(1);
  lay->addLayout(bar);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(xw("tabs"));
  grid_ = new QTableView(tabs_);
  grid_->setObjectName(xw("gridData"));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setWordWrap(true);
  grid_->horizontalHeader()->setMaximumSectionSize(280);
  model_ = new ExchangeRowsModel(this);
  grid_->setModel(model_);
  tabs_->addTab(grid_, xw("Данные"));
  log_ = new QListWidget(tabs_);
  log_->setObjectName(xw("listLog"));
  tabs_->addTab(log_, xw("Лог загрузки"));
  auto* help = new QTextBrowser(tabs_);
  help->setObjectName(xw("textInstructions"));
  help->setHtml(xw(kInstructions));
  tabs_->addTab(help, xw("Инструкции по выгрузке данных из 1С"));
  lay->addWidget(tabs_, 1);

  connect(open_, &QPushButton::clicked, this, [this] { chooseFile(); });
  connect(load_, &QPushButton::clicked, this, [this] { load(); });
  connect(print, &QPushButton::clicked, this, [this] { ui::PrintGrid(grid_, windowTitle(), this); });
  connect(excel, &QPushButton::clicked, this, [this] { ui::ExportGridToExcel(grid_, this); });
  connect(html, &QPushButton::clicked, this, [this] { ui::ExportGridToHtml(grid_, this); });
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(900, 600);
}

TFormIM1C::~TFormIM1C() = default;

bool TFormIM1C::chooseFile(const QString& given) {
  if (running_) return false;
  model_->setRecords(nullptr);
  records_.clear();
  QString path = given;
  if (path.isEmpty())
    path = kv::ui::openFileName(this, xw("Файл выгрузки из 1С"), QString(), xw("Файлы выгрузки из 1С (*.1cds)"));
  if (path.isEmpty()) return false;
  QString error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::optional<QList<ExchangeRecord>> read = readExchangeFileAt(path, &error);
  if (read) sortByContractNumber(*read);
  QApplication::restoreOverrideCursor();
  if (!read) {
    ui::ShowInfo(error);
    return false;
  }
  records_ = std::move(*read);
  model_->setRecords(&records_);
  if (records_.size() <= kFittedRows) {
    grid_->resizeColumnsToContents();
    grid_->resizeRowsToContents();
  }
  tabs_->setCurrentWidget(grid_);
  return true;
}

bool TFormIM1C::load() {
  if (running_) return false;
  log_->clear();
  running_ = true;
  open_->setEnabled(false);
  load_->setEnabled(false);
  const bool ok = ui::runWithProgress(this, xw("Загрузка данных из 1С..."), int(records_.size()),
                                      [&](const ui::ProgressStep& step) {
                                        result_ = loadExchangeRecords(session_, records_, step);
                                      });
  running_ = false;
  open_->setEnabled(true);
  load_->setEnabled(true);
  if (!ok) return false;
  if (result_.cancelled) {
    ui::ShowInfo(xw("Загрузка прервана. Данные не загружены."));
    return false;
  }
  log_->addItems(result_.log);
  if (result_.loaded > 0 && afterLoad) afterLoad();
  ui::ShowInfo(kExchangeLoaded);
  return true;
}

void registerExchange1C() {
  shell::registerShellCommand(shell::ShellCommand::Exchange1C, [](Session& session, QWidget* parent) {
    TFormIM1C window(session, parent);
    window.afterLoad = [parent] {
      // The new contracts and rows show in the register; "Всего договоров" follows.
      if (parent)
        for (auto* w : parent->window()->findChildren<contractreg::ContractRegisterWindow*>()) {
          w->list()->reloadFolders();
          w->list()->reload();
        }
      notifyContractCountChanged();
    };
    window.exec();
  });
}

}  // namespace kv::goods
