/*
 * Lets the user pick a database and a safety-copy path, then runs repairDatabase on a worker
 * thread and shows the outcome in a coloured status line. Both paths live only in the edit fields
 * and are checked when a button needs them. A non-null worker_ marks a running repair: it blocks a
 * second start and holds back closing. The worker touches no widgets; its result comes back
 * through the thread's finished signal, which is handled on the window's thread.
 */
#include "recoverywindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace kv::recovery {

namespace {

const QString kTitle = QStringLiteral("Восстановление БД");

// Date and time as the Russian short date and long time forms.
QString stamp(const QDateTime& at) { return at.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")); }

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(kTitle);
  // With CustomizeWindowHint only the listed decorations appear, so there is no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* root = new QVBoxLayout(this);
  // The window follows the layout's size hint: it can't be resized by hand, but grows when a long
  // status wraps onto more lines.
  root->setSizeConstraint(QLayout::SetFixedSize);
  root->addWidget(new QLabel(QStringLiteral("1. Выберите файл базы данных"), this));
  auto* row1 = new QHBoxLayout;
  eBD = new QLineEdit(this);
  eBD->setObjectName(QStringLiteral("eBD"));
  eBD->setMinimumWidth(460);
  selectBD = new QPushButton(QStringLiteral("Выбрать"), this);
  selectBD->setObjectName(QStringLiteral("selectBD"));
  row1->addWidget(eBD);
  row1->addWidget(selectBD);
  root->addLayout(row1);

  root->addWidget(new QLabel(QStringLiteral("2. Выберите путь для создания резервной копии базы данных"), this));
  auto* row2 = new QHBoxLayout;
  eCopy = new QLineEdit(this);
  eCopy->setObjectName(QStringLiteral("eCopy"));
  selectCopy = new QPushButton(QStringLiteral("Выбрать"), this);
  selectCopy->setObjectName(QStringLiteral("selectCopy"));
  row2->addWidget(eCopy);
  row2->addWidget(selectCopy);
  root->addLayout(row2);

  ls = new QLabel(this);
  ls->setObjectName(QStringLiteral("ls"));
  ls->setWordWrap(true);
  ls->setMinimumWidth(540);
  setStatus(QStringLiteral("Статус:"), "blue");
  root->addWidget(ls);

  auto* row3 = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("3. Восстановить БД"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
  auto* warning = new QLabel(
      QStringLiteral("Восстановление базы данных может занять довольно продолжительное время. Не закрывайте "
                     "программу до завершения выполнения. Также не рекомендуется запускать и работать в программе "
                     "\"Kalvero\" во время выполнения восстановления базы данных. "),
      this);
  warning->setObjectName(QStringLiteral("warning"));
  warning->setWordWrap(true);
  warning->setStyleSheet(QStringLiteral("color: maroon;"));
  warning->setMinimumWidth(380);
  row3->addWidget(Button1, 0, Qt::AlignTop);
  row3->addWidget(warning, 1);
  root->addLayout(row3);

  connect(selectBD, &QPushButton::clicked, this, &TForm1::selectBDClick);
  connect(selectCopy, &QPushButton::clicked, this, &TForm1::selectCopyClick);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// Destroying the window during a repair blocks here until the repair ends, since a running QThread
// must not be deleted.
TForm1::~TForm1() {
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

void TForm1::setStatus(const QString& text, const char* colour) {
  ls->setText(text);
  ls->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
  // The colour is also kept as a property, so it can be read without parsing the style sheet.
  ls->setProperty("statusColour", QLatin1String(colour));
}

void TForm1::message(const QString& text) {
  if (messageHook) {
    messageHook(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::selectBDClick() {
  const QString f = QFileDialog::getOpenFileName(this, {}, eBD->text(), QStringLiteral("БД Kalvero (*.BKV)"));
  if (!f.isEmpty()) eBD->setText(QDir::toNativeSeparators(f));
}

void TForm1::selectCopyClick() {
  // The database is checked first because its folder is where the save dialog opens.
  if (auto m = checkDatabaseChoice(eBD->text())) {
    message(*m);
    return;
  }
  const QString chosen = saveDialogHook ? saveDialogHook()
                                        : QFileDialog::getSaveFileName(this, {}, QFileInfo(eBD->text()).absolutePath(),
                                                                       QStringLiteral("Резервная копия КВ (*.RBC)"));
  // A cancelled dialog gives an empty name and leaves the earlier path in place.
  if (chosen.isEmpty()) return;
  // Choosing /data/base fills the field with /data/base.RBC, in the platform's separators.
  eCopy->setText(QDir::toNativeSeparators(safetyCopyPath(chosen)));
}

void TForm1::Button1Click() {
  // The slot is public and can be called while the button is disabled, so the running worker is
  // tested as well.
  if (worker_) return;
  if (auto m = checkRepairInput(eBD->text(), eCopy->text())) {
    message(*m);
    return;
  }
  setStatus(QStringLiteral("Статус: восстановление БД"), "blue");
  started_ = QDateTime::currentDateTime();
  Button1->setEnabled(false);
  // The paths and options are copied before the start, so edits made in the window during the run
  // don't reach the worker.
  const QString database = eBD->text();
  const QString copy = eCopy->text();
  const RepairOptions opts = options;
  // Both lambdas share ownership of the result. The worker writes it before finished is emitted
  // and the window reads it only afterwards, so no lock is needed.
  auto result = std::make_shared<RepairResult>();
  worker_ = QThread::create([database, copy, opts, result] { *result = repairDatabase(database, copy, opts); });
  // Connected before start() so that even a very short run is noticed. With this as context, the
  // lambda runs on the window's thread and is dropped if the window is destroyed first.
  connect(worker_, &QThread::finished, this, [this, result] {
    worker_->deleteLater();
    // Must be cleared before onRepairFinished, whose close() would otherwise be refused by
    // closeEvent as if the repair were still running.
    worker_ = nullptr;
    onRepairFinished(*result);
  });
  worker_->start();
}

// CopyMissing and Failed both take the red branch and differ only in the error text and the
// emitted value.
void TForm1::onRepairFinished(const RepairResult& r) {
  const QString end = stamp(QDateTime::currentDateTime());
  Button1->setEnabled(true);
  if (r.outcome == RepairOutcome::Done) {
    QString text = QStringLiteral("Статус: восстановление БД завершено. Начато в ") + stamp(started_) +
                   QStringLiteral(" завершено в ") + end;
    if (r.recovered)
      text += QStringLiteral(". Файл был повреждён: прочитанные данные восстановлены программой sqlite3");
    setStatus(text, "green");
  } else {
    setStatus(QStringLiteral("Статус: ошибка при восстановлении БД. ") + stamp(started_) + QStringLiteral(" завершено в ") +
                  end + QStringLiteral(" текст ошибки : ") + r.error,
              "red");
    // The box is modal, so on failure the signal and any delayed close wait until the user
    // dismisses it.
    message(r.error);
  }
  emit repairFinished(int(r.outcome));
  if (closePending_) close();
}

void TForm1::closeEvent(QCloseEvent* e) {
  // The repair is not cut off half way: the window closes when it ends.
  if (worker_) {
    // Remembers the request, and onRepairFinished repeats the close once worker_ is null.
    closePending_ = true;
    e->ignore();
    return;
  }
  e->accept();
}

}  // namespace kv::recovery
