#pragma once
// The program's two skins, "Caramel" (orange) and "Office2007Blue" (blue): their colours, the
// choice kept in "userset.ini", and the walk that colours a window and everything in it.
#include <QColor>
#include <QString>

class QWidget;

namespace kv::ui {

inline const QString kSkinCaramel = QStringLiteral("Caramel");
inline const QString kSkinOffice2007Blue = QStringLiteral("Office2007Blue");

struct SkinColors {
  QColor form;     // window and panel background
  QColor tab;      // selected and hovered tab
  QColor tabText;  // caption of the selected tab
  QColor accent;   // the stripe that marks the selected tab
};

// Any name other than the two skins gives the colours of "Caramel".
SkinColors skinColors(const QString& name);
// "Office2007Blue" stays; anything else is "Caramel".
QString normalizedSkinName(const QString& name);
// The "styles" value of "userset.ini" in the program folder, normalised; a missing or unreadable
// file or key gives "Caramel".
QString readSkinName(const QString& programFolder);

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
