/*
 * Prints each refresh warning, and any detail, as lines on a stream, and records that a warning
 * came.
 */
#include "ReportWindow.h"

#include <ostream>

namespace app {

ReportWindow::ReportWindow(std::ostream& messages) : m_messages(messages) {}

void ReportWindow::showWarning(const std::string& text, const std::string&,
                               const std::string& detail)
{
    m_warned = true;
    m_messages << text << '\n';
    if (!detail.empty())
        m_messages << detail << '\n';
    m_messages.flush();
}

} // namespace app
