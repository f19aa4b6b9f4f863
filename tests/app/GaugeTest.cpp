#include <app/Gauge.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// Counts the immediate repaints the gauge asks for.
class CountingGauge : public app::Gauge {
public:
    int repaints = 0;

protected:
    void repaintNow() override { ++repaints; }
};

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

TEST(GaugeTest, ProgressIsClampedAndThePercentageCutTowardZero)
{
    struct Case {
        std::int32_t min, max, assigned;
        std::int32_t progress;
        int percent;
    };
    const Case cases[] = {
        {0, 100, 0, 0, 0},
        {0, 100, 37, 37, 37},
        {0, 100, 100, 100, 100},
        {0, 100, 150, 100, 100}, // above the maximum: stored as the maximum
        {0, 100, -5, 0, 0},      // below the minimum
        {0, 300, 2, 2, 0},       // 0.67 % cut to 0
        {0, 300, 299, 299, 99},  // 99.67 % cut to 99
        {0, 3, 1, 1, 33},
        {0, 0, 5, 0, 0}, // empty range: always 0
        {-100, 100, 0, 0, 50},
        {-100, 100, -1, -1, 49},    // 49.5 cut toward zero
        {kMin32, kMax32, 0, 0, 50}, // the full 32-bit range, no overflow
        {kMin32, kMax32, -1, -1, 49},
        {kMin32, kMax32, kMax32, kMax32, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " <- " << c.assigned);
        app::Gauge gauge;
        gauge.setMaxValue(c.max > 100 ? c.max : 100); // keep min <= max while moving both
        gauge.setMinValue(c.min);
        gauge.setMaxValue(c.max);
        gauge.setProgress(c.assigned);
        EXPECT_EQ(gauge.progress(), c.progress);
        EXPECT_EQ(gauge.percentDone(), c.percent);
    }
}

TEST(GaugeTest, MaximumBelowMinimumIsRefusedAndALowerMaximumLowersProgress)
{
    app::Gauge gauge;
    EXPECT_EQ(gauge.minValue(), 0);
    EXPECT_EQ(gauge.maxValue(), 100);
    EXPECT_EQ(gauge.progress(), 0);

    gauge.setProgress(80);
    EXPECT_THROW(gauge.setMaxValue(-1), std::out_of_range);
    EXPECT_EQ(gauge.maxValue(), 100);
    EXPECT_EQ(gauge.progress(), 80);

    gauge.setMaxValue(50);
    EXPECT_EQ(gauge.progress(), 50);
    EXPECT_EQ(gauge.percentDone(), 100);

    gauge.setMaxValue(0);
    EXPECT_EQ(gauge.progress(), 0);
    gauge.setProgress(10);
    EXPECT_EQ(gauge.progress(), 0);
    EXPECT_EQ(gauge.percentDone(), 0);

    EXPECT_THROW(gauge.setMinValue(1), std::out_of_range);
    gauge.setMaxValue(10);
    gauge.setMinValue(5);
    EXPECT_EQ(gauge.progress(), 5); // raised with the minimum
}

TEST(GaugeTest, RepaintsOnlyWhenTheWholePercentageChanges)
{
    CountingGauge gauge;
    gauge.setMaxValue(300);
    gauge.repaints = 0;

    gauge.setProgress(1);
    gauge.setProgress(2); // 0 % both times
    EXPECT_EQ(gauge.repaints, 0);
    gauge.setProgress(3); // 1 %
    EXPECT_EQ(gauge.repaints, 1);
    gauge.setProgress(3); // unchanged
    gauge.setProgress(5);
    EXPECT_EQ(gauge.repaints, 1);
    gauge.setProgress(1000); // clamped to 300: 100 %
    EXPECT_EQ(gauge.repaints, 2);

    gauge.setMaxValue(300); // the current value: nothing
    EXPECT_EQ(gauge.repaints, 2);
    gauge.setMaxValue(600); // a new maximum repaints at once
    EXPECT_EQ(gauge.repaints, 3);
}

TEST(GaugeTest, PaintsFrameBarAndTextInSwappedColours)
{
    const QColor navy(0, 0, 128);
    struct Case {
        int percent;
        int barEnd; // first inner column that is not bar
    };
    // A 202-pixel gauge has 200 inner pixels: the bar is 2 pixels per percent.
    for (const Case c : {Case{0, 1}, Case{37, 75}, Case{100, 201}}) {
        SCOPED_TRACE(c.percent);
        app::Gauge gauge;
        gauge.setForeColor(navy);
        gauge.setBackColor(Qt::white);
        gauge.resize(202, 21);
        gauge.setProgress(c.percent);
        const QImage image = gauge.grab().toImage();
        ASSERT_EQ(image.width(), 202);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(201, 20), QColor(Qt::black));
        // The top inner row is clear of the text.
        if (c.barEnd > 1) {
            EXPECT_EQ(image.pixelColor(c.barEnd - 1, 1), navy);
        }
        if (c.barEnd < 201) {
            EXPECT_EQ(image.pixelColor(c.barEnd, 1), QColor(Qt::white));
        }

        // Text is drawn: navy pixels on the white part, white pixels on the bar.
        bool textOnWhite = false, textOnBar = false;
        for (int y = 2; y < 19; ++y)
            for (int x = 80; x < 122; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (x >= c.barEnd && pixel != QColor(Qt::white))
                    textOnWhite = true;
                if (x < c.barEnd && pixel != navy)
                    textOnBar = true;
            }
        EXPECT_EQ(textOnWhite, c.percent < 100);
        EXPECT_EQ(textOnBar, c.percent == 100);
    }
}

} // namespace
