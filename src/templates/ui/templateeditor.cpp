#include "templates/ui/templateeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <numeric>

#include "core/dialogs.h"
#include "templates/report/templatefile.h"
#include "templates/ui/reportview.h"
#include "core/ui/filedialogs.h"

namespace kv::report {

namespace {

constexpr int kFieldSetRole = Qt::UserRole + 1;
constexpr int kFieldAliasRole = Qt::UserRole + 2;
constexpr int kEditorSnap = 5;  // half a millimetre
constexpr int kEditorHandle = 6;  // pixels of the sizing corner

const Band::Kind kEditorBandKinds[] = {Band::Kind::Title,       Band::Kind::PageHeader,  Band::Kind::ColumnHeader,
                                       Band::Kind::GroupHeader, Band::Kind::Data,        Band::Kind::GroupFooter,
                                       Band::Kind::PageTotal,   Band::Kind::PageFooter,  Band::Kind::Summary};

struct EditorSpecial {
  const char* name;
  const char* text;
};
const EditorSpecial kEditorSpecials[] = {{"Номер страницы", "[PAGE#]"},
                             {"Всего страниц", "[TOTALPAGES#]"},
                             {"Сегодня", "[DATE]"},
                             {"Номер строки", "[LINE#]"}};

bool bandTakesSet(Band::Kind k) {
  return k == Band::Kind::Data || k == Band::Kind::GroupHeader || k == Band::Kind::GroupFooter ||
         k == Band::Kind::ColumnHeader || k == Band::Kind::PageTotal;
}

int snapToGrid(int v) { return (v + (v >= 0 ? kEditorSnap / 2 : -kEditorSnap / 2)) / kEditorSnap * kEditorSnap; }

QDoubleSpinBox* editorMmBox(QWidget* parent, const char* name, double max = 2000) {
  auto* b = new QDoubleSpinBox(parent);
  b->setObjectName(QLatin1String(name));
  b->setDecimals(1);
  b->setSingleStep(0.5);
  b->setRange(0, max);
  b->setSuffix(QStringLiteral(" мм"));
  return b;
}

QString editorCaption(const ReportObject& o) {
  switch (o.kind) {
    case ReportObject::Kind::Text: return segmentsToText(o.text);
    case ReportObject::Kind::Line: return {};
    case ReportObject::Kind::Rect: return {};
    case ReportObject::Kind::Picture: return QStringLiteral("Рисунок");
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------- the field tree

QMimeData* FieldTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
  if (items.isEmpty() || items.first()->data(0, kFieldAliasRole).isNull()) return nullptr;
  auto* m = new QMimeData;
  const QTreeWidgetItem* it = items.first();
  m->setData(kMime, (it->data(0, kFieldSetRole).toString() + QLatin1Char('\n') + it->data(0, kFieldAliasRole).toString()).toUtf8());
  return m;
}

// ---------------------------------------------------------------- the canvas

TemplateCanvas::TemplateCanvas(TemplateEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("templateCanvas"));
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
  setPalette(p);
}

QSize TemplateCanvas::sizeHint() const {
  const ReportTemplate& t = editor_.currentTemplate();
  const int bands = int(t.bands.size());
  return {int(t.page.width * kScale) + 20, bandTop(bands) + 20};
}

void TemplateCanvas::relayout() {
  resize(sizeHint().expandedTo(parentWidget() ? parentWidget()->size() : QSize()));
  update();
}

int TemplateCanvas::bandTop(int band) const {
  const ReportTemplate& t = editor_.currentTemplate();
  int y = 10 + int(t.page.top * kScale);
  for (int i = 0; i < band && i < int(t.bands.size()); ++i) y += kStrip + int(t.bands[size_t(i)].height * kScale) + 2;
  return y + kStrip;
}

QPoint TemplateCanvas::toCanvas(int band, QPoint units) const {
  const ReportTemplate& t = editor_.currentTemplate();
  return {10 + int((t.page.left + units.x()) * kScale), bandTop(band) + int(units.y() * kScale)};
}

std::pair<int, QPoint> TemplateCanvas::fromCanvas(QPoint at) const {
  const ReportTemplate& t = editor_.currentTemplate();
  for (int i = 0; i < int(t.bands.size()); ++i) {
    const int top = bandTop(i);
    const int bottom = top + int(t.bands[size_t(i)].height * kScale);
    if (at.y() >= top - kStrip && at.y() < bottom + 2) {
      const QPoint origin = toCanvas(i, {0, 0});
      return {i, QPoint(int((at.x() - origin.x()) / kScale), int(std::max(0, at.y() - top) / kScale))};
    }
  }
  return {-1, {}};
}

QRect TemplateCanvas::objectRect(int band, int object) const {
  const ReportObject& o = editor_.currentTemplate().bands[size_t(band)].objects[size_t(object)];
  const QPoint tl = toCanvas(band, {o.x, o.y});
  return {tl, QSize(std::max(2, int(o.width * kScale)), std::max(2, int(o.height * kScale)))};
}

void TemplateCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ReportTemplate& t = editor_.currentTemplate();
  const QRect page(10, 10, int(t.page.width * kScale), bandTop(int(t.bands.size())) - 10 + int(t.page.bottom * kScale));
  p.fillRect(page, Qt::white);
  p.setPen(QPen(QColor(0xb0, 0xb0, 0xd0), 1, Qt::DashLine));
  const int left = 10 + int(t.page.left * kScale), right = 10 + int((t.page.width - t.page.right) * kScale);
  p.drawLine(left, page.top(), left, page.bottom());
  p.drawLine(right, page.top(), right, page.bottom());
  QFont small = font();
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
  for (int b = 0; b < int(t.bands.size()); ++b) {
    const Band& band = t.bands[size_t(b)];
    const int top = bandTop(b);
    const QRect strip(left, top - kStrip, right - left, kStrip);
    const bool current = editor_.currentBand() == b;
    p.fillRect(strip, current ? QColor(0xc8, 0xd8, 0xf0) : QColor(0xe8, 0xe8, 0xe8));
    p.setPen(Qt::black);
    p.setFont(small);
    QString caption = bandKindName(band.kind);
    if (bandTakesSet(band.kind) && !band.dataSet.isEmpty()) caption += QStringLiteral(": ") + band.dataSet;
    p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    const QRect area(left, top, right - left, int(band.height * kScale));
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DotLine));
    p.drawRect(area);
    for (int o = 0; o < int(band.objects.size()); ++o) {
      const ReportObject& obj = band.objects[size_t(o)];
      const QRect r = objectRect(b, o);
      QFont f(obj.font.family);
      // Shown at the canvas's scale: a point is 3.53 units.
      f.setPixelSize(std::max(4, int(obj.font.size * 3.528 * kScale)));
      f.setBold(obj.font.bold);
      f.setItalic(obj.font.italic);
      f.setUnderline(obj.font.underline);
      p.setFont(f);
      switch (obj.kind) {
        case ReportObject::Kind::Line:
          p.setPen(QPen(Qt::black, 1));
          p.drawLine(r.topLeft(), r.width() >= r.height() ? r.topRight() : r.bottomLeft());
          break;
        case ReportObject::Kind::Rect:
          p.setPen(QPen(Qt::black, 1));
          p.drawRect(r);
          break;
        case ReportObject::Kind::Picture: {
          QImage img;
          if (!obj.picture.isEmpty() && img.loadFromData(obj.picture)) p.drawImage(r, img);
          else {
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            p.drawRect(r);
            p.drawText(r, Qt::AlignCenter, editorCaption(obj));
          }
          break;
        }
        case ReportObject::Kind::Text: {
          p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
          p.drawRect(r);
          p.setPen(Qt::black);
          if (obj.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
          if (obj.frame.right) p.drawLine(r.topRight(), r.bottomRight());
          if (obj.frame.top) p.drawLine(r.topLeft(), r.topRight());
          if (obj.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
          int flags = obj.wordWrap ? Qt::TextWordWrap : 0;
          flags |= obj.align == HAlign::Center ? Qt::AlignHCenter : obj.align == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
          flags |= obj.valign == VAlign::Center ? Qt::AlignVCenter : obj.valign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
          p.save();
          p.setClipRect(r);
          p.drawText(r.adjusted(2, 1, -2, -1), flags, editorCaption(obj));
          p.restore();
          break;
        }
      }
      if (current && editor_.currentObject() == o) {
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 1, 1));
        p.fillRect(QRect(r.bottomRight() - QPoint(kEditorHandle - 1, kEditorHandle - 1), QSize(kEditorHandle, kEditorHandle)), QColor(0x20, 0x60, 0xd0));
      }
    }
  }
}

void TemplateCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  drag_ = Drag::None;
  const QPoint at = e->position().toPoint();
  const ReportTemplate& t = editor_.currentTemplate();
  for (int b = 0; b < int(t.bands.size()); ++b) {
    for (int o = int(t.bands[size_t(b)].objects.size()) - 1; o >= 0; --o) {
      const QRect r = objectRect(b, o).adjusted(-2, -2, 2, 2);
      if (!r.contains(at)) continue;
      editor_.select(b, o);
      if (e->button() != Qt::LeftButton) return;
      const QRect corner(r.bottomRight() - QPoint(kEditorHandle + 2, kEditorHandle + 2), QSize(kEditorHandle + 3, kEditorHandle + 3));
      drag_ = corner.contains(at) ? Drag::Resize : Drag::Move;
      pressAt_ = at;
      const ReportObject& obj = t.bands[size_t(b)].objects[size_t(o)];
      startRect_ = QRect(obj.x, obj.y, obj.width, obj.height);
      return;
    }
  }
  const auto [band, point] = fromCanvas(at);
  editor_.select(band, -1);
}

void TemplateCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (drag_ == Drag::None) {
    // The sizing corner shows itself by the cursor.
    const int b = editor_.currentBand(), o = editor_.currentObject();
    bool corner = false;
    if (b >= 0 && o >= 0) {
      const QRect r = objectRect(b, o);
      corner = QRect(r.bottomRight() - QPoint(kEditorHandle, kEditorHandle), QSize(kEditorHandle + 3, kEditorHandle + 3)).contains(at);
    }
    setCursor(corner ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    return;
  }
  const QPoint d((at.x() - pressAt_.x()) / kScale, (at.y() - pressAt_.y()) / kScale);
  QRect r = startRect_;
  if (drag_ == Drag::Move) {
    r.moveTo(std::max(0, snapToGrid(startRect_.x() + d.x())), std::max(0, snapToGrid(startRect_.y() + d.y())));
  } else {
    r.setWidth(std::max(kEditorSnap, snapToGrid(startRect_.width() + d.x())));
    r.setHeight(std::max(kEditorSnap, snapToGrid(startRect_.height() + d.y())));
  }
  editor_.placeObject(editor_.currentBand(), editor_.currentObject(), r, QStringLiteral("drag"));
}

void TemplateCanvas::mouseReleaseEvent(QMouseEvent*) {
  if (drag_ != Drag::None) editor_.change({}, [](ReportTemplate&) {});  // ends the drag's undo step
  drag_ = Drag::None;
}

