#pragma once
// TFormParamMail "Параметры рассылки": the recipients of a manual notice picked from the
// contract's executor and parties, with the notice's text to edit before it joins the mailing.
#include <QDialog>
#include <QList>

#include "reminders/notices.h"

class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace kv {
struct Session;
}

namespace kv::reminders {

class TFormParamMail : public QDialog {
  Q_OBJECT
 public:
  TFormParamMail(Session& session, QWidget* parent = nullptr);
  // Rebuilt for the contract before each show: its pick list, the subject and the text.
  void prepare(qint64 contractId, const QString& subject, const QString& text);
  // A double click: a row with an address is chosen or unchosen, one without says why not.
  void toggle(int row);
  // The rows chosen, and the text as the user left it.
  QList<MailPick> chosen() const;
  QString text() const;
  QTableView* grid() const { return grid_; }
  QLineEdit* subjectEdit() const { return subject_; }
  QPlainTextEdit* textEdit() const { return text_; }

 private:
  void fill();
  Session& session_;
  QList<MailPick> picks_;
  QStandardItemModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace kv::reminders
