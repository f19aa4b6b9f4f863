#pragma once

#include "AppTexts.h"

#include <refresh/StockWindow.h>

#include <iosfwd>
#include <string>

namespace app {

// The refresh's window when there is no window: --report. The gauge does nothing, the
// totals captions are kept for the report, and a warning (the branch's) becomes its line on
// `messages`, followed by the reason on the next, after which the run goes on.
class ReportWindow : public refresh::StockWindow {
public:
    explicit ReportWindow(std::ostream& messages);

    void setGaugeVisible(bool) override {}
    void setGaugeMaxValue(std::int32_t) override {}
    void setGaugeProgress(std::int32_t) override {}

    void setLabel3Caption(const std::string& text) override { m_label3 = text; }
    void setLabel4Caption(const std::string& text) override { m_label4 = text; }
    const std::string& label3Caption() const { return m_label3; }
    const std::string& label4Caption() const { return m_label4; }

    void showWarning(const std::string& text, const std::string& caption,
                     const std::string& detail) override;

private:
    std::ostream& m_messages;
    // The captions the window starts with.
    std::string m_label3 = texts::kNoTotal;
    std::string m_label4 = texts::kNoTotal;
};

} // namespace app
