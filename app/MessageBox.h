#pragma once

#include <string>

class QWidget;

namespace app {

// The program's message boxes, each asked for what it means. Modal to the whole application,
// over the active window (or `parent` when none is active); they return when closed.

// A warning the work goes on after, with an OK button; `detail` (why) is shown on request.
void showWarning(QWidget* parent, const std::string& text, const std::string& caption,
                 const std::string& detail = {});
// An error, with a stop icon and an OK button.
void showError(QWidget* parent, const std::string& text, const std::string& caption);
// The grid's question before a row goes: OK (the default) or Cancel. True for OK.
bool askToDelete(QWidget* parent, const std::string& text, const std::string& caption);

} // namespace app
