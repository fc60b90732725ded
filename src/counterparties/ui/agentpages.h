#pragma once
// The pages of the counterparty card that keep its child rows: "Банки", "Адреса", "Контакты",
// "Сотрудники" and "Отношения". Each is a grid, an editing panel and the buttons "Добавить",
// "Сохранить/Заменить", "Удалить", "Excel"; every button writes at once through agentlogic.
//
// The panel remembers the key of the row it was filled from, and "Сохранить/Заменить" and
// "Удалить" act on that row only, wherever the grid's cursor has moved since.
#include <QList>
#include <QWidget>
#include <functional>

#include "counterparties/agentlogic.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QToolBar;

namespace kv::counterparties {

// What a page takes from its card.
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual Session& pageSession() const = 0;
  virtual qint64 pageAgentId() const = 0;
  // The current text of the card's name editor (journal texts name the counterparty by it).
  virtual QString pageAgentName() const = 0;
  // Throws AgentError when the card may not write (its load failed).
  virtual void requireWritable() const = 0;
};

class ChildRowsPage : public QWidget {
  Q_OBJECT
 public:
  ChildRowsPage(PageHost& host, const QString& objectName, QWidget* parent = nullptr);

  // Reads the rows again; errors are shown and leave the grid empty. The panel is kept.
  void reload();
  int rowCount() const;
  // The grid row of a key, -1 when it is not listed.
  int rowOf(qint64 key) const;
  qint64 keyAt(int row) const;
  // Fills the panel from a grid row, as a click on it does.
  void showRow(int row);
  // The row the panel shows, 0 when it shows none.
  qint64 panelKey() const { return panelKey_; }
  // Empties the panel, as the card's load leaves it.
  virtual void resetPanel();

  void runAdd();
  void runReplace();
  void runDelete();

  // The three writing buttons (a page's own ban).
  void setEditAllowed(bool allowed);
  // The panel and the tool bar (hidden in a read-only card).
  void setEditorsShown(bool shown);

  QTableView* grid() const { return grid_; }
  QToolBar* toolBar() const { return toolBar_; }
  QWidget* panel() const { return panel_; }
  QAction* addAction() const { return add_; }
  QAction* replaceAction() const { return replace_; }
  QAction* deleteAction() const { return delete_; }

 signals:
  // After every write that went through.
  void rowsChanged();

 protected:
  // A derived page builds its editors into panel_ and ends its constructor with finishSetup().
  virtual QStringList headers() const = 0;
  // Reads the rows and returns the shown cells, one list per row; keys in `keys`.
  virtual QList<QStringList> fetch(QList<qint64>& keys) = 0;
  virtual void fillPanel(int row) = 0;
  virtual void clearPanel() = 0;
  virtual qint64 writeAdd() = 0;             // returns the new row's key
  virtual void writeReplace(qint64 key) = 0;
  virtual void writeDelete(qint64 key) = 0;
  virtual QString deleteQuestion() const = 0;
  // Columns shown as a check mark ("1" in the cell = ticked).
  virtual QList<int> checkColumns() const { return {}; }
  // After a write the grid's cursor goes to the row written.
  virtual bool locatesAfterWrite() const { return false; }

  // The panel follows the grid's cursor on every key released in the grid, not only on a click.
  void setFollowsKeys(bool on) { followsKeys_ = on; }
  // The header captions and the first clearing of the panel.
  void finishSetup();
  PageHost& host() const { return host_; }
  bool eventFilter(QObject* watched, QEvent* e) override;

  QWidget* panel_ = nullptr;

 private:
  void afterWrite(qint64 locate);

  PageHost& host_;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* add_ = nullptr;
  QAction* replace_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* excel_ = nullptr;
  qint64 panelKey_ = 0;
  bool followsKeys_ = false;
};

// "Банки" (TabSheet9).
class BankPage : public ChildRowsPage {
  Q_OBJECT
 public:
  explicit BankPage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* accountEdit() const { return account_; }
  QLineEdit* corrAccountEdit() const { return corr_; }
  QLineEdit* bikEdit() const { return bik_; }
  QCheckBox* mainBox() const { return main_; }
  QPushButton* bikLookupButton() const { return lookup_; }

 protected:
  QStringList headers() const override;
  QList<QStringList> fetch(QList<qint64>& keys) override;
  void fillPanel(int row) override;
  void clearPanel() override;
  qint64 writeAdd() override;
  void writeReplace(qint64 key) override;
  void writeDelete(qint64 key) override;
  QString deleteQuestion() const override;
  QList<int> checkColumns() const override { return {4}; }

 private:
  BankRow panelRow() const;
  QList<BankRow> rows_;
  QLineEdit *name_, *account_, *corr_, *bik_;
  QCheckBox* main_;
  QPushButton* lookup_;
};

