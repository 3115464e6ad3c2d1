// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the library's preferences.
#include "library/LibraryPreferences.h"

#include "library/StampPreset.h"

#include <QStringList>
#include <QVariant>

namespace markwell {

// Organisation and application are both "Markwell", in the platform's default settings format.
QSettings openLibraryPreferences()
{
    return QSettings(QStringLiteral("Markwell"), QStringLiteral("Markwell"));
}

std::optional<QUuid> readSelectedPresetPreference()
{
    return parseUuidText(openLibraryPreferences().value(preferenceKeys::selectedPreset).toString());
}

// QSettings writes its pending changes when this object is destroyed at the end of the function.
void writeSelectedPresetPreference(const std::optional<QUuid>& id)
{
    // Writing an unchanged value would still rewrite (and fsync) the settings file.
    QSettings settings = openLibraryPreferences();
    if (id) {
        const QString text = uuidText(*id);
        if (settings.value(preferenceKeys::selectedPreset).toString() != text)
            settings.setValue(preferenceKeys::selectedPreset, text);
    } else if (settings.contains(preferenceKeys::selectedPreset)) {
        settings.remove(preferenceKeys::selectedPreset);
    }
}

// A list element that is not a string makes the whole value read as empty, while a string that is
// not UUID text is only skipped.
QList<QUuid> readRecentPresetPreference()
{
    const QVariant value = openLibraryPreferences().value(preferenceKeys::recentPresets);
    QStringList texts;
    switch (value.typeId()) {
    case QMetaType::QStringList:
        texts = value.toStringList();
        break;
    case QMetaType::QString:
        // The INI store writes a one-element list as a plain string.
        texts = QStringList { value.toString() };
        break;
    case QMetaType::QVariantList:
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return {};
            texts.append(element.toString());
        }
        break;
    // Any other stored type reads as empty. This includes a missing key, whose variant has no
    // type.
    default:
        return {};
    }
    QList<QUuid> ids;
    for (const QString& text : std::as_const(texts)) {
        if (const std::optional<QUuid> id = parseUuidText(text))
            ids.append(*id);
    }
    return ids;
}

// Always written as a string list. A single id may come back as a plain string, which the reader
// accepts.
void writeRecentPresetPreference(const QList<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(uuidText(id));
    openLibraryPreferences().setValue(preferenceKeys::recentPresets, texts);
}

} // namespace markwell
