// SPDX-License-Identifier: GPL-3.0-or-later
// Loading of the stamp fonts from MARKWELL_STAMP_FONT_DIR.
#include "platform/StampFonts.h"

#include <QFontDatabase>
#include <QStringList>

#ifndef MARKWELL_STAMP_FONT_DIR
// Folder used when the build does not define MARKWELL_STAMP_FONT_DIR itself.
#define MARKWELL_STAMP_FONT_DIR "/usr/share/fonts/opentype/inter"
#endif

namespace markwell {

namespace {

// Both families start as "Inter", so if a file fails to register, the QFont made from that name is
// matched against installed fonts instead.
struct LoadedFonts {
    bool ok = false;
    QString titleFamily = QStringLiteral("Inter");
    QString subtitleFamily = QStringLiteral("Inter");
};

const LoadedFonts& loadedFonts()
{
    // A function-local static is built once, and C++ makes the first call's initialisation
    // thread-safe; fonts added to the folder later are never picked up.
    static const LoadedFonts fonts = [] {
        LoadedFonts result;
        const QString folder = stampFontDirectory();
        const int black = QFontDatabase::addApplicationFont(folder + QStringLiteral("/Inter-Black.otf"));
        const int bold = QFontDatabase::addApplicationFont(folder + QStringLiteral("/Inter-Bold.otf"));
        // A failed addApplicationFont gives -1, whose family list is empty, so the default name
        // stays in place.
        const QStringList blackFamilies = QFontDatabase::applicationFontFamilies(black);
        const QStringList boldFamilies = QFontDatabase::applicationFontFamilies(bold);
        if (!blackFamilies.isEmpty())
            result.titleFamily = blackFamilies.first();
        if (!boldFamilies.isEmpty())
            result.subtitleFamily = boldFamilies.first();
        // Reported as loaded only when both files registered, even if one family was already taken
        // from the file that did.
        result.ok = black >= 0 && bold >= 0;
        return result;
    }();
    return fonts;
}

QFont makeFont(const QString& family, QFont::Weight weight, const QString& style, int pixelSize)
{
    QFont font(family);
    font.setWeight(weight);
    font.setStyleName(style); // picks the exact face among Inter's many styles
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting); // same outlines at every scale
    return font;
}

} // namespace

QString stampFontDirectory()
{
    return QStringLiteral(MARKWELL_STAMP_FONT_DIR);
}

bool loadStampFonts()
{
    return loadedFonts().ok;
}

QFont stampTitleFont(int pixelSize)
{
    return makeFont(loadedFonts().titleFamily, QFont::Black, QStringLiteral("Black"), pixelSize);
}

QFont stampSubtitleFont(int pixelSize)
{
    return makeFont(loadedFonts().subtitleFamily, QFont::Bold, QStringLiteral("Bold"), pixelSize);
}

} // namespace markwell
