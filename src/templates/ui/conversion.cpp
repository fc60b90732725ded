#include "templates/ui/conversion.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

#include "core/dialogs.h"
#include "core/office/docconvert.h"
#include "core/ui/commandbutton.h"
#include "core/ui/dialogwindows.h"

namespace kv::templates {

std::optional<QByteArray> convertDocWithProgress(const QByteArray& doc, QWidget* parent) {
  if (!office::officeSuiteInstalled()) {
    ui::ShowInfo(office::docNeedsOfficeMessage());
    return std::nullopt;
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  QFuture<office::DocConversion> future =
      QtConcurrent::run([doc, cancel] { return office::convertDocToDocx(doc, cancel.get()); });
  QDialog window(parent);
  window.setObjectName(QStringLiteral("convertProgress"));
  window.setWindowTitle(QStringLiteral("Преобразование документа"));
  auto* lay = new QVBoxLayout(&window);
  lay->addWidget(new QLabel(QStringLiteral("Документ Word 97-2003 (.doc) преобразуется в формат .docx..."), &window));
  auto* bar = new QProgressBar(&window);
  bar->setRange(0, 0);
  lay->addWidget(bar);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* stop = ui::commandButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), &window);
  row->addWidget(stop);
  lay->addLayout(row);
  QObject::connect(stop, &QPushButton::clicked, &window, &QDialog::reject);
  QFutureWatcher<office::DocConversion> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &window, &QDialog::accept);
  watcher.setFuture(future);
  ui::applyUiFont(&window);
  window.setMinimumWidth(420);
  ui::centreOnMainWindow(&window);
  if (!future.isFinished() && window.exec() != QDialog::Accepted) {
    cancel->store(true);
    future.waitForFinished();
    return std::nullopt;
  }
  const office::DocConversion r = future.result();
  if (r.cancelled) return std::nullopt;
  if (!r.docx) ui::ShowInfo(r.error);
  return r.docx;
}

}  // namespace kv::templates
