/*
 * Checks how a text-size setting becomes a scale factor and how pixel sizes follow from it. The
 * expected factors are linear on either side of 13 and clamped: 9 gives 0.9 and 40 gives 1.2.
 */
#include "ui/components/ui_scale.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(UiScale, FromTextSize) {
    const struct {
        json size;
        double scale;
    } table[] = {
        {10, 0.9},    {13, 1.0},    {18, 1.2},      {11, 1.0 - 2.0 / 3.0 * 0.1},
        {15, 1.08},   {9, 0.9},     {40, 1.2},      {14.9, 1.04},  // whole number first
        {"16", 1.12}, {"big", 1.0}, {nullptr, 1.0}, {true, 1.0},
    };
    for (const auto& row : table) {
        EXPECT_NEAR(_ui_scale_for_text_size(row.size), row.scale, 1e-9) << row.size.dump();
    }
}

TEST(UiScale, DialogDimensions) {
    EXPECT_EQ(_scaled_dialog_dimensions(440, 230, 13), std::make_pair(440, 230));
    EXPECT_EQ(_scaled_dialog_dimensions(440, 230, 10), std::make_pair(396, 207));
    EXPECT_EQ(_scaled_dialog_dimensions(440, 220, 18), std::make_pair(528, 264));
    // 460 * 1.08 is 496.8 and 330 * 1.08 is 356.4, so sizes round to the nearest pixel.
    EXPECT_EQ(_scaled_dialog_dimensions(460, 330, 15), std::make_pair(497, 356));
}

TEST(UiScale, ScaledSizesFollowTheCurrentScale) {
    const double before = ui_scale();
    set_ui_scale(1.2);
    EXPECT_EQ(scaled(42), 50);
    EXPECT_EQ(scaled(320, 42), QSize(384, 50));
    set_ui_scale(0);  // ignored
    EXPECT_DOUBLE_EQ(ui_scale(), 1.2);
    // The scale is shared state, so it is put back; the last check needs it to have started near
    // 1.0.
    set_ui_scale(before);
    EXPECT_EQ(scaled(42), 42);
}

}  // namespace
}  // namespace corvale
