#include "accounting/documentkinds.h"


namespace kv::accounting {

namespace {

QString kt(const char* s) { return QString::fromUtf8(s); }

DocumentKind actRows(DocKind k, int typeAct) {
  DocumentKind d{k};
  d.table = kt("ACT");
  d.typeAct = typeAct;
  d.numberColumn = kt("NOMER_ACT");
  d.sumColumn = kt("SUMM_ACT");
  d.sumWordsColumn = kt("SUMM_ACT_STR");
  d.goodsTable = kt("DOC_GOODS");
  d.payTable = kt("SHET_PAY");
  d.jobTable = kt("ACT_JOB");
  d.jobOwner = kt("ACT_ID");
  d.changeType = kt("Изменение счета");
  d.changeHeader = kt("Для счета № '%1' изменены следующие параметры : ");
  return d;
}

DocumentKind typed(DocKind k, int typeAct, const char* name, int print, const char* help, const char* grid,
                   const char* goodsGrid, const char* tab) {
  DocumentKind d = actRows(k, typeAct);
  d.kindName = kt(name);
  d.fileKind = kt("34");
  d.printKind = print;
  d.helpTopic = kt(help);
  d.listLayout = d.listObjectName = kt(grid);
  d.goodsLayout = kt(goodsGrid);
  d.cardObjectName = kt("TEDIT_SHETS");
  d.listTitle = d.kindName;
  d.cardTitle = d.kindName + kt(" номер: %1");
  d.numberPrompt = kt("Введите номер ") + d.kindName;
  d.numberEmpty = kt("Для продолжения необходимо указать номер ") + d.kindName + kt(".");
  d.addedType = kt("Добавление ") + d.kindName;
  d.addedText = kt("Добавлен ") + d.kindName + kt(" № '%1'");
  d.deleteQuestion = kt("Удалить счет %1?");
  d.filesSuffix = kt(" для ") + d.kindName + kt(" № '%1'");
  d.paidWord = kt(" ") + d.kindName;
  d.cardTab = kt(tab);
  return d;
}

QList<DocumentKind> makeKinds() {
  QList<DocumentKind> out;
  DocumentKind a = actRows(DocKind::Act, 0);
  a.listAll = kt("ACT_ALL");
  a.listYes = kt("ACT_CHECK");
  a.listNo = kt("ACT_NO_CHECK");
  a.flagColumn = kt("CHECK_ACT");
  a.flagYes = kt("подписан");
  a.fileKind = kt("30");
  a.printKind = 17;
  a.helpTopic = kt("topic32.htm");
  a.listLayout = a.listObjectName = kt("cxGrid_ACT");
  a.goodsLayout = kt("GRID_GOODS_ACT");
  a.cardObjectName = kt("TFormAct");
  a.listTitle = kt("Акты");
  a.cardTitle = kt("Акт номер %1");
  a.numberPrompt = kt("Введите номер акта ");
  a.numberEmpty = kt("Для продолжения необходимо указать номер акта.");
  a.addedType = kt("Добавление акта");
  a.addedText = kt("Добавлен акт № '%1'");
  a.deletedType = kt("Удаление акта");
  a.deletedText = kt("Удален акт № '%1'");
  a.deleteQuestion = kt("Удалить акт %1?");
  a.changeType = kt("Изменение акта");
  a.changeHeader = kt("Для акта № '%1' изменены следующие параметры : ");
  a.filesSuffix = kt(" для акта '%1'");
  a.jobDeleteJournalled = true;
  a.cardTab = kt("tabACT");
  out << a;

  DocumentKind f{DocKind::InvoiceFacture};
  f.table = kt("SHET");
  f.typeAct = -1;
  f.numberColumn = kt("NOMER_SHET");
  f.sumColumn = kt("SUMM_SHET");
  f.sumWordsColumn = kt("SUMM_SHET_STR");
  f.goodsTable = kt("SHET_GOODS");
  f.payTable = kt("SHETF_PAY");
  f.jobTable = kt("SHETF_JOB");
  f.jobOwner = kt("SHETF_ID");
  f.listAll = kt("SHET_ALL");
  f.listYes = kt("SHET_CHECK");
  f.listNo = kt("SHET_NO_CHECK");
  f.flagColumn = kt("PLAT_YES");
  f.flagYes = kt("Да");
  f.fileKind = kt("31");
  f.printKind = 20;
  f.helpTopic = kt("-.htm");
  f.listLayout = f.listObjectName = kt("cxGrid_SHETF");
  f.goodsLayout = kt("GRID_GOODS_SHETF");
  f.cardObjectName = kt("TFormSHET");
  f.listTitle = kt("Счет-фактуры");
  f.cardTitle = kt("Счет фактура");
  f.numberPrompt = kt("Введите номер счет-фактуры ");
  f.numberEmpty = kt("Для продолжения необходимо указать номер счет-фактуры.");
  f.addedType = kt("Добавление счет-фактуры");
  f.addedText = kt("Добавлен счет-фактура № '%1'");
  f.deletedType = kt("Удаление счет-фактуры");
  f.deletedText = kt("Удалена  счет-фактура № '%1'");
  f.deleteQuestion = kt("Удалить счет-фактуру?");
  f.changeType = kt("Изменение счета");
  f.changeHeader = kt("Для счета № '%1' изменены следующие параметры : ");
  f.filesSuffix = kt(" для счет-фактуры № '%1'");
  f.jobsAsText = true;
  f.cardTab = kt("tabSHETF");
  out << f;

  // "Cчет" starts with a Latin C, as the stored texts have it.
  out << typed(DocKind::Bill, 2, "Cчет", 18, "topic16.htm", "cxGrid_SHET", "GRID_GOODS_SHET", "tabSHET");
  out << typed(DocKind::Upd, 11, "УПД", 19, "upd_docs.htm", "cxGrid_UPD", "GRID_GOODS_UPD", "tabUPD");
  out << typed(DocKind::Torg12, 12, "ТОРГ-12", 24, "-12_2.htm", "cxGrid_TORG12", "GRID_GOODS_TORG12", "tabTORG12");
  return out;
}

}  // namespace

const DocumentKind& documentKind(DocKind kind) {
  static const QList<DocumentKind> kinds = makeKinds();
  for (const DocumentKind& d : kinds)
    if (d.kind == kind) return d;
  return kinds.first();
}

const QList<DocKind>& allDocumentKinds() {
  static const QList<DocKind> all{DocKind::Act, DocKind::InvoiceFacture, DocKind::Bill, DocKind::Upd, DocKind::Torg12};
  return all;
}

}  // namespace kv::accounting
