#pragma once
// The pages of the counterparty card that keep its child rows: "Банки", "Адреса", "Контакты",
// "Сотрудники" and "Отношения". Each is the shared child-rows tab over the page's rows as
// agentlogic declares them; a page adds only what is its own (the lookups, the pending legal
// address, the relation's choices).
#include <QList>
#include <optional>

#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/dateedit.h"
#include "counterparties/agentlogic.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kv::counterparties {

// What a page takes from its card.
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual Session& pageSession() const = 0;
  virtual qint64 pageAgentId() const = 0;
  // The current text of the card's name editor (journal texts name the counterparty by it).
  virtual QString pageAgentName() const = 0;
  // The text of "Роль по умолчанию" (a new contract's party takes it).
  virtual QString pageDefaultRole() const { return {}; }
  // A page changed records the card's captions count.
  virtual void pageCountsChanged() {}
  // Throws AgentError when the card may not write (its load failed).
  virtual void requireWritable() const = 0;
};

// The date editor of the card, its empty state standing for no date.
using ui::dateOf;
using ui::makeDateEdit;
using ui::setDateOf;

// "Банки" (TabSheet9).
class BankPage : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  explicit BankPage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const;
  QLineEdit* accountEdit() const;
  QLineEdit* corrAccountEdit() const;
  QLineEdit* bikEdit() const;
  QCheckBox* mainBox() const;
  QPushButton* bikLookupButton() const { return lookup_; }

 private:
  QPushButton* lookup_;
};

// "Адреса" (TabSheet10).
class AddressPage : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  explicit AddressPage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* addressEdit() const;
  QLineEdit* indexEdit() const;
  QCheckBox* legalBox() const;
  QCheckBox* actualBox() const;
  QCheckBox* correspondenceBox() const;
  QPushButton* addressLookupButton() const { return lookup_; }
  // Empty, with the legal-address box ticked.
  void resetPanel() override;
  // The legal address ({address, index}) a company lookup found, shown in the list as the card's
  // save will write it (legalAddressUpdate); nothing shows the stored addresses only.
  void setPendingLegalAddress(const std::optional<std::pair<QString, QString>>& address);
  QLabel* pendingNote() const { return pendingNote_; }

 protected:
  QList<shapes::ChildRow> fetch() override;

 private:
  QPushButton* lookup_;
  QLabel* pendingNote_;
  std::optional<std::pair<QString, QString>> pending_;
};

// "Контакты" (TabSheet11).
class ContactPage : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  explicit ContactPage(PageHost& host, QWidget* parent = nullptr);
  QComboBox* kindBox() const;
  QLineEdit* contactEdit() const;
};

// "Сотрудники" (TabSheet4): people of the people directory tied to the counterparty.
class EmployeePage : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  explicit EmployeePage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const;
  QLineEdit* departmentEdit() const;
  QLineEdit* positionEdit() const;
  QLineEdit* emailEdit() const;
  QLineEdit* phoneEdit() const;
};

// "Отношения" (TabSheet3): the log of calls, meetings and other contacts.
class RelationPage : public ui::ChildRowsTab {
  Q_OBJECT
 public:
  explicit RelationPage(PageHost& host, QWidget* parent = nullptr);
  // Reads the counterparty's employees and contracts the panel offers.
  void refreshChoices();
  QSpinBox* numberEdit() const;
  QDateEdit* dateEdit() const;
  QLineEdit* typeEdit() const;
  QLineEdit* methodEdit() const;
  QPushButton* typeButton() const { return typeButton_; }
  QPushButton* methodButton() const { return methodButton_; }
  QComboBox* contactBox() const;
  QComboBox* contractBox() const;
  QCheckBox* noContractBox() const { return noContract_; }
  QPlainTextEdit* commentEdit() const;

 protected:
  QList<shapes::ChildRow> fetch() override;
  void clearPanel() override;
  void fillPanel(const shapes::ChildRow& row) override;
  shapes::RowValues panelValues() const override;

 private:
  PageHost& host_;
  QPushButton *typeButton_, *methodButton_;
  QCheckBox* noContract_;
};

}  // namespace kv::counterparties
