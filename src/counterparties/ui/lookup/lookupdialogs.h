#pragma once
// The three requisites lookup dialogs: a company by taxpayer number (TLoadAgentINN), a bank by
// bank code (TLoadBankBIK) and an address by free text (TLoadAdress). "Найти" asks the service
// without freezing the window; "Загрузить" writes the chosen suggestion through the logic of
// requisitesstore.h. Callers set the members, show the dialog modally and read what was written.
#include <QDialog>
#include <QList>
#include <optional>

#include "counterparties/lookup/requisites.h"
#include "counterparties/lookup/requisitesstore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace kv {
struct Session;
}

namespace kv::counterparties::lookup {

class RequisitesClient;
class SuggestionTable;

// What the company lookup wrote.
struct LoadedCompany {
  qint64 agentId = 0;
  bool inserted = false;  // a new counterparty
  CompanySuggestion company;
};
struct LoadedBank {
  qint64 bankId = 0;
  BankSuggestion bank;
};
struct LoadedAddress {
  qint64 addressId = 0;
  AddressSuggestion address;
  AddressKinds kinds;
};

// The part the three dialogs share: the search field with its caption, "Найти", "Загрузить",
// "Закрыть", the help button, the hidden raw answer, the hidden note about the service's key and
// the line that shows while the service is asked.
class LookupDialog : public QDialog {
  Q_OBJECT
 public:
  LookupKind kind() const { return kind_; }
  QLineEdit* searchEdit() const { return search_; }
  QPushButton* findButton() const { return find_; }
  QPushButton* loadButton() const { return load_; }
  QPlainTextEdit* rawAnswer() const { return raw_; }

  // "Найти": sends the search text; the answer is shown when it comes (searchFinished()).
  void find();
  // "Загрузить": writes the suggestion under the cursor; does nothing without one.
  virtual void loadCurrent() = 0;
  bool busy() const;
  // Another address or time limit than "apidata.ini" and the default give (tests).
  void setLookupSettings(const LookupSettings& settings) { settingsOverride_ = settings; }

  void done(int r) override;

 signals:
  void searchFinished();

 protected:
  LookupDialog(const Session& session, LookupKind kind, const QString& objectName, const QString& title,
               const QString& searchCaption, const QString& helpTopic, QWidget* parent);
  QVBoxLayout* contentLayout() const { return content_; }
  const Session& session() const { return session_; }
  // The token of the request in use, kept out of everything shown.
  QString activeToken() const;
  // Rights of the kind's writes (the logic checks them again).
  virtual bool mayLoad() const = 0;
  virtual void clearResults() = 0;
  // Fills the results from the answer; returns the message to show (empty when something was
  // found) and whether the raw answer is to be shown.
  virtual QString showAnswer(const LookupReply& reply, bool* showRaw) = 0;
  void showEvent(QShowEvent* e) override;
  void updateButtons();
  virtual bool hasCurrent() const = 0;

 private:
  void onFinished(const LookupReply& reply);
  void setBusy(bool busy);

  const Session& session_;
  LookupKind kind_;
  QString searchCaption_;
  QString helpTopic_;
  std::optional<LookupSettings> settingsOverride_;
  RequisitesClient* client_;
  QLineEdit* search_;
  QPushButton* find_;
  QPushButton* load_;
  QPushButton* close_;
  QToolButton* help_;
  QPlainTextEdit* raw_;
  QLabel* wait_;
  QVBoxLayout* content_;
};

// "Загрузка по ИНН".
class TLoadAgentINN : public LookupDialog {
  Q_OBJECT
 public:
  explicit TLoadAgentINN(const Session& session, QWidget* parent = nullptr);
  ~TLoadAgentINN() override;

  // Members callers set before showing.
  QString initialInn;
  bool updateExisting = false;
  qint64 agentCode = 0;  // the row to update; after a load, the row written (0 = none yet)
  qint64 folderId = 0;   // PAPKA of a new counterparty
  // "Загрузить" only hands the chosen company back and closes (an open card applies it to its
  // editors and saves it with itself); nothing is written here.
  bool chooseOnly = false;

