/*
 * Lets the user point the program at its database file and then connect to it. The chosen path is
 * kept in the DatabaseLocation, not in the dialog: the list is refilled from it after each choice,
 * and connecting uses its folder. The connect step is passed in by the caller, and its outcome
 * decides whether the dialog closes and which of the two result flags is set.
 */
#include "core/ui/locationdialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/location.h"
#include "core/dialogs.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

// The location is held by reference, so it must outlive the dialog.
TForm7::TForm7(DatabaseLocation& location, ConnectFn connect, QWidget* parent)
    : QDialog(parent), location_(location), connect_(std::move(connect)) {
  setObjectName(QStringLiteral("TForm7"));
  setWindowTitle(QStringLiteral("Указать путь к базе данных"));
  auto* label = new QLabel(QStringLiteral("Выберите путь к базе данных "), this);
  label->setObjectName(QStringLiteral("Label1"));
  lb_ = new QListWidget(this);
  lb_->setObjectName(QStringLiteral("lb"));
  auto* choose = new QPushButton(QStringLiteral("Выбрать файл..."), this);
  choose->setObjectName(QStringLiteral("SpeedButton1"));
  auto* connectBtn = new QPushButton(QStringLiteral("Подключиться"), this);
  connectBtn->setObjectName(QStringLiteral("SpeedButton2"));
  auto* help = new QPushButton(QStringLiteral("Справка"), this);
  help->setObjectName(QStringLiteral("SpeedButton3"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(choose);
  buttons->addWidget(connectBtn);
  buttons->addStretch();
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(lb_);
  layout->addLayout(buttons);
  resize(560, 200);
  // With a size of zero or less the dialog keeps its default font, as setPointSize needs a
  // positive value.
  if (uiFontSize() > 0) {
    QFont f = font();
    f.setPointSize(uiFontSize());
    setFont(f);
  }

  QObject::connect(choose, &QPushButton::clicked, this, [this] {
    const QString file = kv::ui::openFileName(this, windowTitle(), location_.dbFolder(),
                                                      QStringLiteral("BKV (*.BKV *.bkv)"));
    chooseFile(file);
  });
  QObject::connect(connectBtn, &QPushButton::clicked, this, &TForm7::connectDatabase);
  QObject::connect(help, &QPushButton::clicked, this, [] { openHelpTopic(QStringLiteral("mdb_settings.htm")); });
  refreshList();
}

void TForm7::refreshList() {
  // addItems appends, so without this each refresh would repeat the lines.
  lb_->clear();
  lb_->addItems(location_.lines());
}

void TForm7::chooseFile(const QString& path) {
  // A failed save is reported, but the list is refreshed either way, so it shows what the location
  // holds now.
  if (!location_.choose(path))
    ShowInfo(QStringLiteral("Не удалось сохранить файл %1.").arg(location_.basePatPath()));
  refreshList();
}

void TForm7::connectDatabase() {
  try {
    // There are three outcomes: true accepts the dialog, false rejects it with exitRequested_ set,
    // and a DbError is shown while the dialog stays open for another file or try. The flags are
    // set before the dialog closes, so they are ready when exec returns.
    if (!connect_(location_.dbFolder())) {
      exitRequested_ = true;
      reject();
      return;
    }
    databaseOpened_ = true;
    accept();
  } catch (const db::DbError& e) {
    ShowRefusal(e);
  }
}

}  // namespace kv::ui
