/*
 * Checks the way from the placement dialog's choice to a raster's extents, and the reasons for
 * which a choice is refused. Both tests run through tables whose rows start from Typed() and
 * change only what the row is about. The first one chains PlacementFromChoice and RasterExtents as
 * a load would, so a swap of axes or extents between the two shows in the result. The second one
 * compares the word that PlacementProblem returns.
 */
#include "mainwindow/rasters/placement/RasterPlacement.h"

#include <gtest/gtest.h>

namespace {

using M = TPlacementMethod;

// Height comes before width, as in the record's dimx and dimy. The corner has different northing
// and easting values, so exchanging them would fail.
TPlacementChoice Typed(int item, double height, double width, const char* dpi = "300", const char* scale = "1000")
{
    TPlacementChoice c;
    c.method = M::TypedCoordinates;
    c.xBottom = 5500000;
    c.yLeft = 7400000;
    c.dimItem = item;
    c.height = height;
    c.width = width;
    c.dpiText = QString::fromLatin1(dpi);
    c.scaleText = QString::fromLatin1(scale);
    return c;
}

// The choices of the dialog through to the extents of a raster of 2000 x 1000 pixels (width x height).
TEST(PlacementFromChoice, ChoicesGiveTheRecordsExtents)
{
    struct Case {
        const char* name;
        TPlacementChoice choice;
        double xdpi;
        double x, y, dimx, dimy;
        bool useGeoref, pick;
    };
    // The size of one pixel at scale 1000 and 300 dpi: 25.4 / 300, about 0.0847. The 1000 rows
    // then give about 84.67 along the northing and the 2000 columns twice that.
    const double at300 = 1000 * 0.0254 / 300;
    TPlacementChoice georef = Typed(0, 100, 0);
    georef.method = M::Georeference;
    TPlacementChoice picked = Typed(1, 0, 100);
    picked.method = M::PickedRectangle;
    TPlacementChoice elements = Typed(0, 50, 0);
    elements.method = M::SelectedElements;
    // The 999 sits in a dimension the chosen item does not give and has to be ignored. Typed(0,
    // 100, 999) passes on height 100 and width 0, and the width becomes 100 / 1000 * 2000 = 200.
    const Case cases[] = {
        // item 0 (height) and 2 (top x, whose linked edit holds the height) give the height
        {"height", Typed(0, 100, 999), 0, 5500000, 7400000, 100, 200, false, false},
        {"top_x", Typed(2, 100, 999), 0, 5500000, 7400000, 100, 200, false, false},
        // item 1 (width) and 3 (right y) give the width
        {"width", Typed(1, 999, 300), 0, 5500000, 7400000, 150, 300, false, false},
        {"right_y", Typed(3, 999, 300), 0, 5500000, 7400000, 150, 300, false, false},
        {"print_300_scale_1000", Typed(4, 999, 999), 0, 5500000, 7400000, 1000 * at300, 2000 * at300, false, false},
        {"default_dpi_file_without_resolution", Typed(4, 0, 0, "default", "500"), 0, 5500000, 7400000,
         1000 * 500 * 0.0254 / 300, 2000 * 500 * 0.0254 / 300, false, false},
        {"default_dpi_from_the_file", Typed(4, 0, 0, "default", "500"), 250, 5500000, 7400000,
         1000 * 500 * 0.0254 / 250, 2000 * 500 * 0.0254 / 250, false, false},
        {"selected_elements_as_typed", elements, 0, 5500000, 7400000, 50, 100, false, false},
        {"georeference_gives_nothing_itself", georef, 0, 0, 0, 0, 0, true, false},
        {"picked_rectangle_waits_for_the_pick", picked, 0, 5500000, 7400000, 50, 100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPlacement p = PlacementFromChoice(c.choice);
        EXPECT_EQ(p.useGeoref, c.useGeoref);
        EXPECT_EQ(p.pickRectangle, c.pick);
        // The corner is only copied, so it must match exactly; the extents go through divisions
        // and get a small tolerance.
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
        // Square pixels are asked for unless the georeference places the raster. In the
        // georeference row the extents and the pixel size are all 0, so the result stays 0.
        const TRasterExtents e = RasterExtents(p.width, p.height, p.pixelSize, !p.useGeoref, 2000, 1000, c.xdpi);
        EXPECT_NEAR(e.dimx, c.dimx, 1e-9);
        EXPECT_NEAR(e.dimy, c.dimy, 1e-9);
    }
}

TEST(PlacementProblem, RefusesWhatGivesNoSizeOrNoScale)
{
    struct Case {
        const char* name;
        TPlacementChoice choice;
        const char* problem;
    };
    // Each number here would be refused for typed coordinates with item 4. The scale is "abc"
    // rather than "0" because a whole number not above zero is refused for a georeference too.
    TPlacementChoice georefZero = Typed(0, 0, 0, "0", "abc");
    georefZero.method = M::Georeference;
    // The zero height is no problem for a picked rectangle, which brings its own extents, so the
    // scale alone causes the refusal.
    TPlacementChoice pickedZeroScale = Typed(0, 0, 0);
    pickedZeroScale.method = M::PickedRectangle;
    pickedZeroScale.scaleText = QStringLiteral("0");
    // Selected elements use the corner and extents just as typed coordinates do, so a missing
    // height counts here as well. The width of 10 does not help, since item 0 gives the height.
    TPlacementChoice elementsNoHeight = Typed(0, 0, 10);
    elementsNoHeight.method = M::SelectedElements;
    const Case cases[] = {
        {"height_given", Typed(0, 10, 0), ""},
        {"zero_height", Typed(0, 0, 10), "extent"},
        {"negative_top", Typed(2, -5, 10), "extent"},
        {"zero_width", Typed(1, 10, 0), "extent"},
        {"negative_right", Typed(3, 10, -1), "extent"},
        {"selected_elements_without_height", elementsNoHeight, "extent"},
        {"resolution_zero", Typed(4, 0, 0, "0"), "resolution"},
        {"resolution_negative", Typed(4, 0, 0, "-300"), "resolution"},
        {"resolution_default", Typed(4, 0, 0, "default"), ""},
        {"scale_zero_with_resolution", Typed(4, 0, 0, "300", "0"), "scale"},
        {"scale_not_a_number_with_resolution", Typed(4, 0, 0, "300", "abc"), "scale"},
        {"scale_not_a_number_unused", Typed(0, 10, 0, "300", "abc"), ""},
        {"scale_zero_would_be_stored", pickedZeroScale, "scale"},
        {"scale_negative_would_be_stored", Typed(0, 10, 0, "300", "-1000"), "scale"},
        {"georeference_needs_no_numbers", georefZero, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlacementProblem(c.choice), QString::fromLatin1(c.problem));
    }
}

} // namespace
