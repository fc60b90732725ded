#include "construction/kskinds.h"

#include "accounting/documents.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/session.h"

namespace kv::construction {

namespace {

using rec::Editor;
using rec::Field;
using Col = shapes::ListColumn;
using ColKind = shapes::ListColumn::Kind;

const QString kLineForm = u"%1 с '%2' на '%3';"_s;
const QString kNumberMissing = u"Не указан номер документа!"_s;
const QString kDateMissing = u"Не указана дата документа!"_s;

// ---- header fields

Field numberField(const QString& kindName) {
  return Field("NOMER_ACT", u"Номер "_s).journalAs(u"Номер акта "_s + kindName).required(kNumberMissing);
}
Field documentDateField(const QString& kindName, const char* caption = "Дата ") {
  return Field("DATE_ACT", QString::fromUtf8(caption))
      .as(Editor::Date)
      .journalAs(u"Дата акта "_s + kindName)
      .required(kDateMissing);
}
Field ksDateField(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Date);
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field signDateField() { return ksDateField("DATE_PODPIS", "Дата подписания", "Дата подписания"); }
Field partyField(const char* idColumn, const char* textColumn, const char* caption, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(idColumn), QString::fromUtf8(caption))
                .reference("counterparty", QString::fromUtf8(textColumn));
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field personField(const char* idColumn, const char* textColumn, const char* caption, const char* journal = nullptr) {
  Field f =
      Field(QString::fromUtf8(idColumn), QString::fromUtf8(caption)).reference("person", QString::fromUtf8(textColumn));
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
// A person of whom only the name is kept (no id column).
Field personNameField(const char* column, const char* caption, const char* journal) {
  return Field(QString::fromUtf8(column), QString::fromUtf8(caption)).picks("person").journalAs(QString::fromUtf8(journal));
}
Field directoryRefField(const char* idColumn, const char* textColumn, const char* caption, const char* kind,
                        const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(idColumn), QString::fromUtf8(caption))
                .reference("directory", QString::fromUtf8(textColumn))
                .kind(QString::fromUtf8(kind));
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field directoryTextField(const char* column, const char* caption, const char* kind, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).picks("directory", QString::fromUtf8(kind));
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field moneyField(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Money);
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field lineTextField(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Line);
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field memoField(const char* column, const char* caption, const char* journal = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Memo);
  if (journal) f.journalAs(QString::fromUtf8(journal));
  return f;
}
Field objectField() { return directoryRefField("KSOBJECT_ID", "KSOBJECT", "Объект", "Объекты"); }
Field contractField() { return Field("DOC_ID", u"Договор"_s).reference("contract", "DOC_NOMER"); }
Field operationField() { return directoryTextField("TYPE_OPER", "Вид операции", "Вид операции КС"); }
Field signingField() { return directoryTextField("TYPE_SIGN", "Способ подписания", "Способ подписания"); }
Field statusField() { return directoryTextField("DOC_STATUS", "Статус", "Статус документа").notJournalled(); }
// The OKPD classifier's name; its code goes with it (OKDP_CODE), the card runs the picker.
Field okdpField() { return Field("OKDP_STR", u"Вид по ОКДП"_s).as(Editor::Line).button("btnOKDP").notJournalled(); }
Field buildingField() { return memoField("NAME_ACT", "Стройка", "Стройка (наименование)"); }

rec::Record ksHeader(const QString& kindName, QList<Field> fields, const QString& documentWord = u"акта "_s) {
  return {"ACT",
          "ID",
          std::move(fields),
          kindName,
          u"Изменение "_s + kindName,
          u"Для "_s + documentWord + kindName + u" № '%1' изменены следующие параметры : "_s,
          "NOMER_ACT",
          kLineForm};
}

rec::Record ksHeaderOf(KsType t) {
  switch (t) {
    case KsType::Ks2: {
      const QString n = u"КС-2"_s;
      return ksHeader(
          n, {numberField(n), documentDateField(n), signDateField(), partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
              buildingField(), moneyField("SUMM_ACT", "Сметная стоимость", "Сумма"),
              partyField("INVESTR_ID", "INVESTR", "Инвестор"), partyField("PODRAYD_ID", "PODRAYD", "Подрядчик"),
              ksDateField("PERIOD_START", "Отчетный период с", "Начало отчетного периода"),
              ksDateField("PERIOD_END", "по", "Конец отчетного периода"), objectField(), operationField(),
              personField("SOTR_SDAL_ID", "SOTR_SDAL", "Сдал"), personField("SOTR_PRINAL_ID", "SOTR_PRINAL", "Принял"),
              contractField(), signingField(), statusField(), okdpField()});
    }
    case KsType::Ks3: {
      const QString n = u"КС-3"_s;
      return ksHeader(
          n, {numberField(n), documentDateField(n), signDateField(), partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
              buildingField(), moneyField("SUMM_ACT", "Стоимость", "Сумма"), partyField("INVESTR_ID", "INVESTR", "Инвестор"),
              partyField("PODRAYD_ID", "PODRAYD", "Подрядчик"),
              ksDateField("PERIOD_START", "Отчетный период с", "Начало отчетного периода"),
              ksDateField("PERIOD_END", "по", "Конец отчетного периода"), objectField(), operationField(),
              personField("KS3_SOTR_CLIENT_ID", "KS3_SOTR_CLIENT", "Заказчик (сотрудник)", "Сотрудник заказчика"),
              personField("KS3_SOTR_PODR_ID", "KS3_SOTR_PODR", "Подрядчик (сотрудник)", "Сотрудник подрядчика"),
              contractField(), signingField(), statusField(), okdpField()});
    }
    case KsType::Ks6: {
      const QString n = u"КС-6"_s;
      return ksHeader(
          n,
          {Field("NOMER_ACT", u"Номер "_s).journalAs(u"Номер"_s).required(kNumberMissing),
           Field("DATE_ACT", u"Дата составления"_s).as(Editor::Date).journalAs(u"Дата"_s).required(kDateMissing),
           partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
           memoField("NAME_ACT", "Стройка/  Адрес", "Стройка (наименование)"),
           moneyField("SUMM_ACT", "Стоимость работ", "Сумма"),
           partyField("INVESTR_ID", "INVESTR", "Проектная организация"),
           partyField("PODRAYD_ID", "PODRAYD", "Cтроительная организация", "Строительная организация"),
           objectField(),
           memoField("CHECK_CHANGE", "Отметки об изменениях в записях на титульном листе", "Отметки изменения"),
           memoField("ORGS_SUB", "Субподрядные организации и выполняемые ими работы", "Подрядные организации"),
           memoField("ORGS_PROJECTS", "Организации, разработавшие проектно-сметную документацию", "Проектные организации"),
           memoField("OBJECT_CHAR", "Основные показатели", "Характеристики объекта"),
           ksDateField("JURNAL_DATE", "Дата выдачи журнала"),
           ksDateField("START_DATE", "Начало работ"),
           ksDateField("START_DATE_FACT", "Начало работ (факт.)"),
           ksDateField("END_DATE", "Окончание работ"),
           ksDateField("END_DATE_FACT", "Окончание работ (факт.)"),
           ksDateField("UTVERG_DATE", "Дата утверждения"),
           directoryTextField("INSTANS", "Утвержденная инстанция", "Утвержденные инстанции"),
           personField("INVESTR_INGENER_ID", "INVESTR_INGENER", "Инженер"),
           personField("PODRAYD_OTVET_ID", "PODRAYD_OTVET", "Ответственный", "Ответственный строительной огранизации"),
           personField("PODRAYD_RUK_ID", "PODRAYD_RUK", "Руководитель", "Руководитель строительной организации"),
           personField("CLIENT_RUK_ID", "CLIENT_RUK", "Руководитель заказчика", "Руководитель заказчика"),
           statusField()},
          QString());
    }
    case KsType::Ks6a: {
      const QString n = u"КС-6а"_s;
      return ksHeader(
          n,
          {numberField(n), documentDateField(n), signDateField(), partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
           buildingField(), moneyField("SUMM_ACT", "Стоимость", "Сумма"), partyField("PODRAYD_ID", "PODRAYD", "Подрядчик"),
           objectField(), operationField(), personField("KS6A_SOSTAV_ID", "KS6A_SOSTAV", "Составил", "Составид"),
           personField("KS6A_PROVER_ID", "KS6A_PROVER", "Проверил"), Field("YEAR_KS6A", u"Год"_s).as(Editor::Integer),
           contractField(), signingField(), statusField(), okdpField()},
          u"журнала "_s);
    }
    case KsType::Ks8:
    case KsType::Ks9: {
      const bool eight = t == KsType::Ks8;
      const QString n = eight ? u"КС-8"_s : u"КС-9"_s;
      QList<Field> f{numberField(n),
                     documentDateField(n),
                     signDateField(),
                     buildingField(),
                     partyField("PODRAYD_ID", "PODRAYD", "Организация", "Подрядчик"),
                     objectField(),
                     operationField(),
                     contractField()};
      if (eight)
        f << moneyField("OBJECT_FACT_SUMM", "Фактическая себестоимость объекта") << moneyField("KS_S", "Площадь")
          << moneyField("KS_V", "Объем") << moneyField("MATR_RETURN_SUMM", "Ожидаемый возврат материалов")
          << moneyField("SUMM_DESTROY", "Ожидаемые расходы по разборке")
          << moneyField("MEC_USE", "Срок полезного использования");
      // The KS-9 names its commission's chairman in the change entry as the KS-8 does.
      f << personField("PREDS_KOMM_ID", "PREDS_KOMM", "Председатель комиссии")
        << personField("KOMM1_ID", "KOMM1", "Член комиссии 1") << personField("KOMM2_ID", "KOMM2", "Член комиссии 2")
        << personField("KOMM3_ID", "KOMM3", "Член комиссии 3");
      if (eight)
        f << personField("SOTR_SAVE_ID", "SOTR_SAVE", "Ответственный за хранение")
          << personField("SOTR_BUH_ID", "SOTR_BUH", "Главный бухгалтер")
          << personField("SOTR_OTVET_MATR_ID", "SOTR_OTVET_MATR", "Ответственный за возврат материалов");
      else
        f << personField("SOTR_OTVET_MATR_ID", "SOTR_OTVET_MATR", "Ответственный ", "Ответственный");
      f << signingField()
        << directoryRefField("PODRAZD_ID", "PODRAZD", "Структурное подразделение", "Подразделения").notJournalled()
        << statusField() << okdpField();
      return ksHeader(n, f);
    }
    case KsType::Ks10: {
      const QString n = u"КС-10"_s;
      return ksHeader(n, {numberField(n),
                          documentDateField(n),
                          signDateField(),
                          partyField("PODRAYD_ID", "PODRAYD", "Организация", "Подрядчик"),
                          partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Владелец"),
                          objectField(),
                          operationField(),
                          contractField(),
                          personField("PREDS_KOMM_ID", "PREDS_KOMM", "Председатель комиссии"),
                          personField("KOMM1_ID", "KOMM1", "Член комиссии 1"),
                          personField("KOMM2_ID", "KOMM2", "Член комиссии 2"),
                          personField("KOMM3_ID", "KOMM3", "Член комиссии 3"),
                          directoryTextField("SNOS_OSNOV", "Основание сноса", "Основания сноса"),
                          directoryTextField("SNOS_RESON", "Причина сноса", "Причины сноса"),
                          directoryTextField("MESTO", "Место составления акта", "Место составления", "Место составления"),
                          ksDateField("TECH_DATE", "от", "Дата тех. паспорта"),
                          lineTextField("TECH_NUM", "Тех паспорт №", "Номер тех. паспорта"),
                          directoryTextField("OSNOV_SUMM", "Основание оценки", "Основание оценки"),
                          moneyField("SUMM_ACT", "Цена"),
                          signingField(),
                          lineTextField("OSNOV_STROI_NUM", "Номер").notJournalled(),
                          ksDateField("OSNOV_STROI_DATE", "Дата").notJournalled(),
                          okdpField()});
    }
    case KsType::Ks17:
    case KsType::Ks18: {
      const bool seventeen = t == KsType::Ks17;
      const QString n = seventeen ? u"КС-17"_s : u"КС-18"_s;
      QList<Field> f{numberField(n),
                     documentDateField(n),
                     signDateField(),
                     partyField("CLIENT_ACT_ID", "CLIENT_ACT", "Заказчик"),
                     partyField("INVESTR_ID", "INVESTR", "Инвестор"),
                     partyField("PODRAYD_ID", "PODRAYD", "Подрядчик"),
                     objectField(),
                     operationField(),
                     personField("CLIENT_RUK_ID", "CLIENT_RUK", "Руководитель организации", "Руководитель заказчика"),
                     personNameField("CLIENT_BUH", "Главный бухгалтер", "Бухгалтер заказчика"),
                     personField("PODRAYD_RUK_ID", "PODRAYD_RUK", "Руководитель организации ", "Руководитель Подрядчика"),
                     personNameField("PODRAYD_BUH", "Главный бухгалтер ", "Бухгалтер подрядчика")};
      if (seventeen)
        f << directoryTextField("OSNOV_STROI", "Основание", "Основание разрешения на строительство",
                                "Основание разрешения на строительство");
      f << lineTextField("OSNOV_STROI_NUM", "Номер", "Номер разрешения на строительство")
        << ksDateField("OSNOV_STROI_DATE", "Дата", "Дата разрешения на строительство")
        << directoryTextField("OSNOV_STOP", "Основание ", "Основание приостановления строительства",
                              "Основание приостановления строительства")
        << lineTextField("OSNOV_STOP_NUM", "Номер ", "Номер приостановления строительства")
        << ksDateField("OSNOV_STOP_DATE", "Дата ", "Дата приостановления строительства") << contractField() << signingField()
        << memoField("NAME_ACT", "Стройка").notJournalled() << statusField() << okdpField();
      return ksHeader(n, f);
    }
  }
  return {};
}

// ---- line fields

Field lineNoField() { return Field("NOMER_PP", u"№ п/п"_s).as(Editor::Integer).listedAs(u"Номер по порядку"_s); }
Field lineNameField(const char* listed = "Наименование") {
  return Field("NAME_JOB", u"Наименование"_s).as(Editor::Line).listedAs(QString::fromUtf8(listed)).button("btnNameJob");
}
Field lineNameIdField() { return Field("NAME_JOB_ID", u"Код справочника"_s).notListed().notCarded(); }
Field quantityField(const char* column, const char* caption, const char* listed = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Decimal);
  if (listed) f.listedAs(QString::fromUtf8(listed));
  return f;
}
Field lineMoneyField(const char* column, const char* caption, const char* listed = nullptr) {
  Field f = Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Money);
  if (listed) f.listedAs(QString::fromUtf8(listed));
  return f;
}
// A sum the panel does not edit: computed, or typed in the grid.
Field shownMoneyField(const char* column, const char* caption) {
  return Field(QString::fromUtf8(column), QString::fromUtf8(caption)).as(Editor::Money).notCarded();
}
Field unitField() {
  return Field("NAME_UNIT", u"Ед. измерения"_s).listedAs(u"Единица измерения"_s).picks("directory", u"Единицы измерения"_s);
}

