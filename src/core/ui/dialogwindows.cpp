/*
 * Implements the program's message, question and input windows and installs them as the default
 * dialogs. WidgetDialogs makes each kind of window on first need and reuses it, so every ask or
 * showText first resets what the last use left behind. It then sizes and centres the window with
 * prepare, runs it modally and returns the stored answer. Closing a question without pressing a
 * button gives the answer set before exec. A window that is already open is not reused; a
 * temporary one takes the second call.
 */
#include "core/ui/dialogwindows.h"

#include <QCoreApplication>

#include "core/ui/helpwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::ui {

namespace {

const QString kCaption = QStringLiteral("Сообщение");

// A fixed border with only the close button in the title bar.
void setDialogFrame(QDialog* d) {
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint);
  d->setWindowTitle(kCaption);
  d->setModal(true);
}

QLabel* textLabel(const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);  // callers pass names and file paths, never markup
  l->setMinimumWidth(360);
  l->setMinimumHeight(48);
  return l;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumWidth(90);
  return b;
}

QToolButton* helpButton(const char* name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(parent->style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setToolTip(QStringLiteral("Справка"));
  // Kept out of the focus order, so Tab moves only between the input and the answers.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  row->addStretch();
  return row;
}

// The order matters: the font changes the size the layout asks for, and centring needs the final
// size.
void prepare(QDialog* d) {
  applyUiFont(d);
  d->adjustSize();
  centreOnMainWindow(d);
}

}  // namespace

void applyUiFont(QWidget* w) {
  // Starts from the application's font each time, so a reused window does not keep an older size.
  // A size of zero or less leaves the application's own.
  QFont f = QApplication::font();
  if (uiFontSize() > 0) f.setPointSize(uiFontSize());
  w->setFont(f);
}

// The anchor is a visible main window, and the active one wins when there are several. Failing
// that it is the active window, unless that is w itself, and then the primary screen. With none of
// these the window is not moved.
void centreOnMainWindow(QWidget* w) {
  QWidget* anchor = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets()) {
    if (t != w && t->isVisible() && qobject_cast<QMainWindow*>(t)) {
      anchor = t;
      if (t == QApplication::activeWindow()) break;
    }
  }
  if (!anchor && QApplication::activeWindow() != w) anchor = QApplication::activeWindow();
  QPoint centre;
  if (anchor) {
    centre = anchor->frameGeometry().center();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    centre = s->availableGeometry().center();
  } else {
    return;
  }
  // With the anchor's centre at (800, 450) a window of 400 by 200 goes to (600, 350).
  w->move(centre - QPoint(w->width() / 2, w->height() / 2));
}

void resizeWithinScreen(QWidget* w, const QSize& want) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const QRect avail = s ? s->availableGeometry() : QRect();
  // The margins leave room around the window: an available area of 1920 by 1040 limits it to 1900
  // by 980, so a wish for 2000 by 900 becomes 1900 by 900. Without a known screen the wish is used
  // as it is.
  w->resize(avail.isValid() ? want.boundedTo(avail.size() - QSize(20, 60)) : want);
}

// ---- information box ----

