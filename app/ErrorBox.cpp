#include "ErrorBox.h"

#include "MessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

namespace app {

QString applicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + QLocale::system().toLower(name.mid(1));
}

QString applicationTitle()
{
    return applicationTitle(QCoreApplication::applicationFilePath());
}

std::string withFullStop(std::string text)
{
    // UTF-8: a final non-ASCII character ends in a byte of 0x80 or above, whose character
    // is above '.' too, so the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

namespace {

// The message of the innermost exception of the chain; empty when it is not a
// std::exception (its message cannot be known).
std::string innermostMessage(const std::exception& error)
{
    // One made outside a handler holds no inner exception; rethrowing that would terminate.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr())
        return error.what();
    try {
        nested->rethrow_nested();
    } catch (const std::exception& inner) {
        return innermostMessage(inner);
    } catch (...) {
        return {};
    }
}

} // namespace

std::string errorBoxText(const std::exception& error)
{
    std::string text = innermostMessage(error);
    if (text.empty())
        text = error.what();
    return withFullStop(std::move(text));
}

std::string errorBoxText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorBoxText(e);
    } catch (...) {
        return withFullStop("Unknown error");
    }
}

void showErrorBox(QWidget* parent, std::exception_ptr error)
{
    // A drag or press the error cut short must not keep the mouse from the box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    showError(parent, errorBoxText(error), applicationTitle().toStdString());
}

} // namespace app
