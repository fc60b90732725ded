#include "core/ui/skins.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

#include "core/ui/screenfit.h"


namespace kv::ui {

namespace {

// Our part of a widget's own style sheet sits between these, so a second call replaces it and
// whatever the window set itself stays.
const QString kBegin = QStringLiteral("/*kv-skin*/");
const QString kEnd = QStringLiteral("/*kv-skin-end*/");

bool isBlue(const QString& name) { return name.trimmed() == kSkinOffice2007Blue; }

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Sets the skin's fragment in w's own style sheet, leaving the rest of it as it was.
void setSkinFragment(QWidget* w, QString fragment) {
  QString base = w->styleSheet();
  const int b = base.indexOf(kBegin);
  if (b >= 0) {
    const int e = base.indexOf(kEnd, b);
    base.remove(b, e >= 0 ? e + kEnd.size() - b : base.size() - b);
  }
  base = base.trimmed();
  // A sheet of bare declarations cannot be mixed with rules: Qt reads bare declarations as "* {}".
  const bool fragmentHasRules = fragment.contains(u'{');
  const bool baseHasRules = base.contains(u'{');
  if (!base.isEmpty() && fragmentHasRules && !baseHasRules)
    base = QStringLiteral("* { %1 }").arg(base);
  else if (!base.isEmpty() && !fragmentHasRules && baseHasRules)
    fragment = QStringLiteral("* { %1 }").arg(fragment);
  QString sheet = base;
  if (!sheet.isEmpty()) sheet += u'\n';
  sheet += kBegin + fragment + kEnd;
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// What the widget's own code put in its sheet, without the skin's fragment.
QString ownSheet(const QWidget* w) {
  QString sheet = w->styleSheet();
  const int b = sheet.indexOf(kBegin);
  if (b >= 0) {
    const int e = sheet.indexOf(kEnd, b);
    sheet.remove(b, e >= 0 ? e + kEnd.size() - b : sheet.size() - b);
  }
  return sheet;
}

void setFormColour(QWidget* w, const QColor& c) {
  // A widget under a style sheet saves its palette when first polished and puts that one back
  // on later polishes; polished first, the colour set here is the one it keeps.
  w->ensurePolished();
  QPalette p = w->palette();
  if (p.color(QPalette::Window) != c || !w->testAttribute(Qt::WA_SetPalette)) {
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
  }
  if (!w->autoFillBackground()) w->setAutoFillBackground(true);
}

bool isExactly(const QWidget* w, const QMetaObject& mo) { return w->metaObject() == &mo; }

// Plain containers the skin colours: a frame or widget named as a panel, or a plain frame or
// widget that paints its own background. Qt's own inner widgets ("qt_...") are left alone.
bool isPanel(const QWidget* w) {
  if (w->objectName().startsWith(QLatin1String("qt_"))) return false;
  const bool plain = isExactly(w, QWidget::staticMetaObject) || isExactly(w, QFrame::staticMetaObject);
  const bool frame = qobject_cast<const QFrame*>(w) && !qobject_cast<const QAbstractScrollArea*>(w);
  if ((plain || frame) && w->objectName().contains(QLatin1String("panel"), Qt::CaseInsensitive))
    return true;
  return plain && w->autoFillBackground();
}

// The selected tab carries its caption colour and a stripe of its own, so it stands out from the
// others and no rule of an enclosing window decides its caption's colour.
QString tabRules(const SkinColors& c) {
  const QString border = hex(c.tab.darker(130));
  const QString idle = hex(c.form.darker(106));
  return QStringLiteral(
             "QTabBar::tab { background: %1; border: 1px solid %2; padding: 4px 10px; }"
             " QTabBar::tab:selected, QTabBar::tab:hover { background: %3; }"
             " QTabBar::tab:selected { color: %4; border-top: 3px solid %5; padding-top: 2px; }")
      .arg(idle, border, hex(c.tab), hex(c.tabText), hex(c.accent));
}

// The skin a window (or a part of one coloured as a root, a list docked in it) was given.
const char kSkinRootProperty[] = "kvSkinRoot";

// The skin of the nearest root above w, empty when none.
QString skinAbove(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QVariant skin = p->property(kSkinRootProperty);
    if (skin.isValid()) return skin.toString();
  }
  return {};
}

}  // namespace

QString skinStyleSheet(const QString& name) {
  static QMutex mutex;
  static QHash<QString, QString> cache;
  const QString skin = normalizedSkinName(name);
  QMutexLocker lock(&mutex);
  auto it = cache.constFind(skin);
  if (it != cache.constEnd()) return *it;
  QFile f(isBlue(skin) ? QStringLiteral(":/skins/office2007blue.qss") : QStringLiteral(":/skins/caramel.qss"));
  QString text;
  if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
  cache.insert(skin, text);
  return text;
}

void ApplySkin(const QString& skinName, QWidget* root) {
  if (!root) return;
  const SkinColors c = skinColors(skinName);
  const QString skin = normalizedSkinName(skinName);
  // Inside a window under the same skin the window's sheet reaches the part already: a sheet of
  // its own would only polish all of it once more (one it has is brought up to date).
  if (skinAbove(root) != skin || root->styleSheet().contains(kBegin)) setSkinFragment(root, skinStyleSheet(skinName));
  setFormColour(root, c.form);
  root->setProperty(kSkinRootProperty, skin);

  const QString tabs = tabRules(c);
  const QString tabWidgetSheet =
      QStringLiteral("QTabWidget::pane { background: %1; border: 1px solid %2; } ")
          .arg(hex(c.form), hex(c.tab.darker(130))) +
      tabs;
  const QString transparent = QStringLiteral("background: transparent;");

  const QList<QWidget*> all = root->findChildren<QWidget*>();
  for (QWidget* w : all) {
    // A part coloured as a root before (a list docked in a tab) would keep the old skin's sheet,
    // whose rules win over the window's below it.
    const QVariant partSkin = w->property(kSkinRootProperty);
    if (partSkin.isValid() && partSkin.toString() != skin) {
      setSkinFragment(w, skinStyleSheet(skinName));
      setFormColour(w, c.form);
      w->setProperty(kSkinRootProperty, skin);
    }
    if (qobject_cast<QTabWidget*>(w)) {
      setSkinFragment(w, tabWidgetSheet);
    } else if (qobject_cast<QTabBar*>(w)) {
      // The bar of a tab widget takes the widget's sheet; only a bar of its own gets one.
      if (!qobject_cast<QTabWidget*>(w->parentWidget())) setSkinFragment(w, tabs);
    } else if (qobject_cast<QLabel*>(w)) {
      // A label that sets its own background (a colour swatch of a legend) keeps it.
      if (!ownSheet(w).contains(QLatin1String("background"))) {
        if (w->autoFillBackground()) w->setAutoFillBackground(false);
        setSkinFragment(w, transparent);
      }
    } else if (qobject_cast<QCheckBox*>(w)) {
      // A check box never fills its background itself; a style sheet on it would make the
      // style sheet engine draw its indicator, which then loses its frame.
      if (w->autoFillBackground()) w->setAutoFillBackground(false);
    } else if (auto* area = qobject_cast<QScrollArea*>(w)) {
      setFormColour(area->viewport(), c.form);
    } else if (isPanel(w)) {
      // A narrow panel (a splitter strip, a colour mark) keeps its own colour.
      if (w->width() > 20) setFormColour(w, c.form);
    }
  }
  root->update();
}

namespace {

const char* const kFontFactor = "kvFontFactor";

// Under a style sheet a widget keeps the font it had when it was polished instead of following its
// parent's, so each one is set itself.
void setPointSize(QWidget* x, int base) {
  QFont f = x->font();
  if (f.pointSize() <= 0) return;  // sized in pixels
  const QVariant factor = x->property(kFontFactor);
  const int size = factor.isValid() ? std::max(1, qRound(base * factor.toDouble())) : base;
  if (f.pointSize() == size) return;
  f.setPointSize(size);
  x->setFont(f);
}

}  // namespace

void applyFontSize(QWidget* w, int pointSize) {
  if (!w || pointSize <= 0) return;
  setPointSize(w, pointSize);
  for (QWidget* c : w->findChildren<QWidget*>())
    if (c->window() == w->window()) setPointSize(c, pointSize);
  // A window open now grows to what its wrapped texts need; one shown later does so as it shows.
  if (w->isWindow() && w->isVisible()) growToWrappedTexts(w);
}

void setApplicationFontSize(int pointSize) {
  if (pointSize <= 0) return;
  QFont f = QApplication::font();
  if (f.pointSize() != pointSize) {
    f.setPointSize(pointSize);
    QApplication::setFont(f);
  }
  for (QWidget* top : QApplication::topLevelWidgets()) applyFontSize(top, pointSize);
}

void setRelativeFontSize(QWidget* w, double factor) {
  w->setProperty(kFontFactor, factor);
  QFont f = w->font();
  if (f.pointSize() > 0) f.setPointSize(std::max(1, qRound(QApplication::font().pointSize() * factor)));
  w->setFont(f);
}

}  // namespace kv::ui
