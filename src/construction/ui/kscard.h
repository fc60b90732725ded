#pragma once
// The card of one construction form of any of the nine kinds: the header of the kind's record,
// its lines (or the six KS-6 lists), its files; the lines and lists write at once, the header on
// "Сохранить" with one journal entry of what changed.
#include <QHash>

#include "construction/kskinds.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/childrowstab.h"

class QCheckBox;
class QLabel;
class QTabWidget;

namespace kv::construction {

// The lines of a KS document: the panel writes a line at once, the grid's typed columns (KS-6a
// months, KS-17 and KS-18 amounts) are written when the row is left, and the footer sums them.
class KsLinesTab : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  KsLinesTab(Session& session, const KsKind& kind, ui::ChildTabOwner owner, QWidget* parent = nullptr);
  const KsKind& kind() const { return k_; }
  // Reads the lines again, the typed columns editable unless `readOnly`.
  void refresh();
  void setReadOnly(bool readOnly);
  // Writes the row typed in (if any); false when it was refused (the row stays as typed).
  bool flushTyped();
  bool hasTyped() const { return typedLine_ != 0; }
  void commitTyping() { commitOpenCell(); }
  QLabel* footer() const { return footer_; }
  QAction* importAction() const { return import_; }
  // The sums under the grid, column -> amount.
  QHash<QString, Money> footerSums() const;

 protected:
  QList<shapes::ChildRow> fetch() override;

 private:
  void afterReload();
  void commitOpenCell();
  void showFooter();
  void cellTyped(int row, int column);
  void pickName();
  void runImport();

  const KsKind& k_;
  QLabel* footer_ = nullptr;
  QAction* import_ = nullptr;
  bool readOnly_ = false;
  bool filling_ = false;
  qint64 typedLine_ = 0;
  QHash<QString, QString> typed_;
};

class KsCard : public ui::CardForm {
  Q_OBJECT
 public:
  KsCard(Session& session, KsType type, QWidget* parent = nullptr);
  // Loads the document; false (told) when it is gone.
  bool open(qint64 id);
  const KsKind& kind() const { return k_; }

  KsLinesTab* linesTab() const { return lines_; }
  QList<ui::ChildRowsTab*> listTabs() const { return lists_; }
  QTabWidget* tabs() const { return tabs_; }
  QCheckBox* signedBox() const { return signed_; }
  QString okdpCode() const { return okdpCode_; }
  void setOkdp(const QString& name, const QString& code);
  QString number() const;
  // "Сохранить": the save and its message.
  bool saveShown();
  bool hasUnsavedChanges() const override;
  void reject() override;

 private:
  QWidget* makeHeader(QWidget* parent);
  void pickOkdp();

  const KsKind& k_;
  QTabWidget* tabs_ = nullptr;
  KsLinesTab* lines_ = nullptr;
  QList<ui::ChildRowsTab*> lists_;
  QCheckBox* signed_ = nullptr;
  QString okdpCode_;
  bool storedSigned_ = false;
  QString storedOkdpCode_;
};

}  // namespace kv::construction
