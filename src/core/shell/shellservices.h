#pragma once
// Windows and background work of later subsystems that the main window's shell reaches: the
// settings tab's buttons that open other windows, and the hooks its timers and close call.
// Subsystems register them at start-up; a button whose window nobody registered stays disabled.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kv {
struct Session;
}

namespace kv::shell {

// The settings tab's buttons that open windows of other subsystems (objectName in brackets).
enum class ShellCommand {
  ReferenceBooks,         // "Редактировать справочники" (SpeedButton1)
  ExecutorsApprovers,     // "Исполнители и согласователи" (SpeedButton22)
  Templates,              // "Редактировать шаблоны" (SpeedButton5)
  CentralBankRates,       // "Редактировать справочник ставок ЦБ" (SpeedButton23)
  NumberRepeat,           // "Настройка повторения номеров договоров" (SpeedButton15)
  LoadFromLocalDb,        // "Загрузка данных из локальной БД" (SpeedButton12)
  Archive,                // "АРХИВ" (SpeedButton11)
  RefreshCounterparties,  // "Обновить записи (контрагенты)" (SpeedButton7)
  OpenReminders,          // "Открыть напоминания" (SpeedButton8)
  Backup,                 // "Резервное копирование" (SpeedButton2)
  Synchronise,            // "Синхронизация баз данных" (SpeedButton6)
  Exchange1C,             // "Обмен данными с 1С" (SpeedButton10)
};

using ShellAction = std::function<void(Session& session, QWidget* parent)>;

void registerShellCommand(ShellCommand command, ShellAction action);
bool isShellCommandRegistered(ShellCommand command);
// Runs the registered action; false when none is registered.
bool runShellCommand(ShellCommand command, Session& session, QWidget* parent);

// Background work of other subsystems that the main window's timers and close call.
struct ShellHooks {
  // The reminder scan with the reminder window's poll (one reminder tick). Errors are the hook's
  // own to report.
  std::function<void(Session&)> reminderTick;
  // True while the reminder window is on screen (the ticks then do not scan).
  std::function<bool()> reminderWindowShowing;
  // The count for "Календарь/Задачи (N)"; nullopt leaves the caption as it is.
  std::function<std::optional<int>(Session&)> taskCount;
  // The main grids' layouts into and out of "tboptions.ini".
  std::function<void(QWidget* mainWindow)> saveMainGridLayouts;
  std::function<void(QWidget* mainWindow)> restoreMainGridLayouts;
  // Runs when the post-login loader has docked the lists (the register's own setup).
  std::function<void(Session&, QWidget* mainWindow)> afterLoad;
  // Files dropped on the main window from the desktop; without it the window takes no drop.
  std::function<void(Session&, const QStringList& paths, QWidget* mainWindow)> filesDropped;
};

ShellHooks& shellHooks();

}  // namespace kv::shell
