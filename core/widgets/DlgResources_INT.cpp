#include "core/widgets/DlgResources_INT.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/StockTexts.h"

namespace {

struct StockRow {
    const char* english;
    const char* pl;
    const char* it;
    const char* fr;
    const char* de;
};

// Captions of the four dialog kinds first, then the buttons.
constexpr StockRow kStockTexts[] = {
    {"Warning", "Ostrzeżenie", "Avviso", "Avertissement", "Warnung"},
    {"Error", "Błąd", "Errore", "Erreur", "Fehler"},
    {"Information", "Informacja", "Informazione", "Information", "Information"},
    {"Confirm", "Pytanie", "Conferma", "Confirmer", "Bestätigen"},
    {"&Yes", "&Tak", "&Si", "&Oui", "&Ja"},
    {"&No", "&Nie", "&No", "&Non", "&Nein"},
    {"OK", "&OK", "&OK", "&OK", "&OK"},
    {"Cancel", "&Anuluj", "&Cancela", "&Annuler", "&Annulieren"},
    {"&Help", "&Pomoc", "&Aiuto", "&Aide", "&Hilfe"},
    {"No help available", "Pomoc niedostępna", "Aiuto non disponibile", "Aide indisponible", "Hilfe nicht verfügbar"},
    {"Help", "Pomoc", "Aiuto", "Aide", "Hilfe"},
    {"&Abort", "Pr&zerwij", "Interrompi", "Abandonner", "Abbrechen"},
    {"&Retry", "Powtó&rz", "Riprova", "Réessayer", "&Wiederholen"},
    {"&Ignore", "&Ignoruj", "&Ignora", "&Ignorer", "&Ignorieren"},
    {"&All", "&Wszystko", "&Tutti", "&Tous", "&Alle"},
    {"N&o to All", "N&ie wszyst.", "No a tutti", "Non pour tous", "Nein für Alle"},
    {"Yes to &All", "&Tak wszyst.", "&Sì a tutti", "&Oui pour tous", "&Ja für Alle"},
};

} // namespace

void TranslateStockDialogs(const QString& languageCode)
{
    // Qt's own windows (file dialogs, standard buttons) speak the program's language too.
    ui::LoadQtTranslations(languageCode);
    const char* StockRow::*column = nullptr;
    if (languageCode == QLatin1String("PL"))
        column = &StockRow::pl;
    else if (languageCode == QLatin1String("IT"))
        column = &StockRow::it;
    else if (languageCode == QLatin1String("FR"))
        column = &StockRow::fr;
    else if (languageCode == QLatin1String("DE"))
        column = &StockRow::de;
    if (!column)
        return;
    for (const StockRow& row : kStockTexts)
        PatchResourceString(QString::fromUtf8(row.english), QString::fromUtf8(row.*column));
}

void PatchResourceString(const QString& stockText, const QString& replacement)
{
    ui::SetStockText(stockText, replacement);
}
