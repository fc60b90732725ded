#pragma once
// "Электронная почта": the messages of the mail-receiving service with filters, the current
// message's text, HTML body, addresses and attachments, and the dialog that makes an object of
// this system from a message or adds its files to an existing one.
#include <QDialog>
#include <QWidget>
#include <functional>

#include <memory>

#include "workflow/maillistread.h"
#include "workflow/mailrun.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace kv::ui {
class GridFilterRow;
}

namespace kv::workflow::mail {

inline const QString kMailHelp = QStringLiteral("email_modul.htm");
inline const QString kMailNoSettings = QStringLiteral("Укажите настройки подключения!");
inline const QString kMailConnected = QStringLiteral("Успешное подключение к базе данных сервиса!");
inline const QString kMailConnectFailed = QStringLiteral(" Ошибка подключения к базе данных сервиса : ");
inline const QString kMailAgainQuestion =
    QStringLiteral("По данному письму ранее уже создавалась \"карточка документа\". Создать новый документ?");

// The HTML view: shows the body from memory and loads nothing, neither from the network nor from
// files; a link is opened only for http, https and mailto.
class MailHtmlView;

class TCreateDocByLetter : public QDialog {
  Q_OBJECT
 public:
  TCreateDocByLetter(QWidget* parent = nullptr);
  QComboBox* kind() const { return kind_; }
  QCheckBox* textBox() const { return text_; }
  QCheckBox* filesBox() const { return files_; }
  QLabel* note() const { return note_; }
  RunOptions options(bool existing) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QComboBox* kind_;
  QCheckBox* text_;
  QCheckBox* files_;
  QLabel* note_;
};

class TLETTER_AGENT : public QWidget {
  Q_OBJECT
 public:
  explicit TLETTER_AGENT(Session& session, QWidget* parent = nullptr);

  // "Проверить подключение" / "Подключиться и сохранить настройки": the probe runs off the
  // window's thread; `done` is called once the outcome is known.
  void connectToService(bool save, std::function<void()> done = {});
  // The connection made at login, when there is one.
  void useExistingConnection();
  ~TLETTER_AGENT() override;
  // "Обновить": the list is read off the window's thread; the first rows replace the old ones
  // when they come (at once for a list that answers within a moment), the rest follow. The
  // current message is kept once its row arrives.
  void refresh();
  // Rows of the last "Обновить" are still coming.
  bool reading() const;
  // Waits for the rest of the rows.
  void readToEnd();
  void openMessage();
  void deleteMessage();
  void openAttachment();
  void saveAttachment();
  void deleteAttachment();
  void createFromMessage(bool existing);  // "Создать новый" / "Добавить к существующему"
  void openObject();                      // "Открыть договор/письмо/контрагента"

  QLineEdit* serverEdit() const { return server_; }
  QLineEdit* pathEdit() const { return path_; }
  QLabel* statusLabel() const { return status_; }
  QTableWidget* messages() const { return grid_; }
  QTableWidget* attachments() const { return attachments_; }
  QPlainTextEdit* textView() const { return text_; }
  QTextBrowser* htmlView() const;
  QLineEdit* senderFilter() const { return senderFilter_; }
  QLineEdit* recipientFilter() const { return recipientFilter_; }
  QComboBox* processedFilter() const { return processed_; }
  QDateEdit* fromDate() const { return from_; }
  QDateEdit* toDate() const { return to_; }
  QCheckBox* fromOn() const { return fromOn_; }
  QCheckBox* toOn() const { return toOn_; }
  TCreateDocByLetter* createDialog() const { return dialog_; }
  const MailIntake& intake() const { return intake_; }
  qint64 currentId() const;
  MailFilter filter() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void setConnected(bool on);
  void showCurrent();
  void takeRows();
  void filterRows(int from);
  void fillRow(int row, const MailRow& m);
  // The message's row read again from the service (or taken out when it is gone).
  void updateRow(qint64 id);
  void appendRows(const QList<MailRow>& rows);
  const MailRow* current() const;
  const MailAttachment* currentAttachment() const;
  void openBytes(const QString& name, const QByteArray& body);

  Session& session_;
  MailIntake intake_;
  QList<MailRow> rows_;
  std::unique_ptr<MailListReader> reader_;
  std::shared_ptr<MailListRead> read_;
  bool firstShown_ = false;
  qint64 keep_ = 0;  // the message to make current once its row comes
  MailDetail detail_;
  QGroupBox* settings_;
  QLineEdit* server_;
  QLineEdit* path_;
  QLabel* status_;
  QDateEdit* from_;
  QDateEdit* to_;
  QCheckBox* fromOn_;
  QCheckBox* toOn_;
  QLineEdit* senderFilter_;
  QLineEdit* recipientFilter_;
  QComboBox* processed_;
  QTableWidget* grid_;
  kv::ui::GridFilterRow* filterRow_;
  bool shownOnce_ = false;
  QTabWidget* tabs_;
  QPlainTextEdit* text_;
  MailHtmlView* html_;
  QLineEdit* fromView_;
  QLineEdit* toView_;
  QTableWidget* attachments_;
  QList<QWidget*> commands_;
  TCreateDocByLetter* dialog_;
  int attempt_ = 0;
};

// How the dialog is shown (tests answer it; the default is exec()).
void setCreateDialogShower(std::function<int(TCreateDocByLetter&)> shower);
// The save dialog of an attachment: the chosen path, empty when cancelled (tests replace it).
void setMailSavePathAsker(std::function<QString(QWidget*, const QString& suggested)> asker);

// The docked window and the creating calls of contracts, counterparties and letters.
void registerMailIntake();

}  // namespace kv::workflow::mail
