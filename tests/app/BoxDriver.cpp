/*
 * Run by the driver's 5 ms timer, which keeps firing inside a message box's own event loop. It
 * records the active modal message box's texts, icon, buttons, default and format, then closes it
 * with the chosen answer.
 */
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
    std::vector<std::string> buttonTexts;
    for (QAbstractButton* button : box->buttons()) {
        // Leaves out the action-role button a box adds for its detailed text.
        if (box->buttonRole(button) != QMessageBox::ActionRole) // not "Show Details..."
            buttonTexts.push_back(button->text().toStdString());
    }
    m_boxes.push_back({box->text().toStdString(), box->windowTitle().toStdString(),
                       box->detailedText().toStdString(), box->icon(), box->standardButtons(),
                       box->standardButton(box->defaultButton()), box->textFormat(),
                       std::move(buttonTexts)});
    // A box without the wanted button is rejected instead, so its modal loop still returns.
    if (QAbstractButton* button = box->button(m_answer))
        button->click();
    else
        box->reject();
}

} // namespace apptest
