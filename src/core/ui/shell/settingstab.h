#pragma once
// The main window's two settings pages: "Настройки" (program and user settings in groups) and
// "Настройка интерфейса" (the start page). Only the controls; the main window binds them.
#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kv::shell {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);

  // "Настройки индивидуального интерфейса и цветовой схемы"
  QRadioButton* styleOrange = nullptr;  // StyleOrange
  QRadioButton* styleBlue = nullptr;    // StyleBlue
  QPushButton* saveSkin = nullptr;      // SpeedButton20
  QComboBox* comboFont = nullptr;       // items "10", "12"
  QPushButton* tabLayout = nullptr;     // SpeedButton13
  QToolButton* help = nullptr;          // Image6

  // "Настройка справочников"
  QPushButton* referenceBooks = nullptr;  // SpeedButton1
  QPushButton* executors = nullptr;       // SpeedButton22
  QPushButton* journal = nullptr;         // SpeedButton9
  QPushButton* templates = nullptr;       // SpeedButton5
  QPushButton* cbRates = nullptr;         // SpeedButton23
  QPushButton* numberRepeat = nullptr;    // SpeedButton15
  QPushButton* loadLocalDb = nullptr;     // SpeedButton12
  QPushButton* archive = nullptr;         // SpeedButton11

  // "Прочие настройки"
  QSpinBox* ndsDefault = nullptr;      // cxSpinEdit9
  QDoubleSpinBox* stavkaCb = nullptr;  // eSTAVKA_CB
  QSpinBox* kofNeust = nullptr;        // eKOF_NEUST
  QCheckBox* optimDog = nullptr;       // checkOptimDog
  QPushButton* saveOther = nullptr;    // SpeedButton21
  QPushButton* refreshAgents = nullptr;  // SpeedButton7

  // "Настройка напоминаний"
  QPushButton* openReminders = nullptr;  // SpeedButton8
  QList<QSpinBox*> contractHorizons;     // cxSpinEdit1..cxSpinEdit7
  QList<QSpinBox*> tenderHorizons;       // cxSpinEdit10..cxSpinEdit14
  QCheckBox* remindersOff = nullptr;     // cxCheckBox1
  QCheckBox* offerTask = nullptr;        // checkCREATE_TAST
  QCheckBox* contractState = nullptr;    // cxCheckBox12
  QPushButton* saveSettings = nullptr;   // SpeedButton16

  // "Настройки почты"
  QLineEdit* mailServer = nullptr;    // cxTextEdit5
  QLineEdit* mailLogin = nullptr;     // cxTextEdit6
  QLineEdit* mailPassword = nullptr;  // cxTextEdit7
  QSpinBox* mailPort = nullptr;       // cxSpinEdit8
  QCheckBox* mailSsl = nullptr;       // checkSSL
  QCheckBox* mailDebug = nullptr;     // showDebugInfo
  QLabel* mailPlainWarning = nullptr;  // shown while SSL is off: how the password travels
  QPushButton* mailTest = nullptr;    // TestConnectButton

  // "Настройки импорта/экспорта с Excel/1C"
  QPushButton* importExportInfo = nullptr;  // SpeedButton19

  // "Работа с базой данных"
  QPushButton* backup = nullptr;        // SpeedButton2
  QPushButton* synchronise = nullptr;   // SpeedButton6
  QPushButton* exchange1C = nullptr;    // SpeedButton10
  QPushButton* module = nullptr;        // SpeedButton17

  // "Настройки пользователя"
  QPushButton* users = nullptr;         // SpeedButton3
  QPushButton* savePassword = nullptr;  // SpeedButton14

  // "Настройки работы с файлами"
  QCheckBox* loadTextDoc = nullptr;   // checkLOAD_TEXT_DATE_DOC
  QCheckBox* loadTextPdf = nullptr;   // checkLOAD_TEXT_DATE_PDF
  QPushButton* saveFiles = nullptr;   // cxButton39
};

// "Настройка интерфейса": the product's four main modules and three pictures to click.
class InterfacePage : public QWidget {
  Q_OBJECT
 public:
  explicit InterfacePage(QWidget* parent = nullptr);
  QToolButton* tabLayout = nullptr;     // Image10
  QToolButton* help = nullptr;          // Image11
  QToolButton* videoLessons = nullptr;  // Image12
};

}  // namespace kv::shell
