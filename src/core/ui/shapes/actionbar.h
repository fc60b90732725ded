#pragma once
// A row of command buttons that wraps onto further lines when its pane is narrow, so a side
// pane keeps every command in sight without being as wide as all of them together.

#include <QWidget>

class QToolButton;

namespace kv::ui {

class ActionBar : public QWidget {
  Q_OBJECT
 public:
  explicit ActionBar(QWidget* parent = nullptr);
  ~ActionBar() override;

  QToolButton* buttonFor(QAction* action) const;

 protected:
  void actionEvent(QActionEvent* e) override;
};

}  // namespace kv::ui
