#pragma once
// A .doc made into a .docx by the office suite while a window with "Отмена" keeps the program
// responsive (the suite's first start takes a few seconds).
#include <QByteArray>
#include <optional>

class QWidget;

namespace kv::templates {

// The .docx; nullopt when the suite is missing or failed (said) or the user cancelled.
std::optional<QByteArray> convertDocWithProgress(const QByteArray& doc, QWidget* parent);

}  // namespace kv::templates
