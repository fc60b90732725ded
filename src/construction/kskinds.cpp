#include "construction/kskinds.h"

#include "accounting/documents.h"
#include "core/records/record.h"
#include "core/session.h"

namespace kv::construction {

namespace {

using rec::Editor;
using rec::Field;
using Col = shapes::ListColumn;
using ColKind = shapes::ListColumn::Kind;

QString kt(const char* s) { return QString::fromUtf8(s); }

const QString kLineForm = QStringLiteral("%1 с '%2' на '%3';");
const QString kNumberMissing = QStringLiteral("Не указан номер документа!");
const QString kDateMissing = QStringLiteral("Не указана дата документа!");

// ---- header fields

Field number(const QString& kindName) {
  return Field(kt("NOMER_ACT"), kt("Номер ")).journalAs(kt("Номер акта ") + kindName).required(kNumberMissing);
}
Field date(const QString& kindName, const char* caption = "Дата ") {
  return Field(kt("DATE_ACT"), kt(caption)).as(Editor::Date).journalAs(kt("Дата акта ") + kindName).required(kDateMissing);
}
Field dateField(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Date);
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field signDate() { return dateField("DATE_PODPIS", "Дата подписания", "Дата подписания"); }
Field party(const char* idColumn, const char* textColumn, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(idColumn), kt(caption)).reference(kt("counterparty"), kt(textColumn));
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field person(const char* idColumn, const char* textColumn, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(idColumn), kt(caption)).reference(kt("person"), kt(textColumn));
  if (journal) f.journalAs(kt(journal));
  return f;
}
// A person of whom only the name is kept (no id column).
Field personName(const char* column, const char* caption, const char* journal) {
  return Field(kt(column), kt(caption)).picks(kt("person")).journalAs(kt(journal));
}
Field directoryRef(const char* idColumn, const char* textColumn, const char* caption, const char* kind,
                   const char* journal = nullptr) {
  Field f = Field(kt(idColumn), kt(caption)).reference(kt("directory"), kt(textColumn)).kind(kt(kind));
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field directoryText(const char* column, const char* caption, const char* kind, const char* journal = nullptr) {
  Field f = Field(kt(column), kt(caption)).picks(kt("directory"), kt(kind));
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field money(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Money);
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field text(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Line);
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field memo(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Memo);
  if (journal) f.journalAs(kt(journal));
  return f;
}
Field object() { return directoryRef("KSOBJECT_ID", "KSOBJECT", "Объект", "Объекты"); }
Field contract() { return Field(kt("DOC_ID"), kt("Договор")).reference(kt("contract"), kt("DOC_NOMER")); }
Field operation() { return directoryText("TYPE_OPER", "Вид операции", "Вид операции КС"); }
Field signing() { return directoryText("TYPE_SIGN", "Способ подписания", "Способ подписания"); }
Field status() { return directoryText("DOC_STATUS", "Статус", "Статус документа").notJournalled(); }
// The OKPD classifier's name; its code goes with it (OKDP_CODE), the card runs the picker.
Field okdp() { return Field(kt("OKDP_STR"), kt("Вид по ОКДП")).as(Editor::Line).button(kt("btnOKDP")).notJournalled(); }
Field building() { return memo("NAME_ACT", "Стройка", "Стройка (наименование)"); }

rec::Record header(const QString& kindName, QList<Field> fields, const QString& documentWord = kt("акта ")) {
  return {kt("ACT"), kt("ID"), std::move(fields), kindName, kt("Изменение ") + kindName,
          kt("Для ") + documentWord + kindName + kt(" № '%1' изменены следующие параметры : "), kt("NOMER_ACT"), kLineForm};
}

rec::Record headerOf(KsType t) {
  switch (t) {
    case KsType::Ks2: {
      const QString n = kt("КС-2");
      return header(n, {number(n), date(n), signDate(), party("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"), building(),
                        money("SUMM_ACT", "Сметная стоимость", "Сумма"), party("INVESTR_ID", "INVESTR", "Инвестор"),
                        party("PODRAYD_ID", "PODRAYD", "Подрядчик"),
                        dateField("PERIOD_START", "Отчетный период с", "Начало отчетного периода"),
                        dateField("PERIOD_END", "по", "Конец отчетного периода"), object(), operation(),
                        person("SOTR_SDAL_ID", "SOTR_SDAL", "Сдал"), person("SOTR_PRINAL_ID", "SOTR_PRINAL", "Принял"),
                        contract(), signing(), status(), okdp()});
    }
    case KsType::Ks3: {
      const QString n = kt("КС-3");
      return header(n, {number(n), date(n), signDate(), party("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"), building(),
                        money("SUMM_ACT", "Стоимость", "Сумма"), party("INVESTR_ID", "INVESTR", "Инвестор"),
                        party("PODRAYD_ID", "PODRAYD", "Подрядчик"),
                        dateField("PERIOD_START", "Отчетный период с", "Начало отчетного периода"),
                        dateField("PERIOD_END", "по", "Конец отчетного периода"), object(), operation(),
                        person("KS3_SOTR_CLIENT_ID", "KS3_SOTR_CLIENT", "Заказчик (сотрудник)", "Сотрудник заказчика"),
                        person("KS3_SOTR_PODR_ID", "KS3_SOTR_PODR", "Подрядчик (сотрудник)", "Сотрудник подрядчика"),
                        contract(), signing(), status(), okdp()});
    }
    case KsType::Ks6: {
      const QString n = kt("КС-6");
      return header(n, {Field(kt("NOMER_ACT"), kt("Номер ")).journalAs(kt("Номер")).required(kNumberMissing),
                        Field(kt("DATE_ACT"), kt("Дата составления")).as(Editor::Date).journalAs(kt("Дата")).required(kDateMissing),
                        party("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
                        memo("NAME_ACT", "Стройка/  Адрес", "Стройка (наименование)"),
                        money("SUMM_ACT", "Стоимость работ", "Сумма"),
                        party("INVESTR_ID", "INVESTR", "Проектная организация"),
                        party("PODRAYD_ID", "PODRAYD", "Cтроительная организация", "Строительная организация"), object(),
                        memo("CHECK_CHANGE", "Отметки об изменениях в записях на титульном листе", "Отметки изменения"),
                        memo("ORGS_SUB", "Субподрядные организации и выполняемые ими работы", "Подрядные организации"),
                        memo("ORGS_PROJECTS", "Организации, разработавшие проектно-сметную документацию", "Проектные организации"),
                        memo("OBJECT_CHAR", "Основные показатели", "Характеристики объекта"),
                        dateField("JURNAL_DATE", "Дата выдачи журнала"), dateField("START_DATE", "Начало работ"),
                        dateField("START_DATE_FACT", "Начало работ (факт.)"), dateField("END_DATE", "Окончание работ"),
                        dateField("END_DATE_FACT", "Окончание работ (факт.)"), dateField("UTVERG_DATE", "Дата утверждения"),
                        directoryText("INSTANS", "Утвержденная инстанция", "Утвержденные инстанции"),
                        person("INVESTR_INGENER_ID", "INVESTR_INGENER", "Инженер"),
                        person("PODRAYD_OTVET_ID", "PODRAYD_OTVET", "Ответственный", "Ответственный строительной огранизации"),
                        person("PODRAYD_RUK_ID", "PODRAYD_RUK", "Руководитель", "Руководитель строительной организации"),
                        person("CLIENT_RUK_ID", "CLIENT_RUK", "Руководитель заказчика", "Руководитель заказчика"), status()},
                    QString());
    }
    case KsType::Ks6a: {
      const QString n = kt("КС-6а");
      return header(n, {number(n), date(n), signDate(), party("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"), building(),
                        money("SUMM_ACT", "Стоимость", "Сумма"), party("PODRAYD_ID", "PODRAYD", "Подрядчик"), object(),
                        operation(), person("KS6A_SOSTAV_ID", "KS6A_SOSTAV", "Составил", "Составид"),
                        person("KS6A_PROVER_ID", "KS6A_PROVER", "Проверил"),
                        Field(kt("YEAR_KS6A"), kt("Год")).as(Editor::Integer), contract(), signing(), status(), okdp()},
                    kt("журнала "));
    }
    case KsType::Ks8:
    case KsType::Ks9: {
      const bool eight = t == KsType::Ks8;
      const QString n = eight ? kt("КС-8") : kt("КС-9");
      QList<Field> f{number(n), date(n), signDate(), building(), party("PODRAYD_ID", "PODRAYD", "Организация", "Подрядчик"),
                     object(), operation(), contract()};
      if (eight)
        f << money("OBJECT_FACT_SUMM", "Фактическая себестоимость объекта") << money("KS_S", "Площадь")
          << money("KS_V", "Объем") << money("MATR_RETURN_SUMM", "Ожидаемый возврат материалов")
          << money("SUMM_DESTROY", "Ожидаемые расходы по разборке") << money("MEC_USE", "Срок полезного использования");
      // The KS-9 names its commission's chairman in the change entry as the KS-8 does.
      f << person("PREDS_KOMM_ID", "PREDS_KOMM", "Председатель комиссии") << person("KOMM1_ID", "KOMM1", "Член комиссии 1")
        << person("KOMM2_ID", "KOMM2", "Член комиссии 2") << person("KOMM3_ID", "KOMM3", "Член комиссии 3");
      if (eight)
        f << person("SOTR_SAVE_ID", "SOTR_SAVE", "Ответственный за хранение") << person("SOTR_BUH_ID", "SOTR_BUH", "Главный бухгалтер")
          << person("SOTR_OTVET_MATR_ID", "SOTR_OTVET_MATR", "Ответственный за возврат материалов");
      else
        f << person("SOTR_OTVET_MATR_ID", "SOTR_OTVET_MATR", "Ответственный ", "Ответственный");
      f << signing() << directoryRef("PODRAZD_ID", "PODRAZD", "Структурное подразделение", "Подразделения").notJournalled()
        << status() << okdp();
      return header(n, f);
    }
    case KsType::Ks10: {
      const QString n = kt("КС-10");
      return header(n, {number(n), date(n), signDate(), party("PODRAYD_ID", "PODRAYD", "Организация", "Подрядчик"),
                        party("CLIENT_ACT_ID", "CLIENT_ACT", "Владелец"), object(), operation(), contract(),
                        person("PREDS_KOMM_ID", "PREDS_KOMM", "Председатель комиссии"), person("KOMM1_ID", "KOMM1", "Член комиссии 1"),
                        person("KOMM2_ID", "KOMM2", "Член комиссии 2"), person("KOMM3_ID", "KOMM3", "Член комиссии 3"),
                        directoryText("SNOS_OSNOV", "Основание сноса", "Основания сноса"),
                        directoryText("SNOS_RESON", "Причина сноса", "Причины сноса"),
                        directoryText("MESTO", "Место составления акта", "Место составления", "Место составления"),
                        dateField("TECH_DATE", "от", "Дата тех. паспорта"), text("TECH_NUM", "Тех паспорт №", "Номер тех. паспорта"),
                        directoryText("OSNOV_SUMM", "Основание оценки", "Основание оценки"), money("SUMM_ACT", "Цена"), signing(),
                        text("OSNOV_STROI_NUM", "Номер").notJournalled(), dateField("OSNOV_STROI_DATE", "Дата").notJournalled(),
                        okdp()});
    }
    case KsType::Ks17:
    case KsType::Ks18: {
      const bool seventeen = t == KsType::Ks17;
      const QString n = seventeen ? kt("КС-17") : kt("КС-18");
      QList<Field> f{number(n), date(n), signDate(), party("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
                     party("INVESTR_ID", "INVESTR", "Инвестор"), party("PODRAYD_ID", "PODRAYD", "Подрядчик"), object(), operation(),
                     person("CLIENT_RUK_ID", "CLIENT_RUK", "Руководитель организации", "Руководитель заказчика"),
                     personName("CLIENT_BUH", "Главный бухгалтер", "Бухгалтер заказчика"),
                     person("PODRAYD_RUK_ID", "PODRAYD_RUK", "Руководитель организации ", "Руководитель Подрядчика"),
                     personName("PODRAYD_BUH", "Главный бухгалтер ", "Бухгалтер подрядчика")};
      if (seventeen)
        f << directoryText("OSNOV_STROI", "Основание", "Основание разрешения на строительство",
                           "Основание разрешения на строительство");
      f << text("OSNOV_STROI_NUM", "Номер", "Номер разрешения на строительство")
        << dateField("OSNOV_STROI_DATE", "Дата", "Дата разрешения на строительство")
        << directoryText("OSNOV_STOP", "Основание ", "Основание приостановления строительства",
                         "Основание приостановления строительства")
        << text("OSNOV_STOP_NUM", "Номер ", "Номер приостановления строительства")
        << dateField("OSNOV_STOP_DATE", "Дата ", "Дата приостановления строительства") << contract() << signing()
        << memo("NAME_ACT", "Стройка").notJournalled() << status() << okdp();
      return header(n, f);
    }
  }
  return {};
}

// ---- line fields

Field lineNo() { return Field(kt("NOMER_PP"), kt("№ п/п")).as(Editor::Integer).listedAs(kt("Номер по порядку")); }
Field lineName(const char* listed = "Наименование") {
  return Field(kt("NAME_JOB"), kt("Наименование")).as(Editor::Line).listedAs(kt(listed)).button(kt("btnNameJob"));
}
Field lineNameId() { return Field(kt("NAME_JOB_ID"), kt("Код справочника")).notListed().notCarded(); }
Field quantity(const char* column, const char* caption, const char* listed = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Decimal);
  if (listed) f.listedAs(kt(listed));
  return f;
}
Field lineMoney(const char* column, const char* caption, const char* listed = nullptr) {
  Field f = Field(kt(column), kt(caption)).as(Editor::Money);
  if (listed) f.listedAs(kt(listed));
  return f;
}
// A sum the panel does not edit: computed, or typed in the grid.
Field shownMoney(const char* column, const char* caption) { return Field(kt(column), kt(caption)).as(Editor::Money).notCarded(); }
Field unit() {
  return Field(kt("NAME_UNIT"), kt("Ед. измерения")).listedAs(kt("Единица измерения")).picks(kt("directory"), kt("Единицы измерения"));
}

const char* kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

rec::Record lines(QList<Field> fields) { return {kt("ACT_JOB"), kt("ID"), std::move(fields)}; }

rec::Record linesOf(KsType t) {
  switch (t) {
    case KsType::Ks2:
      return lines({lineNo(), Field(kt("NOMER_SMET"), kt("по смете")).listedAs(kt("Позиция по смете")),
                    lineName("Наименование работ"),
                    Field(kt("NOMER_UNIT"), kt("Номер ед. расценки")).listedAs(kt("Номер единичной расценки")), unit(),
                    quantity("COUNTS", "Количество"), lineMoney("SUMM_UNIT", "Цена за ед.", "Цена за единицу"),
                    shownMoney("SUMM_JOB", "Стоимость"), lineNameId()});
    case KsType::Ks3:
      return lines({lineNo(),
                    lineName("Наименование пусковых комплексов, этапов, объектов, видов выполненных работ, оборудования, затрат"),
                    Field(kt("CODE"), kt("код")).listedAs(kt("Код")),
                    lineMoney("SUMM_START_WORK", "с начала проведения работ"), lineMoney("SUMM_START_YAER", "с начала года"),
                    lineMoney("SUMM_OTCHET", "за отчетный период"), Field(kt("CHECK_NDS"), kt("НДС")).as(Editor::Check).notListed(),
                    Field(kt("NDS"), kt("Ставка НДС, %")).as(Editor::Integer).listedAs(kt("НДС")),
                    shownMoney("SUMM_NDS", "Сумма НДС"), shownMoney("SUMM_ALL", "за отчетный период с учетом НДС"),
                    lineNameId()});
    case KsType::Ks6a: {
      QList<Field> f{lineNo(), Field(kt("NOMER_SMET"), kt("по смете")).listedAs(kt("Позиция по смете")), lineName(),
                     quantity("COUNTS", "Количество", "Кол-во"), shownMoney("SUMM_ALL", "Стоимость"),
                     Field(kt("NOMER_UNIT"), kt("Номер ед. расценки")), unit(), lineMoney("SUMM_UNIT", "Цена за ед.")};
      for (int m = 1; m <= 12; ++m) {
        const QString month = kt(kMonths[m - 1]);
        f << Field(QStringLiteral("COUNTS%1").arg(m), month + kt(": кол-во")).as(Editor::Decimal).notCarded()
          << Field(QStringLiteral("SUMM%1").arg(m), month + kt(": стоимость")).as(Editor::Money).notCarded()
          << Field(QStringLiteral("SUMM_FACT%1").arg(m), month + kt(": факт. стоимость")).as(Editor::Money).notCarded();
      }
      f << Field(kt("COUNTS_ALL"), kt("Итого: кол-во")).as(Editor::Decimal).notCarded().hiddenInList()
        << shownMoney("SUMM_FACT_ALL", "Итого: факт. стоимость").hiddenInList() << shownMoney("SUMM_JOB", "Сумма").notListed()
        << lineNameId();
      return lines(f);
    }
    case KsType::Ks8:
      return lines({lineNo(), lineName(), unit(), quantity("PERCENT_USE", "% годности"), quantity("COUNTS", "Количество"),
                    lineMoney("SUMM_UNIT", "Цена"), shownMoney("SUMM_JOB", "Сумма"), lineNameId()});
    case KsType::Ks9:
      return lines({lineNo(), Field(kt("NOMER_SMET"), kt("№ номеркл.")), lineName(), unit(),
                    quantity("COUNTS_PLAN", "Количество", "Кол-во"), quantity("PERCENT_USE_PLAN", "% годности"),
                    quantity("COUNTS", "Кол-во факт."), quantity("PERCENT_USE", "% годности факт."),
                    lineMoney("SUMM_UNIT", "Цена"), shownMoney("SUMM_JOB", "Сумма"),
                    Field(kt("COMMENTS"), kt("Объяснение в расхождении")), lineNameId()});
    case KsType::Ks10:
      return lines({lineNo(), lineName(), Field(kt("YEAR_START"), kt("Год ввода в экспл.")).as(Editor::Integer),
                    Field(kt("OBJECT_CHAR"), kt("Характеристика объекта ")).as(Editor::Memo), quantity("KS_S", "Площадь"),
                    quantity("KS_H", "Высота"), quantity("KS_V", "Объем"), quantity("COUNTS", "Количество", "Кол-во"),
                    lineMoney("SUMM_UNIT", "Цена"), Field(kt("COMMENTS"), kt("Примечание")), lineNameId()});
    case KsType::Ks17:
      return lines({lineNo(),
                    lineName("Наименование и назначение объектов, работ и затрат, приостановленных строительством"),
                    Field(kt("CODE"), kt("Код")), dateField("START_DATE", "Дата начала строительства"),
                    shownMoney("SUMM_ALL", "Полная сметная стоимость"), shownMoney("SUMM_ALL_MONTAG", "Стоимость монтажных работ"),
                    shownMoney("SUMM_STOP", "Стоимость на дату приостановления"),
                    shownMoney("SUMM_STOP_MONTAG", "Стоимость монтажных работ на дату приостановления"),
                    shownMoney("SUMM_STOP_TART", "Затраты на дату приостановления"),
                    shownMoney("SUMM_PODRAYD", "Средства, необходимые для расчетов с подрядной организацией"),
                    shownMoney("SUMM_UBOTOK", "Убытки и неустойки подрядной организации"),
                    shownMoney("SUMM_TRAT", "Стоимость работ и затрат"), lineNameId()});
    case KsType::Ks18:
      return lines({lineNo(),
                    lineName("Наименование и назначение объектов, работ и затрат, приостановленных строительством"),
                    Field(kt("COMMENTS"), kt("Обоснования")).listedAs(kt("Обоснование прекращения"))
                        .picks(kt("directory"), kt("Обоснования")),
                    Field(kt("CODE"), kt("Код")).notListed(), shownMoney("SUMM_ALL", "Полная сметная стоимость"),
                    shownMoney("SUMM_STOP", "Стоимость на дату приостановления"),
                    shownMoney("SUMM_STOP_TART", "Затраты на дату приостановления"),
                    shownMoney("SUMM_PODRAYD", "Средства, необходимые для расчетов с проектной организацией"),
                    shownMoney("SUMM_UBOTOK", "Убытки и неустойки подрядной организации"),
                    shownMoney("SUMM_TRAT", "Стоимость работ и затрат"), lineNameId()});
    case KsType::Ks6:
      break;
  }
  return {};
}

// ---- the list's columns

Col c(const char* field, const char* caption, ColKind kind = ColKind::Text) { return Col{kt(field), kt(caption), kind}; }
Col d(const char* field, const char* caption) { return c(field, caption, ColKind::Date); }
Col m(const char* field, const char* caption) { return c(field, caption, ColKind::Money); }

QList<Col> columnsOf(KsType t) {
  const Col signedCol = c("CHECK_ACT", "Подписан"), signWay = c("TYPE_SIGN", "Способ подписания");
  switch (t) {
    case KsType::Ks2:
    case KsType::Ks3: {
      const bool two = t == KsType::Ks2;
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("NDOC", "Номер договора"), c("NAME_ACT", "Стройка"),
              c("KSOBJECT", "Объект"), c("INVESTR", "Инвестор"), c("CLIENT_ACT", "Заказчик"), c("PODRAYD", "Подрядчик"),
              c("TYPE_OPER", "Вид операции"), c("DOC_STATUS", "Статус"),
              d("PERIOD_START", two ? "Отчет. период с" : "Отчетный период с"),
              d("PERIOD_END", two ? "Отчет. период по" : "Отчетный период по"), m("SUMM_ACT", "Сумма"), signedCol, signWay};
    }
    case KsType::Ks6:
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("PODRAYD", "Cтроительная организация"),
              c("CLIENT_ACT", "Заказчик"), c("INVESTR", "Проектная организация"), d("START_DATE", "Начало работ"),
              d("END_DATE", "Окончание работ"), d("START_DATE_FACT", "Начало работ (факт.)"),
              d("END_DATE_FACT", "Окончание работ (факт.)"), m("SUMM_ACT", "Стоимость работ"), c("DOC_STATUS", "Статус"),
              c("KSOBJECT", "Объект"), c("NAME_ACT", "Адрес/Стройка"), c("OBJECT_CHAR", "Основные показатели"),
              c("ORGS_SUB", "Субподрядные организации"), c("CHECK_CHANGE", "Отметки об изменениях"),
              d("JURNAL_DATE", "Дата выдачи журнала")};
    case KsType::Ks6a:
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("YEAR_KS6A", "Год", ColKind::Integer),
              c("NDOC", "Номер договора"), c("NAME_ACT", "Стройка"), c("KSOBJECT", "Объект"), c("CLIENT_ACT", "Заказчик"),
              c("PODRAYD", "Подрядчик"), c("TYPE_OPER", "Вид операции"), c("DOC_STATUS", "Статус"), m("SUMM_ACT", "Сумма"),
              signedCol, signWay};
    case KsType::Ks8:
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("NDOC", "Номер договора"), c("PODRAYD", "Организация"),
              c("KSOBJECT", "Объект"), m("KS_S", "Площадь"), m("KS_V", "Объем"),
              m("OBJECT_FACT_SUMM", "Фактическая себестоимость объекта"), m("MATR_RETURN_SUMM", "Ожидаемый возврат материалов"),
              m("SUMM_DESTROY", "Ожидаемые расходы по разборке"), m("MEC_USE", "Срок полезного использования"),
              c("DOC_STATUS", "Статус"), signedCol, signWay};
    case KsType::Ks9:
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("NDOC", "Номер договора"),
              c("PODRAZD", "Структурное подразделение"), c("KSOBJECT", "Объект"), c("SOTR_OTVET_MATR", "Ответственный "),
              c("DOC_STATUS", "Статус"), signedCol, signWay};
    case KsType::Ks10:
      return {c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата"), c("NDOC", "Номер договора"), c("PODRAYD", "Организация"),
              c("CLIENT_ACT", "Владелец"), c("KSOBJECT", "Объект"), c("SNOS_OSNOV", "Основание сноса"),
              c("SNOS_RESON", "Причина сноса"), c("MESTO", "Место составления акта"), c("TECH_NUM", "Тех паспорт №"),
              d("TECH_DATE", "Тех паспорт дата"), c("OSNOV_SUMM", "Основание оценки"), m("SUMM_ACT", "Цена"),
              c("DOC_STATUS", "Статус"), signedCol, signWay};
    case KsType::Ks17:
    case KsType::Ks18: {
      QList<Col> out{c("NOMER_ACT", "Номер"), d("DATE_ACT", "Дата "), c("NDOC", "Номер договора"), c("KSOBJECT", "Объект"),
                     c("CLIENT_ACT", "Заказчик"), c("PODRAYD", "Подрядчик"), c("INVESTR", "Инвестор"), c("DOC_STATUS", "Статус")};
      if (t == KsType::Ks17)
        out << c("OSNOV_STROI", "Разрешения на строительство") << c("OSNOV_STROI_NUM", "Разрешения на строительство номер")
            << d("OSNOV_STROI_DATE", "Разрешения на строительство дата") << c("OSNOV_STOP", "Приостановления строительства")
            << c("OSNOV_STOP_NUM", "Приостановления строительства номер")
            << d("OSNOV_STOP_DATE", "Приостановления строительства дата");
      else
        out << c("OSNOV_STROI_NUM", "Задание №") << d("OSNOV_STROI_DATE", "Задание дата")
            << c("OSNOV_STOP", "Основание приостановления") << c("OSNOV_STOP_NUM", "Основание приостановления №")
            << d("OSNOV_STOP_DATE", "Основание приостановления дата");
      return out << signedCol << signWay;
    }
  }
  return {};
}

