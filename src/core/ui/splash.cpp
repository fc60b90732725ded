#include "core/ui/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

namespace kv::ui {

namespace {

constexpr int kWidth = 513;
constexpr int kHeight = 256;
constexpr int kBarHeight = 17;

QPixmap splashPicture() {
  QPixmap pm(kWidth, kHeight - 1);
  QPainter p(&pm);
  QLinearGradient g(0, 0, kWidth, kHeight);
  g.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  g.setColorAt(1, QColor(0x2e, 0x8b, 0x8b));
  p.fillRect(pm.rect(), g);
  QFont f = p.font();
  f.setPixelSize(64);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(pm.rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, QStringLiteral("Kalvero"));
  return pm;
}

}  // namespace

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("TSplashScreen"));
  setFixedSize(kWidth, kHeight);

  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("Image1"));
  image_->setGeometry(0, 0, kWidth, kHeight - 1);
  image_->setPixmap(splashPicture());

  label_ = new QLabel(QStringLiteral("Пожалуйста подождите, идет загрузка программы..."), this);
  label_->setObjectName(QStringLiteral("Label1"));
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setGeometry(0, kHeight - kBarHeight - 40, kWidth, 24);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(0, kHeight - kBarHeight, kWidth, kBarHeight);
}

void TSplashScreen::showCentred() {
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  show();
  repaint();
}

void TSplashScreen::setProgress(int percent) {
  bar_->setValue(qBound(0, percent, 100));
  bar_->repaint();
}

void TSplashScreen::advance(int step) { setProgress(bar_->value() + step); }

int TSplashScreen::progress() const { return bar_->value(); }

}  // namespace kv::ui
