// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in set-up: drawing side by side, writing in order.
#include "library/BuiltinSetup.h"

#include "library/BuiltinStamps.h"
#include "library/ImageCache.h"
#include "library/LibraryFolder.h"
#include "platform/StampFonts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>

namespace markwell {

void reportBuiltinFailure(const Error& error)
{
    const QString line = QStringLiteral("Builtin stamp setup failed: %1\n").arg(error.description());
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

BuiltinRefresh refreshBuiltinPresets(
    QList<StampPreset>& presets, const LibraryFolder& folder, ImageCache& cache, const std::function<QDateTime()>& now)
{
    BuiltinRefresh outcome;
    if (outcome.result = folder.ensureDirectories(); !outcome.result)
        return outcome;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Fonts and text drawing need a GUI application; fail like a drawing failure instead of aborting.
        outcome.result = Error(ErrorKind::builtinNotDrawn);
        return outcome;
    }
    const QList<BuiltinStampDefinition> definitions = builtinDefinitions(now());

    loadStampFonts();
    // Drawing and encoding are most of the set-up's time and independent of
    // each other, so the five images are made side by side; writing them and
    // everything that depends on a write stays in order on this thread.
    const QList<Result<RenderedBuiltinStamp>> drawn = QtConcurrent::blockingMapped(
        definitions, [](const BuiltinStampDefinition& definition) { return renderBuiltinPng(definition); });
    const auto writeImage = [&](qsizetype index, const StampPreset& preset) -> Result<void> {
        const Result<RenderedBuiltinStamp>& stamp = drawn.at(index);
        if (!stamp)
            return stamp.error();
        // Redrawn at every start, so a write lost to a power cut heals itself:
        // no fsync, which would cost more than the drawing. The rename replaces
        // the old image atomically, so it is not deleted first.
        if (Result<void> written
            = folder.writeImage(preset.fileName(), stamp.value().png, WriteDurability::Regenerable);
            !written)
            return written;
        cache.remember(*folder.filePath(preset), stamp.value().image);
        return {};
    };

    QDateTime lastCreated;
    for (qsizetype index = 0; index < definitions.size(); ++index) {
        const BuiltinStampDefinition& definition = definitions.at(index);
        const auto it = std::find_if(presets.begin(), presets.end(),
            [&](const StampPreset& preset) { return preset.builtinKey() == definition.key; });
        if (it != presets.end()) {
            if (outcome.result = writeImage(index, *it); !outcome.result)
                return outcome;
            if (it->displayName() != definition.displayName) {
                it->setDisplayName(definition.displayName);
                outcome.entriesChanged = true;
            }
            continue;
        }
        // Entries made in one run get strictly increasing times so the newest
        // one sorts first even on a coarse or fast clock.
        QDateTime createdAt = now();
        if (lastCreated.isValid() && createdAt <= lastCreated)
            createdAt = lastCreated.addMSecs(1);
        lastCreated = createdAt;
        const StampPreset preset(definition.displayName, builtinFileName(definition.key), std::nullopt, createdAt,
            std::nullopt, definition.key);
        if (outcome.result = writeImage(index, preset); !outcome.result)
            return outcome;
        presets.append(preset);
        outcome.entriesChanged = true;
    }
    return outcome;
}

} // namespace markwell
