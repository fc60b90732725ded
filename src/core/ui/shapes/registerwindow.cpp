#include "core/ui/shapes/registerwindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/records/record.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"

namespace kv::ui {

RegisterCard::RegisterCard(Session& session, const shapes::RegisterDeclaration& r, QWidget* parent)
    : CardForm(session, *r.record, parent) {
  setObjectName(r.card.objectName);
  editBan = r.card.editBan;
  printKind = r.list.printKind;
  addCommandBar(QStringLiteral("cardToolBar"), r.list.helpTopic,
                (r.card.withSave ? Save : 0) | SaveClose | Close | (printKind ? Print : 0) |
                    (r.list.helpTopic.isEmpty() ? 0 : Help));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("cardTabs"));
  for (const QString& group : r.record->groups())
    tabs_->addTab(formPage(group), group.isEmpty() ? r.card.mainTab : group);
  if (!r.fileKind.isEmpty()) {
    CardFiles files{r.fileKind, [](qint64 key) { return QString::number(key); },
                    [this, &r] { return r.card.filesSuffix.arg(storedValue(r.numberColumn).toString()); },
                    [this] { return readOnly(); }, {}};
    tabs_->addTab(makeFilesPage(QStringLiteral("filesPage"), std::move(files)), QStringLiteral("Файлы"));
    // Files dropped anywhere on the card go to its list, as on the page itself.
    files::acceptFileDrops(this, [this](const QStringList& paths) {
      if (loaded() && !readOnly() && fileList()) fileList()->attachDroppedFiles(paths);
    });
  }
  outerLayout()->addWidget(tabs_, 1);
}

RegisterWindow::RegisterWindow(Session& session, const shapes::RegisterDeclaration& r,
                               contracts::ContractContext contract, QWidget* parent)
    : QWidget(parent), session_(session), r_(r), contract_(std::move(contract)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ListForm(session_, r_.list, this);
  lay->addWidget(list_);
  if (contract_.id > 0)
    list_->setCondition(QStringLiteral("q.%1 = ?").arg(db::quoteName(r_.contractColumn)), {contract_.id});
  openCard = [this](qint64 key) {
    RegisterCard card(session_, r_, this);
    if (card.load(key, false)) card.exec();
  };
  list_->deleteQuestion = r_.deleteQuestion;
  list_->onAdd = [this] { addRecord(); };
  list_->onOpen = [this](qint64 key) { openCard(key); };
  list_->onDelete = [this](qint64 key) {
    const QList<qint64> files = shapes::deleteRegisterRecord(session_, r_, key);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ShowInfo(error);
  };
}

qint64 RegisterWindow::addRecord() {
  const std::optional<QString> number = shapes::askRegisterNumber(r_);
  if (!number) return 0;
  qint64 key = 0;
  if (!runAndReport([&] { key = shapes::addRegisterRecord(session_, r_, *number, list_->currentFolder(), contract_); }))
    return 0;
  list_->reload();
  list_->selectKey(key);
  openCard(key);
  return key;
}

}  // namespace kv::ui
