/*
 * Turns calibration method codes into display names and minimum point counts. CalMethodName asks
 * the installed provider for the caption and falls back to the built-in Polish one when none is
 * installed. The provider is shared state, read and replaced under providerMutex.
 */
#include "calibration/KalProgress.h"

#include <mutex>

namespace {

std::mutex providerMutex;
CalMethodCaptionProvider captionProvider;

bool KnownMethod(int code)
{
    // Relies on the codes running without gaps from cmHelmert to cmBicubic; a method added after
    // the last one must move this bound.
    return code >= cmHelmert && code <= cmBicubic;
}

} // namespace

void SetCalMethodCaptionProvider(CalMethodCaptionProvider provider)
{
    std::lock_guard lock(providerMutex);
    captionProvider = std::move(provider);
}

QString DefaultCalMethodCaption(TCalMethod code)
{
    switch (code) {
    case cmHelmert: return QStringLiteral("przez podobieństwo (Helmert)");
    case cmOrthogonalAffine: return QStringLiteral("przez powinowactwo (orthogonal affine)");
    case cmGeneralAffine: return QStringLiteral("afiniczna (general affine)");
    case cmBisquared: return QStringLiteral("wielomianowa 2 stopnia (bisquared)");
    case cmOnlyMoveScale: return QStringLiteral("tylko przesunięcie i przeskalowanie");
    case cmOnlyMove: return QStringLiteral("tylko przesunięcie");
    case cmOptimal: return QStringLiteral("optymalna");
    case cmBilinear: return QStringLiteral("dwuliniowa (bilinear)");
    case cmBicubic: return QStringLiteral("wielomianowa 3 stopnia (bicubic)");
    }
    return QStringLiteral("unknown");
}

QString CalMethodName(int code)
{
    // The check must precede the cast: the enum is one byte wide, so 256 would turn into 0 and be
    // named as Helmert.
    if (!KnownMethod(code))
        return QStringLiteral("unknown");
    const auto method = static_cast<TCalMethod>(code);
    CalMethodCaptionProvider provider;
    {
        // The provider is copied under the lock and called after it is released, so a provider
        // that itself calls SetCalMethodCaptionProvider does not deadlock.
        std::lock_guard lock(providerMutex);
        provider = captionProvider;
    }
    return provider ? provider(method) : DefaultCalMethodCaption(method);
}

int32_t CalMethodMinPoints(int code)
{
    switch (code) {
    case cmHelmert: return 2;
    case cmOrthogonalAffine: return 3;
    case cmGeneralAffine: return 3;
    case cmBisquared: return 6;
    case cmOnlyMoveScale: return 2;
    case cmOnlyMove: return 1;
    case cmBilinear: return 4;
    case cmBicubic: return 10;
    default: return 0;
    }
}