const char* kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

rec::Record ksLines(QList<Field> fields) { return {"ACT_JOB", "ID", std::move(fields)}; }

rec::Record ksLinesOf(KsType t) {
  switch (t) {
    case KsType::Ks2:
      return ksLines({lineNoField(), Field("NOMER_SMET", u"по смете"_s).listedAs(u"Позиция по смете"_s),
                      lineNameField("Наименование работ"),
                      Field("NOMER_UNIT", u"Номер ед. расценки"_s).listedAs(u"Номер единичной расценки"_s), unitField(),
                      quantityField("COUNTS", "Количество"), lineMoneyField("SUMM_UNIT", "Цена за ед.", "Цена за единицу"),
                      shownMoneyField("SUMM_JOB", "Стоимость"), lineNameIdField()});
    case KsType::Ks3:
      return ksLines(
          {lineNoField(),
           lineNameField(
               "Наименование пусковых комплексов, этапов, объектов, видов выполненных работ, оборудования, затрат"),
           Field("CODE", u"код"_s).listedAs(u"Код"_s), lineMoneyField("SUMM_START_WORK", "с начала проведения работ"),
           lineMoneyField("SUMM_START_YAER", "с начала года"), lineMoneyField("SUMM_OTCHET", "за отчетный период"),
           Field("CHECK_NDS", u"НДС"_s).as(Editor::Check).notListed(),
           Field("NDS", u"Ставка НДС, %"_s).as(Editor::Integer).listedAs(u"НДС"_s), shownMoneyField("SUMM_NDS", "Сумма НДС"),
           shownMoneyField("SUMM_ALL", "за отчетный период с учетом НДС"), lineNameIdField()});
    case KsType::Ks6a: {
      QList<Field> f{lineNoField(),
                     Field("NOMER_SMET", u"по смете"_s).listedAs(u"Позиция по смете"_s),
                     lineNameField(),
                     quantityField("COUNTS", "Количество", "Кол-во"),
                     shownMoneyField("SUMM_ALL", "Стоимость"),
                     Field("NOMER_UNIT", u"Номер ед. расценки"_s),
                     unitField(),
                     lineMoneyField("SUMM_UNIT", "Цена за ед.")};
      for (int m = 1; m <= 12; ++m) {
        const QString month = QString::fromUtf8(kMonths[m - 1]);
        f << Field(QStringLiteral("COUNTS%1").arg(m), month + u": кол-во"_s).as(Editor::Decimal).notCarded()
          << Field(QStringLiteral("SUMM%1").arg(m), month + u": стоимость"_s).as(Editor::Money).notCarded()
          << Field(QStringLiteral("SUMM_FACT%1").arg(m), month + u": факт. стоимость"_s).as(Editor::Money).notCarded();
      }
      f << Field("COUNTS_ALL", u"Итого: кол-во"_s).as(Editor::Decimal).notCarded().hiddenInList()
        << shownMoneyField("SUMM_FACT_ALL", "Итого: факт. стоимость").hiddenInList()
        << shownMoneyField("SUMM_JOB", "Сумма").notListed() << lineNameIdField();
      return ksLines(f);
    }
    case KsType::Ks8:
      return ksLines({lineNoField(), lineNameField(), unitField(), quantityField("PERCENT_USE", "% годности"),
                      quantityField("COUNTS", "Количество"), lineMoneyField("SUMM_UNIT", "Цена"),
                      shownMoneyField("SUMM_JOB", "Сумма"), lineNameIdField()});
    case KsType::Ks9:
      return ksLines({lineNoField(), Field("NOMER_SMET", u"№ номеркл."_s), lineNameField(), unitField(),
                      quantityField("COUNTS_PLAN", "Количество", "Кол-во"), quantityField("PERCENT_USE_PLAN", "% годности"),
                      quantityField("COUNTS", "Кол-во факт."), quantityField("PERCENT_USE", "% годности факт."),
                      lineMoneyField("SUMM_UNIT", "Цена"), shownMoneyField("SUMM_JOB", "Сумма"),
                      Field("COMMENTS", u"Объяснение в расхождении"_s), lineNameIdField()});
    case KsType::Ks10:
      return ksLines({lineNoField(), lineNameField(), Field("YEAR_START", u"Год ввода в экспл."_s).as(Editor::Integer),
                      Field("OBJECT_CHAR", u"Характеристика объекта "_s).as(Editor::Memo), quantityField("KS_S", "Площадь"),
                      quantityField("KS_H", "Высота"), quantityField("KS_V", "Объем"),
                      quantityField("COUNTS", "Количество", "Кол-во"), lineMoneyField("SUMM_UNIT", "Цена"),
                      Field("COMMENTS", u"Примечание"_s), lineNameIdField()});
    case KsType::Ks17:
      return ksLines({lineNoField(),
                      lineNameField("Наименование и назначение объектов, работ и затрат, приостановленных строительством"),
                      Field("CODE", u"Код"_s), ksDateField("START_DATE", "Дата начала строительства"),
                      shownMoneyField("SUMM_ALL", "Полная сметная стоимость"),
                      shownMoneyField("SUMM_ALL_MONTAG", "Стоимость монтажных работ"),
                      shownMoneyField("SUMM_STOP", "Стоимость на дату приостановления"),
                      shownMoneyField("SUMM_STOP_MONTAG", "Стоимость монтажных работ на дату приостановления"),
                      shownMoneyField("SUMM_STOP_TART", "Затраты на дату приостановления"),
                      shownMoneyField("SUMM_PODRAYD", "Средства, необходимые для расчетов с подрядной организацией"),
                      shownMoneyField("SUMM_UBOTOK", "Убытки и неустойки подрядной организации"),
                      shownMoneyField("SUMM_TRAT", "Стоимость работ и затрат"), lineNameIdField()});
    case KsType::Ks18:
      return ksLines(
          {lineNoField(),
           lineNameField("Наименование и назначение объектов, работ и затрат, приостановленных строительством"),
           Field("COMMENTS", u"Обоснования"_s).listedAs(u"Обоснование прекращения"_s).picks("directory", u"Обоснования"_s),
           Field("CODE", u"Код"_s).notListed(), shownMoneyField("SUMM_ALL", "Полная сметная стоимость"),
           shownMoneyField("SUMM_STOP", "Стоимость на дату приостановления"),
           shownMoneyField("SUMM_STOP_TART", "Затраты на дату приостановления"),
           shownMoneyField("SUMM_PODRAYD", "Средства, необходимые для расчетов с проектной организацией"),
           shownMoneyField("SUMM_UBOTOK", "Убытки и неустойки подрядной организации"),
           shownMoneyField("SUMM_TRAT", "Стоимость работ и затрат"), lineNameIdField()});
    case KsType::Ks6:
      break;
  }
  return {};
}

