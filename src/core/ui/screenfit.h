#pragma once
// Every window the program opens fits the screen it opens on: one larger than the screen's free
// area is made as large as that area (its layout scrolls or wraps what does not fit), and one that
// would open partly off the screen is moved onto it, its title bar included.
#include <QRect>

class QWidget;

namespace kv::ui {

// Installs the rule on the application, once at start. It also grows a window that is lower than
// its wrapped texts need at its width (a hint made longer by a larger font).
void keepWindowsOnScreen();

// Grows the window's height to what its layout needs at its width, when that is more.
void growToWrappedTexts(QWidget* window);

// The width a window needs for its title to show whole beside the title bar's buttons (the
// application's font in bold, as window managers draw titles).
int titleRoom(const QWidget* window);
// Widens a window narrower than that, as far as the screen's width allows.
void widenToTitle(QWidget* window, int screenWidth);

// The geometry (without the window manager's frame) a window of `geometry` takes on a screen whose
// free area is `available`: no larger than that area less the frame, at least `minimum`, its
// centre kept where it fits.
QRect fittedGeometry(const QRect& geometry, const QSize& minimum, const QRect& available);

// Fills `page` with a frameless scroll area and returns the widget inside it, to be laid out as the
// page would be: the page then asks for no more room than a small screen has.
QWidget* scrollingBody(QWidget* page);

}  // namespace kv::ui
