#include "core/ui/progresswindow.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"

namespace kv::ui {

TFrUpdate::TFrUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFrUpdate"));
  setWindowTitle(QStringLiteral("Обновление записей"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The records being updated must not be edited meanwhile.
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(398, 64);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("cxProgressBar1"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  auto* v = new QVBoxLayout(this);
  v->addWidget(bar_);
}

void TFrUpdate::start(int maximum) {
  cancel_ = false;
  setMaximum(maximum);
  bar_->setValue(0);
  applyUiFont(this);
  centreOnMainWindow(this);
  running_ = true;
  show();
  repaint();
}

void TFrUpdate::finish() {
  running_ = false;
  close();
}

void TFrUpdate::setMaximum(int maximum) { bar_->setMaximum(qMax(0, maximum)); }
int TFrUpdate::maximum() const { return bar_->maximum(); }

void TFrUpdate::setPosition(int position) {
  bar_->setValue(qBound(bar_->minimum(), position, bar_->maximum()));
  bar_->repaint();
}
int TFrUpdate::position() const { return bar_->value(); }

void TFrUpdate::advance(int step) { setPosition(bar_->value() + step); }

void TFrUpdate::done(int r) {
  if (running_) cancel_ = true;
  running_ = false;
  QDialog::done(r);
}

bool runWithProgress(QWidget* parent, const QString& label, int maximum,
                     const std::function<void(const ProgressStep& step)>& work) {
  QProgressDialog progress(label, QStringLiteral("Отмена"), 0, maximum, parent);
  progress.setObjectName(QStringLiteral("importProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  const bool ok = runAndReport([&] {
    work([&](int done) {
      progress.setValue(done);
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
  });
  progress.reset();
  return ok;
}

}  // namespace kv::ui
