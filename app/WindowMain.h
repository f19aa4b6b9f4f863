#pragma once

#include <string>

class QLocale;
class QTranslator;

namespace app {

// Loads Qt's own texts (file dialog, print dialog, message boxes' "Show Details...") in
// `locale`'s language into `translator` and installs it; false when Qt has none for it.
bool installQtTranslations(QTranslator& translator, const QLocale& locale);

// Runs the program's window: creates the application object (title, icon, font), Form1
// over the settings file `settingsPath`, shows it maximized and runs the event loop.
// Returns 0 once the window has closed; a close asked for during a refresh cancels it and
// takes effect as soon as it has returned.
int runWindow(int& argc, char** argv, const std::string& settingsPath);

} // namespace app
