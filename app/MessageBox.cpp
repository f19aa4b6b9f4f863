#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace app {

namespace {

// The buttons' texts as Qt writes them untranslated: the program's own boxes keep them while
// Qt's dialogs speak the user's language.
constexpr std::pair<QMessageBox::StandardButton, const char*> kButtonTexts[] = {
    {QMessageBox::Ok, "OK"},
    {QMessageBox::Cancel, "Cancel"},
};

QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
                                const std::string& caption, QMessageBox::StandardButtons buttons,
                                const std::string& detail = {})
{
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons,
                    owner ? owner : parent);
    // Messages are plain text: a '<' in one (a path, a server's words) must not start markup.
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty())
        box.setDetailedText(QString::fromStdString(detail));
    for (const auto& [button, buttonText] : kButtonTexts) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromLatin1(buttonText));
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

void showWarning(QWidget* parent, const std::string& text, const std::string& caption,
                 const std::string& detail)
{
    ask(parent, QMessageBox::Warning, text, caption, QMessageBox::Ok, detail);
}

void showError(QWidget* parent, const std::string& text, const std::string& caption)
{
    ask(parent, QMessageBox::Critical, text, caption, QMessageBox::Ok);
}

bool askToDelete(QWidget* parent, const std::string& text, const std::string& caption)
{
    return ask(parent, QMessageBox::Question, text, caption,
               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace app
