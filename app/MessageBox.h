#pragma once

#include <QMessageBox>

#include <string>

class QWidget;

namespace app {

// Message box flags beyond those the refresh uses, and the pressed buttons' codes.
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr int ID_CANCEL = 2;
inline constexpr int ID_ABORT = 3;
inline constexpr int ID_RETRY = 4;
inline constexpr int ID_IGNORE = 5;
inline constexpr int ID_YES = 6;
inline constexpr int ID_NO = 7;

// What a set of flags asks of a QMessageBox.
struct MessageBoxLook {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};
MessageBoxLook messageBoxLook(unsigned flags);
// The code a pressed button reports (ID_CANCEL for a box closed without a button).
int messageBoxResult(QMessageBox::StandardButton button);

// A box modal to the whole application, over the active window (or `parent` when no
// window is active); returns the pressed button's code. A `detail` is shown on request.
int showMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   unsigned flags, const std::string& detail = {});

} // namespace app
