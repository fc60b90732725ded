#pragma once
// The settings tab's "Тестировать подключение" button: the test runs in the background behind a
// small wait window, then its result (and, when asked, the protocol lines) is shown.
#include "core/shell/smtptest.h"

class QWidget;

namespace kv::shell {

// Returns when the result has been shown. An empty server is reported at once, nothing starts.
void runSmtpTest(const SmtpTestSettings& s, QWidget* parent);

}  // namespace kv::shell