  void loadCurrent() override;
  // The company chosen with chooseOnly.
  const std::optional<CompanySuggestion>& chosen() const { return chosen_; }
  // The last company written while the dialog was shown.
  const std::optional<LoadedCompany>& loaded() const { return loaded_; }
  const QList<CompanySuggestion>& suggestions() const { return results_; }
  QTableView* resultGrid() const;

 protected:
  bool mayLoad() const override;
  void clearResults() override;
  QString showAnswer(const LookupReply& reply, bool* showRaw) override;
  bool hasCurrent() const override;
  void showEvent(QShowEvent* e) override;

 private:
  SuggestionTable* table_;
  QList<CompanySuggestion> results_;
  std::optional<LoadedCompany> loaded_;
  std::optional<CompanySuggestion> chosen_;
};

// "Загрузка банка по БИК": every suggestion is a column of the four rows "Наименование",
// "Город", "БИК", "Кор. счет"; the current column is the one loaded.
class TLoadBankBIK : public LookupDialog {
  Q_OBJECT
 public:
  explicit TLoadBankBIK(const Session& session, QWidget* parent = nullptr);

  QString initialBik;
  qint64 agentId = 0;  // the counterparty the bank is added to

  void loadCurrent() override;
  const QList<LoadedBank>& loaded() const { return loaded_; }
  const QList<BankSuggestion>& suggestions() const { return results_; }
  QTableWidget* resultGrid() const { return grid_; }

 protected:
  bool mayLoad() const override;
  void clearResults() override;
  QString showAnswer(const LookupReply& reply, bool* showRaw) override;
  bool hasCurrent() const override;
  void showEvent(QShowEvent* e) override;

 private:
  QTableWidget* grid_;
  QList<BankSuggestion> results_;
  QList<LoadedBank> loaded_;
};

// "Загрузка адреса".
class TLoadAdress : public LookupDialog {
  Q_OBJECT
 public:
  explicit TLoadAdress(const Session& session, QWidget* parent = nullptr);
  ~TLoadAdress() override;

  qint64 agentId = 0;  // the counterparty the address is added to

  void loadCurrent() override;
  const QList<LoadedAddress>& loaded() const { return loaded_; }
  const QList<AddressSuggestion>& suggestions() const { return results_; }
  QTableView* resultGrid() const;
  QCheckBox* legalBox() const { return legal_; }
  QCheckBox* actualBox() const { return actual_; }
  QCheckBox* correspondenceBox() const { return correspondence_; }

 protected:
  bool mayLoad() const override;
  void clearResults() override;
  QString showAnswer(const LookupReply& reply, bool* showRaw) override;
  bool hasCurrent() const override;
  void showEvent(QShowEvent* e) override;

 private:
  SuggestionTable* table_;
  QCheckBox* legal_;
  QCheckBox* actual_;
  QCheckBox* correspondence_;
  QList<AddressSuggestion> results_;
  QList<LoadedAddress> loaded_;
};

// The callers' entry points: the dialog shown modally, and what it wrote. The card reloads the
// counterparty (or requeries its page) afterwards.
// The card's lookup: the company the user chose, written nowhere; nothing when cancelled.
std::optional<CompanySuggestion> chooseCompany(const Session& session, const QString& initialInn,
                                               QWidget* parent = nullptr);
std::optional<LoadedCompany> runCompanyLookup(const Session& session, const QString& initialInn,
                                              const CompanyTarget& target, QWidget* parent = nullptr);
QList<LoadedBank> runBankLookup(const Session& session, qint64 agentId, const QString& initialBik,
                                QWidget* parent = nullptr);
QList<LoadedAddress> runAddressLookup(const Session& session, qint64 agentId, QWidget* parent = nullptr);

}  // namespace kv::counterparties::lookup
