#include "core/widgets/Lang.h"

#include "core/IniFile.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/ui/Component.h"

#include <QFileInfo>
#include <exception>

namespace {

const QString kTranslations = QStringLiteral("Translations");
const QString kMessages = QStringLiteral("Messages");

QString CarriageReturns(QString text)
{
    ReplaceAll(text, QStringLiteral("#13"), QStringLiteral("\r"));
    return text;
}

// The items of a list value: pieces between separators, trimmed; empty pieces are skipped.
QStringList SplitItems(const QString& value, const QString& separator)
{
    QStringList items;
    for (const QString& piece : value.split(separator))
        if (const QString item = piece.trimmed(); !item.isEmpty())
            items.append(item);
    return items;
}

} // namespace

TLanguage::TLanguage(QObject* owner) : QObject(owner) {}

void TLanguage::SetSeparator(const QString& separator)
{
    FSeparator = separator.trimmed().isEmpty() ? QStringLiteral(",") : separator;
}

void TLanguage::Translate()
{
    if (OnBeforeTranslation)
        OnBeforeTranslation(this);
    if (!FIniFile.isEmpty()) {
        const TVtIniFile file(FIniFile);
        if (!FUseProperties)
            FProperties = file.ReadSection(kTranslations);
        for (const QString& key : FProperties) {
            if (key.trimmed().isEmpty())
                continue;
            try {
                ApplyEntry(key, CarriageReturns(file.ReadString(kTranslations, key, QString())));
            } catch (const std::exception& e) {
                if (!FSkipFailingEntries)
                    throw;
                DebugLog(QStringLiteral("Translate: %1: %2").arg(key, QString::fromUtf8(e.what())));
            } catch (...) {
                if (!FSkipFailingEntries)
                    throw;
                DebugLog(QStringLiteral("Translate: %1 failed").arg(key));
            }
        }
    }
    if (OnAfterTranslation)
        OnAfterTranslation(this);
}

void TLanguage::ApplyEntry(const QString& entryPath, const QString& value)
{
    QString path = entryPath.trimmed();
    if (path.isEmpty())
        return;
    QObject* component = nullptr; // the application
    bool found = true;
    for (int dot = path.indexOf(QLatin1Char('.')); dot >= 0; dot = path.indexOf(QLatin1Char('.'))) {
        const QString name = path.left(dot).trimmed();
        path = path.mid(dot + 1).trimmed();
        component = found ? ui::FindOwnedComponent(component, name) : nullptr;
        found = component != nullptr;
    }
    if (!found || !component || value.isEmpty())
        return;
    QString newValue = value;
    if (OnTranslate) {
        const QVariant old = ui::ReadProperty(component, path);
        const QString oldText = StringProperty(ui::KindOfProperty(component, path)) ? old.toString() : QString();
        OnTranslate(this, component, path, oldText, newValue);
    }
    SetProperty(component, path, newValue);
}

void TLanguage::SetProperty(QObject* component, const QString& propertyName, const QString& value)
{
    switch (ui::KindOfProperty(component, propertyName)) {
    case ui::PropertyKind::String:
        ui::WriteProperty(component, propertyName, value);
        break;
    case ui::PropertyKind::Integer:
        ui::WriteProperty(component, propertyName, value); // a text that is no integer raises
        break;
    case ui::PropertyKind::StringList: {
        // One item alone leaves the list as it was; none empties it.
        const QStringList items = SplitItems(value, FSeparator.isEmpty() ? QStringLiteral(",") : FSeparator);
        if (items.size() != 1)
            ui::WriteProperty(component, propertyName, items);
        break;
    }
    case ui::PropertyKind::Boolean:
    case ui::PropertyKind::None:
        break;
    }
}

QString TLanguage::LookUp(const QString& key, const QString& valueToAdd)
{
    if (FIniFile.isEmpty())
        return kMissingMessageKey;
    TVtIniFile file(FIniFile);
    const QString answer = file.ReadString(kMessages, key, kMissingMessageKey);
    if (answer == kMissingMessageKey && FCreateEmptyMessagesKeys && QFileInfo::exists(FIniFile)) {
        try {
            file.WriteStringIfAbsent(kMessages, key, valueToAdd);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Language file: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return answer;
}

QString TLanguage::TranslateUserMessage(const QString& sMessage)
{
    const QString answer = LookUp(sMessage, QString());
    return (answer == kMissingMessageKey || answer.isEmpty()) ? sMessage : answer;
}

QString TLanguage::TranslateUserMessage2(const QString& sMessageKey, const QString& sDefaultMessage)
{
    QString answer = LookUp(sMessageKey, sDefaultMessage);
    if (answer == kMissingMessageKey || answer.isEmpty())
        answer = sDefaultMessage;
    ReplaceAll(answer, QStringLiteral("#13"), QStringLiteral("\r"));
    ReplaceAll(answer, QStringLiteral("#10"), QStringLiteral("\n"));
    return answer;
}