// A field is copied onto the page: a move would take it out of the data tree.
void TemplateCanvas::dragEnterEvent(QDragEnterEvent* e) {
  if (!e->mimeData()->hasFormat(FieldTree::kMime)) return;
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void TemplateCanvas::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasFormat(FieldTree::kMime) && fromCanvas(e->position().toPoint()).first >= 0) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TemplateCanvas::dropEvent(QDropEvent* e) {
  const QStringList parts = QString::fromUtf8(e->mimeData()->data(FieldTree::kMime)).split(QLatin1Char('\n'));
  const auto [band, point] = fromCanvas(e->position().toPoint());
  if (parts.size() != 2 || band < 0) return;
  editor_.insertField(parts[0], parts[1], band, QPoint(std::max(0, snapToGrid(point.x())), std::max(0, snapToGrid(point.y()))));
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void TemplateCanvas::keyPressEvent(QKeyEvent* e) {
  const int b = editor_.currentBand(), o = editor_.currentObject();
  if (e->key() == Qt::Key_Delete && b >= 0) {
    if (o >= 0) editor_.removeCurrentObject();
    return;
  }
  if (b >= 0 && o >= 0) {
    const ReportObject& obj = editor_.currentTemplate().bands[size_t(b)].objects[size_t(o)];
    QRect r(obj.x, obj.y, obj.width, obj.height);
    const int step = e->modifiers() & Qt::ShiftModifier ? 1 : 10;
    switch (e->key()) {
      case Qt::Key_Left: r.translate(-step, 0); break;
      case Qt::Key_Right: r.translate(step, 0); break;
      case Qt::Key_Up: r.translate(0, -step); break;
      case Qt::Key_Down: r.translate(0, step); break;
      default: QWidget::keyPressEvent(e); return;
    }
    r.moveTo(std::max(0, r.x()), std::max(0, r.y()));
    editor_.placeObject(b, o, r, QStringLiteral("keys"));
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- the editor

TemplateEditor::TemplateEditor(const ReportTemplate& tpl, DataSets live, QWidget* parent)
    : QDialog(parent), tpl_(tpl), original_(tpl), live_(std::move(live)) {
  setObjectName(QStringLiteral("TemplateEditor"));
  setWindowTitle(QStringLiteral("Редактор печатной формы"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("editorToolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  undoAct_ = bar->addAction(QStringLiteral("Отменить"), this, &TemplateEditor::undo);
  undoAct_->setObjectName(QStringLiteral("actUndo"));
  undoAct_->setShortcut(QKeySequence::Undo);
  redoAct_ = bar->addAction(QStringLiteral("Повторить"), this, &TemplateEditor::redo);
  redoAct_->setObjectName(QStringLiteral("actRedo"));
  redoAct_->setShortcut(QKeySequence::Redo);
  bar->addSeparator();
  auto* addObj = new QToolButton(bar);
  addObj->setObjectName(QStringLiteral("btnAddObject"));
  addObj->setText(QStringLiteral("Добавить объект"));
  addObj->setPopupMode(QToolButton::InstantPopup);
  auto* objMenu = new QMenu(addObj);
  const std::pair<const char*, ReportObject::Kind> objKinds[] = {{"Текст", ReportObject::Kind::Text},
                                                                  {"Линия", ReportObject::Kind::Line},
                                                                  {"Рамка", ReportObject::Kind::Rect},
                                                                  {"Рисунок", ReportObject::Kind::Picture}};
  for (const auto& [name, kind] : objKinds)
    objMenu->addAction(QString::fromUtf8(name), this, [this, kind = kind] { addObject(kind); });
  addObj->setMenu(objMenu);
  bar->addWidget(addObj);
  bar->addAction(QStringLiteral("Удалить объект"), this, &TemplateEditor::removeCurrentObject)
      ->setObjectName(QStringLiteral("actRemoveObject"));
  bar->addSeparator();
  bar->addAction(QStringLiteral("Просмотр"), this, &TemplateEditor::showPreview)->setObjectName(QStringLiteral("actPreview"));
  bar->addSeparator();
  bar->addAction(QStringLiteral("Закрыть"), this, &QDialog::accept)->setObjectName(QStringLiteral("actClose"));
  lay->addWidget(bar);

  auto* split = new QSplitter(this);
  // Left: the data sets above the bands.
  auto* left = new QSplitter(Qt::Vertical, split);
  fields_ = new FieldTree(left);
  fields_->setObjectName(QStringLiteral("dataTree"));
  fields_->setHeaderLabels({QStringLiteral("Данные")});
  fields_->setDragEnabled(true);
  fields_->setDragDropMode(QAbstractItemView::DragOnly);
  fields_->setDefaultDropAction(Qt::CopyAction);
  fields_->setToolTip(QStringLiteral("Двойной щелчок ставит поле на выбранную полосу; поле можно перетащить на полосу"));
  connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && !item->data(0, kFieldAliasRole).isNull())
      insertField(item->data(0, kFieldSetRole).toString(), item->data(0, kFieldAliasRole).toString());
  });
  auto* bandBox = new QWidget(left);
  auto* bandLay = new QVBoxLayout(bandBox);
  bandLay->setContentsMargins(0, 0, 0, 0);
  bandLay->addWidget(new QLabel(QStringLiteral("Полосы"), bandBox));
  bands_ = new QListWidget(bandBox);
  bands_->setObjectName(QStringLiteral("bandList"));
  connect(bands_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!loading_) select(row, -1);
  });
  bandLay->addWidget(bands_);
  auto* bandButtons = new QHBoxLayout;
  auto* addBandBtn = new QToolButton(bandBox);
  addBandBtn->setObjectName(QStringLiteral("btnAddBand"));
  addBandBtn->setText(QStringLiteral("Добавить"));
  addBandBtn->setPopupMode(QToolButton::InstantPopup);
  auto* bandMenu = new QMenu(addBandBtn);
  for (Band::Kind k : kEditorBandKinds) bandMenu->addAction(bandKindName(k), this, [this, k] {
      addBand(k, bandTakesSet(k) && !live_.empty() ? live_.front().name : QString());
    });
  addBandBtn->setMenu(bandMenu);
  bandButtons->addWidget(addBandBtn);
  const std::pair<const char*, std::function<void()>> bandActs[] = {
      {"Удалить", [this] { removeCurrentBand(); }},
      {"Выше", [this] { moveCurrentBand(-1); }},
      {"Ниже", [this] { moveCurrentBand(1); }}};
  static const char* bandActNames[] = {"btnRemoveBand", "btnBandUp", "btnBandDown"};
  int n = 0;
  for (const auto& [text, act] : bandActs) {
    auto* b = new QPushButton(QString::fromUtf8(text), bandBox);
    b->setObjectName(QLatin1String(bandActNames[n++]));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, act);
    bandButtons->addWidget(b);
  }
  bandLay->addLayout(bandButtons);
  left->addWidget(fields_);
  left->addWidget(bandBox);

  auto* scroll = new QScrollArea(split);
  scroll->setObjectName(QStringLiteral("canvasScroll"));
  canvas_ = new TemplateCanvas(*this);
  scroll->setWidget(canvas_);
  scroll->setWidgetResizable(false);

  props_ = new QStackedWidget(split);
  props_->setObjectName(QStringLiteral("propertyPanel"));
  props_->addWidget(buildPageProperties());
  props_->addWidget(buildBandProperties());
  props_->addWidget(buildObjectProperties());

  split->addWidget(left);
  split->addWidget(scroll);
  split->addWidget(props_);
  split->setStretchFactor(1, 1);
  // The page gets the room; the side panels keep to what they need.
  left->setMaximumWidth(280);
  props_->setMaximumWidth(330);
  split->setSizes({240, 880, 300});
  lay->addWidget(split, 1);

  buildFieldTree();
  refresh();
  resize(1280, 860);
}

