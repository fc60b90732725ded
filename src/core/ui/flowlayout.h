#pragma once
// A layout that lays its items out in a row and wraps them onto further rows when the row is
// narrower than they are, so a strip of commands or marks never makes its window wider than the
// screen. Its height follows its width.
#include <QLayout>
#include <QList>

namespace kv::ui {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 2);
  ~FlowLayout() override;

  // Items of a row are centred in its height unless they are put at its top.
  void setItemsAtTop(bool top) { atTop_ = top; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect (only measures when apply is false); the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
  bool atTop_ = false;
};

}  // namespace kv::ui
