#pragma once
// The program's two skins by name and colour, and the choice kept in "userset.ini" (no widgets
// here: the windows apply them, see core/ui/skins.h).
#include <QColor>
#include <QString>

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

}  // namespace kv::ui