TemplateEditor::~TemplateEditor() = default;

std::optional<QByteArray> TemplateEditor::edit(QWidget* parent, const QByteArray& bytes, const DataSets& live) {
  QString error;
  std::optional<ReportTemplate> tpl = readTemplate(bytes, &error);
  if (!tpl) {
    if (!error.isEmpty()) {
      ui::ShowInfo(error);
      return std::nullopt;
    }
    tpl = blankTemplate(QString());
  }
  TemplateEditor editor(*tpl, live, parent);
  editor.exec();
  if (!editor.modified()) return std::nullopt;
  return writeTemplate(editor.currentTemplate());
}

void TemplateEditor::buildFieldTree() {
  fields_->clear();
  for (const DataSet& set : live_) {
    auto* top = new QTreeWidgetItem(fields_, {set.name});
    top->setFlags(Qt::ItemIsEnabled);
    for (int c = 0; c < set.columns.size(); ++c) {
      auto* item = new QTreeWidgetItem(top, {set.aliasOf(c)});
      item->setData(0, kFieldSetRole, set.name);
      item->setData(0, kFieldAliasRole, set.aliasOf(c));
      item->setToolTip(0, set.columns[c]);
    }
  }
  auto* specials = new QTreeWidgetItem(fields_, {QStringLiteral("Служебные")});
  specials->setFlags(Qt::ItemIsEnabled);
  for (const EditorSpecial& s : kEditorSpecials) {
    auto* item = new QTreeWidgetItem(specials, {QString::fromUtf8(s.name)});
    item->setData(0, kFieldSetRole, QString());
    item->setData(0, kFieldAliasRole, QString::fromUtf8(s.text));
  }
  fields_->expandAll();
}

QWidget* TemplateEditor::buildPageProperties() {
  auto* w = new QWidget;
  auto* f = new QFormLayout(w);
  f->addRow(new QLabel(QStringLiteral("<b>Страница</b>")));
  pageW_ = editorMmBox(w, "propPageWidth", 3000);
  pageH_ = editorMmBox(w, "propPageHeight", 3000);
  landscape_ = new QCheckBox(QStringLiteral("Альбомная"), w);
  landscape_->setObjectName(QStringLiteral("propLandscape"));
  marginL_ = editorMmBox(w, "propMarginLeft", 500);
  marginT_ = editorMmBox(w, "propMarginTop", 500);
  marginR_ = editorMmBox(w, "propMarginRight", 500);
  marginB_ = editorMmBox(w, "propMarginBottom", 500);
  f->addRow(QStringLiteral("Ширина"), pageW_);
  f->addRow(QStringLiteral("Высота"), pageH_);
  f->addRow(QString(), landscape_);
  f->addRow(QStringLiteral("Поле слева"), marginL_);
  f->addRow(QStringLiteral("Поле сверху"), marginT_);
  f->addRow(QStringLiteral("Поле справа"), marginR_);
  f->addRow(QStringLiteral("Поле снизу"), marginB_);
  const std::pair<QDoubleSpinBox*, int PageSetup::*> boxes[] = {{pageW_, &PageSetup::width},  {pageH_, &PageSetup::height},
                                                                {marginL_, &PageSetup::left}, {marginT_, &PageSetup::top},
                                                                {marginR_, &PageSetup::right}, {marginB_, &PageSetup::bottom}};
  for (const auto& [box, member] : boxes) {
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, box = box, member = member](double v) {
      if (loading_) return;
      change(box->objectName(), [&](ReportTemplate& t) { t.page.*member = int(std::lround(v * 10)); });
    });
  }
  connect(landscape_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_ || on == tpl_.page.landscape) return;
    change({}, [&](ReportTemplate& t) {
      t.page.landscape = on;
      std::swap(t.page.width, t.page.height);
    });
  });
  return w;
}

