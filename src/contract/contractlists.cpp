#include "contract/contractlists.h"

#include "contract/contractjournal.h"
#include "core/db/database.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/refusal.h"
#include "core/shapes/rowwriter.h"
#include "core/util/money.h"

namespace kv::contract {

namespace {

QString listsUtf8(const char* s) { return QString::fromUtf8(s); }
rec::Field listsField(const char* column, const char* caption) { return rec::Field(listsUtf8(column), listsUtf8(caption)); }


// "… Для договора № : <number>." The card passes the contract's number as the owner's name.
QString forContract(const shapes::RowEvent& e) { return kForContractNo + e.ownerName + QLatin1Char('.'); }

// An amount of the event as money (the stored side is shown text, the given side as typed).
Money eventMoney(const shapes::RowValues& values, const QString& column) {
  return Money::parse(values.value(column).toString()).value_or(Money());
}

QString userName(const db::Database& db, qint64 userId) {
  if (userId <= 0) return {};
  const QVariant v = db.scalar(QStringLiteral("SELECT NAME_US FROM USERS WHERE \"Код\" = ?"), {userId});
  if (!v.isValid()) throw Refusal(listsUtf8("Пользователь не найден: возможно, его удалили. Выберите пользователя"));
  return v.toString();
}

QList<shapes::JournalLine> accessJournal(const shapes::RowEvent& e) {
  const QString tail = listsUtf8(" ' . Для договора № : ") + e.ownerName + QLatin1Char('.');
  switch (e.kind) {
    case shapes::RowEvent::Kind::Added:
      return {{listsUtf8("Добавление в права доступа"), listsUtf8("В права доступа добавлен пользователь ' ") + e.now(listsUtf8("Name_potr")) + tail}};
    case shapes::RowEvent::Kind::Changed:
      return {{listsUtf8("Изменения в правах доступа"),
               listsUtf8("В правах доступа пользователь ' ") + e.old(listsUtf8("Name_potr")) + listsUtf8(" ' Заменен на '") +
                   e.now(listsUtf8("Name_potr")) + listsUtf8("'.") + forContract(e)}};
    case shapes::RowEvent::Kind::Removed:
      break;
  }
  return {{listsUtf8("Удаление из права доступа"), listsUtf8("Из права доступа удален пользователь ' ") + e.old(listsUtf8("Name_potr")) + tail}};
}

QList<shapes::JournalLine> otherValueJournal(const shapes::RowEvent& e) {
  const QString value = listsUtf8("Dop_name"), about = listsUtf8("Dop_com");
  const QString tail = QStringLiteral("' ") + forContract(e);
  switch (e.kind) {
    case shapes::RowEvent::Kind::Added:
      return {{listsUtf8("Добавление значения"), listsUtf8("Добавлено значение  ' ") + e.now(value) + listsUtf8("'") + forContract(e)}};
    case shapes::RowEvent::Kind::Changed: {
      QList<shapes::JournalLine> out;
      if (e.changed(value))
        out << shapes::JournalLine{listsUtf8("Изменение значения"), listsUtf8("Изменено значение  c ' ") + e.old(value) + listsUtf8("' на '") +
                                                                e.now(value) + tail};
      // Every change is journalled, a new description too.
      if (e.changed(about))
        out << shapes::JournalLine{listsUtf8("Изменение значения"), listsUtf8("Изменено описание значения ' ") + e.now(value) + listsUtf8("' c ' ") +
                                                                e.old(about) + listsUtf8("' на '") + e.now(about) + tail};
      return out;
    }
    case shapes::RowEvent::Kind::Removed:
      break;
  }
  return {{listsUtf8("Удаление значения"), listsUtf8("Удалено значение  ' ") + e.old(value) + listsUtf8("'") + forContract(e)}};
}

QList<shapes::JournalLine> costJournal(const shapes::RowEvent& e) {
  const QString kind = listsUtf8("VID_TRAT"), plan = listsUtf8("SUMMA_PLAN"), fact = listsUtf8("SUMMA_FACT");
  const QString q = QStringLiteral("\"");
  switch (e.kind) {
    case shapes::RowEvent::Kind::Added:
      return {{listsUtf8("Добавление затрат"), listsUtf8("Добавлены затраты  ") + q + QLatin1Char(' ') + e.now(kind) + q + forContract(e)}};
    case shapes::RowEvent::Kind::Changed: {
      QList<shapes::JournalLine> out;
      if (e.changed(kind))
        out << shapes::JournalLine{listsUtf8("Изменение затрат"), listsUtf8("Изменены затраты  c ") + q + QLatin1Char(' ') + e.old(kind) + q +
                                                              listsUtf8(" на ") + q + e.now(kind) + q + QLatin1Char(' ') + forContract(e)};
      // Sums are compared as amounts: "1500" and "1 500,00" are the same sum.
      for (const auto& [column, caption] : {std::pair{plan, "планируемая"}, std::pair{fact, "фактическая"}}) {
        const Money before = eventMoney(e.before, column), now = eventMoney(e.after, column);
        if (before != now)
          out << shapes::JournalLine{listsUtf8("Изменение затрат"),
                             listsUtf8("Изменена сумма (%1) затрат ").arg(listsUtf8(caption)) + q + e.now(kind) + q +
                                 listsUtf8(" c ' ") + before.toText(true) + listsUtf8(" ' на ' ") + now.toText(true) +
                                 listsUtf8(" '") + forContract(e)};
      }
      return out;
    }
    case shapes::RowEvent::Kind::Removed:
      break;
  }
  return {{listsUtf8("Удаление затрат"), listsUtf8("Удалены затраты  ' ") + e.old(kind) + listsUtf8("'") + forContract(e)}};
}

shapes::ChildRecord contractChild(const rec::Record& record, const char* numberColumn, const char* ban) {
  shapes::ChildRecord c;
  c.record = &record;
  c.ownerColumn = QStringLiteral("DOG_ID");
  c.ownerTable = QStringLiteral("Dogovor");
  c.ownerGone = listsUtf8("Договор не найден!");
  c.bans = {listsUtf8(ban)};
  c.journalKind = kJournalContract;
  const QString number = listsUtf8(numberColumn);
  c.derived = [number](const db::Database& db, qint64 owner, const shapes::RowValues&) {
    return shapes::RowValues{{number, contractNumberNow(db, owner)}};
  };
  return c;
}

}  // namespace

const rec::Record& accessListRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Potrebitel"), QStringLiteral("Код"), {
      listsField("Name_potr", "Пользователи").notCarded(),
      listsField("USER_ID", "Пользователь").as(rec::Editor::Combo).notListed().objectName(QStringLiteral("cxComboBoxPotr")),
      listsField("Dop1", "Номер договора").notCarded().notListed(),
  }, {}, {}});
  return r;
}