KsKind make(KsType t, int sortId, const char* name, const char* help) {
  KsKind k{t};
  k.typeAct = int(t);
  k.sortId = sortId;
  k.name = kt(name);
  k.gridName = QStringLiteral("Grid%1").arg(k.typeAct);
  QString upper = k.name;
  upper.remove(QLatin1Char('-'));
  upper.replace(QStringLiteral("КС"), QStringLiteral("KS"));
  k.cardName = QStringLiteral("TEDIT_") + QString(upper).replace(QStringLiteral("а"), QStringLiteral("a"));
  k.listLayout = QStringLiteral("cxGrid_") + QString(upper).replace(QStringLiteral("а"), QStringLiteral("A"));
  k.helpTopic = kt(help);
  k.filesSuffix = kt(" для ") + k.name + kt(" № '%1'");
  k.changeType = kt("Изменение ") + k.name;
  k.addedType = kt("Добавление ") + k.name;
  k.addedText = kt("Добавлен ") + k.name + kt(" № '%1'");
  k.lineDeleteQuestion = kt("Удалить работу из списка?");
  k.lineDeleteType = kt("Удаление работы из акта ") + k.name;
  k.lineDeletePrefix = kt("Из акта ") + k.name + kt(" №  ");
  k.linesTab = kt("Список работ");
  k.directoryKind = kt("Виды работ");
  k.specLineSum = kt("SUMM_ALL");
  k.columns = columnsOf(t);
  return k;
}

