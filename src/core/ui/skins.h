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

// Sets the point size of w's font and of every widget of that window that had w's size; 0 or
// less leaves the fonts as they are.
void applyFontSize(QWidget* w, int pointSize);

}  // namespace kv::ui