// ---- the list's columns

Col textColumn(const char* field, const char* caption, ColKind kind = ColKind::Text) {
  return Col{QString::fromUtf8(field), QString::fromUtf8(caption), kind};
}
Col dateColumn(const char* field, const char* caption) { return textColumn(field, caption, ColKind::Date); }
Col moneyColumn(const char* field, const char* caption) { return textColumn(field, caption, ColKind::Money); }

QList<Col> columnsOf(KsType t) {
  const Col signedCol = textColumn("CHECK_ACT", "Подписан"), signWay = textColumn("TYPE_SIGN", "Способ подписания");
  switch (t) {
    case KsType::Ks2:
    case KsType::Ks3: {
      const bool two = t == KsType::Ks2;
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("NDOC", "Номер договора"),
              textColumn("NAME_ACT", "Стройка"),
              textColumn("KSOBJECT", "Объект"),
              textColumn("INVESTR", "Инвестор"),
              textColumn("CLIENT_ACT", "Заказчик"),
              textColumn("PODRAYD", "Подрядчик"),
              textColumn("TYPE_OPER", "Вид операции"),
              textColumn("DOC_STATUS", "Статус"),
              dateColumn("PERIOD_START", two ? "Отчет. период с" : "Отчетный период с"),
              dateColumn("PERIOD_END", two ? "Отчет. период по" : "Отчетный период по"),
              moneyColumn("SUMM_ACT", "Сумма"),
              signedCol,
              signWay};
    }
    case KsType::Ks6:
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("PODRAYD", "Cтроительная организация"),
              textColumn("CLIENT_ACT", "Заказчик"),
              textColumn("INVESTR", "Проектная организация"),
              dateColumn("START_DATE", "Начало работ"),
              dateColumn("END_DATE", "Окончание работ"),
              dateColumn("START_DATE_FACT", "Начало работ (факт.)"),
              dateColumn("END_DATE_FACT", "Окончание работ (факт.)"),
              moneyColumn("SUMM_ACT", "Стоимость работ"),
              textColumn("DOC_STATUS", "Статус"),
              textColumn("KSOBJECT", "Объект"),
              textColumn("NAME_ACT", "Адрес/Стройка"),
              textColumn("OBJECT_CHAR", "Основные показатели"),
              textColumn("ORGS_SUB", "Субподрядные организации"),
              textColumn("CHECK_CHANGE", "Отметки об изменениях"),
              dateColumn("JURNAL_DATE", "Дата выдачи журнала")};
    case KsType::Ks6a:
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("YEAR_KS6A", "Год", ColKind::Integer),
              textColumn("NDOC", "Номер договора"),
              textColumn("NAME_ACT", "Стройка"),
              textColumn("KSOBJECT", "Объект"),
              textColumn("CLIENT_ACT", "Заказчик"),
              textColumn("PODRAYD", "Подрядчик"),
              textColumn("TYPE_OPER", "Вид операции"),
              textColumn("DOC_STATUS", "Статус"),
              moneyColumn("SUMM_ACT", "Сумма"),
              signedCol,
              signWay};
    case KsType::Ks8:
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("NDOC", "Номер договора"),
              textColumn("PODRAYD", "Организация"),
              textColumn("KSOBJECT", "Объект"),
              moneyColumn("KS_S", "Площадь"),
              moneyColumn("KS_V", "Объем"),
              moneyColumn("OBJECT_FACT_SUMM", "Фактическая себестоимость объекта"),
              moneyColumn("MATR_RETURN_SUMM", "Ожидаемый возврат материалов"),
              moneyColumn("SUMM_DESTROY", "Ожидаемые расходы по разборке"),
              moneyColumn("MEC_USE", "Срок полезного использования"),
              textColumn("DOC_STATUS", "Статус"),
              signedCol,
              signWay};
    case KsType::Ks9:
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("NDOC", "Номер договора"),
              textColumn("PODRAZD", "Структурное подразделение"),
              textColumn("KSOBJECT", "Объект"),
              textColumn("SOTR_OTVET_MATR", "Ответственный "),
              textColumn("DOC_STATUS", "Статус"),
              signedCol,
              signWay};
    case KsType::Ks10:
      return {textColumn("NOMER_ACT", "Номер"),
              dateColumn("DATE_ACT", "Дата"),
              textColumn("NDOC", "Номер договора"),
              textColumn("PODRAYD", "Организация"),
              textColumn("CLIENT_ACT", "Владелец"),
              textColumn("KSOBJECT", "Объект"),
              textColumn("SNOS_OSNOV", "Основание сноса"),
              textColumn("SNOS_RESON", "Причина сноса"),
              textColumn("MESTO", "Место составления акта"),
              textColumn("TECH_NUM", "Тех паспорт №"),
              dateColumn("TECH_DATE", "Тех паспорт дата"),
              textColumn("OSNOV_SUMM", "Основание оценки"),
              moneyColumn("SUMM_ACT", "Цена"),
              textColumn("DOC_STATUS", "Статус"),
              signedCol,
              signWay};
    case KsType::Ks17:
    case KsType::Ks18: {
      QList<Col> out{textColumn("NOMER_ACT", "Номер"),     dateColumn("DATE_ACT", "Дата "),
                     textColumn("NDOC", "Номер договора"), textColumn("KSOBJECT", "Объект"),
                     textColumn("CLIENT_ACT", "Заказчик"), textColumn("PODRAYD", "Подрядчик"),
                     textColumn("INVESTR", "Инвестор"),    textColumn("DOC_STATUS", "Статус")};
      if (t == KsType::Ks17)
        out << textColumn("OSNOV_STROI", "Разрешения на строительство")
            << textColumn("OSNOV_STROI_NUM", "Разрешения на строительство номер")
            << dateColumn("OSNOV_STROI_DATE", "Разрешения на строительство дата")
            << textColumn("OSNOV_STOP", "Приостановления строительства")
            << textColumn("OSNOV_STOP_NUM", "Приостановления строительства номер")
            << dateColumn("OSNOV_STOP_DATE", "Приостановления строительства дата");
      else
        out << textColumn("OSNOV_STROI_NUM", "Задание №") << dateColumn("OSNOV_STROI_DATE", "Задание дата")
            << textColumn("OSNOV_STOP", "Основание приостановления")
            << textColumn("OSNOV_STOP_NUM", "Основание приостановления №")
            << dateColumn("OSNOV_STOP_DATE", "Основание приостановления дата");
      return out << signedCol << signWay;
    }
  }
  return {};
}

