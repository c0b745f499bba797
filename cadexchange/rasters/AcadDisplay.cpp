// The display settings of an AutoCAD or IntelliCAD image (colour, visibility, transparency), the
// redraw that these families do not need, and the AutoLISP image library.
#include "cadexchange/rasters/AcadPrograms.h"
#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/drawing/Elements.h"
#include "calibration/RasterRecord.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"

namespace family::acad {

namespace {

using automation::Call;
using automation::Put;

// Sets the property of the record's image and updates it: 1 done, 0 without automation or on failure.
CadAnswer SetImageProperty(const TRas& ras, const QString& property, const std::function<std::optional<Variant>()>& value)
{
    if (!CadLink().settings.useaxauto || CadLink().platform.CadType == cadAcadR14)
        return CadAnswer::NotDone;
    CadLinkScope link;
    try {
        const CadObject image = hookplane::ElementFromId(ras.AcHandle);
        const std::optional<Variant> v = value();
        if (image.isEmpty() || !v)
            return CadAnswer::NotDone;
        Put(image, property, *v);
        Call(image, QStringLiteral("Update"));
        return CadAnswer::Done;
    } catch (...) {
        LogCaught("SetImageProperty: Update");
        return CadAnswer::NotDone;
    }
}

// CECOLOR as a colour number: a number as it stands, BYLAYER 256, BYBLOCK 0.
std::optional<Variant> CurrentColor()
{
    const std::optional<Variant> v = hookplane::GetCadConfigVar(QStringLiteral("CECOLOR"));
    if (!v)
        return std::nullopt;
    const QString text = v->toString().trimmed();
    bool number = false;
    const int32_t n = text.toInt(&number);
    if (number)
        return Variant(n);
    if (text.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
        return Variant(int32_t(256));
    if (text.compare(QLatin1String("BYBLOCK"), Qt::CaseInsensitive) == 0)
        return Variant(int32_t(0));
    return std::nullopt;
}

} // namespace

CadAnswer Rasters::SetRasterColor(PRas ras)
{
    return SetImageProperty(*ras, QStringLiteral("color"), CurrentColor);
}

CadAnswer Rasters::SetRasterVisibility(PRas ras, bool on)
{
    return SetImageProperty(*ras, QStringLiteral("Visible"), [on] { return std::optional<Variant>(Variant(on)); });
}

CadAnswer Rasters::SetRasterTransparency(PRas ras, bool on)
{
    return SetImageProperty(*ras, QStringLiteral("Transparency"), [on] { return std::optional<Variant>(Variant(on)); });
}

CadAnswer Rasters::RedrawRaster(PRas)
{
    // The CAD redraws its images itself; only MicroStation needs the nudge.
    return CadAnswer::Done;
}

CadAnswer Rasters::LoadImgDetach()
{
    return AnswerOf(hookplane::RunLisp(ImageLibraryLisp()));
}

} // namespace family::acad
