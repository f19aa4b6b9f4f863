#pragma once

#include <refresh/StockWindow.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Records what the refresh does to the window.
struct FakeWindow : refresh::StockWindow {
    bool gaugeVisible = false;
    std::int32_t gaugeMax = 100;
    std::int32_t gaugeProgress = 0;
    std::string label3 = "0,00";
    std::string label4 = "0,00";
    struct Box {
        std::string text, caption;
        unsigned flags;
    };
    std::vector<Box> boxes;
    int pumps = 0;
    std::function<void()> onPump;

    void setGaugeVisible(bool visible) override { gaugeVisible = visible; }
    void setGaugeMaxValue(std::int32_t maxValue) override
    {
        gaugeMax = maxValue;
        gaugeProgress = std::min(gaugeProgress, gaugeMax);
    }
    void setGaugeProgress(std::int32_t progress) override
    {
        gaugeProgress = std::clamp(progress, 0, gaugeMax);
    }
    int gaugePercent() const { return gaugeMax == 0 ? 0 : int(gaugeProgress * 100.0 / gaugeMax); }
    void setLabel3Caption(const std::string& text) override { label3 = text; }
    void setLabel4Caption(const std::string& text) override { label4 = text; }
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        boxes.push_back({text, caption, flags});
        return refresh::ID_OK;
    }
    void processMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
};