KsKind makeKind(KsType t, int sortId, const char* name, const char* help) {
  KsKind k{t};
  k.typeAct = int(t);
  k.sortId = sortId;
  k.name = QString::fromUtf8(name);
  k.gridName = QStringLiteral("Grid%1").arg(k.typeAct);
  QString upper = k.name;
  upper.remove(QLatin1Char('-'));
  upper.replace(u"КС"_s, "KS");
  k.cardName = "TEDIT_" + QString(upper).replace(u"а"_s, "a");
  k.listLayout = "cxGrid_" + QString(upper).replace(u"а"_s, "A");
  k.helpTopic = QString::fromUtf8(help);
  k.filesSuffix = u" для "_s + k.name + u" № '%1'"_s;
  k.changeType = u"Изменение "_s + k.name;
  k.addedType = u"Добавление "_s + k.name;
  k.addedText = u"Добавлен "_s + k.name + u" № '%1'"_s;
  k.lineDeleteQuestion = u"Удалить работу из списка?"_s;
  k.lineDeleteType = u"Удаление работы из акта "_s + k.name;
  k.lineDeletePrefix = u"Из акта "_s + k.name + u" №  "_s;
  k.linesTab = u"Список работ"_s;
  k.directoryKind = u"Виды работ"_s;
  k.specLineSum = "SUMM_ALL";
  k.columns = columnsOf(t);
  return k;
}

