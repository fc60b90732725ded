#include "core/ui/shell/settingstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ui/commandbutton.h"
#include "core/ui/flowlayout.h"
#include "core/ui/screenfit.h"

namespace kv::shell {

namespace {

template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
  return named(new QPushButton(caption, parent), name);
}

QGroupBox* group(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  return g;
}

QSpinBox* horizonEditor(QWidget* parent, const QString& name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(1, 369);
  s->setSuffix(QStringLiteral(" дн."));
  s->setFixedWidth(90);
  return s;
}

QToolButton* pictureButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon) {
  auto* b = named(new QToolButton(parent), name);
  b->setText(text);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(48, 48));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  QWidget* body = kv::ui::scrollingBody(this);
  auto* bodyLayout = new QVBoxLayout(body);
  // The columns go under each other where the window is narrower than they are.
  auto* columns = new QWidget(body);
  auto* flow = new kv::ui::FlowLayout(columns, 6, 6);
  flow->setItemsAtTop(true);

  // Interface and colours.
  QGroupBox* ui = group(body, QStringLiteral("Настройки индивидуального интерфейса и цветовой схемы"));
  {
    auto* l = new QGridLayout(ui);
    styleOrange = named(new QRadioButton(QStringLiteral("Оранжевый интерфейс"), ui), "StyleOrange");
    styleBlue = named(new QRadioButton(QStringLiteral("Синий интерфейс"), ui), "StyleBlue");
    saveSkin = button(ui, "SpeedButton20", QStringLiteral("Сохранить"));
    comboFont = named(new QComboBox(ui), "comboFont");
    comboFont->addItems({QStringLiteral("10"), QStringLiteral("12")});
    tabLayout = button(ui, "SpeedButton13", QStringLiteral("Настройка порядка вкладок и их отображения"));
    help = kv::ui::helpButton(ui, "Image6", QStringLiteral("topic17.htm"));
    auto* note = named(new QLabel(QStringLiteral("Настройки стиля интерфейса полностью применяться после сохранения и "
                                                 "перезапуска программы!"),
                                  ui),
                       "Label98");
    note->setWordWrap(true);
    l->addWidget(styleOrange, 0, 0);
    l->addWidget(styleBlue, 0, 1);
    l->addWidget(saveSkin, 0, 2);
    l->addWidget(help, 0, 3, Qt::AlignRight);
    l->addWidget(new QLabel(QStringLiteral("Размер шрифта"), ui), 1, 0);
    l->addWidget(comboFont, 1, 1);
    l->addWidget(tabLayout, 2, 0, 1, 4);
    l->addWidget(note, 3, 0, 1, 4);
  }

  // Reference books.
  QGroupBox* books = group(body, QStringLiteral("Настройка справочников"));
  {
    auto* l = new QVBoxLayout(books);
    referenceBooks = button(books, "SpeedButton1", QStringLiteral("Редактировать справочники"));
    executors = button(books, "SpeedButton22", QStringLiteral("Исполнители и согласователи"));
    journal = button(books, "SpeedButton9", QStringLiteral("Журнал изменений"));
    templates = button(books, "SpeedButton5", QStringLiteral("Редактировать шаблоны"));
    cbRates = button(books, "SpeedButton23", QStringLiteral("Редактировать справочник ставок ЦБ"));
    numberRepeat = button(books, "SpeedButton15", QStringLiteral("Настройка повторения номеров договоров"));
    loadLocalDb = button(books, "SpeedButton12", QStringLiteral("Загрузка данных из локальной БД"));
    archive = button(books, "SpeedButton11", QStringLiteral("АРХИВ"));
    for (QPushButton* b : {referenceBooks, executors, journal, templates, cbRates, numberRepeat, loadLocalDb, archive})
      l->addWidget(b);
  }

  // Other settings.
  QGroupBox* other = group(body, QStringLiteral("Прочие настройки"));
  {
    auto* l = new QFormLayout(other);
    ndsDefault = named(new QSpinBox(other), "cxSpinEdit9");
    ndsDefault->setRange(0, 100);
    stavkaCb = named(new QDoubleSpinBox(other), "eSTAVKA_CB");
    stavkaCb->setRange(0, 1000);
    stavkaCb->setDecimals(4);
    kofNeust = named(new QSpinBox(other), "eKOF_NEUST");
    kofNeust->setRange(1, 100000);
    optimDog = named(new QCheckBox(QStringLiteral("Ускорение реестра договоров (откл. суммирования данных)"), other),
                     "checkOptimDog");
    saveOther = button(other, "SpeedButton21", QStringLiteral("Сохранить"));
    refreshAgents = button(other, "SpeedButton7", QStringLiteral("Обновить записи (контрагенты)"));
    auto* rate = new QWidget(other);
    auto* rl = new QHBoxLayout(rate);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(stavkaCb);
    rl->addWidget(new QLabel(QStringLiteral("/"), rate));
    rl->addWidget(kofNeust);
    l->addRow(QStringLiteral("НДС % по умолчанию"), ndsDefault);
    l->addRow(QStringLiteral("Коэф. неустойки (доля ставки)"), rate);
    l->addRow(optimDog);
    l->addRow(saveOther);
    l->addRow(refreshAgents);
  }

  // Reminders.
  QGroupBox* rem = group(body, QStringLiteral("Настройка напоминаний"));
  {
    auto* l = new QFormLayout(rem);
    openReminders = button(rem, "SpeedButton8", QStringLiteral("Открыть напоминания"));
    l->addRow(openReminders);
    const QStringList contractCaptions = {
        QStringLiteral("Напоминать об истечении срока платежа за "),
        QStringLiteral("Напоминать об истечении срока согласования за "),
        QStringLiteral("Напоминать об истечении срока этапа за "),
        QStringLiteral("Напоминать об истечении срока претензии за "),
        QStringLiteral("Напоминать о судебном заседании за "),
        QStringLiteral("Напоминать об окончании лицензии за "),
        QStringLiteral("Напоминать об окончании доп. соглашения за ")};
    for (int i = 0; i < contractCaptions.size(); ++i) {
      QSpinBox* s = horizonEditor(rem, QStringLiteral("cxSpinEdit%1").arg(i + 1));
      contractHorizons << s;
      l->addRow(contractCaptions.at(i), s);
    }
    const QStringList tenderCaptions = {QStringLiteral("Напоминать о дате проведения тендера за "),
                                        QStringLiteral("Напоминать о дате переторжки за "),
                                        QStringLiteral("Напоминать о сроке подачи предложения за "),
                                        QStringLiteral("Напоминать о сроке регистрации заявки за "),
                                        QStringLiteral("Напоминать о плановой дате договора за ")};
    for (int i = 0; i < tenderCaptions.size(); ++i) {
      QSpinBox* s = horizonEditor(rem, QStringLiteral("cxSpinEdit%1").arg(i + 10));
      tenderHorizons << s;
      l->addRow(tenderCaptions.at(i), s);
    }
    remindersOff = named(new QCheckBox(QStringLiteral("Отключить напоминания"), rem), "cxCheckBox1");
    offerTask = named(new QCheckBox(QStringLiteral("Предлагать создавать задачу"), rem), "checkCREATE_TAST");
    contractState = named(new QCheckBox(QStringLiteral("Состояние договора"), rem), "cxCheckBox12");
    saveSettings = button(rem, "SpeedButton16", QStringLiteral("Сохранить настройки"));
    l->addRow(remindersOff);
    l->addRow(offerTask);
    l->addRow(contractState);
    l->addRow(saveSettings);
  }

  // Mail.
  QGroupBox* mail = group(body, QStringLiteral("Настройки почты"));
  {
    auto* l = new QFormLayout(mail);
    mailServer = named(new QLineEdit(mail), "cxTextEdit5");
    mailLogin = named(new QLineEdit(mail), "cxTextEdit6");
    mailPassword = named(new QLineEdit(mail), "cxTextEdit7");
    mailPassword->setEchoMode(QLineEdit::Password);
    mailPort = named(new QSpinBox(mail), "cxSpinEdit8");
    mailPort->setRange(1, 65535);
    mailPort->setValue(25);
    mailSsl = named(new QCheckBox(QStringLiteral("SSL"), mail), "checkSSL");
    mailDebug = named(new QCheckBox(QStringLiteral("Выводить отладочную информацию"), mail), "showDebugInfo");
    mailTest = button(mail, "TestConnectButton", QStringLiteral("Тестировать подключение "));
    for (QWidget* w : {static_cast<QWidget*>(mailServer), static_cast<QWidget*>(mailLogin),
                       static_cast<QWidget*>(mailPassword)})
      w->setMinimumWidth(220);
    mailPort->setFixedWidth(90);
    l->addRow(QStringLiteral("Сервер"), mailServer);
    l->addRow(QStringLiteral("Логин"), mailLogin);
    l->addRow(QStringLiteral("Пароль"), mailPassword);
    l->addRow(QStringLiteral("Порт"), mailPort);
    mailPlainWarning = named(new QLabel(QStringLiteral("Без SSL письма и пароль шифруются, только если сервер "
                                                       "предлагает STARTTLS; иначе они передаются открытым текстом."),
                                        mail),
                             "mailPlainWarning");
    mailPlainWarning->setWordWrap(true);
    mailPlainWarning->setStyleSheet(QStringLiteral("color:#b00000;"));
    QObject::connect(mailSsl, &QCheckBox::toggled, mailPlainWarning, [w = mailPlainWarning](bool on) { w->setVisible(!on); });
    l->addRow(mailSsl);
    l->addRow(mailPlainWarning);
    l->addRow(mailDebug);
    l->addRow(mailTest);
  }

  QGroupBox* exchange = group(body, QStringLiteral("Настройки импорта/экспорта с Excel/1C"));
  {
    auto* l = new QVBoxLayout(exchange);
    importExportInfo = button(exchange, "SpeedButton19", QStringLiteral("Модуль импорта/экспорта с Excel/1C"));
    l->addWidget(importExportInfo);
  }

  QGroupBox* base = group(body, QStringLiteral("Работа с базой данных"));
  {
    auto* l = new QVBoxLayout(base);
    backup = button(base, "SpeedButton2", QStringLiteral("Резервное копирование"));
    synchronise = button(base, "SpeedButton6", QStringLiteral("Синхронизация баз данных"));
    exchange1C = button(base, "SpeedButton10", QStringLiteral("Обмен данными с 1С"));
    module = button(base, "SpeedButton17", QStringLiteral("Модуль"));
    auto* note = named(new QLabel(QStringLiteral("После любой операции с базой данных необходимо перезапустить программу"),
                                  base),
                       "Label5");
    note->setWordWrap(true);
    for (QPushButton* b : {backup, synchronise, exchange1C, module}) l->addWidget(b);
    l->addWidget(note);
  }

  QGroupBox* user = group(body, QStringLiteral("Настройки пользователя"));
  {
    auto* l = new QVBoxLayout(user);
    users = button(user, "SpeedButton3", QStringLiteral("Редактировать данные пользователей"));
    savePassword = button(user, "SpeedButton14", QStringLiteral("Запретить сохранение пароля"));
    l->addWidget(users);
    l->addWidget(savePassword);
  }

  QGroupBox* files = group(body, QStringLiteral("Настройки работы с файлами"));
  {
    auto* l = new QVBoxLayout(files);
    loadTextDoc = named(new QCheckBox(QStringLiteral("Загружать текст документов при добавлении файлов MS Word, Excel "
                                                     "и TXT (*.doc, *.docx, *.xls, *.xlsx и *.txt) "),
                                      files),
                        "checkLOAD_TEXT_DATE_DOC");
    loadTextPdf = named(new QCheckBox(QStringLiteral("Сканировать и загружать текст PDF-документов и картинок при "
                                                     "добавлении в файлы (*.pdf, *.png и *.jpg) "),
                                      files),
                        "checkLOAD_TEXT_DATE_PDF");
    saveFiles = button(files, "cxButton39", QStringLiteral("Сохранить настройки файлов"));
    auto* warning = new QLabel(QStringLiteral("ВНИМАНИЕ! Указание данных настроек может замедлить добавление файлов "
                                              "данного формата. Настройка применяется для всех пользователей."),
                               files);
    warning->setWordWrap(true);
    l->addWidget(warning);
    l->addWidget(loadTextDoc);
    l->addWidget(loadTextPdf);
    l->addWidget(saveFiles);
  }

  // Three columns of groups, each packed at the top.
  auto column = [&](std::initializer_list<QGroupBox*> groups) {
    auto* c = new QWidget(columns);
    auto* cl = new QVBoxLayout(c);
    cl->setContentsMargins(0, 0, 0, 0);
    for (QGroupBox* g : groups) {
      g->setParent(c);
      cl->addWidget(g);
    }
    flow->addWidget(c);
  };
  column({ui, books, other, user});
  column({rem});
  column({mail, exchange, base});
  bodyLayout->addWidget(columns);
  bodyLayout->addWidget(files);
  bodyLayout->addStretch(1);
}

InterfacePage::InterfacePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("interfacePage"));
  auto* l = new QVBoxLayout(this);
  auto* text = named(new QLabel(QStringLiteral("<h2>Kalvero</h2><p>Программа Kalvero состоит из четырёх основных "
                                               "модулей. Вкладки модулей можно расставить в нужном порядке и скрыть "
                                               "лишние.</p>"),
                                this),
                     "Label135");
  text->setWordWrap(true);
  l->addWidget(text);
  auto* row = new QHBoxLayout;
  tabLayout = pictureButton(this, "Image10", QStringLiteral("Порядок и отображение вкладок"),
                            QStyle::SP_FileDialogDetailedView);
  help = pictureButton(this, "Image11", QStringLiteral("Справка"), QStyle::SP_DialogHelpButton);
  videoLessons = pictureButton(this, "Image12", QStringLiteral("Видео уроки"), QStyle::SP_MediaPlay);
  row->addWidget(tabLayout);
  row->addWidget(help);
  row->addWidget(videoLessons);
  row->addStretch(1);
  l->addLayout(row);
  l->addStretch(1);
}

}  // namespace kv::shell
