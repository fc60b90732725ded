#include "contractregister/docpicker.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/session.h"
#include "contractregister/contractlist.h"

namespace kv::contractreg {

namespace {

using Kind = shapes::ListColumn::Kind;

shapes::ListColumn col(const char* field, const char* caption, Kind kind = Kind::Text, int width = 0) {
  return {QString::fromLatin1(field), QString::fromUtf8(caption), kind, width, true};
}

// Rows of a table that hang on a contract by DOG_ID: those of no contract and those of a contract
// the user may see.
db::SqlPiece ownedRows(const Session& s, const QString& table) {
  const db::SqlPiece access = contracts::contractAccess(s);
  db::SqlPiece p;
  p.sql = QStringLiteral("SELECT %1.* FROM %1").arg(table);
  if (access.isEmpty()) return p;
  p.sql += QStringLiteral(" WHERE COALESCE(%1.DOG_ID, 0) = 0 OR EXISTS (SELECT 1 FROM Dogovor WHERE Dogovor.\"Код\" = %1.DOG_ID AND %2)")
               .arg(table, access.sql);
  p.binds = access.binds;
  return p;
}

}  // namespace

QString docKindCaption(DocKind kind) {
  switch (kind) {
    case DocKind::Contract: return QStringLiteral("Договоры");
    case DocKind::InternalDocument: return QStringLiteral("Документы");
    case DocKind::Letter: return QStringLiteral("Письма");
    case DocKind::UserDocument: return QStringLiteral("Пользовательские документы");
    case DocKind::Estimate: return QStringLiteral("Сметы/Калькуляцции");
  }
  return {};
}

QList<UserDocKind> userDocKinds(const db::Database& db) {
  QList<UserDocKind> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, NAME_SH FROM DOC_SH ORDER BY KOD"));
  while (q.next()) out << UserDocKind{q.value(0).toLongLong(), q.value(1).toString()};
  return out;
}

shapes::ListDeclaration docPickerDeclaration(const Session& session, DocKind kind, qint64 userDocKind) {
  shapes::ListDeclaration s;
  s.title = QStringLiteral("Выбор договора");
  s.objectName = QStringLiteral("gridSelect");
  s.showAdd = s.showOpen = s.showDelete = false;
  s.showPrint = false;
  db::SqlPiece q;
  switch (kind) {
    case DocKind::Contract: {
      const db::SqlPiece vis =
          contracts::contractVisibility(session, {}, session.now().date(), contracts::ContractScope::anyFolder());
      q = {QStringLiteral("SELECT Dogovor.* FROM Dogovor WHERE ") + vis.sql, vis.binds};
      s.keyColumn = QStringLiteral("Код");
      s.columns = {col("Noner_doc", "Номер договора"), col("Dop_nomer", "Доп. номер"), col("Dop_d1", "Номер гос. регистрации"),
                   col("Data_z", "Дата заключения", Kind::Date), col("Summa", "Сумма", Kind::Money),
                   col("agent1", "Контрагент"), col("DOC_SUB_NUM", "Субподряд для договора")};
      shapes::FolderTable folders = contractFolders();
      folders.editable = false;
      folders.objectName = QStringLiteral("treeSelectFolders");
      s.folders = folders;
      break;
    }
    case DocKind::InternalDocument:
      q = ownedRows(session, QStringLiteral("DOC"));
      s.keyColumn = QStringLiteral("KOD");
      s.columns = {col("TYPE_DOC", "Тип документа"), col("DATE_DOC", "Дата документа", Kind::Date),
                   col("NOMER_DOC", "Номер документа"), col("COMMENT", "Комментарий"), col("NAME_ITAP", "Этап"),
                   col("DOCNOMER", "Относится к договору")};
      break;
    case DocKind::Letter:
      q = ownedRows(session, QStringLiteral("Letters"));
      s.keyColumn = QStringLiteral("KOD");
      s.columns = {col("NOMER", "Номер письма"),      col("TYPE_LETTER", "Тип"),
                   col("DATE_START", "Дата получения", Kind::Date), col("DATE_END", "Дата рассмотрения", Kind::Date),
                   col("OTP", "Отправитель"),         col("POL", "Получатель"),
                   col("ISPOLN", "Исполнитель"),      col("COMMENT", "Описание"),
                   col("RESULT_LET", "Результат рассмотрения"), col("DOC_NOMER", "Относится к договору")};
      break;
    case DocKind::UserDocument: {
      q = ownedRows(session, QStringLiteral("DOC_USER"));
      q.sql = QStringLiteral("SELECT * FROM (") + q.sql + QStringLiteral(") AS u WHERE u.TYPE_DOC = ?");
      q.binds << userDocKind;
      s.keyColumn = QStringLiteral("KOD");
      s.columns = {col("NOMER_DOC", "Номер", Kind::Text, 90)};
      // One column per parameter of the kind; a stored field name is used only when DOC_USER has
      // that column.
      const db::Database& db = session.database();
      QSet<QString> existing;
      {
        const QSqlRecord r = db.exec(QStringLiteral("SELECT * FROM DOC_USER WHERE 0 = 1")).record();
        for (int i = 0; i < r.count(); ++i) existing.insert(r.fieldName(i).toLower());
      }
      QSqlQuery p = db.exec(QStringLiteral("SELECT NAME_PAR, NAME_FIELD, WIDTH_FIELD FROM PARAMETR WHERE KOD IN "
                                           "(SELECT KOD_PAR FROM PARAM_DOC WHERE KOD_SH = ?)"),
                            {userDocKind});
      while (p.next()) {
        const QString field = p.value(1).toString().trimmed();
        if (field.isEmpty() || !existing.contains(field.toLower())) continue;
        s.columns << shapes::ListColumn{field, p.value(0).toString(), Kind::Text,
                                        p.value(2).isNull() ? 150 : p.value(2).toInt(), true};
      }
      break;
    }
    case DocKind::Estimate:
      q = ownedRows(session, QStringLiteral("ESTIMATE"));
      s.keyColumn = QStringLiteral("ID");
      s.columns = {col("Number_Est", "Номер"), col("Typ_Est", "Тип"), col("Client", "Заказчик"),
                   col("Discription_work", "Наименование работ"), col("Discription_estimate", "Наименование сметы"),
                   col("Sum_estimate_with_nds", "Сумма (с НДС)", Kind::Money), col("Sum_estimate_not_nds", "Сумма (без НДС)", Kind::Money),
                   col("Performer_client", "Исполнитель заказчика"), col("Agreed", "Согласовано"),
                   col("Date_creation", "Дата составления ", Kind::Date), col("Estimate_zak", "Номер сметы заказчика")};
      break;
  }
  s.selectSql = q.sql;
  s.selectBinds = q.binds;
  return s;
}

}  // namespace kv::contractreg
