#pragma once
// The windows of the common register (core/shapes/register.h): its list with "Добавить",
// "Просмотр" and "Удалить" wired to the register's steps, and its card. Both are optional: a
// register with particular needs composes ListForm and CardForm itself.
//
//   registerDockedList(DockSlot::PowersOfAttorney, [](Session& s, QWidget* host) -> QWidget* {
//     return new ui::RegisterWindow(s, powerOfAttorneyRegister(), {}, host);
//   });
#include <QWidget>
#include <functional>

#include "core/shapes/register.h"
#include "core/ui/shapes/cardform.h"

class QTabWidget;

namespace kv::ui {

class ListForm;

// The card: the command bar of card.commands (help: the card's topic, else the list's), the
// declared pages (or a tab per group of the record, the main page first), "Файлы" of the
// register's file kind keyed as declared (read-only under the files' ban, which also ignores
// files dropped on the card), "Задачи" of its task kind; the declared caption and task offer.
class RegisterCard : public CardForm {
  Q_OBJECT
 public:
  RegisterCard(Session& session, const shapes::RegisterDeclaration& r, QWidget* parent = nullptr);
  QTabWidget* tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_ = nullptr;
};

// The list of the register, or of one contract's records (contract.id > 0: the list shows only
// them and files new ones under the contract). "Добавить" asks the number, inserts the record
// into the chosen folder and opens it; "Просмотр" opens the card modally; "Удалить" asks
// r.deleteQuestion and deletes the record with its files.
class RegisterWindow : public QWidget {
  Q_OBJECT
 public:
  RegisterWindow(Session& session, const shapes::RegisterDeclaration& r, contracts::ContractContext contract = {},
                 QWidget* parent = nullptr);

  ListForm* list() const { return list_; }
  // Shows the record's card modally; the default is a RegisterCard. Replaced by a register
  // whose card is its own.
  std::function<void(qint64 key)> openCard;
  // With addByCard: shows an empty card that writes `values` with its first save; the new key,
  // 0 when it was closed unsaved. The default is a RegisterCard.
  std::function<qint64(const QVariantMap& values)> openNewCard;
  // "Добавить": the register's add step (RegisterDeclaration::add, else the number asked and the
  // record inserted), then the new record selected and its card opened. Also without the button
  // (tests, a host's own command): the new key, 0 when cancelled.
  qint64 addRecord();

 private:
  Session& session_;
  const shapes::RegisterDeclaration& r_;
  contracts::ContractContext contract_;
  ListForm* list_ = nullptr;
};

}  // namespace kv::ui