QWidget* TemplateEditor::buildBandProperties() {
  auto* w = new QWidget;
  auto* f = new QFormLayout(w);
  bandKind_ = new QLabel(w);
  bandKind_->setObjectName(QStringLiteral("propBandKind"));
  f->addRow(bandKind_);
  bandH_ = editorMmBox(w, "propBandHeight", 3000);
  bandSet_ = new QComboBox(w);
  bandSet_->setObjectName(QStringLiteral("propBandDataSet"));
  for (const DataSet& s : live_) bandSet_->addItem(s.name);
  groupBy_ = new QComboBox(w);
  groupBy_->setObjectName(QStringLiteral("propGroupBy"));
  newPage_ = new QCheckBox(QStringLiteral("С новой страницы"), w);
  newPage_->setObjectName(QStringLiteral("propNewPage"));
  f->addRow(QStringLiteral("Высота"), bandH_);
  f->addRow(QStringLiteral("Набор данных"), bandSet_);
  f->addRow(QStringLiteral("Группа по полю"), groupBy_);
  f->addRow(QString(), newPage_);
  connect(bandH_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (loading_ || band_ < 0) return;
    change(QStringLiteral("bandHeight"), [&](ReportTemplate& t) { t.bands[size_t(band_)].height = int(std::lround(v * 10)); });
  });
  connect(bandSet_, &QComboBox::currentTextChanged, this, [this](const QString& s) {
    if (loading_ || band_ < 0) return;
    change({}, [&](ReportTemplate& t) { t.bands[size_t(band_)].dataSet = s; });
  });
  connect(groupBy_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (loading_ || band_ < 0 || i < 0) return;
    const QString alias = groupBy_->itemText(i);
    change({}, [&](ReportTemplate& t) {
      Band& b = t.bands[size_t(band_)];
      b.groupBy = i == 0 ? FieldRef{} : FieldRef{b.dataSet, alias, columnOf(b.dataSet, alias)};
    });
  });
  connect(newPage_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_ || band_ < 0) return;
    change({}, [&](ReportTemplate& t) { t.bands[size_t(band_)].newPageBefore = on; });
  });
  return w;
}

