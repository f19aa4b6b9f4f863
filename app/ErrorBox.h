#pragma once

#include <QString>

#include <exception>
#include <string>
#include <string_view>

class QWidget;

namespace app {

// The application title: the executable's file name cut before its first '.', every
// character after the first in lower case ("VerificarEstoque.exe" gives "Verificarestoque").
QString applicationTitle(const QString& executablePath);
// The same for the running executable.
QString applicationTitle();

// A full stop is appended when the text is not empty and its last character's code is
// above that of '.': after a letter, digit, ':' or '?', not after '.', ',', '-', ')' or ' '.
std::string withFullStop(std::string text);

// The default error box's text for an exception: the innermost message of a
// std::nested_exception chain unless that one is empty, then the full stop rule.
std::string errorBoxText(const std::exception& error);
std::string errorBoxText(std::exception_ptr error);

// The default error box: the text above, the application title as caption, a stop icon
// and one OK button. Modal; returns when it is closed.
void showErrorBox(QWidget* parent, std::exception_ptr error);

} // namespace app