QList<KsKind> buildKinds() {
  QList<KsKind> out;
  {
    KsKind k = makeKind(KsType::Ks2, 1, "КС-2", "______n_-2_2.htm");
    k.linesLayout = "GRID_GOODS_KS2";
    k.specLineSum = "SUMM_JOB";
    k.lineMoney = LineMoney::CostOfCount;
    k.importRows = {"NOMER_PP", "NOMER_SMET", "NAME_JOB", "NOMER_UNIT", "NAME_UNIT", "COUNTS", "SUMM_UNIT", "SUMM_JOB"};
    k.footerSums = {"COUNTS", "SUMM_JOB"};
    k.panelOrder = {"NAME_JOB", "COUNTS", "SUMM_UNIT", "NOMER_UNIT", "NAME_UNIT", "NOMER_PP", "NOMER_SMET"};
    k.sumsLine = true;
    k.sumColumnCaption = "SUMM_ACT";
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks3, 2, "КС-3", "________n_-3_2.htm");
    k.linesLayout = "GRID_GOODS_KS3";
    k.lineMoney = LineMoney::Vat;
    k.lineDeleteType = u"Удаление работы из КС-3"_s;
    k.lineDeletePrefix = u"Из КС-3 №  "_s;
    k.importRows = {"NOMER_PP",    "NAME_JOB", "CODE",     "SUMM_START_WORK", "SUMM_START_YAER",
                    "SUMM_OTCHET", "NDS",      "SUMM_NDS", "SUMM_ALL"};
    k.footerSums = {"SUMM_START_WORK", "SUMM_START_YAER", "SUMM_OTCHET", "SUMM_NDS", "SUMM_ALL"};
    k.panelOrder = {"NOMER_PP", "NAME_JOB", "CODE", "SUMM_START_WORK", "SUMM_START_YAER", "SUMM_OTCHET", "CHECK_NDS", "NDS"};
    k.sumsLine = true;
    k.sumColumnCaption = "SUMM_ACT";
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks6, 3, "КС-6", "____n_-6_2.htm");
    k.linesTab.clear();
    k.directoryKind.clear();
    k.specLineSum.clear();
    k.hasSigning = false;
    k.hasContract = false;
    k.changeType = u"Изменение КС-6"_s;
    k.filesSuffix = u" для КС-6 № '%1'"_s;
    k.sumColumnCaption = "SUMM_ACT";
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks6a, 4, "КС-6а", "_____n_-6_2.htm");
    k.lineMoney = LineMoney::CostOfCount;
    k.lineDeleteType = u"Удаление работы из журнала КС-6а"_s;
    k.lineDeletePrefix = u"Из журнала КС-6а №  "_s;
    k.importRows = {"NOMER_PP", "NOMER_SMET", "NAME_JOB", "COUNTS", "SUMM_ALL"};
    QStringList months;
    for (int m = 1; m <= 12; ++m)
      months << QStringLiteral("COUNTS%1").arg(m) << QStringLiteral("SUMM%1").arg(m) << QStringLiteral("SUMM_FACT%1").arg(m);
    k.gridEdited = months;
    k.footerSums = QStringList{"COUNTS", "SUMM_ALL"} + months;
    k.panelOrder = {"NAME_JOB", "COUNTS", "SUMM_UNIT", "NOMER_PP", "NOMER_SMET", "NOMER_UNIT", "NAME_UNIT"};
    k.sumColumnCaption = "SUMM_ACT";
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks8, 5, "КС-8", "_________n_-8_2.htm");
    k.linesLayout = "GRID_GOODS_KS8";
    k.linesTab = u"Материалы, подлежащие возврату"_s;
    k.lineDeleteQuestion = u"Удалить материал из списка?"_s;
    k.lineDeleteType = u"Удаление материала из КС-8"_s;
    k.lineDeletePrefix = u"Из КС-8 №  "_s;
    k.directoryKind = u"Материалы"_s;
    k.specLineSum = "SUMM_JOB";
    k.lineMoney = LineMoney::CostOfCount;
    k.importRows = {"NOMER_PP", "NAME_JOB", "NAME_UNIT", "PERCENT_USE", "COUNTS", "SUMM_UNIT", "SUMM_JOB"};
    k.footerSums = {"COUNTS", "SUMM_JOB"};
    k.panelOrder = {"NAME_JOB", "COUNTS", "SUMM_UNIT", "NOMER_PP", "NAME_UNIT", "PERCENT_USE"};
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks9, 6, "КС-9", "_______n_-9_2.htm");
    k.linesLayout = "GRID_GOODS_KS9";
    k.linesTab = u"Материалы"_s;
    k.lineDeleteQuestion = u"Удалить материал из списка?"_s;
    k.lineDeleteType = u"Удаление материала из КС-9"_s;
    k.lineDeletePrefix = u"Из КС-9 №  "_s;
    k.directoryKind = u"Материалы"_s;
    k.specLineSum = "SUMM_JOB";
    k.lineMoney = LineMoney::CostOfCount;
    k.objectFillsAddress = false;
    k.importRows = {"NOMER_PP", "NAME_JOB",    "NAME_UNIT", "COUNTS_PLAN", "PERCENT_USE_PLAN",
                    "COUNTS",   "PERCENT_USE", "SUMM_UNIT", "SUMM_JOB",    "COMMENTS"};
    k.footerSums = {"COUNTS_PLAN", "SUMM_JOB"};
    k.panelOrder = {"NAME_JOB", "NOMER_SMET",  "NAME_UNIT", "COUNTS_PLAN", "PERCENT_USE_PLAN",
                    "COUNTS",   "PERCENT_USE", "SUMM_UNIT", "NOMER_PP",    "COMMENTS"};
    out << k;
  }
  {
    KsKind k = makeKind(KsType::Ks10, 7, "КС-10", "______________n_-10_2.htm");
    k.linesLayout = "GRID_GOODS_KS10";
    k.linesTab = u"Назначение строения"_s;
    k.directoryKind = u"Назначение строения"_s;
    k.importRows = {"NOMER_PP", "NAME_JOB", "YEAR_START", "OBJECT_CHAR", "KS_S",
                    "KS_H",     "KS_V",     "COUNTS",     "SUMM_UNIT",   "COMMENTS"};
    k.footerSums = {"KS_S", "KS_V"};
    k.panelOrder = {"NAME_JOB", "NOMER_PP", "YEAR_START", "KS_S",     "KS_H",
                    "KS_V",     "COUNTS",   "SUMM_UNIT",  "COMMENTS", "OBJECT_CHAR"};
    k.sumColumnCaption = "SUMM_ACT";
    out << k;
  }
  for (KsType t : {KsType::Ks17, KsType::Ks18}) {
    const bool seventeen = t == KsType::Ks17;
    KsKind k = seventeen ? makeKind(t, 8, "КС-17", "_____n_-17_2.htm") : makeKind(t, 9, "КС-18", "___-______n_-18_2.htm");
    k.linesLayout = seventeen ? "GRID_GOODS_KS17" : "GRID_GOODS_KS18";
    k.gridEdited = seventeen
                       ? QStringList{"SUMM_ALL",       "SUMM_ALL_MONTAG", "SUMM_STOP",   "SUMM_STOP_MONTAG",
                                     "SUMM_STOP_TART", "SUMM_PODRAYD",    "SUMM_UBOTOK", "SUMM_TRAT"}
                       : QStringList{"SUMM_ALL", "SUMM_STOP", "SUMM_STOP_TART", "SUMM_PODRAYD", "SUMM_UBOTOK", "SUMM_TRAT"};
    k.footerSums = k.gridEdited;
    k.panelOrder = seventeen ? QStringList{"NAME_JOB", "CODE", "NOMER_PP", "START_DATE"}
                             : QStringList{"NAME_JOB", "CODE", "COMMENTS", "NOMER_PP"};
    out << k;
  }
  return out;
}

