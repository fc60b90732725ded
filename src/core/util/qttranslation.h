#pragma once
// Qt's own texts in Russian: the standard buttons of message boxes ("ОК", "Отмена"), the file,
// print and print-preview dialogs. Every program of the system calls this once after creating
// its application object.
class QTranslator;

namespace kv {

// Loads "qtbase_ru" from Qt's translations folder and installs it on the application (which
// owns it). nullptr when the file is missing: Qt's texts then stay English.
QTranslator* installQtTranslation();

// Russian as the default locale: the calendars with their day and month names, and the number
// forms of the editors. Every program calls this once at start, before its first window.
void setRussianLocale();

}  // namespace kv
