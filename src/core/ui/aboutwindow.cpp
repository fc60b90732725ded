#include "core/ui/aboutwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/external.h"
#include "core/help/helppages.h"
#include "core/ui/skins.h"

namespace kv::ui {

namespace {

const QString kNoValue = QStringLiteral("—");

QPixmap logo() {
  constexpr int kSide = 96;
  QPixmap pm(kSide, kSide);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, kSide, kSide);
  g.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  g.setColorAt(1, QColor(0x2e, 0x8b, 0x8b));
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(2, 2, kSide - 4, kSide - 4), 18, 18);
  p.fillPath(rounded, g);
  QFont f = p.font();
  f.setPixelSize(60);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("K"));
  return pm;
}

// "mailto:" and the address; empty when there is no address.
QString mailtoAddress(const QString& email) {
  if (email.isEmpty()) return {};
  QUrl mail;
  mail.setScheme(QStringLiteral("mailto"));
  mail.setPath(email);
  return mail.toString(QUrl::FullyEncoded);
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLabel* valueLabel(QWidget* parent, const char* name) {
  QLabel* l = label(parent, name, kNoValue);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm4"));
  setWindowTitle(QStringLiteral("Kalvero"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* image = new QToolButton(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setAutoRaise(true);
  image->setIcon(QIcon(logo()));
  image->setIconSize(QSize(96, 96));
  image->setCursor(Qt::PointingHandCursor);
  connect(image, &QToolButton::clicked, this, &TForm4::openSite);

  QLabel* product = label(this, "Label6", QStringLiteral("Kalvero ") + appYear);
  QFont big = product->font();
  big.setBold(true);
  product->setFont(big);
  setRelativeFontSize(product, 1.6);

  auto* versionRow = new QHBoxLayout;
  versionRow->addWidget(label(this, "Label7", QStringLiteral("Версия : ")));
  versionRow->addWidget(label(this, "Label8", appVersion));
  versionRow->addStretch();

  QLabel* contacts = label(this, "Label9", QStringLiteral("Контакты"));
  QFont bold = contacts->font();
  bold.setBold(true);
  contacts->setFont(bold);

  phone_ = valueLabel(this, "Label5");
  email_ = valueLabel(this, "Label1");
  site_ = valueLabel(this, "RzURLLabel1");
  video_ = valueLabel(this, "RzURLLabel2");
  connect(email_, &QLabel::linkActivated, this, [this] { openWebAddress(mailtoAddress(emailText_)); });
  connect(site_, &QLabel::linkActivated, this, &TForm4::openSite);
  connect(video_, &QLabel::linkActivated, this, [this] { openWebAddress(videoAddress_); });

  copy_ = new QToolButton(this);
  copy_->setObjectName(QStringLiteral("RzToolButton4"));
  copy_->setText(QStringLiteral("Скопировать"));
  connect(copy_, &QToolButton::clicked, this,
          [this] { QApplication::clipboard()->setText(emailText_); });

  auto* grid = new QGridLayout;
  grid->addWidget(label(this, "Label2", QStringLiteral("Телефон : ")), 0, 0);
  grid->addWidget(phone_, 0, 1);
  grid->addWidget(label(this, "Label3", QStringLiteral("E-mail : ")), 1, 0);
  grid->addWidget(email_, 1, 1);
  grid->addWidget(copy_, 1, 2);
  grid->addWidget(label(this, "Label4", QStringLiteral("Веб-страница : ")), 2, 0);
  grid->addWidget(site_, 2, 1);
  grid->addWidget(label(this, "Label12", QStringLiteral("Видео уроки : ")), 3, 0);
  grid->addWidget(video_, 3, 1);
  grid->setColumnStretch(1, 1);

  auto* heading = new QVBoxLayout;
  heading->addWidget(product);
  heading->addLayout(versionRow);
  heading->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(image, 0, Qt::AlignTop);
  top->addLayout(heading, 1);

  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("SpeedButton1"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* choose = new QPushButton(QStringLiteral("Нас выбирают"), this);
  choose->setObjectName(QStringLiteral("SpeedButton2"));
  choose->setAutoDefault(false);
  connect(choose, &QPushButton::clicked, this, [] { openHelpTopic(kHelpChooseTopic); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(choose);
  buttons->addStretch();
  buttons->addWidget(close);

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addSpacing(8);
  v->addWidget(contacts);
  v->addLayout(grid);
  v->addSpacing(8);
  v->addLayout(buttons);
  v->addWidget(label(this, "Label11", appBuildText), 0, Qt::AlignRight);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm4::setLink(QLabel* l, const QString& shown, const QString& address) {
  // An address the program would refuse to open is shown as plain text, not as a link.
  if (shown.isEmpty()) {
    l->setTextFormat(Qt::PlainText);
    l->setText(kNoValue);
    return;
  }
  if (address.isEmpty()) {
    l->setTextFormat(Qt::PlainText);
    l->setText(shown);
    return;
  }
  l->setTextFormat(Qt::RichText);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  l->setOpenExternalLinks(false);
  l->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                 .arg(address.toHtmlEscaped(), shown.toHtmlEscaped()));
}

void TForm4::prepare(const InstallSettings& s, const QString& skinName) {
  applyUiFont(this);
  ApplySkin(skinName, this);

  phone_->setText(s.supportPhone.isEmpty() ? kNoValue : s.supportPhone);
  emailText_ = s.supportEmail;
  siteAddress_ = webAddressUrl(s.webSite) ? s.webSite : QString();
  videoAddress_ = webAddressUrl(s.videoLessonsUrl) ? s.videoLessonsUrl : QString();
  setLink(email_, s.supportEmail, mailtoAddress(s.supportEmail));
  setLink(site_, s.webSite, siteAddress_);
  setLink(video_, s.videoLessonsUrl, videoAddress_);
  copy_->setEnabled(!emailText_.isEmpty());
}

void TForm4::openSite() {
  if (!siteAddress_.isEmpty()) openWebAddress(siteAddress_);
}

void showAboutWindow(const InstallSettings& settings, const QString& skinName, QWidget* parent) {
  static QPointer<TForm4> w;
  QWidget* owner = parent ? parent->window() : nullptr;
  if (!w) {
    w = new TForm4(owner);
    if (auto* app = QCoreApplication::instance()) {
      QPointer<TForm4> p = w;
      QObject::connect(app, &QCoreApplication::aboutToQuit, [p] { delete p.data(); });
    }
  } else if (w->parentWidget() != owner) {
    w->setParent(owner, w->windowFlags());
  }
  w->prepare(settings, skinName);
  w->adjustSize();
  if (owner && owner->isVisible())
    w->move(owner->frameGeometry().center() - w->rect().center());
  else
    centreOnMainWindow(w);
  w->exec();
}

}  // namespace kv::ui
