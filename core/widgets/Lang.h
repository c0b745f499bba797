// The translation component: applies a language file's "Translations" section to the components of the
// running program by dotted paths (window, components below it, property) and looks up its "Messages".
#pragma once

#include "platform/ui/Properties.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TLanguage;

// Called before a property is set; the handler may change the new value.
using TLanguageNotifyEvent = std::function<void(TLanguage* sender, QObject* component, const QString& propertyName,
                                                const QString& oldValue, QString& newValue)>;
using TNotifyEvent = std::function<void(TLanguage* sender)>;

// What a message lookup answers for a missing key.
inline const QString kMissingMessageKey = QStringLiteral("!@#@!@#@");

class TLanguage : public QObject {
    Q_OBJECT
public:
    explicit TLanguage(QObject* owner = nullptr);

    // Path of the language file; empty: no file, every lookup gives its default.
    QString LanguageFile() const { return FIniFile; }
    void SetLanguageFile(const QString& file) { FIniFile = file; }
    // Item separator of list properties; a blank or empty text stores ",".
    QString Separator() const { return FSeparator; }
    void SetSeparator(const QString& separator);
    // The keys (dotted paths) that Translate applies.
    QStringList Properties() const { return FProperties; }
    void SetProperties(const QStringList& keys) { FProperties = keys; }
    // false: Translate first reloads Properties with every key of "Translations".
    bool UseProperties() const { return FUseProperties; }
    void SetUseProperties(bool on) { FUseProperties = on; }
    // A message key missing from an existing language file is added to it.
    bool CreateEmptyMessagesKeys() const { return FCreateEmptyMessagesKeys; }
    void SetCreateEmptyMessagesKeys(bool on) { FCreateEmptyMessagesKeys = on; }
    // Protection per entry: a failing entry is skipped (true) or ends Translate with the exception (false).
    bool SkipFailingEntries() const { return FSkipFailingEntries; }
    void SetSkipFailingEntries(bool on) { FSkipFailingEntries = on; }

    TNotifyEvent OnBeforeTranslation;
    TNotifyEvent OnAfterTranslation;
    TLanguageNotifyEvent OnTranslate;

    // Applies section "Translations" to the forms that exist now.
    void Translate();
    // The stored text, or the key when the entry is missing or empty; "#13"/"#10" stay as they are.
    QString TranslateUserMessage(const QString& sMessage);
    // The stored text, or the default when missing or empty; "#13" and "#10" become CR and LF.
    QString TranslateUserMessage2(const QString& sMessageKey, const QString& sDefaultMessage);

    static bool StringProperty(ui::PropertyKind kind) { return kind == ui::PropertyKind::String; }
    static bool IntegerProperty(ui::PropertyKind kind) { return kind == ui::PropertyKind::Integer; }

private:
    void ApplyEntry(const QString& path, const QString& value);
    void SetProperty(QObject* component, const QString& propertyName, const QString& value);
    QString LookUp(const QString& key, const QString& valueToAdd);

    QString FIniFile;
    QString FSeparator;
    QStringList FProperties;
    bool FUseProperties = false;
    bool FCreateEmptyMessagesKeys = false;
    bool FSkipFailingEntries = true;
};