TQMESS::TQMESS(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TQMESS"));
  setDialogFrame(this);
  label_ = textLabel("cxLabel1", this);
  auto* close = button("cxButton1", QStringLiteral("Закрыть"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  details_ = button("detailsButton", QStringLiteral("Подробнее"), this);
  // Keeps Enter for the close button even when the details button is shown.
  details_->setAutoDefault(false);
  details_->hide();
  detailText_ = new QPlainTextEdit(this);
  detailText_->setObjectName(QStringLiteral("detailsText"));
  detailText_->setReadOnly(true);
  detailText_->setMinimumSize(460, 120);
  detailText_->hide();
  connect(details_, &QPushButton::clicked, this, [this] {
    detailText_->setVisible(!detailText_->isVisible());
    adjustSize();
  });

  auto* v = new QVBoxLayout(this);
  v->addWidget(label_, 1);
  v->addLayout(buttonRow({close, details_}));
  v->addWidget(detailText_);
  // The layout holds the window at its size hint, so the user cannot resize it and it grows or
  // shrinks as the details are shown or hidden.
  v->setSizeConstraint(QLayout::SetFixedSize);
}

// The window is reused, so details unfolded for an earlier message are folded again, and their
// button appears only when there is a detail text.
void TQMESS::prepareText(const QString& text, const QString& detail) {
  label_->setText(text);
  detailText_->setPlainText(detail);
  detailText_->hide();
  details_->setVisible(!detail.isEmpty());
}

void TQMESS::showText(const QString& text, const QString& detail) {
  prepareText(text, detail);
  prepare(this);
  exec();
}

// ---- yes/no question ----

TMessageYN::TMessageYN(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TMessageYN"));
  setDialogFrame(this);
  question_ = textLabel("Label2", this);
  help_ = helpButton("btnHelp", this);
  help_->hide();
  suppress_ = new QCheckBox(QStringLiteral("Больше не показывать"), this);
  suppress_->setObjectName(QStringLiteral("check_no_visible"));
  suppress_->hide();
  auto* yes = button("cxButton1", QStringLiteral("Да"), this);
  auto* no = button("cxButton2", QStringLiteral("Нет"), this);
  yes->setDefault(true);
  hint_ = new QLabel(fileTextHint(), this);
  hint_->setObjectName(QStringLiteral("LoadTextLabel"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setTextFormat(Qt::PlainText);
  hint_->setStyleSheet(QStringLiteral("color: green;"));
  hint_->hide();

  connect(yes, &QPushButton::clicked, this, [this] {
    // Only this button changes the answer. No, Esc and the title bar's close button all go through
    // reject and leave the kNo that ask has set.
    answer_ = kYes;
    accept();
  });
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QToolButton::clicked, this, [this] { openHelpTopic(helpTopic_); });

  auto* top = new QHBoxLayout;
  top->addWidget(question_, 1);
  top->addWidget(help_, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top, 1);
  v->addWidget(suppress_, 0, Qt::AlignHCenter);
  v->addLayout(buttonRow({yes, no}));
  v->addWidget(hint_);
  v->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(yes, no);
  setTabOrder(no, suppress_);
}

// Everything optional is shown or hidden before prepare, because the window's size depends on it.
// The answer comes from answer_, not from the result of exec.
int TMessageYN::ask(const QString& question, const QString& helpTopic, const QString& hintText,
                    bool offerSuppress) {
  suppress_->setChecked(false);
  suppress_->setVisible(offerSuppress);
  answer_ = kNo;
  question_->setText(question);
  helpTopic_ = helpTopic;
  help_->setVisible(!helpTopic.isEmpty());
  hint_->setText(hintText);
  hint_->setVisible(fileTextLoadingOn());
  prepare(this);
  // A reused window may still have its focus on the button pressed last time; Enter has to mean
  // yes at each new question.
  findChild<QPushButton*>(QStringLiteral("cxButton1"))->setFocus();
  exec();
  return answer_;
}

// Valid until the next ask, which unticks the box before it shows the question.
bool TMessageYN::suppressChecked() const { return suppress_->isChecked(); }

void TMessageYN::done(int r) {
  // Whichever way it closes; the check box keeps its state for the caller to read.
  helpTopic_.clear();
  hint_->clear();
  suppress_->hide();
  QDialog::done(r);
}

// ---- yes/no/cancel question ----

TMessageYNC::TMessageYNC(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TMessageYNC"));
  setDialogFrame(this);
  question_ = textLabel("Label2", this);
  auto* yes = button("cxButton1", QStringLiteral("Да"), this);
  auto* no = button("cxButton2", QStringLiteral("Нет"), this);
  auto* cancel = button("cxButton3", QStringLiteral("Отмена"), this);
  yes->setDefault(true);
  // Builds one click handler per button with its answer captured by value. All three close with
  // accept, cancel included, since callers look only at answer_.
  auto answerWith = [this](int a) {
    return [this, a] {
      answer_ = a;
      accept();
    };
  };
  connect(yes, &QPushButton::clicked, this, answerWith(kYncYes));
  connect(no, &QPushButton::clicked, this, answerWith(kYncNo));
  connect(cancel, &QPushButton::clicked, this, answerWith(kYncCancel));

  auto* v = new QVBoxLayout(this);
  v->addWidget(question_, 1);
  v->addLayout(buttonRow({yes, no, cancel}));
  v->setSizeConstraint(QLayout::SetFixedSize);
}

int TMessageYNC::ask(const QString& question) {
  // Esc and the title bar's close button store no answer, so they count as cancel.
  answer_ = kYncCancel;
  question_->setText(question);
  prepare(this);
  findChild<QPushButton*>(QStringLiteral("cxButton1"))->setFocus();
  exec();
  return answer_;
}

// ---- text input ----

TMessageInput::TMessageInput(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TMessageInput"));
  setDialogFrame(this);
  prompt_ = textLabel("Label2", this);
  prompt_->setMinimumHeight(32);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("cxTextEdit1"));
  image_ = helpButton("Image1", this);
  image_->hide();
  auto* yes = button("cxButton1", QStringLiteral("Да"), this);
  auto* no = button("cxButton2", QStringLiteral("Нет"), this);
  // Enter is handled by the edit alone, so it never also presses a button.
  yes->setAutoDefault(false);
  no->setAutoDefault(false);

  connect(edit_, &QLineEdit::returnPressed, this, &TMessageInput::yes);
  connect(yes, &QPushButton::clicked, this, &TMessageInput::yes);
  connect(no, &QPushButton::clicked, this, [this] {
    answer_ = kNo;
    inputText_.clear();
    reject();
  });
  connect(image_, &QToolButton::clicked, this, [] { openHelpTopic(QStringLiteral("topic.htm")); });

  auto* row = new QHBoxLayout;
  row->addWidget(edit_, 1);
  row->addWidget(image_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(prompt_);
  v->addLayout(row);
  v->addLayout(buttonRow({yes, no}));
  v->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(edit_, yes);
  setTabOrder(yes, no);
}

// Shared by Enter in the edit and the yes button. An empty text is accepted as well.
void TMessageInput::yes() {
  answer_ = kYes;
  inputText_ = edit_->text();
  accept();
}

InputResult TMessageInput::ask(const QString& caption, const QString& prompt,
                               const QString& initial, bool showIcon) {
  answer_ = kNo;
  setWindowTitle(caption);
  prompt_->setText(prompt);
  inputText_ = initial;
  edit_->setText(initial);
  image_->setVisible(showIcon);
  prepare(this);
  edit_->setFocus();
  exec();
  // The flag tells a refusal from an empty input: refusing gives {false, ""}, confirming an empty
  // edit gives {true, ""}.
  if (answer_ != kYes) return {false, {}};
  return {true, inputText_};
}

// Runs on every way of closing, so the help icon is hidden until an ask wants it again.
void TMessageInput::done(int r) {
  image_->hide();
  QDialog::done(r);
}

// ---- widget implementation ----

void installWidgetDialogs() {
  // Made once and never deleted, so the pointer given to setDefaultDialogs stays valid to the end.
  // The windows go earlier, on aboutToQuit, because widgets must not outlive the application
  // object. That hook is set only on the first call and only if the application object already
  // exists.
  static WidgetDialogs* d = [] {
    auto* w = new WidgetDialogs;
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, [w] { w->destroyWindows(); });
    return w;
  }();
  setDefaultDialogs(d);
  setHelpViewer([](const QString& topic) { return helpWindow().showTopic(topic); });
}

WidgetDialogs::WidgetDialogs() = default;
WidgetDialogs::~WidgetDialogs() = default;

// Drops the windows but leaves the object usable: the getters below would make a new window on the
// next request.
void WidgetDialogs::destroyWindows() {
  info_.reset();
  yn_.reset();
  ync_.reset();
  input_.reset();
}

TQMESS& WidgetDialogs::infoWindow() {
  // Made on first need and not in the constructor, as a widget requires a running QApplication.
  // The window has no parent and belongs to the unique_ptr.
  if (!info_) info_ = std::make_unique<TQMESS>();
  return *info_;
}
TMessageYN& WidgetDialogs::yesNoWindow() {
  if (!yn_) yn_ = std::make_unique<TMessageYN>();
  return *yn_;
}
TMessageYNC& WidgetDialogs::yesNoCancelWindow() {
  if (!ync_) ync_ = std::make_unique<TMessageYNC>();
  return *ync_;
}
TMessageInput& WidgetDialogs::inputWindow() {
  if (!input_) input_ = std::make_unique<TMessageInput>();
  return *input_;
}

// A call that comes while the same window is already open (a timer tick during a question) gets
// a window of its own: reusing the open one would put the new text under the user's first answer
// and return the new call at once without asking.
void WidgetDialogs::showInfo(const QString& text, const QString& detail) {
  if (info_ && info_->isVisible()) {
    TQMESS extra;
    extra.showText(text, detail);
    return;
  }
  infoWindow().showText(text, detail);
}

int WidgetDialogs::askYesNo(const QString& question, const QString& helpTopic,
                            const QString& hintText, bool offerSuppress) {
  int answer;
  if (yn_ && yn_->isVisible()) {
    TMessageYN extra;
    answer = extra.ask(question, helpTopic, hintText, offerSuppress);
    // Copied at once because extra is gone after this block. When questions nest, the inner one
    // writes its state first and the outer one overwrites it on closing, so suppressChecked tells
    // about the question that finished last.
    lastSuppress_ = extra.suppressChecked();
  } else {
    answer = yesNoWindow().ask(question, helpTopic, hintText, offerSuppress);
    lastSuppress_ = yn_->suppressChecked();
  }
  return answer;
}

int WidgetDialogs::askYesNoCancel(const QString& question) {
  // Tests for an open window without creating one; a window that exists but is hidden is free for
  // reuse.
  if (ync_ && ync_->isVisible()) {
    TMessageYNC extra;
    return extra.ask(question);
  }
  return yesNoCancelWindow().ask(question);
}

InputResult WidgetDialogs::inputText(const QString& caption, const QString& prompt,
                                     const QString& initial, bool showIcon) {
  if (input_ && input_->isVisible()) {
    TMessageInput extra;
    // The result holds its own copy of the text, so it survives the temporary window.
    return extra.ask(caption, prompt, initial, showIcon);
  }
  return inputWindow().ask(caption, prompt, initial, showIcon);
}

bool WidgetDialogs::suppressChecked() const { return lastSuppress_; }

}  // namespace kv::ui
