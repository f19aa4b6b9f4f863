#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>

#include <refresh/StockWindow.h>

#include <utility>

namespace app {

MessageBoxLook messageBoxLook(unsigned flags)
{
    using B = QMessageBox::StandardButton;
    MessageBoxLook look{QMessageBox::NoIcon, B::Ok, B::Ok};
    switch (flags & 0xF0) {
    case refresh::MB_ICONSTOP:
        look.icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        look.icon = QMessageBox::Question;
        break;
    case refresh::MB_ICONEXCLAMATION:
        look.icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        look.icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    // The buttons in their order on the box; the default is picked by position.
    QList<B> order;
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        order = {B::Ok, B::Cancel};
        break;
    case MB_ABORTRETRYIGNORE:
        order = {B::Abort, B::Retry, B::Ignore};
        break;
    case MB_YESNOCANCEL:
        order = {B::Yes, B::No, B::Cancel};
        break;
    case MB_YESNO:
        order = {B::Yes, B::No};
        break;
    case MB_RETRYCANCEL:
        order = {B::Retry, B::Cancel};
        break;
    default:
        order = {B::Ok};
        break;
    }
    look.buttons = {};
    for (B button : order)
        look.buttons |= button;
    qsizetype defaultIndex = 0;
    if (flags & MB_DEFBUTTON3)
        defaultIndex = 2;
    else if (flags & MB_DEFBUTTON2)
        defaultIndex = 1;
    look.defaultButton = order.value(defaultIndex, order.first());
    return look;
}

int messageBoxResult(QMessageBox::StandardButton button)
{
    using B = QMessageBox::StandardButton;
    switch (button) {
    case B::Ok:
        return refresh::ID_OK;
    case B::Abort:
        return ID_ABORT;
    case B::Retry:
        return ID_RETRY;
    case B::Ignore:
        return ID_IGNORE;
    case B::Yes:
        return ID_YES;
    case B::No:
        return ID_NO;
    default:
        return ID_CANCEL;
    }
}

namespace {

// The buttons' texts as Qt writes them untranslated: the program's own boxes keep them while
// Qt's dialogs speak the user's language.
constexpr std::pair<QMessageBox::StandardButton, const char*> kButtonTexts[] = {
    {QMessageBox::Ok, "OK"},       {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Abort, "Abort"},
    {QMessageBox::Retry, "Retry"}, {QMessageBox::Ignore, "Ignore"}, {QMessageBox::Yes, "&Yes"},
    {QMessageBox::No, "&No"},
};

} // namespace

int showMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   unsigned flags, const std::string& detail)
{
    const MessageBoxLook look = messageBoxLook(flags);
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(look.icon, QString::fromStdString(caption), QString::fromStdString(text),
                    look.buttons, owner ? owner : parent);
    // Messages are plain text: a '<' in one (a path, a server's words) must not start markup.
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty())
        box.setDetailedText(QString::fromStdString(detail));
    for (const auto& [button, text] : kButtonTexts) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromLatin1(text));
    }
    box.setDefaultButton(look.defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    // A box with one OK button closed by Esc or its title bar still reports OK.
    if (pressed == QMessageBox::NoButton && look.buttons == QMessageBox::Ok)
        return refresh::ID_OK;
    return messageBoxResult(pressed);
}

} // namespace app