QList<KsKind> buildKinds() {
  QList<KsKind> out;
  {
    KsKind k = make(KsType::Ks2, 1, "КС-2", "______n_-2_2.htm");
    k.linesLayout = kt("GRID_GOODS_KS2");
    k.specLineSum = kt("SUMM_JOB");
    k.lineMoney = LineMoney::CostOfCount;
    k.importRows = {kt("NOMER_PP"), kt("NOMER_SMET"), kt("NAME_JOB"), kt("NOMER_UNIT"), kt("NAME_UNIT"), kt("COUNTS"),
                    kt("SUMM_UNIT"), kt("SUMM_JOB")};
    k.footerSums = {kt("COUNTS"), kt("SUMM_JOB")};
    k.panelOrder = {kt("NAME_JOB"), kt("COUNTS"), kt("SUMM_UNIT"), kt("NOMER_UNIT"), kt("NAME_UNIT"), kt("NOMER_PP"), kt("NOMER_SMET")};
    k.sumsLine = true;
    k.sumColumnCaption = kt("SUMM_ACT");
    out << k;
  }
  {
    KsKind k = make(KsType::Ks3, 2, "КС-3", "________n_-3_2.htm");
    k.linesLayout = kt("GRID_GOODS_KS3");
    k.lineMoney = LineMoney::Vat;
    k.lineDeleteType = kt("Удаление работы из КС-3");
    k.lineDeletePrefix = kt("Из КС-3 №  ");
    k.importRows = {kt("NOMER_PP"), kt("NAME_JOB"), kt("CODE"), kt("SUMM_START_WORK"), kt("SUMM_START_YAER"), kt("SUMM_OTCHET"),
                    kt("NDS"), kt("SUMM_NDS"), kt("SUMM_ALL")};
    k.footerSums = {kt("SUMM_START_WORK"), kt("SUMM_START_YAER"), kt("SUMM_OTCHET"), kt("SUMM_NDS"), kt("SUMM_ALL")};
    k.panelOrder = {kt("NOMER_PP"), kt("NAME_JOB"), kt("CODE"), kt("SUMM_START_WORK"), kt("SUMM_START_YAER"),
                    kt("SUMM_OTCHET"), kt("CHECK_NDS"), kt("NDS")};
    k.sumsLine = true;
    k.sumColumnCaption = kt("SUMM_ACT");
    out << k;
  }
  {
    KsKind k = make(KsType::Ks6, 3, "КС-6", "____n_-6_2.htm");
    k.linesTab.clear();
    k.directoryKind.clear();
    k.specLineSum.clear();
    k.hasSigning = false;
    k.hasContract = false;
    k.changeType = kt("Изменение КС-6");
    k.filesSuffix = kt(" для КС-6 № '%1'");
    k.sumColumnCaption = kt("SUMM_ACT");
    out << k;
  }
  {
    KsKind k = make(KsType::Ks6a, 4, "КС-6а", "_____n_-6_2.htm");
    k.lineMoney = LineMoney::CostOfCount;
    k.lineDeleteType = kt("Удаление работы из журнала КС-6а");
    k.lineDeletePrefix = kt("Из журнала КС-6а №  ");
    k.importRows = {kt("NOMER_PP"), kt("NOMER_SMET"), kt("NAME_JOB"), kt("COUNTS"), kt("SUMM_ALL")};
    QStringList months;
    for (int m = 1; m <= 12; ++m)
      months << QStringLiteral("COUNTS%1").arg(m) << QStringLiteral("SUMM%1").arg(m) << QStringLiteral("SUMM_FACT%1").arg(m);
    k.gridEdited = months;
    k.footerSums = QStringList{kt("COUNTS"), kt("SUMM_ALL")} + months;
    k.panelOrder = {kt("NAME_JOB"), kt("COUNTS"), kt("SUMM_UNIT"), kt("NOMER_PP"), kt("NOMER_SMET"), kt("NOMER_UNIT"), kt("NAME_UNIT")};
    k.sumColumnCaption = kt("SUMM_ACT");
    out << k;
  }
  {
    KsKind k = make(KsType::Ks8, 5, "КС-8", "_________n_-8_2.htm");
    k.linesLayout = kt("GRID_GOODS_KS8");
    k.linesTab = kt("Материалы, подлежащие возврату");
    k.lineDeleteQuestion = kt("Удалить материал из списка?");
    k.lineDeleteType = kt("Удаление материала из КС-8");
    k.lineDeletePrefix = kt("Из КС-8 №  ");
    k.directoryKind = kt("Материалы");
    k.specLineSum = kt("SUMM_JOB");
    k.lineMoney = LineMoney::CostOfCount;
    k.importRows = {kt("NOMER_PP"), kt("NAME_JOB"), kt("NAME_UNIT"), kt("PERCENT_USE"), kt("COUNTS"), kt("SUMM_UNIT"), kt("SUMM_JOB")};
    k.footerSums = {kt("COUNTS"), kt("SUMM_JOB")};
    k.panelOrder = {kt("NAME_JOB"), kt("COUNTS"), kt("SUMM_UNIT"), kt("NOMER_PP"), kt("NAME_UNIT"), kt("PERCENT_USE")};
    out << k;
  }
  {
    KsKind k = make(KsType::Ks9, 6, "КС-9", "_______n_-9_2.htm");
    k.linesLayout = kt("GRID_GOODS_KS9");
    k.linesTab = kt("Материалы");
    k.lineDeleteQuestion = kt("Удалить материал из списка?");
    k.lineDeleteType = kt("Удаление материала из КС-9");
    k.lineDeletePrefix = kt("Из КС-9 №  ");
    k.directoryKind = kt("Материалы");
    k.specLineSum = kt("SUMM_JOB");
    k.lineMoney = LineMoney::CostOfCount;
    k.objectFillsAddress = false;
    k.importRows = {kt("NOMER_PP"), kt("NAME_JOB"), kt("NAME_UNIT"), kt("COUNTS_PLAN"), kt("PERCENT_USE_PLAN"), kt("COUNTS"),
                    kt("PERCENT_USE"), kt("SUMM_UNIT"), kt("SUMM_JOB"), kt("COMMENTS")};
    k.footerSums = {kt("COUNTS_PLAN"), kt("SUMM_JOB")};
    k.panelOrder = {kt("NAME_JOB"), kt("NOMER_SMET"), kt("NAME_UNIT"), kt("COUNTS_PLAN"), kt("PERCENT_USE_PLAN"), kt("COUNTS"),
                    kt("PERCENT_USE"), kt("SUMM_UNIT"), kt("NOMER_PP"), kt("COMMENTS")};
    out << k;
  }
  {
    KsKind k = make(KsType::Ks10, 7, "КС-10", "______________n_-10_2.htm");
    k.linesLayout = kt("GRID_GOODS_KS10");
    k.linesTab = kt("Назначение строения");
    k.directoryKind = kt("Назначение строения");
    k.importRows = {kt("NOMER_PP"), kt("NAME_JOB"), kt("YEAR_START"), kt("OBJECT_CHAR"), kt("KS_S"), kt("KS_H"), kt("KS_V"),
                    kt("COUNTS"), kt("SUMM_UNIT"), kt("COMMENTS")};
    k.footerSums = {kt("KS_S"), kt("KS_V")};
    k.panelOrder = {kt("NAME_JOB"), kt("NOMER_PP"), kt("YEAR_START"), kt("KS_S"), kt("KS_H"), kt("KS_V"), kt("COUNTS"),
                    kt("SUMM_UNIT"), kt("COMMENTS"), kt("OBJECT_CHAR")};
    k.sumColumnCaption = kt("SUMM_ACT");
    out << k;
  }
  for (KsType t : {KsType::Ks17, KsType::Ks18}) {
    const bool seventeen = t == KsType::Ks17;
    KsKind k = seventeen ? make(t, 8, "КС-17", "_____n_-17_2.htm") : make(t, 9, "КС-18", "___-______n_-18_2.htm");
    k.linesLayout = seventeen ? kt("GRID_GOODS_KS17") : kt("GRID_GOODS_KS18");
    k.gridEdited = seventeen ? QStringList{kt("SUMM_ALL"), kt("SUMM_ALL_MONTAG"), kt("SUMM_STOP"), kt("SUMM_STOP_MONTAG"),
                                           kt("SUMM_STOP_TART"), kt("SUMM_PODRAYD"), kt("SUMM_UBOTOK"), kt("SUMM_TRAT")}
                             : QStringList{kt("SUMM_ALL"), kt("SUMM_STOP"), kt("SUMM_STOP_TART"), kt("SUMM_PODRAYD"),
                                           kt("SUMM_UBOTOK"), kt("SUMM_TRAT")};
    k.footerSums = k.gridEdited;
    k.panelOrder = seventeen ? QStringList{kt("NAME_JOB"), kt("CODE"), kt("NOMER_PP"), kt("START_DATE")}
                             : QStringList{kt("NAME_JOB"), kt("CODE"), kt("COMMENTS"), kt("NOMER_PP")};
    out << k;
  }
  return out;
}