// "Адреса" (TabSheet10).
class AddressPage : public ChildRowsPage {
  Q_OBJECT
 public:
  explicit AddressPage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* addressEdit() const { return address_; }
  QLineEdit* indexEdit() const { return index_; }
  QCheckBox* legalBox() const { return legal_; }
  QCheckBox* actualBox() const { return actual_; }
  QCheckBox* correspondenceBox() const { return corr_; }
  QPushButton* addressLookupButton() const { return lookup_; }
  // Empty, with the legal-address box ticked.
  void resetPanel() override;
  // The legal address ({address, index}) a company lookup found, shown in the list as the card's
  // save will write it (legalAddressUpdate); nothing shows the stored addresses only.
  void setPendingLegalAddress(const std::optional<std::pair<QString, QString>>& address);
  QLabel* pendingNote() const { return pendingNote_; }

 protected:
  QStringList headers() const override;
  QList<QStringList> fetch(QList<qint64>& keys) override;
  void fillPanel(int row) override;
  void clearPanel() override;
  qint64 writeAdd() override;
  void writeReplace(qint64 key) override;
  void writeDelete(qint64 key) override;
  QString deleteQuestion() const override;

 private:
  AddressRow panelRow() const;
  QList<AddressRow> rows_;
  QLineEdit *address_, *index_;
  QCheckBox *legal_, *actual_, *corr_;
  QPushButton* lookup_;
  QLabel* pendingNote_;
  std::optional<std::pair<QString, QString>> pending_;
};

// "Контакты" (TabSheet11).
class ContactPage : public ChildRowsPage {
  Q_OBJECT
 public:
  explicit ContactPage(PageHost& host, QWidget* parent = nullptr);
  QComboBox* kindBox() const { return kind_; }
  QLineEdit* contactEdit() const { return contact_; }

 protected:
  QStringList headers() const override;
  QList<QStringList> fetch(QList<qint64>& keys) override;
  void fillPanel(int row) override;
  void clearPanel() override;
  qint64 writeAdd() override;
  void writeReplace(qint64 key) override;
  void writeDelete(qint64 key) override;
  QString deleteQuestion() const override;

 private:
  ContactRow panelRow() const;
  QList<ContactRow> rows_;
  QComboBox* kind_;
  QLineEdit* contact_;
};

// "Сотрудники" (TabSheet4): people of the people directory tied to the counterparty.
class EmployeePage : public ChildRowsPage {
  Q_OBJECT
 public:
  explicit EmployeePage(PageHost& host, QWidget* parent = nullptr);
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* departmentEdit() const { return department_; }
  QLineEdit* positionEdit() const { return position_; }
  QLineEdit* emailEdit() const { return email_; }
  QLineEdit* phoneEdit() const { return phone_; }

 protected:
  QStringList headers() const override;
  QList<QStringList> fetch(QList<qint64>& keys) override;
  void fillPanel(int row) override;
  void clearPanel() override;
  qint64 writeAdd() override;
  void writeReplace(qint64 key) override;
  void writeDelete(qint64 key) override;
  QString deleteQuestion() const override;

 private:
  EmployeeRow panelRow() const;
  QList<EmployeeRow> rows_;
  QLineEdit *name_, *department_, *position_, *email_, *phone_;
};

// "Отношения" (TabSheet3): the log of calls, meetings and other contacts.
class RelationPage : public ChildRowsPage {
  Q_OBJECT
 public:
  explicit RelationPage(PageHost& host, QWidget* parent = nullptr);
  // Reads the counterparty's employees and contracts the panel offers.
  void refreshChoices();
  QSpinBox* numberEdit() const { return number_; }
  QDateEdit* dateEdit() const { return date_; }
  QLineEdit* typeEdit() const { return type_; }
  QLineEdit* methodEdit() const { return method_; }
  QPushButton* typeButton() const { return typeButton_; }
  QPushButton* methodButton() const { return methodButton_; }
  QComboBox* contactBox() const { return contact_; }
  QComboBox* contractBox() const { return contract_; }
  QCheckBox* noContractBox() const { return noContract_; }
  QPlainTextEdit* commentEdit() const { return comment_; }

 protected:
  QStringList headers() const override;
  QList<QStringList> fetch(QList<qint64>& keys) override;
  void fillPanel(int row) override;
  void clearPanel() override;
  qint64 writeAdd() override;
  void writeReplace(qint64 key) override;
  void writeDelete(qint64 key) override;
  QString deleteQuestion() const override;
  bool locatesAfterWrite() const override { return true; }

 private:
  RelationRow panelRow() const;
  QList<RelationRow> rows_;
  QSpinBox* number_;
  QDateEdit* date_;
  QLineEdit *type_, *method_;
  QPushButton *typeButton_, *methodButton_;
  QComboBox *contact_, *contract_;
  QCheckBox* noContract_;
  QPlainTextEdit* comment_;
};

// A date editor whose empty state (its minimum date, shown blank) stands for no date.
QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent);
QDate dateOf(const QDateEdit* e);  // invalid when empty
void setDateOf(QDateEdit* e, const QDate& d);

}  // namespace kv::counterparties
