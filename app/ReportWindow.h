#pragma once

#include <refresh/StockWindow.h>

#include <iosfwd>
#include <string>

namespace app {

// The refresh's window when there is no window: --report. The gauge and the totals captions
// do nothing (the report sums its own rows, by the same rule), and a warning (the branch's)
// becomes its line on `messages`, followed by the reason on the next, after which the run
// goes on.
class ReportWindow : public refresh::StockWindow {
public:
    explicit ReportWindow(std::ostream& messages);

    void setGaugeVisible(bool) override {}
    void setGaugeMaxValue(std::int32_t) override {}
    void setGaugeProgress(std::int32_t) override {}

    void setLabel3Caption(const std::string&) override {}
    void setLabel4Caption(const std::string&) override {}

    void showWarning(const std::string& text, const std::string& caption,
                     const std::string& detail) override;
    // A warning was shown: the only one a refresh gives says the branch was not read.
    bool warned() const { return m_warned; }

private:
    std::ostream& m_messages;
    bool m_warned = false;
};

} // namespace app
