#pragma once
// A date editor whose empty state (its minimum date, shown blank) stands for no date.
#include <QDate>
#include <QString>

class QDateEdit;
class QWidget;

namespace kv::ui {

QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent);
QDate dateOf(const QDateEdit* e);  // invalid when empty
void setDateOf(QDateEdit* e, const QDate& d);

}  // namespace kv::ui