const QList<KsKind>& kinds() {
  static const QList<KsKind> k = buildKinds();
  return k;
}

const QString kDocumentGone = QStringLiteral("Документ не найден. Возможно, его удалил другой пользователь.");

shapes::ChildRecord ownedRows(const rec::Record& r) {
  shapes::ChildRecord c;
  c.record = &r;
  c.ownerColumn = kt("ACT_ID");
  c.ownerTable = kt("ACT");
  c.ownerKey = kt("ID");
  c.ownerGone = kDocumentGone;
  c.bans = {kt("IS_DOC")};
  // IS_DOG_DOC as well for a document of a contract, judged on the stored row.
  c.guard = [](const Session& s, const db::Database&, qint64 owner) {
    accounting::requireDocumentRight(s, accounting::documentKind(accounting::DocKind::Act), owner);
  };
  return c;
}

}  // namespace

// Defined in ksdocuments.cpp: the derived amounts of a line as the panel gives it.
shapes::RowValues ksLineAmounts(const KsKind& k, const shapes::RowValues& given);

const QList<KsType>& allKsTypes() {
  static const QList<KsType> t{KsType::Ks2, KsType::Ks3, KsType::Ks6, KsType::Ks6a, KsType::Ks8,
                               KsType::Ks9, KsType::Ks10, KsType::Ks17, KsType::Ks18};
  return t;
}