const QList<KsKind>& ksKinds() {
  static const QList<KsKind> k = buildKinds();
  return k;
}

const QString kDocumentGone = u"Документ не найден. Возможно, его удалил другой пользователь."_s;

shapes::ChildRecord ownedRows(const rec::Record& r) {
  shapes::ChildRecord c;
  c.record = &r;
  c.ownerColumn = "ACT_ID";
  c.ownerTable = "ACT";
  c.ownerKey = "ID";
  c.ownerGone = kDocumentGone;
  c.bans = {"IS_DOC"};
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
  for (const KsKind& k : ksKinds())
    if (k.type == type) return k;
  return ksKinds().first();
}

const KsKind* ksKindOfTypeAct(int typeAct) {
  for (const KsKind& k : ksKinds())
    if (k.typeAct == typeAct) return &k;
  return nullptr;
}

const rec::Record& ksHeaderRecord(KsType type) {
  static const QHash<int, const rec::Record*> records = [] {
    QHash<int, const rec::Record*> h;
    for (KsType t : allKsTypes()) h.insert(int(t), &rec::declare(ksHeaderOf(t)));
    return h;
  }();
  return *records.value(int(type));
}

const rec::Record& ksLineRecord(KsType type) {
  static const QHash<int, const rec::Record*> records = [] {
    QHash<int, const rec::Record*> h;
    for (KsType t : allKsTypes())
      if (t != KsType::Ks6) h.insert(int(t), &rec::declare(ksLinesOf(t)));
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
      c.carried = {"NAME_JOB_ID"};
      c.selectSql = QStringLiteral("SELECT ID, * FROM ACT_JOB WHERE ACT_ID = ? ORDER BY NOMER_PP, ID");
      // Every amount of the panel read by the one parser, the line's sums from them.
      c.derived = [t](const db::Database&, qint64, const shapes::RowValues& v) { return ksLineAmounts(ksKind(t), v); };
      c.journal = [t](const shapes::RowEvent& e) -> QList<shapes::JournalLine> {
        if (e.kind != shapes::RowEvent::Kind::Removed) return {};
        const KsKind& k = ksKind(t);
        return {{k.lineDeleteType, k.lineDeletePrefix + e.ownerName + QStringLiteral(" ' ") + u" удалена работа : "_s +
                                       e.old("NAME_JOB") + "."}};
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

Field ks6ListDate(const char* column, const char* caption, const char* listed, const char* objectName) {
  return Field(QString::fromUtf8(column), QString::fromUtf8(caption))
      .as(Editor::Date)
      .listedAs(QString::fromUtf8(listed))
      .objectName(QString::fromUtf8(objectName));
}

rec::Record ks6Record(Ks6List l) {
  const QString table = QString::fromUtf8(ks6Text(l).table);
  switch (l) {
    case Ks6List::Personals:
      return {table,
              "ID",
              {Field("NAME_SOTR", u"Сотрудник"_s)
                   .listedAs(u"Фамилия, имя, отчество,занимаемая должность,участок работы"_s)
                   .button("btnNameSotr"),
               ks6ListDate("START_DATE", "Дата начала", "Дата начала работ на строительстве объекта", "cxDateEdit1"),
               Field("CHECKS", u"Отметки"_s)
                   .as(Editor::Line)
                   .listedAs(u"Отметка о получении разрешения на право производства работ или о прохождении аттестации"_s),
               ks6ListDate("END_DATE", "Дата окончания", "Дата окончания работ на строительстве объекта", "cxDateEdit2"),
               Field("ID_SOTR", u"Сотрудник"_s).notListed().notCarded()}};
    case Ks6List::Acts:
      return {table,
              "ID",
              {Field("NOMER_PP", u"№ п/п"_s).listedAs(u"Номер по порядку"_s),
               Field("NAME_ACT", u"Наименование акта"_s)
                   .as(Editor::Line)
                   .listedAs(u"Наименование актов"_s)
                   .objectName("cxTextEdit1"),
               ks6ListDate("DATE_ACT", "Дата подписания", "Дата подписания акта", "cxDateEdit3")}};
    case Ks6List::Vedomost:
      return {table,
              "ID",
              {ks6ListDate("DATE_ACT", "Дата", "Дата", "cxDateEdit4"),
               Field("NAME_ACT", u"Наименование конструктивных частей"_s)
                   .objectName("cxMemo1")
                   .listedAs(u"Наименование конструктивных частей и элементов, места их расположения со ссылкой на номера "
                             "чертежей, с указанием отметок и осей"_s),
               Field("RESULT_ACT", u"Результаты контроля и оценки качества"_s).objectName("cxMemo2")}};
    case Ks6List::SpecJurnal:
      return {table,
              "ID",
              {Field("NAME_JURNAL", u"Наименование"_s).listedAs(u"Наименование специального журнала"_s),
               ks6ListDate("START_DATE", "Дата выдачи", "Дата выдачи", "cxDateEdit5"),
               Field("OGR_INFO", u"Организация"_s)
                   .as(Editor::Line)
                   .listedAs(u"Организация, ведущая журнал, фамилия, инициалы и должность ответственного лица"_s),
               ks6ListDate("END_DATE", "Дата сдачи", "Дата сдачи", "cxDateEdit6")}};
    case Ks6List::SvedJob:
      return {table,
              "ID",
              {ks6ListDate("DATE_ACT", "Дата", "Дата", "cxDateEdit7"),
               Field("INFO", u"Краткое описание"_s)
                   .objectName("cxMemo3")
                   .listedAs(u"Краткое описание и условия производства работ"_s)}};
    case Ks6List::Comment:
      return {table,
              "ID",
              {ks6ListDate("DATE_ACT", "Дата", "Дата", "cxDateEdit8"),
               Field("INFO", u"Замечания контролирующих органов"_s).objectName("cxMemo4"),
               Field("RESULTS", u"Отметки о принятии замечаний"_s)
                   .objectName("cxMemo5")
                   .listedAs(u"Отметки о принятии замечаний к исполнению и о проверке их выполнения"_s)}};
  }
  return {};
}

}  // namespace

const Ks6ListKind& ks6ListKind(Ks6List list) {
  static const QHash<int, Ks6ListKind> kinds = [] {
    QHash<int, Ks6ListKind> h;
    for (const Ks6Text& t : kKs6Texts)
      h.insert(int(t.list), {t.list, QString::fromUtf8(t.table), QString::fromUtf8(t.tab), QString::fromUtf8(t.objectName),
                             QString::fromUtf8(t.question)});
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
      c.selectSql = QStringLiteral("SELECT ID, * FROM %1 WHERE ACT_ID = ? ORDER BY %2, ID")
                        .arg(QString::fromUtf8(t.table), QString::fromUtf8(t.order));
      if (l == Ks6List::Personals) c.carried = {"ID_SOTR"};
      c.journal = [l](const shapes::RowEvent& e) -> QList<shapes::JournalLine> {
        if (e.kind != shapes::RowEvent::Kind::Removed) return {};
        const Ks6Text& t = ks6Text(l);
        return {{QString::fromUtf8(t.journalType), u"Из КС-6 №  "_s + e.ownerName + QStringLiteral(" ' ") +
                                                       QString::fromUtf8(t.phrase) + e.old(QString::fromUtf8(t.keyColumn)) +
                                                       "."}};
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
