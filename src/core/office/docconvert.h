#pragma once
// Word documents of the older format (.doc) made into .docx by the office suite (LibreOffice),
// where it is installed: the program, an argument list, a profile of its own in the user's
// temporary folder, a time limit. Nothing else in the program needs the suite.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace kv::office {

// "soffice" on PATH unless another was set (tests; empty goes back).
QString officeProgram();
void setOfficeProgram(const QString& program);
bool officeSuiteInstalled();

inline constexpr int kConvertTimeoutMs = 60 * 1000;

// The message of a .doc refused where the suite is missing.
QString docNeedsOfficeMessage();

struct DocConversion {
  std::optional<QByteArray> docx;
  bool cancelled = false;
  QString error;  // Russian, when neither converted nor cancelled
};
// The .docx the suite makes of `doc`. When `cancel` turns true the suite is stopped.
DocConversion convertDocToDocx(const QByteArray& doc, const std::atomic<bool>* cancel = nullptr);

}  // namespace kv::office
