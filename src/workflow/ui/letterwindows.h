#pragma once
// The letter number dialog TLetterNomer, the letter card TFormLetter and the letter list
// TLIST_LETERS (docked, on the contract card's "Письма", and as a picker).
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/pickers.h"
#include "core/ui/shapes/cardform.h"
#include "workflow/letters.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace kv::ui {
class ListForm;
}

namespace kv::workflow {

struct LetterNumberChoice {
  QString type, number;
};

class TLetterNomer : public QDialog {
  Q_OBJECT
 public:
  TLetterNomer(Session& session, QWidget* parent = nullptr);
  QComboBox* typeBox() const { return type_; }
  QLineEdit* numberEdit() const { return number_; }
  void drawRandom();
  LetterNumberChoice choice() const;

 private:
  Session& session_;
  QComboBox* type_ = nullptr;
  QLineEdit* number_ = nullptr;
};
// The dialog (or the asker a test set); nullopt for "Отмена".
std::optional<LetterNumberChoice> askLetterNumber(Session& session, QWidget* parent = nullptr);
void setLetterNumberAsker(std::function<std::optional<LetterNumberChoice>()> asker);

class TFormLetter : public ui::CardForm {
  Q_OBJECT
 public:
  TFormLetter(Session& session, QWidget* parent = nullptr);
  bool open(qint64 letterId);
  // The number the files and tasks hang on, as stored now.
  QString letterNumber() const;
  QTabWidget* pages() const { return pages_; }
  // Files dropped on the card: exactly these, after "Добавить файлы?"; the number attached.
  int dropFiles(const QStringList& paths);
  // "Добавить из шаблона": the chosen template filled with the card's values, stored as a file.
  qint64 addFromTemplate();
  LetterValues values() const;

 private:
  QTabWidget* pages_ = nullptr;
  QString shownNumber_;  // as the card last loaded it
};
// How letter cards are shown (tests replace it; the default is exec()).
void setLetterCardShower(std::function<void(TFormLetter&)> shower);

class TLIST_LETERS : public QWidget {
  Q_OBJECT
 public:
  TLIST_LETERS(Session& session, qint64 contractId, const QString& contractNumber, bool picker, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  // "Добавить": the number loop, the letter, its files; {0, ""} when cancelled.
  AddedLetter addLetter(const LetterHandOver& handOver = {});
  void openCurrent();
  qint64 pickedId() const { return picked_; }
  std::function<void()> onPicked;

 private:
  Session& session_;
  qint64 contractId_ = 0;
  QString contractNumber_;
  ui::ListForm* list_ = nullptr;
  qint64 picked_ = 0;
};
// "Связанные письма": the chain of the letter as a tree, with its link commands.
class TLETTER_LINKS : public QWidget {
  Q_OBJECT
 public:
  TLETTER_LINKS(Session& session, qint64 letterId, QWidget* parent = nullptr);
  QTreeWidget* tree() const { return tree_; }
  void reload();
  qint64 focused() const;
  void focus(qint64 key);
  void linkExisting(std::optional<qint64> picked);  // nullopt: the picker runs
  qint64 linkNew();
  void unlink();
  void openFocused();

 private:
  Session& session_;
  qint64 letterId_ = 0;
  QTreeWidget* tree_ = nullptr;
};

// "Категория письма": the directory, and a pick from it.
class TSPR_LETTER_KAT : public QDialog {
  Q_OBJECT
 public:
  TSPR_LETTER_KAT(Session& session, QWidget* parent = nullptr);
  QTableWidget* grid() const { return grid_; }
  QLineEdit* nameEdit() const { return name_; }
  QPlainTextEdit* textEdit() const { return text_; }
  void add();
  void replace();
  void remove();
  void choose();
  const std::optional<Picked>& picked() const { return picked_; }

 private:
  void reload();
  Session& session_;
  QTableWidget* grid_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  std::optional<Picked> picked_;
};

// "Шаблоны писем": the templates; the chosen one's key.
class TSH_DOC : public QDialog {
  Q_OBJECT
 public:
  TSH_DOC(Session& session, QWidget* parent = nullptr);
  QTableWidget* grid() const { return grid_; }
  void addFile(const QString& path);
  std::optional<qint64> chosen() const { return chosen_; }

 private:
  void reload();
  Session& session_;
  QTableWidget* grid_ = nullptr;
  std::optional<qint64> chosen_;
};
// The template to fill (tests replace the window).
void setLetterTemplateChooser(std::function<std::optional<qint64>()> chooser);

// The number dialog and its loop, then the letter `make` gives from the choice; {0, ""} when
// cancelled.
AddedLetter addLetterWithNumber(Session& session, QWidget* parent,
                                const std::function<NewLetter(const LetterNumberChoice&)>& make,
                                const LetterHandOver& handOver = {});

// The letter list as a picker: the chosen letter, nullopt when closed without "Выбрать".
std::optional<Picked> pickLetter(Session& session, QWidget* parent = nullptr);
// Opens the letter's card modally; false when it is not there.
bool openLetterCard(Session& session, qint64 letterId, QWidget* parent = nullptr);

// The docked list, the contract card's "Письма", the card opener "Письмо" and the pickers.
void registerLetterWindows();

}  // namespace kv::workflow
