#pragma once
// Prepared pages on screen: the embedded preview of the print dialogs and the separate preview
// window. Pages are drawn by the one painter the printer and the exports use.
#include <QAbstractScrollArea>
#include <QDialog>
#include <memory>

#include "templates/report/layout.h"

class QLabel;
class QToolBar;
class QToolButton;

namespace kv {
struct Session;
}

namespace kv::report {

class ReportView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ReportView(QWidget* parent = nullptr);
  // Shows these pages; with `keepPage` the page shown stays (when the new pages have it).
  void setReport(std::shared_ptr<const PreparedReport> report, bool keepPage = false);
  std::shared_ptr<const PreparedReport> report() const { return report_; }
  int currentPage() const { return page_; }
  void setCurrentPage(int page);
  int pageCount() const;
  double zoom() const { return zoom_; }
  void setZoom(double zoom);  // 0: the page's width fits
 signals:
  void doubleClicked();
  void pageChanged(int page);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  double scale() const;  // screen pixels per unit
  void updateBars();
  std::shared_ptr<const PreparedReport> report_;
  int page_ = 0;
  double zoom_ = 0;
};

// Commands over prepared pages: print through the printer dialog, the four exports, each with
// its own save dialog in the "Report" folder.
struct ReportCommands {
  enum class Export { Pdf, Word, Excel, Picture };
  // Tests answer the save dialog here; empty: cancelled.
  static std::function<QString(QWidget*, Export, const QString& suggested)>& choosePath();
  static bool print(const PreparedReport& report, QWidget* parent);
  // True when written (the user has been told when it failed).
  static bool exportTo(const PreparedReport& report, Export kind, const QString& baseName, QWidget* parent);
  static void addExportMenu(QToolBar* bar, QWidget* owner, std::function<std::shared_ptr<const PreparedReport>()> pages,
                            std::function<QString()> baseName, std::function<void()> after = {});
};

// The separate preview: the pages with page and zoom controls, print and export.
class PreviewWindow : public QDialog {
  Q_OBJECT
 public:
  PreviewWindow(std::shared_ptr<const PreparedReport> report, const QString& title, QWidget* parent = nullptr);
  ReportView* view() const { return view_; }
  // While the pages are still being made: the page count says so, and print and export wait.
  void setMaking(bool making);
  bool making() const { return making_; }

 private:
  void showPage(int page);
  ReportView* view_;
  QLabel* pageLabel_;
  QAction* print_ = nullptr;
  QToolButton* export_ = nullptr;
  bool making_ = false;
};

}  // namespace kv::report
