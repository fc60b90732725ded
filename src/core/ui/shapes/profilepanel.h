#pragma once
// The named list profiles of a list form: under the grid, the label "Список профилей (выбрать)"
// opens the group "Профили" with the profiles of one kind and their commands. Choosing a profile
// applies its layout to the grid (and keeps it as the user's layout); "Удалить" and "Сброс" put
// the columns back as the list declares them.
#include <QWidget>
#include <functional>

#include "core/shapes/listprofiles.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace kv::ui {

class ListForm;

class ProfilePanel : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    shapes::ProfileKind kind = shapes::ProfileKind::CounterpartyContracts;
    bool showReset = false;  // "Сброс": the declared layout
    // After a profile's or the declared layout was applied (a list that always hides some
    // columns hides them again here).
    std::function<void()> afterApply;
    // Before a profile is written: throws a refusal (shown) when the window may not write.
    std::function<void()> beforeWrite;
  };

  ProfilePanel(ListForm& list, Options options, QWidget* parent = nullptr);
  // A panel at the foot of the list.
  static ProfilePanel* attach(ListForm& list, Options options);

  QLabel* toggleLabel() const { return toggle_; }
  QGroupBox* group() const { return group_; }
  QTableWidget* profileGrid() const { return grid_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* updateButton() const { return update_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* resetButton() const { return reset_; }
  QToolButton* helpButton() const { return help_; }

  bool isOpen() const;
  void setOpen(bool open);
  void toggle();

  // Reads the profiles again, keeping the current one when it is still there.
  void reload();
  qint64 currentProfile() const;  // 0 when none
  bool selectProfile(qint64 key);

  // The commands as the buttons run them.
  void chooseCurrent();
  void addProfile();
  void updateCurrent();
  void deleteCurrent();
  void resetLayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void updateButtons();
  void afterLayout();
  bool mayWrite();

  ListForm& list_;
  Options options_;
  QLabel* toggle_ = nullptr;
  QGroupBox* group_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* reset_ = nullptr;
  QToolButton* help_ = nullptr;
};

}  // namespace kv::ui
