#pragma once
// The exchange files "*.1cds" of the accounting system's payment export: one record a line, up to
// fifteen ";"-separated fields "key=value" taken by position (the keys are not read). Qt Core
// only, no database, so the fuzz target builds it alone.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace kv::goods {

inline constexpr int kExchangeFieldCount = 15;

// The fields in file order; their names are the data_1C columns.
enum ExchangeField {
  NameDoc, NomDoc, IdDoc, OrgDoc, NomShet, IdShet, DateShet, FactDate,
  NomPlat, IdPlat, Summa, ActNom, IdAct, ActSumma, ShetFacture,
};

struct ExchangeFieldInfo {
  const char* column;   // data_1C column
  int kept;             // longer values are cut to this many characters
  const char* caption;  // the preview's column; nullptr: not shown
};
const std::array<ExchangeFieldInfo, kExchangeFieldCount>& exchangeFields();

// One record: its values one after another in one string, so a large file costs one allocation
// a record.
struct ExchangeRecord {
  int line = 0;  // in the file, from 1
  QString text;
  std::array<quint16, kExchangeFieldCount + 1> at{};  // where each value starts; the last: the end
  QStringView view(ExchangeField f) const { return QStringView(text).sliced(at[f], at[f + 1] - at[f]); }
  QString operator[](ExchangeField f) const { return view(f).toString(); }
};

// A larger file is refused: its records would not fit the memory of one load.
inline constexpr int kMaxExchangeRecords = 500000;

// The records of the file's bytes in file order: UTF-8 when the bytes are valid UTF-8, else
// CP1251; empty lines (blanks only) skipped; a value is everything after its field's first "="
// (empty when the field has none), cut to its kept length; missing fields are empty, fields past
// the fifteenth ignored. nullopt with a Russian message when there are too many records, or when a
// line holds control characters or does not begin with a "key=value" field (a binary file, a text
// of another kind), before any record is taken.
std::optional<QList<ExchangeRecord>> readExchangeFile(const QByteArray& bytes, QString* error = nullptr);

// The file at `path` read whole and then as readExchangeFile; nullopt with a Russian message when
// it cannot be read or is larger than kMaxExchangeFileBytes.
inline constexpr qint64 kMaxExchangeFileBytes = qint64(256) << 20;
std::optional<QList<ExchangeRecord>> readExchangeFileAt(const QString& path, QString* error = nullptr);

// Sorted by the contract number (nom_doc), file order kept among equals: the load's order.
void sortByContractNumber(QList<ExchangeRecord>& records);

}  // namespace kv::goods
