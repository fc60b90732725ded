#pragma once
// The program's two skins, "Caramel" (orange) and "Office2007Blue" (blue): their colours, the
// choice kept in "userset.ini", and the walk that colours a window and everything in it.
#include <QString>

#include "core/settings/skinnames.h"

class QWidget;

namespace kv::ui {

// The skin's whole style sheet (built into the program), read once.
QString skinStyleSheet(const QString& name);

// Colours root and every widget below it (the whole tree, each once): the skin's style sheet on
// root, the form colour on root, scroll areas and panels wider than 20 pixels, the tab colour on
// tab widgets and tab bars, labels and check boxes made transparent. Other widgets keep theirs,
// except a window part that was coloured as a root itself (a list docked in a tab), which takes
// the new skin too. Safe to call on every show: a second call leaves the same state.
void ApplySkin(const QString& skinName, QWidget* root);

// Sets the point size of w's font and of every widget of its window to pointSize, or to its
// multiple for a text marked with setRelativeFontSize; fonts sized in pixels (a logo) and other
// windows inside are left as they are. 0 or less leaves every font as it is.
void applyFontSize(QWidget* w, int pointSize);

// The user's size for the whole program: the application's default font (the windows opened
// later start with it) and every window open now.
void setApplicationFontSize(int pointSize);

// A text that must stay apart from the rest (a heading): its size stays `factor` times the size
// of its window's text whatever size the user chooses.
void setRelativeFontSize(QWidget* w, double factor);

}  // namespace kv::ui