const rec::Record& otherValueRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Prochee"), QStringLiteral("Код"), {
      listsField("Dop_name", "Значение:").listedAs(listsUtf8("Значение")),
      listsField("Dop_com", "Описание :").listedAs(listsUtf8("Описание")),
      listsField("Dop_kod_d", "Номер договора").notCarded().notListed(),
  }, {}, {}});
  return r;
}

const rec::Record& costRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("TRAT"), QStringLiteral("KOD"), {
      listsField("VID_TRAT", "Вид затрат").picks(QStringLiteral("directory"), listsUtf8("Виды затрат")).button(QStringLiteral("btnCostKind")),
      listsField("DOP_NUM", "Номер доп. соглашение").fromQuery(),
      listsField("SUMMA_PLAN", "Сумма (план.)").listedAs(listsUtf8("Сумма (планируемая)")),
      listsField("SUMMA_FACT", "Сумма (факт)").listedAs(listsUtf8("Сумма (фактическая)")),
      listsField("DIF_SUM", "Разница(факт-план)").fromQuery().as(rec::Editor::Money),
      listsField("DOC_NOM", "Номер договора").notCarded().notListed(),
  }, {}, {}});
  return r;
}

const shapes::ChildRecord& accessListRows() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c = contractChild(accessListRecord(), "Dop1", "IS_DOG_PRAV");
    // The list shows each user's name as it is now.
    c.selectSql = listsUtf8("SELECT p.\"Код\", COALESCE(u.NAME_US, p.Name_potr) AS Name_potr, p.USER_ID, p.Dop1"
                            " FROM Potrebitel p LEFT JOIN USERS u ON u.\"Код\" = p.USER_ID WHERE p.DOG_ID = ? ORDER BY p.\"Код\"");
    c.check = [](const db::Database&, qint64, const shapes::RowValues& v) {
      if (v.value(listsUtf8("USER_ID")).toLongLong() <= 0) throw Refusal(listsUtf8("Выберите пользователя"));
    };
    const auto number = c.derived;
    c.derived = [number](const db::Database& db, qint64 owner, const shapes::RowValues& given) {
      shapes::RowValues out = number(db, owner, given);
      out.insert(listsUtf8("Name_potr"), userName(db, given.value(listsUtf8("USER_ID")).toLongLong()));
      return out;
    };
    c.journal = accessJournal;
    return c;
  }();
  return c;
}

const shapes::ChildRecord& otherValueRows() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c = contractChild(otherValueRecord(), "Dop_kod_d", "IS_DOG_PROCHEE");
    c.journal = otherValueJournal;
    return c;
  }();
  return c;
}

const shapes::ChildRecord& costRows() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c = contractChild(costRecord(), "DOC_NOM", "IS_DOG_TRAT");
    c.selectSql = listsUtf8("SELECT t.KOD, t.VID_TRAT, (SELECT p.Name_Post FROM Postavshik p WHERE p.\"Код\" = t.IDDOPSOG) AS DOP_NUM,"
                            " t.SUMMA_PLAN, t.SUMMA_FACT, (COALESCE(ccur(t.SUMMA_FACT), 0) - COALESCE(ccur(t.SUMMA_PLAN), 0)) AS DIF_SUM,"
                            " t.DOC_NOM FROM TRAT t WHERE t.DOG_ID = ? ORDER BY t.KOD");
    c.check = [](const db::Database&, qint64, const shapes::RowValues& v) {
      if (v.value(listsUtf8("SUMMA_PLAN")).toString().trimmed().isEmpty()) throw Refusal(listsUtf8("Не введена сумма затраты."));
    };
    const auto number = c.derived;
    c.derived = [number](const db::Database& db, qint64 owner, const shapes::RowValues& given) {
      shapes::RowValues out = number(db, owner, given);
      // An actual sum left empty is no cost yet: 0.
      const QString fact = listsUtf8("SUMMA_FACT");
      if (given.contains(fact) && given.value(fact).toString().trimmed().isEmpty()) out.insert(fact, QStringLiteral("0"));
      return out;
    };
    c.journal = costJournal;
    return c;
  }();
  return c;
}

void declareContractListRecords() {
  accessListRecord();
  otherValueRecord();
  costRecord();
}

}  // namespace kv::contract
