#pragma once
// The nine construction forms (KS-2, KS-3, KS-6, KS-6a, KS-8, KS-9, KS-10, KS-17, KS-18): rows of
// the shared document table ACT told apart by TYPE_ACT, their lines rows of ACT_JOB (the KS-6 keeps
// six lists of its own instead). Each kind is one declaration: its header record, its lines, what
// its list shows, its texts, print kind, help topic and layout keys. The windows read everything
// particular to a kind from here.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/shapes/listdeclaration.h"
#include "core/shapes/rowwriter.h"

namespace kv::rec {
struct Record;
}

namespace kv::construction {

enum class KsType { Ks2 = 1, Ks6 = 3, Ks6a = 4, Ks8 = 5, Ks9 = 6, Ks10 = 7, Ks17 = 8, Ks18 = 9, Ks3 = 10 };

// How a line's computed sum follows from what the panel holds.
enum class LineMoney {
  None,        // nothing computed (KS-6a months aside, KS-10, KS-17, KS-18)
  CostOfCount, // SUMM_JOB = COUNTS x SUMM_UNIT, once rounded to kopecks
  Vat,         // KS-3: SUMM_NDS and SUMM_ALL from SUMM_OTCHET and the rate
};

struct KsKind {
  KsType type;
  int typeAct = 0;           // = print kind
  int sortId = 0;            // place in the kind tree
  QString name;              // "КС-2"
  QString gridName;          // the list's grid: "Grid" + TYPE_ACT
  QString cardName;          // "TEDIT_KS2"
  QString listLayout;        // USERS column of the list's layout
  QString linesLayout;       // USERS column of the lines grid's layout; empty: not kept
  QString helpTopic;         // the card's
  QString filesSuffix;       // "%1" the number
  QString changeType;        // the card's journal entry
  QString addedType, addedText;  // "%1" the number
  QString linesTab;          // caption of the lines tab; empty: no lines
  QString lineDeleteQuestion;
  QString lineDeleteType, lineDeletePrefix;  // the removed line's entry: prefix + number + ...
  QString directoryKind;     // the works directory's kind of a line's name; empty: none
  QString specLineSum;       // the line column a specification's line sum goes into
  LineMoney lineMoney = LineMoney::None;
  QStringList importRows;    // ACT_JOB columns the line import offers; empty: no import
  QStringList footerSums;    // columns summed under the lines
  QStringList gridEdited;    // columns typed in the grid, written per row
  QStringList panelOrder;    // the line panel's editors in this order
  bool hasSigning = true;    // "Подписан" with its date (all but KS-6)
  bool hasContract = true;   // the "Договор" field (all but KS-6)
  bool objectFillsAddress = true;  // "Объект" puts the object's address into "Стройка"
  bool sumsLine = false;     // the list's sums line (KS-2, KS-3)
  QList<shapes::ListColumn> columns;  // the list's
  QString sumColumnCaption;  // the money column summed in the list's footer; empty: none
};

const QList<KsType>& allKsTypes();  // in the kind tree's order
const KsKind& ksKind(KsType type);
const KsKind* ksKindOfTypeAct(int typeAct);

// The header record of the kind's card (ACT), its fields in the order the change entry lists them.
const rec::Record& ksHeaderRecord(KsType type);
// The kind's lines (ACT_JOB); KS-6 has none.
const rec::Record& ksLineRecord(KsType type);
const shapes::ChildRecord& ksLineRows(KsType type);

// The six lists of a KS-6.
enum class Ks6List { Personals, Acts, Vedomost, SpecJurnal, SvedJob, Comment };
const QList<Ks6List>& allKs6Lists();
struct Ks6ListKind {
  Ks6List list;
  QString table;
  QString tabCaption;
  QString objectName;
  QString deleteQuestion;
};
const Ks6ListKind& ks6ListKind(Ks6List list);
const shapes::ChildRecord& ks6ListRows(Ks6List list);

// Every record of the subsystem, for the start-up check of debug builds.
void declareConstructionRecords();

}  // namespace kv::construction
