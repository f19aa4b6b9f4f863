#include "BoxDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace apptest {

void BoxDriver::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    m_boxes.push_back({box->text().toStdString(), box->windowTitle().toStdString(),
                       box->detailedText().toStdString(), box->icon(), box->standardButtons(),
                       box->standardButton(box->defaultButton()), box->textFormat()});
    if (QAbstractButton* button = box->button(m_answer))
        button->click();
    else
        box->reject();
}

} // namespace apptest
