#pragma once
// The two tab settings windows of the contract card: TFormDOGTAB switches whole tabs on or off
// for the installation ("PageDogTab.ini", administrators only) and Tsettdoctab hides kinds of
// documents in the document tabs for the current user.
#include <QDialog>
#include <QList>

class QCheckBox;
class QTabWidget;

namespace kv {
struct Session;
}

namespace kv::contract {

class TFormDOGTAB : public QDialog {
  Q_OBJECT
 public:
  TFormDOGTAB(Session& session, const QString& programFolder, QWidget* parent = nullptr);
  QTabWidget* pages() const { return pages_; }
  QCheckBox* checkFor(const QString& tabName) const;
  // "Сохранить": writes every page's box and closes; a refusal is shown and the window stays.
  bool save();

 private:
  Session& session_;
  QString programFolder_;
  QTabWidget* pages_ = nullptr;
};

class Tsettdoctab : public QDialog {
  Q_OBJECT
 public:
  explicit Tsettdoctab(Session& session, QWidget* parent = nullptr);
  bool saved() const { return saved_; }
  const QList<QCheckBox*>& boxes() const { return boxes_; }  // docuser1..docuser12
  bool save();

 private:
  Session& session_;
  QList<QCheckBox*> boxes_;
  bool saved_ = false;
};

}  // namespace kv::contract
