#pragma once
// For window tests: acting on the modal window a command is about to show.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kvtest {

// Runs `act` on the modal window the next exec() shows, then closes whatever is still open.
inline void onModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* top = QApplication::activeModalWidget();
    if (top) act(top);
    if (top && top->isVisible()) top->close();
  });
}

}  // namespace kvtest
