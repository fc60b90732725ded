#pragma once
// The template editor of print forms: bands and their objects over the run's live data sets;
// fields go onto a band by a double click or a drag; objects are moved and sized by mouse or in
// millimetres in the property panel; a preview over the live data; undo and redo.
#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "templates/report/dataset.h"
#include "templates/report/layout.h"
#include "templates/report/reporttemplate.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace kv::report {

class TemplateEditor;

// The page as the editor draws it: the bands one under another, each under a strip with its name.
class TemplateCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TemplateCanvas(TemplateEditor& editor, QWidget* parent = nullptr);
  static constexpr double kScale = 0.4;  // screen pixels a unit
  static constexpr int kStrip = 18;      // the band name's strip
  // Where a point of a band (units, within the band) is on the canvas, and back.
  QPoint toCanvas(int band, QPoint units) const;
  // The band under a canvas point and the point within it (units); band -1: none.
  std::pair<int, QPoint> fromCanvas(QPoint at) const;
  void relayout();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  int bandTop(int band) const;
  QRect objectRect(int band, int object) const;
  TemplateEditor& editor_;
  enum class Drag { None, Move, Resize } drag_ = Drag::None;
  QPoint pressAt_;
  QRect startRect_;
};

// The data sets' fields, dragged out as "data set \n alias".
class FieldTree : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
  static inline const QString kMime = QStringLiteral("application/x-kalvero-field");

 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

class TemplateEditor : public QDialog {
  Q_OBJECT
 public:
  TemplateEditor(const ReportTemplate& tpl, DataSets live, QWidget* parent = nullptr);
  ~TemplateEditor() override;

  // Opens the editor over stored template bytes (empty: a blank page) and returns the edited
  // template's bytes when it changed; the caller asks about saving. A template that cannot be
  // read is refused with its reason and opens nothing.
  static std::optional<QByteArray> edit(QWidget* parent, const QByteArray& bytes, const DataSets& live);

  const ReportTemplate& currentTemplate() const { return tpl_; }
  const DataSets& liveData() const { return live_; }
  bool modified() const { return !(tpl_ == original_); }

  // The selection: a band and an object in it (-1: the band itself); band -1: the page.
  int currentBand() const { return band_; }
  int currentObject() const { return object_; }
  void select(int band, int object = -1);

  void addBand(Band::Kind kind, const QString& dataSet = {});
  void removeCurrentBand();
  void moveCurrentBand(int delta);
  // A text object showing the field (special fields: an empty data set and the special's text),
  // in `band` (-1: the current band, else the first data band of its set, made when missing), at
  // `at` within the band or after the band's last object.
  void insertField(const QString& dataSet, const QString& alias, int band = -1, std::optional<QPoint> at = {});
  void addObject(ReportObject::Kind kind);
  void removeCurrentObject();
  // Moves and sizes an object (units within its band), as a mouse drag does; `key` joins the
  // steps of one drag into one undo step.
  void placeObject(int band, int object, const QRect& r, const QString& key = {});
  // Any change of the template goes through here: one undo step unless `key` repeats the last.
  void change(const QString& key, const std::function<void(ReportTemplate&)>& apply);
  void undo();
  void redo();
  bool canUndo() const { return !undo_.empty(); }
  // The pages of the template over the live data, as the preview shows them.
  std::shared_ptr<PreparedReport> preparePreview() const;
  void showPreview();

  FieldTree* dataTree() const { return fields_; }
  QListWidget* bandList() const { return bands_; }
  TemplateCanvas* canvas() const { return canvas_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void buildFieldTree();
  QWidget* buildPageProperties();
  QWidget* buildBandProperties();
  QWidget* buildObjectProperties();
  void refresh();
  void loadProperties();
  ReportObject* currentObjectPtr();
  QString columnOf(const QString& set, const QString& alias) const;

  ReportTemplate tpl_, original_;
  DataSets live_;
  std::vector<ReportTemplate> undo_, redo_;
  QString lastKey_;
  int band_ = -1, object_ = -1;
  bool loading_ = false;

  FieldTree* fields_ = nullptr;
  QListWidget* bands_ = nullptr;
  TemplateCanvas* canvas_ = nullptr;
  QStackedWidget* props_ = nullptr;
  QAction* undoAct_ = nullptr;
  QAction* redoAct_ = nullptr;
  // page
  QDoubleSpinBox *pageW_, *pageH_, *marginL_, *marginT_, *marginR_, *marginB_;
  QCheckBox* landscape_;
  // band
  QLabel* bandKind_;
  QDoubleSpinBox* bandH_;
  QComboBox *bandSet_, *groupBy_;
  QCheckBox* newPage_;
  // object
  QDoubleSpinBox *objX_, *objY_, *objW_, *objH_, *fontSize_, *frameW_;
  QLineEdit* text_;
  QFontComboBox* font_;
  QCheckBox *bold_, *italic_, *underline_, *wrap_, *stretch_;
  QCheckBox* frameSide_[4];
  QComboBox *align_, *valign_, *format_;
};

}  // namespace kv::report
