#include "legalregisters/waybills.h"

#include <QSqlQuery>

#include "accounting/documents.h"
#include "core/db/database.h"
#include "core/db/sqldialect.h"
#include "core/literals.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/register.h"
#include "core/shapes/rowwriter.h"

namespace kv::legal {

using rec::Editor;
using rec::Field;
using Grid = WaybillPair::Grid;

const QList<WaybillPair>& waybillPairs() {
  static const QList<WaybillPair> pairs = {
      {"PATH_DATE_GRAF", Grid::Work, "время по графику", "Дата", "Дата выезда", "Дата возвращения ", Editor::Date},
      {"PATH_TIME_GRAF", Grid::Work, "время по графику", "Время", "Время выезда", "Время возвращения", Editor::Time},
      {"PATH_NULL_KM", Grid::Work, "", "нулевой пробег, км", "Нулевой пробег (выезд)", "Нулевой пробег (возвращение)",
       Editor::Money},
      {"PATH_SPEED", Grid::Work, "", "показание спидометра, км", "Показания спидометра (выезд)",
       "Показания спидометра (возвращение)", Editor::Money},
      {"PATH_DATE_FACT", Grid::Work, "время фактическое", "Дата", "Дата выезда факт.", "Дата возвращения факт.",
       Editor::Date},
      {"PATH_TIME_FACT", Grid::Work, "время фактическое", "Время", "Время выезда факт.", "Время возвращения факт.",
       Editor::Time},
      {"PATH_GSM_VID", Grid::Fuel, "ГСМ", "марка, вид", "Марка ГСМ (выезд)", "Марка ГСМ (возвращение)", Editor::Line},
      {"PATH_GSM_KOD", Grid::Fuel, "ГСМ", "код марки", "Код ГСМ (выезд)", "Код ГСМ (возвращение)", Editor::Line},
      {"PATH_OUT_L", Grid::Fuel, "", "выдано, л (шт)", "Выдано, л (выезд)", "Выдано л (возвращение)", Editor::Money},
      {"PATH_OST_OUT", Grid::Fuel, "остаток при", "выезде, л", "Остаток при выезде (выезд)",
       "Остаток при выезде (возвращение)", Editor::Money},
      {"PATH_OST_IN", Grid::Fuel, "остаток при", "возвращении, л", "Остаток при возвращении (выезд)",
       "Остаток при возвращении (возвращение)", Editor::Money},
      {"PATH_REVERT_L", Grid::Fuel, "", "сдано, л", "Сдано (выезд)", "Сдано (возвращение)", Editor::Money},
      {"PATH_KOFF", Grid::Fuel, "", "коэффициент изменения нормы", "Коэффициент изменения нормы (выезд)",
       "Коэффициент изменения нормы (возвращение)", Editor::Money},
      {"PATH_SPEC", Grid::Fuel, "Время работы, ч. мин.", "спецоборудования", "Время работы спецоборудования (выезд)",
       "Время работы спецоборудования (возвращение)", Editor::Time},
      {"PATH_DRIG", Grid::Fuel, "Время работы, ч. мин.", "двигателя", "Время работы двигателя (выезд)",
       "Время работы двигателя (возвращение)", Editor::Time},
  };
  return pairs;
}

namespace {

const QString kTalonGroup = u"ТАЛОН"_s;
const QString kFillGroup = u"Заправочный лист "_s;

// The header fields; the pairs follow them, every departure column before every return column.
QList<Field> waybillFields() {
  QList<Field> f = {
      Field("NOMER_SHET", u"Серия"_s),
      Field("NOMER_ACT", u"Номер"_s),
      Field("DATE_ACT", u"Дата"_s).as(Editor::Date),
      Field("DOC_ID", u"Договор"_s).reference("contract", "DOC_NOMER").from(u"Выбрать"_s).notListed(),
      Field("NDOC", u"Договор"_s).fromQuery(),
      Field("CLIENT_ACT_ID", u"Организация"_s).reference("counterparty", "CLIENT_ACT")
          .from(u"Из договора"_s, "DOC_ID").from(u"Из справочника"_s),
      Field("PAPKA_STR", u"Папка"_s).fromQuery(),
      Field("PATH_REGIM", u"Режим работы"_s),
      Field("PATH_COLON", u"Колонка"_s),
      Field("PATH_BRIG", u"Бригада"_s),
      Field("PATH_AUTO_ID", u"Автомобиль"_s).reference("vehicle", "PATH_AUTO").from(u"Выбрать"_s),
      Field("PATH_DRIVE_ID", u"Водитель"_s).reference("person", "PATH_DRIVE").from(u"Выбрать"_s),
      Field("PATH_LK", u"Лицензионная карточка"_s).choices({u"стандартная"_s, u"ограниченная"_s}, true),
      Field("PATH_LK_NOMER", u"Рег. №"_s).listedAs(u"Рег. номер"_s),
      Field("PATH_LK_SERIA", u"Серия"_s).objectName("PATH_LK_SERIA"),
      Field("PATH_LK_N", u"№"_s),
      Field("PATH_PRICEP_1_ID", u"Прицеп 1"_s).reference("vehicle", "PATH_PRICEP_1").from(u"Выбрать"_s),
      Field("PATH_PRICEP_2_ID", u"Прицеп 2"_s).reference("vehicle", "PATH_PRICEP_2").from(u"Выбрать"_s),
      Field("PATH_DISPETCH_ID", u"Диспетчер"_s).reference("person", "PATH_DISPETCH").from(u"Выбрать"_s),
      Field("PATH_MEH_OUT_ID", u"Механик (выезд)"_s).reference("person", "PATH_MEH_OUT").from(u"Выбрать"_s),
      Field("PATH_MEH_IN_ID", u"Механик (принял)"_s).reference("person", "PATH_MEH_IN").from(u"Выбрать"_s),
      Field("PATH_L", u"Выдать горючего,л"_s).as(Editor::Money).listedAs(u"Выдать горючего, л"_s),
      Field("PATH_TALON", u"Номер"_s).group(kTalonGroup).listedAs(u"Талон"_s),
      Field("PATH_TALON_AUTO", u"Заправляемое ТС  "_s).group(kTalonGroup).listedAs(u"Талон заправляемоеТС"_s),
      Field("PATH_TALON_DRIVE", u"Водитель"_s).group(kTalonGroup).listedAs(u"Талон водитель"_s),
      Field("PATH_TALON_GSM", u"Выдать ГСМ"_s).group(kTalonGroup).picks("fuel").listedAs(u"Талон ГСМ"_s),
      Field("PATH_TALON_L", u"Объем, л (шт.)"_s).group(kTalonGroup).as(Editor::Money).listedAs(u"Талон объем л"_s),
      Field("PATH_ZL_GSM", u"Наименование ГСМ"_s).group(kFillGroup).picks("fuel").listedAs(u"Заправочный лист ГСМ"_s),
      Field("PATH_ZL_L", u"Объем, л (шт.)"_s).group(kFillGroup).as(Editor::Money).listedAs(u"Заправочный лист объем л"_s),
      Field("PATH_ZL_OPER_ID", u"Оператор АЗС"_s).group(kFillGroup).reference("person", "PATH_ZL_OPER")
          .from(u"Выбрать"_s).listedAs(u"Заправочный лист оператор"_s),
  };
  // The grids edit the pairs; the card binds none of them.
  for (const WaybillPair& p : waybillPairs())
    f << Field(p.departureColumn(), QString::fromUtf8(p.departureCaption)).as(p.editor).notCarded();
  for (const WaybillPair& p : waybillPairs())
    f << Field(p.returnColumn(), QString::fromUtf8(p.returnCaption)).as(p.editor).notCarded();
  return f;
}

// The columns the list reads: those it shows and the ones its rules need, not the wide row.
QString waybillSelect(const db::SqlPiece& where) {
  QStringList columns{u"a.ID"_s, u"a.DOC_ID"_s, u"a.PAPKADOC"_s};
  for (const Field& f : waybillRecord().fields)
    if (f.listed && !f.queryOnly) columns << u"a."_s + db::quoteName(f.listedColumn());
  return u"SELECT %1, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = a.DOC_ID) AS NDOC, "
         "(SELECT NAMEPAPKA FROM PAPKI_DOC WHERE PAPKI_DOC.ID = a.PAPKADOC) AS PAPKA_STR FROM ACT a WHERE "_s
             .arg(columns.join(u", "_s)) +
         where.sql;
}

// The waybills one list shows: those of the contract, or those the user may see.
db::SqlPiece waybillsShown(const Session& s, qint64 contractId, const QString& alias) {
  db::SqlPiece p{alias + u".TYPE_ACT = ?"_s, {kWaybillType}};
  if (contractId > 0) {
    p.sql += u" AND "_s + alias + u".DOC_ID = ?"_s;
    p.binds << contractId;
  } else {
    const db::SqlPiece sight = accounting::documentInSight(s, alias);
    p.sql += u" AND "_s + sight.sql;
    p.binds += sight.binds;
  }
  return p;
}

void guardWaybill(const Session& s, qint64 id) { requireWaybillRight(s, id); }

}  // namespace

const rec::Record& waybillRecord() {
  // The card writes no journal entry.
  static const rec::Record& r = rec::declare({"ACT", "ID", waybillFields(), u"Путевой лист"_s, {}});
  return r;
}

QStringList waybillMoneyColumns() {
  QStringList out;
  for (const Field& f : waybillRecord().fields)
    if (f.listed && f.editor == Editor::Money) out << f.column;
  return out;
}

const shapes::FolderTable& waybillFolders() {
  static const shapes::FolderTable t = [] {
    shapes::FolderTable t{"PAPKI_DOC", "ID", "NAMEPAPKA", "PARENT"};
    t.scopeColumn = "TYPES";
    t.scopeValue = kWaybillType;
    t.members("ACT", "ID", "PAPKADOC");
    t.memberNameSql = u"COALESCE(NOMER_ACT, '') || ' от ' || COALESCE(%1, '')"_s.arg(db::shownDateText(u"DATE_ACT"_s));
    t.countCondition = u"TYPE_ACT = 13"_s;
    t.newFolderValues = {{"IMAGEINDEX", 0}};
    t.editRight = "IS_DOC";
    t.collapseFlag = "CLOSE_PATH_FOLDER";
    t.objectName = "treePathFolders";
    auto& x = t.texts;
    x.pathPrefix = u"Выбрана папка: "_s;
    x.dropOneQuestion = u"Переместить путевой лист № %1 в папку \"%2\"?"_s;
    x.dropManyQuestion = u"Переместить выбранные путевые листы (%1) в папку \"%2\"?"_s;
    // A deleted folder's waybills keep its key: "Все" lists every waybill of the kind.
    t.rules.deletedMembers = shapes::FolderTable::DeletedMembers::Keep;
    t.rules.rootMadeByShowing = false;  // the upgrade or the first write makes it
    return t;
  }();
  return t;
}

bool mayEditWaybill(const UserRights& rights, qint64 contractId) {
  return accounting::mayEditDocument(rights, contractId);
}

qint64 waybillContract(const db::Database& db, qint64 id) {
  QSqlQuery q = db.exec(u"SELECT DOC_ID FROM ACT WHERE ID = ? AND TYPE_ACT = ?"_s, {id, kWaybillType});
  if (!q.next()) throw db::DbError(u"Путевой лист не найден. Возможно, его удалил другой пользователь."_s);
  return q.value(0).toLongLong();
}

void requireWaybillRight(const Session& s, qint64 id) {
  requireRight(s, u"IS_DOC"_s);
  if (waybillContract(s.database(), id) > 0) requireRight(s, u"IS_DOG_DOC"_s);
}

const shapes::RegisterDeclaration& waybills() {
  static const shapes::RegisterDeclaration r = [] {
    using shapes::ListCommand;
    shapes::RegisterDeclaration r;
    r.record = &waybillRecord();
    shapes::ListDeclaration& l = r.list;
    l.objectName = "cxGrid_PATH";
    l.title = kWaybillKindName;
    l.keyColumn = "ID";
    QStringList order;
    for (const Field& f : waybillRecord().fields)
      if (f.listed) order << f.column;
    l.columns = shapes::listColumns(waybillRecord(), order);
    l.columns.append({u"ID"_s, u"ID"_s, shapes::ListColumn::Kind::Integer, 0, false});
    l.lateFields = {u"NDOC"_s, u"PAPKA_STR"_s};
    l.hiddenFields = {u"DOC_ID"_s};
    l.layoutName = "cxGrid_PATH";
    l.editBan = "IS_DOC";
    l.helpTopic = "putevie_list.htm";
    l.commands = {{ListCommand::Add, {}},     {ListCommand::Open, u"Редактировать"_s}, {ListCommand::Delete, {}},
                  {ListCommand::Refresh, {}}, {ListCommand::Print, {}},               {ListCommand::Excel, {}},
                  {ListCommand::Help, {}}};
    l.printKind = kWaybillPrintKind;
    l.filterHint = shapes::kFilterRowHint;
    l.emptyText = u"<Нет данных для отображения>"_s;
    l.multiSelect = true;
    l.folders = waybillFolders();
    r.numberColumn = "NOMER_ACT";
    r.fileKind = kWaybillFileKind;
    r.contractColumn = "DOC_ID";
    r.contractNumberColumn = "DOC_NOMER";
    r.newValues = {{"CHECK_ACT", accounting::kUnsigned}, {"TYPE_ACT", kWaybillType}};
    r.children = {{u"ACT_JOB"_s, u"ACT_ID"_s}, {u"DRIVER_TASKS"_s, u"DOC_ID"_s}};
    r.guard = guardWaybill;
    r.add = [](Session& s, qint64 folder, const contracts::ContractContext& c) { return addWaybill(s, folder, c.id); };
    r.added = {u"Добавление "_s + kWaybillKindName, u"Добавлен "_s + kWaybillKindName + u" № '%1'"_s};
    r.deleteQuestion = u"Удалить путевые листы?"_s;
    return r;
  }();
  return r;
}

shapes::RegisterDeclaration waybillRegister(const Session& s, qint64 contractId) {
  shapes::RegisterDeclaration r = waybills();
  shapes::ListDeclaration& l = r.list;
  const db::SqlPiece where = waybillsShown(s, contractId, u"a"_s);
  l.selectSql = waybillSelect(where);
  l.selectBinds = where.binds;
  if (contractId > 0 && !s.rights.may(u"IS_DOG_DOC"_s)) l.editBan = u"IS_DOG_DOC"_s;
  // The folders count what they list.
  l.folders->hooks.countedMembers = [contractId](const Session& session) {
    return waybillsShown(session, contractId, u"ACT"_s);
  };
  return r;
}

qint64 addWaybill(const Session& s, qint64 folder, qint64 contractId) {
  requireRight(s, u"IS_DOC"_s);
  if (contractId > 0) requireRight(s, u"IS_DOG_DOC"_s);
  const db::Database& db = s.database();
  contracts::ContractContext contract{contractId, {}, {}, {}};
  if (contractId > 0) {
    QSqlQuery c = db.exec(u"SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"_s, {contractId});
    if (!c.next()) throw db::DbError(u"Договор не найден. Возможно, его удалил другой пользователь."_s);
    contract.number = c.value(0).toString();
  }
  accounting::DocumentKind kind = accounting::documentKind(accounting::DocKind::Act);
  kind.numberPrompt = u"Введите номер путевого листа"_s;
  kind.numberEmpty = u"Для продолжения необходимо указать номер путевого листа."_s;
  const std::optional<QString> number = accounting::askDocumentNumber(kind, contract.number);
  if (!number) return 0;
  // The root is made by the first write that needs it.
  if (folder == 0) folder = shapes::ensureRootFolder(db, waybillFolders());
  return shapes::insertRegisterRecord(s, waybills(), *number, folder, contract).value_or(0);
}

const rec::Record& driverTaskRecord() {
  static const rec::Record& r = rec::declare({"DRIVER_TASKS", "ID", {
      Field("ORG_ID", u"В чье распоряжение"_s).reference("counterparty", "ORG_NAME"),
      Field("ADRES_ORG", u"Адрес заказчика/Адрес подачи"_s).as(Editor::Memo),
      Field("TIME_OUT", u"Время выезда"_s).as(Editor::Time),
      Field("TIME_IN", u"Время возвращения"_s).as(Editor::Time),
      Field("ADRES_IN", u"Адрес погрузки"_s).as(Editor::Memo),
      Field("ADRES_OUT", u"Адрес разгрузки"_s).as(Editor::Memo),
      Field("NAME_GRUZ", u"Наименование груза"_s).as(Editor::Memo),
      Field("COUNT_EZ", u"Кол-во ездок"_s).as(Editor::Integer),
      Field("DISTANCE_KM", u"Расстояние, км"_s).as(Editor::Decimal),
      Field("COUNT_TONN", u"Перевезти тонн"_s).as(Editor::Decimal),
  }, u"Задания водителю"_s, {}});
  return r;
}

const shapes::ChildRecord& driverTaskRows() {
  static const shapes::ChildRecord c = [] {
    shapes::ChildRecord c;
    c.record = &driverTaskRecord();
    c.ownerColumn = u"DOC_ID"_s;
    c.ownerTable = u"ACT"_s;
    c.ownerKey = u"ID"_s;
    c.ownerGone = u"Путевой лист не найден. Возможно, его удалил другой пользователь."_s;
    c.rowGone = u"Задание не найдено. Возможно, его удалил другой пользователь."_s;
    c.bans = {u"IS_DOC"_s};
    // The tasks answer to the waybill's rights: its contract's ban as well.
    c.guard = [](const Session& s, const db::Database&, qint64 owner) { requireWaybillRight(s, owner); };
    return c;
  }();
  return c;
}

}  // namespace kv::legal
