#pragma once
// TSPR_KATEGORY "Справочник категорий": the categories directory, its editor and its picker.
#include <QString>
#include <optional>

class QWidget;

namespace kv {
struct Session;
}

namespace kv::references {

struct CategoryPick {
  qint64 id = 0;   // KATEGORY_SPR.ID
  QString code;    // CODE
  QString name;    // KATEGORY_NAME
};

// Shown modally; nullopt when closed without a choice.
std::optional<CategoryPick> pickCategory(Session& session, QWidget* parent = nullptr);

}  // namespace kv::references
