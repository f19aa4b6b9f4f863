#include "ReportWindow.h"

#include <ostream>

namespace app {

ReportWindow::ReportWindow(std::ostream& messages) : m_messages(messages) {}

int ReportWindow::messageBox(const std::string& text, const std::string&, unsigned)
{
    m_messages << text << '\n';
    m_messages.flush();
    return refresh::ID_OK;
}

} // namespace app