const KsKind& ksKind(KsType type) {
  for (const KsKind& k : kinds())
    if (k.type == type) return k;
  return kinds().first();
}

const KsKind* ksKindOfTypeAct(int typeAct) {
  for (const KsKind& k : kinds())
    if (k.typeAct == typeAct) return &k;
  return nullptr;
}

const rec::Record& ksHeaderRecord(KsType type) {
  static const QHash<int, const rec::Record*> records = [] {
    QHash<int, const rec::Record*> h;
    for (KsType t : allKsTypes()) h.insert(int(t), &rec::declare(headerOf(t)));
    return h;
  }();
  return *records.value(int(type));
}

const rec::Record& ksLineRecord(KsType type) {
  static const QHash<int, const rec::Record*> records = [] {
    QHash<int, const rec::Record*> h;
    for (KsType t : allKsTypes())
      if (t != KsType::Ks6) h.insert(int(t), &rec::declare(linesOf(t)));
    return h;
  }();
  return *records.value(int(type == KsType::Ks6 ? KsType::Ks2 : type));
}

const shapes::ChildRecord& ksLineRows(KsType type) {
  static const QHash<int, shapes::ChildRecord> rows = [] {
    QHash<int, shapes::ChildRecord> h;
    for (KsType t : allKsTypes()) {
      if (t == KsType::Ks6) continue;
      shapes::ChildRecord c = ownedRows(ksLineRecord(t));
      c.carried = {kt("NAME_JOB_ID")};
      c.selectSql = kt("SELECT ID, * FROM ACT_JOB WHERE ACT_ID = ? ORDER BY NOMER_PP, ID");
      // Every amount of the panel read by the one parser, the line's sums from them.
      c.derived = [t](const db::Database&, qint64, const shapes::RowValues& v) { return ksLineAmounts(ksKind(t), v); };
      c.journal = [t](const shapes::RowEvent& e) -> QList<shapes::JournalLine> {
        if (e.kind != shapes::RowEvent::Kind::Removed) return {};
        const KsKind& k = ksKind(t);
        return {{k.lineDeleteType, k.lineDeletePrefix + e.ownerName + kt(" ' ") + kt(" удалена работа : ") +
                                       e.old(kt("NAME_JOB")) + kt(".")}};
      };
      h.insert(int(t), c);
    }
    return h;
  }();
  return *rows.constFind(int(type == KsType::Ks6 ? KsType::Ks2 : type));
}