QWidget* TemplateEditor::buildObjectProperties() {
  auto* w = new QWidget;
  auto* f = new QFormLayout(w);
  f->addRow(new QLabel(QStringLiteral("<b>Объект</b>")));
  objX_ = editorMmBox(w, "propX");
  objY_ = editorMmBox(w, "propY");
  objW_ = editorMmBox(w, "propWidth");
  objH_ = editorMmBox(w, "propHeight");
  f->addRow(QStringLiteral("Слева"), objX_);
  f->addRow(QStringLiteral("Сверху"), objY_);
  f->addRow(QStringLiteral("Ширина"), objW_);
  f->addRow(QStringLiteral("Высота"), objH_);
  const std::pair<QDoubleSpinBox*, int ReportObject::*> geo[] = {
      {objX_, &ReportObject::x}, {objY_, &ReportObject::y}, {objW_, &ReportObject::width}, {objH_, &ReportObject::height}};
  for (const auto& [box, member] : geo) {
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, box = box, member = member](double v) {
      if (loading_ || !currentObjectPtr()) return;
      change(box->objectName(), [&](ReportTemplate& t) { t.bands[size_t(band_)].objects[size_t(object_)].*member = int(std::lround(v * 10)); });
    });
  }
  text_ = new QLineEdit(w);
  text_->setObjectName(QStringLiteral("propText"));
  text_->setToolTip(QStringLiteral("Поле: [Набор.Поле], сумма: [SUM(Набор.Поле)], [PAGE#], [TOTALPAGES#], [DATE], [LINE#]; "
                                   "«[[» — квадратная скобка"));
  f->addRow(QStringLiteral("Текст"), text_);
  connect(text_, &QLineEdit::editingFinished, this, [this] {
    ReportObject* o = currentObjectPtr();
    if (loading_ || !o || text_->text() == segmentsToText(o->text)) return;
    const std::vector<Segment> segs = segmentsFromText(text_->text(), o->text,
                                                       [this](const QString& s, const QString& a) { return columnOf(s, a); });
    change({}, [&](ReportTemplate& t) { t.bands[size_t(band_)].objects[size_t(object_)].text = segs; });
  });
  font_ = new QFontComboBox(w);
  font_->setObjectName(QStringLiteral("propFont"));
  font_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  font_->setMinimumContentsLength(12);
  fontSize_ = new QDoubleSpinBox(w);
  fontSize_->setObjectName(QStringLiteral("propFontSize"));
  fontSize_->setRange(4, 96);
  fontSize_->setDecimals(1);
  f->addRow(QStringLiteral("Шрифт"), font_);
  f->addRow(QStringLiteral("Размер"), fontSize_);
  auto* styles = new QHBoxLayout;
  bold_ = new QCheckBox(QStringLiteral("Жирный"), w);
  italic_ = new QCheckBox(QStringLiteral("Курсив"), w);
  underline_ = new QCheckBox(QStringLiteral("Подчёркнутый"), w);
  bold_->setObjectName(QStringLiteral("propBold"));
  italic_->setObjectName(QStringLiteral("propItalic"));
  underline_->setObjectName(QStringLiteral("propUnderline"));
  styles->addWidget(bold_);
  styles->addWidget(italic_);
  styles->addWidget(underline_);
  f->addRow(styles);
  align_ = new QComboBox(w);
  align_->setObjectName(QStringLiteral("propAlign"));
  align_->addItems({QStringLiteral("Слева"), QStringLiteral("По центру"), QStringLiteral("Справа"), QStringLiteral("По ширине")});
  valign_ = new QComboBox(w);
  valign_->setObjectName(QStringLiteral("propVAlign"));
  valign_->addItems({QStringLiteral("Сверху"), QStringLiteral("По центру"), QStringLiteral("Снизу")});
  f->addRow(QStringLiteral("По горизонтали"), align_);
  f->addRow(QStringLiteral("По вертикали"), valign_);
  auto* frame = new QHBoxLayout;
  const char* sides[] = {"Л", "В", "П", "Н"};
  const char* sideNames[] = {"propFrameLeft", "propFrameTop", "propFrameRight", "propFrameBottom"};
  for (int i = 0; i < 4; ++i) {
    frameSide_[i] = new QCheckBox(QString::fromUtf8(sides[i]), w);
    frameSide_[i]->setObjectName(QLatin1String(sideNames[i]));
    frameSide_[i]->setToolTip(QStringList{QStringLiteral("Слева"), QStringLiteral("Сверху"), QStringLiteral("Справа"),
                                          QStringLiteral("Снизу")}[i]);
    frame->addWidget(frameSide_[i]);
  }
  f->addRow(QStringLiteral("Рамка"), frame);
  frameW_ = editorMmBox(w, "propFrameWidth", 10);
  frameW_->setSingleStep(0.1);
  f->addRow(QStringLiteral("Толщина рамки"), frameW_);
  wrap_ = new QCheckBox(QStringLiteral("Перенос по словам"), w);
  wrap_->setObjectName(QStringLiteral("propWordWrap"));
  stretch_ = new QCheckBox(QStringLiteral("Растягивать по тексту"), w);
  stretch_->setObjectName(QStringLiteral("propStretch"));
  f->addRow(wrap_);
  f->addRow(stretch_);
  format_ = new QComboBox(w);
  format_->setObjectName(QStringLiteral("propFormat"));
  format_->setEditable(true);
  format_->addItems({QString(), QStringLiteral(",0.00;-,0.00"), QStringLiteral("dd.MM.yyyy")});
  f->addRow(QStringLiteral("Формат"), format_);
  auto* picture = new QPushButton(QStringLiteral("Загрузить рисунок..."), w);
  picture->setObjectName(QStringLiteral("btnLoadPicture"));
  picture->setAutoDefault(false);
  f->addRow(picture);

  auto edit = [this](const std::function<void(ReportObject&)>& apply) {
    if (loading_ || !currentObjectPtr()) return;
    change({}, [&](ReportTemplate& t) { apply(t.bands[size_t(band_)].objects[size_t(object_)]); });
  };
  connect(font_, &QFontComboBox::currentFontChanged, this, [edit](const QFont& fnt) { edit([&](ReportObject& o) { o.font.family = fnt.family(); }); });
  connect(fontSize_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (loading_ || !currentObjectPtr()) return;
    change(QStringLiteral("fontSize"), [&](ReportTemplate& t) { t.bands[size_t(band_)].objects[size_t(object_)].font.size = v; });
  });
  connect(bold_, &QCheckBox::toggled, this, [edit](bool on) { edit([&](ReportObject& o) { o.font.bold = on; }); });
  connect(italic_, &QCheckBox::toggled, this, [edit](bool on) { edit([&](ReportObject& o) { o.font.italic = on; }); });
  connect(underline_, &QCheckBox::toggled, this, [edit](bool on) { edit([&](ReportObject& o) { o.font.underline = on; }); });
  connect(align_, &QComboBox::currentIndexChanged, this, [edit](int i) { edit([&](ReportObject& o) { o.align = HAlign(i); }); });
  connect(valign_, &QComboBox::currentIndexChanged, this, [edit](int i) { edit([&](ReportObject& o) { o.valign = VAlign(i); }); });
  bool Frame::* sideMembers[] = {&Frame::left, &Frame::top, &Frame::right, &Frame::bottom};
  for (int i = 0; i < 4; ++i)
    connect(frameSide_[i], &QCheckBox::toggled, this,
            [edit, m = sideMembers[i]](bool on) { edit([&](ReportObject& o) { o.frame.*m = on; }); });
  connect(frameW_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (loading_ || !currentObjectPtr()) return;
    change(QStringLiteral("frameWidth"), [&](ReportTemplate& t) { t.bands[size_t(band_)].objects[size_t(object_)].frame.width = int(std::lround(v * 10)); });
  });
  connect(wrap_, &QCheckBox::toggled, this, [edit](bool on) { edit([&](ReportObject& o) { o.wordWrap = on; }); });
  connect(stretch_, &QCheckBox::toggled, this, [edit](bool on) { edit([&](ReportObject& o) { o.stretch = on; }); });
  connect(format_, &QComboBox::currentTextChanged, this, [this, edit](const QString& s) {
    if (currentObjectPtr() && currentObjectPtr()->format != s) edit([&](ReportObject& o) { o.format = s; });
  });
  connect(picture, &QPushButton::clicked, this, [this, edit] {
    if (!currentObjectPtr()) return;
    const QString path = kv::ui::openFileName(this, QStringLiteral("Рисунок"), QString(),
                                                      QStringLiteral("Рисунки (*.png *.jpg *.jpeg)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (file.size() > kMaxPictureBytes || !file.open(QIODevice::ReadOnly)) {
      ui::ShowInfo(QStringLiteral("Не удалось прочитать рисунок (не больше 16 МБ)."));
      return;
    }
    const QByteArray bytes = file.readAll();
    if (QImage::fromData(bytes).isNull()) {
      ui::ShowInfo(QStringLiteral("Файл не является рисунком PNG или JPEG."));
      return;
    }
    edit([&](ReportObject& o) { o.picture = bytes; });
  });
  return w;
}

QString TemplateEditor::columnOf(const QString& set, const QString& alias) const {
  const DataSet* s = findDataSet(live_, set);
  if (!s) return {};
  const int c = s->columnOf({set, alias, {}});
  return c < 0 ? QString() : s->columns.value(c);
}

ReportObject* TemplateEditor::currentObjectPtr() {
  if (band_ < 0 || band_ >= int(tpl_.bands.size())) return nullptr;
  Band& b = tpl_.bands[size_t(band_)];
  if (object_ < 0 || object_ >= int(b.objects.size())) return nullptr;
  return &b.objects[size_t(object_)];
}

