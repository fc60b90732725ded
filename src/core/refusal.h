#pragma once
// The one base of every refusal and failure the logic reports to the user: a Russian message,
// and the technical detail (the driver's text, a path) apart from it. Windows show them all the
// same way, through runAndReport.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kv {

class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const QString& message, const QString& detail = {});
  const QString& message() const { return message_; }
  const QString& detail() const { return detail_; }
  // The message, and the detail on its own line when there is one.
  QString fullText() const;

 private:
  QString message_, detail_;
};

}  // namespace kv
