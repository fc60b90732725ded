#pragma once
// The accounting documents of a contract as one shape over two table sets: acts, bills, UPD and
// TORG-12 are ACT rows (told apart by TYPE_ACT) with DOC_GOODS, SHET_PAY and ACT_JOB;
// invoice-facturas are SHET rows with SHET_GOODS, SHETF_PAY and SHETF_JOB. A kind names its table
// set and what differs between the cards and lists: texts, print kind, help topic, layout keys.
#include <QList>
#include <QString>

namespace kv::accounting {

enum class DocKind { Act, InvoiceFacture, Bill, Upd, Torg12 };

struct DocumentKind {
  DocKind kind;
  // The table set.
  QString table;           // ACT or SHET
  int typeAct = 0;         // TYPE_ACT of ACT rows; 0 also matches NULL; -1 for SHET
  QString numberColumn;    // NOMER_ACT, NOMER_SHET
  QString sumColumn;       // SUMM_ACT, SUMM_SHET
  QString sumWordsColumn;  // SUMM_ACT_STR, SUMM_SHET_STR
  QString goodsTable;      // DOC_GOODS, SHET_GOODS (owner DOC_ID)
  QString payTable;        // SHET_PAY, SHETF_PAY (owner "DOС_ID", Cyrillic С)
  QString jobTable, jobOwner;  // ACT_JOB.ACT_ID, SHETF_JOB.SHETF_ID
  // The contract's lists of the documents' numbers (empty: the kind keeps none) and what puts
  // a document on the "yes" list: its flag column holding flagYes.
  QString listAll, listYes, listNo;
  QString flagColumn, flagYes;
  // What differs between the windows.
  QString kindName;        // "Cчет" (Latin C), "УПД", "ТОРГ-12"; the act's and invoice's own
  QString fileKind;        // FILES_OTHE.IS_FILES
  int printKind = 0;
  QString helpTopic;
  QString listLayout, goodsLayout;  // USERS layout columns
  QString listObjectName, cardObjectName;
  QString listTitle, cardTitle;     // the card's title: "%1" the number
  QString numberPrompt, numberEmpty;
  QString addedType, addedText;     // journal; "%1" the number
  QString deletedType, deletedText; // empty type: no entry
  QString deleteQuestion;           // "%1" the number
  QString changeType, changeHeader; // the card's entry; "%1" the number
  QString filesSuffix;              // "%1" the number
  QString paidWord;                 // inserted in the paid-state messages: " " + kind name, or ""
  bool jobDeleteJournalled = false;
  bool jobsAsText = false;          // SHETF_JOB keeps SUMM_JOB and SUMM_FOT as text
  // The card tab of the contract card and the docked slot (docking.h).
  QString cardTab;

  bool isAct() const { return table == QLatin1String("ACT"); }
};

const DocumentKind& documentKind(DocKind kind);
const QList<DocKind>& allDocumentKinds();

}  // namespace kv::accounting
