#pragma once
// Our template format: JSON in UTF-8 with a format name and a version, stored as the bytes of a
// print form. The reader is bounded: it refuses, in Russian, a template that is broken, too large
// or written by a newer program, and never holds more than the bounds below.
#include <QByteArray>
#include <QString>
#include <optional>

#include "templates/report/reporttemplate.h"

namespace kv::report {

inline constexpr const char* kTemplateFormat = "kalvero-report";
inline constexpr int kTemplateVersion = 1;

// Bounds no real print form comes near.
inline constexpr qsizetype kMaxTemplateBytes = 32 * 1024 * 1024;
inline constexpr int kMaxBands = 500;
inline constexpr int kMaxObjects = 20000;  // over all bands
inline constexpr int kMaxSegments = 2000;  // in one object's text
inline constexpr qsizetype kMaxTextLength = 100000;
inline constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;

QByteArray writeTemplate(const ReportTemplate& tpl);
// nullopt with the reason in `error`; empty bytes give nullopt and no error (nothing to load).
std::optional<ReportTemplate> readTemplate(const QByteArray& bytes, QString* error = nullptr);

// A new form's template: an A4 page with a title band holding the form's name.
ReportTemplate blankTemplate(const QString& title);

}  // namespace kv::report
