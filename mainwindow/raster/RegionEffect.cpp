/*
 * Runs one pixel effect on a bitmap in place. ApplyRegionEffect refuses a null bitmap and turns
 * exceptions into a result code. Inside it, ApplyOnce clips the area and either draws straight on
 * the target or works on a copied fragment that is stretched back.
 */
#include "mainwindow/raster/RegionEffect.h"

#include "core/VTimgcvt.h"
#include "platform/os/LogCaught.h"

#include <cstdlib>

namespace {

int ApplyOnce(Bitmap& target, const TRegionEffect& e, const FragmentEditor& editor)
{
    const QRect whole(0, 0, target.Width(), target.Height());
    const QRect s = e.kind == RegionKind::Whole ? whole : target.Clipped(e.rect);
    const bool polygon = e.kind == RegionKind::Polygon;
    // For a polygon, too, the clipped rectangle decides whether there is anything to do; inversion
    // and fill then go by the points.
    if (s.isEmpty())
        return edit::NotDone;
    switch (e.effect) {
    case effect::Inversion:
        polygon ? target.InvertPolygon(e.polygon) : target.InvertRect(s);
        return edit::Done;
    case effect::Fill: {
        const uint32_t value = target.ValueForColor(e.fillColor);
        polygon ? target.FillPolygonArea(e.polygon, value) : target.FillRect(s, value);
        return edit::Done;
    }
    case effect::FrameTrace:
        if (e.kind == RegionKind::Whole)
            WhitenMargins(target, e.speck);
        return edit::Done;
    case effect::Despeckle:
        if (target.Bits() != 1)
            return edit::NotSuitable;
        if (e.kind == RegionKind::Whole) {
            // The sign becomes a flag and the magnitude the size: -3 passes true and 3.
            DespeckleBitmap(target, e.speck < 0, std::abs(e.speck));
            return edit::Done;
        }
        // A partial region is despeckled as a fragment; for a polygon that is its whole clipped
        // rectangle.
        [[fallthrough]];
    case effect::OutsideEditor: {
        Bitmap fragment = target.CopyRect(s);
        if (fragment.IsNull())
            return edit::Error;
        int result = edit::Done;
        if (e.effect == effect::Despeckle)
            DespeckleBitmap(fragment, e.speck < 0, std::abs(e.speck));
        else
            result = editor ? editor(fragment) : edit::NotDone;
        // On any other result, or a null fragment, the target keeps its pixels.
        if (result == edit::Done && !fragment.IsNull())
            target.StretchCopy(fragment, QRect(0, 0, fragment.Width(), fragment.Height()), s);
        return result;
    }
    default:
        return edit::Done;
    }
}

} // namespace

int ApplyRegionEffect(Bitmap& target, const TRegionEffect& e, const FragmentEditor& editor)
{
    if (target.IsNull())
        return edit::Error;
    try {
        return ApplyOnce(target, e, editor);
    } catch (...) {
        LogCaught("ApplyRegionEffect");
        return edit::Error;
    }
}