// ---- the KS-6 lists

const QList<Ks6List>& allKs6Lists() {
  static const QList<Ks6List> l{Ks6List::Personals, Ks6List::Acts, Ks6List::Vedomost,
                                Ks6List::SpecJurnal, Ks6List::SvedJob, Ks6List::Comment};
  return l;
}

namespace {

struct Ks6Text {
  Ks6List list;
  const char *table, *tab, *objectName, *question, *journalType, *phrase, *keyColumn, *order;
};

const Ks6Text kKs6Texts[] = {
    {Ks6List::Personals, "ACT_PERSONALS", "Список инженерно-технического персонала", "tabPersonals",
     "Удалить сотрудника из списка?", "Удаление сотрудника из КС-6", " удален сотрудник : ", "NAME_SOTR", "START_DATE"},
    {Ks6List::Acts, "ACT_ACTS", "Перечень актов промежуточной приемки", "tabActs", "Удалить акт из списка?",
     "Удаление акта из КС-6", " удален акт : ", "NAME_ACT", "NOMER_PP"},
    {Ks6List::Vedomost, "ACT_VEDOMOST", "Ведомость результатов операционного контроля", "tabVedomost",
     "Удалить результат контроля качества из списка?", "Удаление результата контроля качества из КС-6",
     " удален результат контроля качества : ", "RESULT_ACT", "DATE_ACT"},
    {Ks6List::SpecJurnal, "ACT_SPECJURNAL", "Перечень специальных журналов работ", "tabSpecJurnal",
     "Удалить журнал из списка?", "Удаление журнала из КС-6", " удален журнал : ", "NAME_JURNAL", "START_DATE"},
    {Ks6List::SvedJob, "ACT_SVEDJOB", "Сведения о производстве работ", "tabSvedJob", "Удалить сведения из списка?",
     "Удаление сведений из КС-6", " удалены сведения : ", "INFO", "DATE_ACT"},
    {Ks6List::Comment, "ACT_COMMENT", "Замечания контролирующих органов и служб", "tabComment",
     "Удалить замечание из списка?", "Удаление замечания из КС-6", " удалено замечание: ", "INFO", "DATE_ACT"},
};

const Ks6Text& ks6Text(Ks6List l) {
  for (const Ks6Text& t : kKs6Texts)
    if (t.list == l) return t;
  return kKs6Texts[0];
}

Field listDate(const char* column, const char* caption, const char* listed, const char* objectName) {
  return Field(kt(column), kt(caption)).as(Editor::Date).listedAs(kt(listed)).objectName(kt(objectName));
}

rec::Record ks6Record(Ks6List l) {
  const QString table = kt(ks6Text(l).table);
  switch (l) {
    case Ks6List::Personals:
      return {table, kt("ID"), {
          Field(kt("NAME_SOTR"), kt("Сотрудник")).listedAs(kt("Фамилия, имя, отчество,занимаемая должность,участок работы"))
              .button(kt("btnNameSotr")),
          listDate("START_DATE", "Дата начала", "Дата начала работ на строительстве объекта", "cxDateEdit1"),
          Field(kt("CHECKS"), kt("Отметки")).as(Editor::Line)
              .listedAs(kt("Отметка о получении разрешения на право производства работ или о прохождении аттестации")),
          listDate("END_DATE", "Дата окончания", "Дата окончания работ на строительстве объекта", "cxDateEdit2"),
          Field(kt("ID_SOTR"), kt("Сотрудник")).notListed().notCarded()}};
    case Ks6List::Acts:
      return {table, kt("ID"), {
          Field(kt("NOMER_PP"), kt("№ п/п")).listedAs(kt("Номер по порядку")),
          Field(kt("NAME_ACT"), kt("Наименование акта")).as(Editor::Line).listedAs(kt("Наименование актов")).objectName(kt("cxTextEdit1")),
          listDate("DATE_ACT", "Дата подписания", "Дата подписания акта", "cxDateEdit3")}};
    case Ks6List::Vedomost:
      return {table, kt("ID"), {
          listDate("DATE_ACT", "Дата", "Дата", "cxDateEdit4"),
          Field(kt("NAME_ACT"), kt("Наименование конструктивных частей")).objectName(kt("cxMemo1"))
              .listedAs(kt("Наименование конструктивных частей и элементов, места их расположения со ссылкой на номера "
                           "чертежей, с указанием отметок и осей")),
          Field(kt("RESULT_ACT"), kt("Результаты контроля и оценки качества")).objectName(kt("cxMemo2"))}};
    case Ks6List::SpecJurnal:
      return {table, kt("ID"), {
          Field(kt("NAME_JURNAL"), kt("Наименование")).listedAs(kt("Наименование специального журнала")),
          listDate("START_DATE", "Дата выдачи", "Дата выдачи", "cxDateEdit5"),
          Field(kt("OGR_INFO"), kt("Организация")).as(Editor::Line)
              .listedAs(kt("Организация, ведущая журнал, фамилия, инициалы и должность ответственного лица")),
          listDate("END_DATE", "Дата сдачи", "Дата сдачи", "cxDateEdit6")}};
    case Ks6List::SvedJob:
      return {table, kt("ID"), {
          listDate("DATE_ACT", "Дата", "Дата", "cxDateEdit7"),
          Field(kt("INFO"), kt("Краткое описание")).objectName(kt("cxMemo3"))
              .listedAs(kt("Краткое описание и условия производства работ"))}};
    case Ks6List::Comment:
      return {table, kt("ID"), {
          listDate("DATE_ACT", "Дата", "Дата", "cxDateEdit8"),
          Field(kt("INFO"), kt("Замечания контролирующих органов")).objectName(kt("cxMemo4")),
          Field(kt("RESULTS"), kt("Отметки о принятии замечаний")).objectName(kt("cxMemo5"))
              .listedAs(kt("Отметки о принятии замечаний к исполнению и о проверке их выполнения"))}};
  }
  return {};
}

}  // namespace