void TemplateEditor::select(int band, int object) {
  if (band >= int(tpl_.bands.size())) band = -1;
  if (band < 0 || object >= int(tpl_.bands[size_t(band)].objects.size())) object = -1;
  if (band == band_ && object == object_) return;
  band_ = band;
  object_ = object;
  lastKey_.clear();
  loadProperties();
  canvas_->update();
}

void TemplateEditor::change(const QString& key, const std::function<void(ReportTemplate&)>& apply) {
  ReportTemplate before = tpl_;
  apply(tpl_);
  if (tpl_ == before) {
    if (key.isEmpty()) lastKey_.clear();
    return;
  }
  if (key.isEmpty() || key != lastKey_) {
    undo_.push_back(std::move(before));
    redo_.clear();
  }
  lastKey_ = key;
  refresh();
}

void TemplateEditor::undo() {
  if (undo_.empty()) return;
  redo_.push_back(std::move(tpl_));
  tpl_ = std::move(undo_.back());
  undo_.pop_back();
  lastKey_.clear();
  refresh();
}

void TemplateEditor::redo() {
  if (redo_.empty()) return;
  undo_.push_back(std::move(tpl_));
  tpl_ = std::move(redo_.back());
  redo_.pop_back();
  lastKey_.clear();
  refresh();
}

void TemplateEditor::refresh() {
  if (band_ >= int(tpl_.bands.size())) band_ = int(tpl_.bands.size()) - 1;
  if (band_ < 0 || object_ >= int(tpl_.bands[size_t(band_)].objects.size())) object_ = -1;
  loading_ = true;
  bands_->clear();
  for (const Band& b : tpl_.bands) {
    QString text = bandKindName(b.kind);
    if (bandTakesSet(b.kind) && !b.dataSet.isEmpty()) text += QStringLiteral(": ") + b.dataSet;
    bands_->addItem(text);
  }
  bands_->setCurrentRow(band_);
  loading_ = false;
  undoAct_->setEnabled(!undo_.empty());
  redoAct_->setEnabled(!redo_.empty());
  loadProperties();
  canvas_->relayout();
}

void TemplateEditor::loadProperties() {
  loading_ = true;
  bands_->setCurrentRow(band_);
  auto mm = [](int units) { return units / 10.0; };
  if (ReportObject* o = currentObjectPtr()) {
    props_->setCurrentIndex(2);
    objX_->setValue(mm(o->x));
    objY_->setValue(mm(o->y));
    objW_->setValue(mm(o->width));
    objH_->setValue(mm(o->height));
    const bool isText = o->kind == ReportObject::Kind::Text;
    text_->setEnabled(isText);
    text_->setText(isText ? segmentsToText(o->text) : QString());
    font_->setCurrentFont(QFont(o->font.family));
    fontSize_->setValue(o->font.size);
    bold_->setChecked(o->font.bold);
    italic_->setChecked(o->font.italic);
    underline_->setChecked(o->font.underline);
    align_->setCurrentIndex(int(o->align));
    valign_->setCurrentIndex(int(o->valign));
    const bool sides[] = {o->frame.left, o->frame.top, o->frame.right, o->frame.bottom};
    for (int i = 0; i < 4; ++i) frameSide_[i]->setChecked(sides[i]);
    frameW_->setValue(mm(o->frame.width));
    wrap_->setChecked(o->wordWrap);
    stretch_->setChecked(o->stretch);
    format_->setCurrentText(o->format);
  } else if (band_ >= 0) {
    props_->setCurrentIndex(1);
    const Band& b = tpl_.bands[size_t(band_)];
    bandKind_->setText(QStringLiteral("<b>") + bandKindName(b.kind) + QStringLiteral("</b>"));
    bandH_->setValue(mm(b.height));
    const bool hasSet = bandTakesSet(b.kind);
    bandSet_->setEnabled(hasSet);
    if (hasSet && bandSet_->findText(b.dataSet) < 0 && !b.dataSet.isEmpty()) bandSet_->addItem(b.dataSet);
    bandSet_->setCurrentIndex(hasSet ? bandSet_->findText(b.dataSet) : -1);
    groupBy_->clear();
    groupBy_->setEnabled(b.kind == Band::Kind::GroupHeader);
    if (b.kind == Band::Kind::GroupHeader) {
      groupBy_->addItem(QString());
      if (const DataSet* s = findDataSet(live_, b.dataSet))
        for (int c = 0; c < s->columns.size(); ++c) groupBy_->addItem(s->aliasOf(c));
      if (!b.groupBy.alias.isEmpty() && groupBy_->findText(b.groupBy.alias) < 0) groupBy_->addItem(b.groupBy.alias);
      groupBy_->setCurrentIndex(b.groupBy.alias.isEmpty() ? 0 : groupBy_->findText(b.groupBy.alias));
    }
    newPage_->setChecked(b.newPageBefore);
  } else {
    props_->setCurrentIndex(0);
    pageW_->setValue(mm(tpl_.page.width));
    pageH_->setValue(mm(tpl_.page.height));
    landscape_->setChecked(tpl_.page.landscape);
    marginL_->setValue(mm(tpl_.page.left));
    marginT_->setValue(mm(tpl_.page.top));
    marginR_->setValue(mm(tpl_.page.right));
    marginB_->setValue(mm(tpl_.page.bottom));
  }
  loading_ = false;
}

void TemplateEditor::addBand(Band::Kind kind, const QString& dataSet) {
  if (int(tpl_.bands.size()) >= kMaxBands) return;
  // A new band goes after the selected one, else where its kind belongs among the others.
  int at = band_ >= 0 ? band_ + 1 : int(tpl_.bands.size());
  if (band_ < 0) {
    at = 0;
    while (at < int(tpl_.bands.size()) && tpl_.bands[size_t(at)].kind <= kind) ++at;
  }
  change({}, [&](ReportTemplate& t) {
    Band b;
    b.kind = kind;
    b.height = kind == Band::Kind::Data ? 60 : 100;
    if (bandTakesSet(kind)) b.dataSet = dataSet;
    t.bands.insert(t.bands.begin() + at, std::move(b));
  });
  band_ = at;
  object_ = -1;
  refresh();
}

