#pragma once
// The search panel of a list, built from its declaration (core/shapes/search.h): a label and an
// editor for each field laid out in rows, "Найти" and "Сброс". Enter in a field searches. The
// panel only collects what was entered; the list turns it into its condition.
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/shapes/search.h"
#include "core/ui/shapes/pickerfield.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QStackedWidget;

namespace kv {
struct Session;
}

namespace kv::ui {

class SearchPanel : public QWidget {
  Q_OBJECT
 public:
  SearchPanel(Session& session, shapes::SearchDeclaration decl, QWidget* parent = nullptr);
  ~SearchPanel() override;

  const shapes::SearchDeclaration& decl() const { return decl_; }
  shapes::SearchValues values() const;
  // The user parameters the panel offers, as last read.
  const QList<shapes::UserParam>& params() const { return params_; }
  // Reads the user parameters again (the chosen one kept); the list calls it when it opens the panel.
  void reloadParams();
  // Empties every field ("Сброс").
  void clear();
  // The picker a Reference field's "Выбрать" runs in place of the one registered under its name
  // (core/pickers.h); without either the button is disabled.
  void setPicker(const QString& pickerName, PickerField::Picker picker);

 signals:
  void findRequested();   // "Найти", or Enter in a field
  void resetRequested();  // "Сброс"

 private:
  struct Editors;
  QWidget* buildUserParam(const shapes::SearchField& f, Editors& e);
  void showParamEditor(const QString& field);

  Session& session_;
  shapes::SearchDeclaration decl_;
  QList<shapes::UserParam> params_;
  QHash<QString, Editors*> editors_;
  QHash<QString, PickerField::Picker> pickers_;
};

}  // namespace kv::ui