const Ks6ListKind& ks6ListKind(Ks6List list) {
  static const QHash<int, Ks6ListKind> kinds = [] {
    QHash<int, Ks6ListKind> h;
    for (const Ks6Text& t : kKs6Texts)
      h.insert(int(t.list), {t.list, kt(t.table), kt(t.tab), kt(t.objectName), kt(t.question)});
    return h;
  }();
  return *kinds.constFind(int(list));
}

const shapes::ChildRecord& ks6ListRows(Ks6List list) {
  static const QHash<int, shapes::ChildRecord> rows = [] {
    QHash<int, shapes::ChildRecord> h;
    for (Ks6List l : allKs6Lists()) {
      const Ks6Text& t = ks6Text(l);
      shapes::ChildRecord c = ownedRows(rec::declare(ks6Record(l)));
      c.selectSql = QStringLiteral("SELECT ID, * FROM %1 WHERE ACT_ID = ? ORDER BY %2, ID").arg(kt(t.table), kt(t.order));
      if (l == Ks6List::Personals) c.carried = {kt("ID_SOTR")};
      c.journal = [l](const shapes::RowEvent& e) -> QList<shapes::JournalLine> {
        if (e.kind != shapes::RowEvent::Kind::Removed) return {};
        const Ks6Text& t = ks6Text(l);
        return {{kt(t.journalType), kt("Из КС-6 №  ") + e.ownerName + kt(" ' ") + kt(t.phrase) + e.old(kt(t.keyColumn)) + kt(".")}};
      };
      h.insert(int(l), c);
    }
    return h;
  }();
  return *rows.constFind(int(list));
}

void declareConstructionRecords() {
  for (KsType t : allKsTypes()) {
    ksHeaderRecord(t);
    if (t != KsType::Ks6) ksLineRows(t);
  }
  for (Ks6List l : allKs6Lists()) ks6ListRows(l);
}

}  // namespace kv::construction
