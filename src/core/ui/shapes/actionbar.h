#pragma once
// A row of command buttons that wraps onto further lines when its pane is narrow, so every
// command stays in sight without the pane being as wide as all of them together. Used like a
// tool bar: actions added to it become buttons (text when they have no icon), widgets added to
// it sit among them.

#include <QWidget>

class QToolButton;

namespace kv::ui {

class ActionBar : public QWidget {
  Q_OBJECT
 public:
  explicit ActionBar(QWidget* parent = nullptr);
  ~ActionBar() override;

  // A widget among the buttons, shown and hidden with the returned action.
  QAction* addWidget(QWidget* widget);
  // The button of an action, or the widget of one made by addWidget.
  QWidget* widgetForAction(QAction* action) const;
  QToolButton* buttonFor(QAction* action) const;

 protected:
  void actionEvent(QActionEvent* e) override;
};

}  // namespace kv::ui