void TemplateEditor::removeCurrentBand() {
  if (band_ < 0) return;
  const int at = band_;
  change({}, [&](ReportTemplate& t) { t.bands.erase(t.bands.begin() + at); });
  band_ = std::min(at, int(tpl_.bands.size()) - 1);
  object_ = -1;
  refresh();
}

void TemplateEditor::moveCurrentBand(int delta) {
  const int to = band_ + delta;
  if (band_ < 0 || to < 0 || to >= int(tpl_.bands.size())) return;
  const int from = band_;
  change({}, [&](ReportTemplate& t) { std::swap(t.bands[size_t(from)], t.bands[size_t(to)]); });
  band_ = to;
  refresh();
}

void TemplateEditor::insertField(const QString& dataSet, const QString& alias, int band, std::optional<QPoint> at) {
  if (band < 0) band = band_;
  if (band < 0 && !dataSet.isEmpty()) {
    for (int i = 0; i < int(tpl_.bands.size()); ++i)
      if (tpl_.bands[size_t(i)].kind == Band::Kind::Data && tpl_.bands[size_t(i)].dataSet == dataSet) band = i;
    if (band < 0) {
      addBand(Band::Kind::Data, dataSet);
      band = band_;
    }
  }
  if (band < 0) {
    ui::ShowInfo(QStringLiteral("Выберите полосу, на которую поставить поле."));
    return;
  }
  ReportObject o;
  o.name = alias;
  if (dataSet.isEmpty()) o.text = segmentsFromText(alias);
  else o.text.push_back(Segment::of({dataSet, alias, columnOf(dataSet, alias)}));
  o.height = 50;
  const Band& b = tpl_.bands[size_t(band)];
  if (at) {
    o.x = at->x();
    o.y = at->y();
  } else {
    // After the band's last object on its row, else on a new row under it.
    int right = 0, bottom = 0, rowTop = 0;
    for (const ReportObject& other : b.objects) {
      if (other.y >= rowTop) {
        if (other.y > rowTop) right = 0;
        rowTop = other.y;
        right = std::max(right, other.x + other.width);
      }
      bottom = std::max(bottom, other.y + other.height);
    }
    o.x = right;
    o.y = rowTop;
    if (o.x + o.width > tpl_.page.contentWidth()) {
      o.x = 0;
      o.y = bottom;
    }
  }
  if (int(std::accumulate(tpl_.bands.begin(), tpl_.bands.end(), size_t(0),
                          [](size_t n, const Band& x) { return n + x.objects.size(); })) >= kMaxObjects)
    return;
  change({}, [&](ReportTemplate& t) {
    Band& target = t.bands[size_t(band)];
    target.objects.push_back(o);
    target.height = std::max(target.height, o.y + o.height);
  });
  band_ = band;
  object_ = int(tpl_.bands[size_t(band)].objects.size()) - 1;
  refresh();
}

void TemplateEditor::addObject(ReportObject::Kind kind) {
  if (band_ < 0) {
    ui::ShowInfo(QStringLiteral("Выберите полосу, на которую поставить объект."));
    return;
  }
  ReportObject o;
  o.kind = kind;
  if (kind == ReportObject::Kind::Text) {
    o.text.push_back(Segment::literal(QStringLiteral("Текст")));
    o.width = 600;
  }
  if (kind == ReportObject::Kind::Line) o.height = 0;
  if (kind == ReportObject::Kind::Picture) o.height = 300;
  const int band = band_;
  change({}, [&](ReportTemplate& t) {
    Band& b = t.bands[size_t(band)];
    b.objects.push_back(o);
    b.height = std::max(b.height, o.y + o.height);
  });
  object_ = int(tpl_.bands[size_t(band)].objects.size()) - 1;
  refresh();
}

void TemplateEditor::removeCurrentObject() {
  if (!currentObjectPtr()) return;
  const int band = band_, object = object_;
  change({}, [&](ReportTemplate& t) {
    auto& objs = t.bands[size_t(band)].objects;
    objs.erase(objs.begin() + object);
  });
  object_ = -1;
  refresh();
}

void TemplateEditor::placeObject(int band, int object, const QRect& r, const QString& key) {
  if (band < 0 || band >= int(tpl_.bands.size()) || object < 0 ||
      object >= int(tpl_.bands[size_t(band)].objects.size()))
    return;
  change(key, [&](ReportTemplate& t) {
    Band& b = t.bands[size_t(band)];
    ReportObject& o = b.objects[size_t(object)];
    o.x = r.x();
    o.y = r.y();
    o.width = r.width();
    o.height = r.height();
    b.height = std::max(b.height, o.y + o.height);
  });
}

std::shared_ptr<PreparedReport> TemplateEditor::preparePreview() const { return prepareReport(tpl_, live_); }

void TemplateEditor::showPreview() {
  std::shared_ptr<PreparedReport> pages = preparePreview();
  if (!pages || pages->pages.empty()) {
    ui::ShowInfo(QStringLiteral("Печатная форма пуста."));
    return;
  }
  PreviewWindow w(pages, windowTitle(), this);
  w.exec();
}

void TemplateEditor::keyPressEvent(QKeyEvent* e) {
  // Escape closes as "Закрыть" does: the caller asks about saving.
  if (e->key() == Qt::Key_Escape) {
    accept();
    return;
  }
  // Enter finishes a typed value; it must not press a button ("Удалить" would take the band).
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

}  // namespace kv::report
