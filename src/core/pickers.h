#pragma once
// The pickers of every subsystem, found by name. A subsystem registers each of its pickers at
// start-up under a name ("counterparty", "person", "contract", ...); a declared reference field
// (rec::Field::reference) names the picker it runs, and rec::checkRecord refuses a name nobody
// registered. Every picker hands back the same small result: the chosen key and text, and the
// further fields it offers under their column names. Nothing chosen is std::nullopt.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

struct Session;

struct Picked {
  qint64 key = 0;     // 0 when the choice has no key (a text from a directory)
  QString text;       // what the field shows
  QVariantMap extra;  // further fields of the chosen row, by column name
  bool operator==(const Picked&) const = default;
};

// What the caller tells the picker: a directory kind, a contract whose objects alone are offered
// (0 = all), and the further fields it takes from the choice (a picker may show them: the
// directory window shows its address column when "ADRESS_SPR" is asked for).
struct PickContext {
  QString kind;
  qint64 contractId = 0;
  QStringList further;
};

using NamedPicker = std::function<std::optional<Picked>(Session&, const PickContext&, QWidget* parent)>;

// Replaces the picker of that name; an empty one unregisters it.
void registerPicker(const QString& name, NamedPicker picker);
bool pickerRegistered(const QString& name);
QStringList registeredPickers();
// Shows the picker modally; nullopt when nothing was chosen or no such picker is registered.
std::optional<Picked> runPicker(const QString& name, Session& session, const PickContext& context,
                                QWidget* parent = nullptr);

}  // namespace kv
