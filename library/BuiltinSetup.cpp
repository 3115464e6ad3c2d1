// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in set-up: deciding what to draw, drawing side by side, writing in order.
#include "library/BuiltinSetup.h"

#include "library/BuiltinStamps.h"
#include "library/ImageCache.h"
#include "library/LibraryFolder.h"
#include "platform/StampFonts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cstdio>

namespace markwell {

namespace {

// A PNG's last chunk, always the same twelve bytes.
const QByteArray pngEnd("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
const QByteArray sealKeyword("Markwell built-in");

quint32 crc32(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray bigEndian32(quint32 value)
{
    const char bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

// Everything the drawing of `definition` depends on besides the fonts.
QByteArray drawingFingerprint(const BuiltinStampDefinition& definition)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(builtin::drawingVersion) + '\n');
    hash.addData(QByteArray::number(builtin::pixelsPerPoint) + '\n');
    hash.addData(definition.title.toUtf8() + '\n');
    hash.addData(definition.subtitle ? ('+' + definition.subtitle->toUtf8()) : QByteArray("-"));
    hash.addData('\n' + definition.tint.name(QColor::HexArgb).toLatin1());
    return hash.result().toHex();
}

// The seal chunk for PNG bytes `body` (everything before the seal).
QByteArray sealChunk(const QByteArray& body, const BuiltinStampDefinition& definition)
{
    const QByteArray text = sealKeyword + '\0' + drawingFingerprint(definition) + ' '
        + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    const QByteArray typed = "tEXt" + text;
    return bigEndian32(quint32(text.size())) + typed + bigEndian32(crc32(typed));
}

// The length of sealChunk's result: the text's length is fixed.
qsizetype sealChunkSize()
{
    return 4 + 4 + sealKeyword.size() + 1 + 64 + 1 + 64 + 4;
}

} // namespace

QByteArray sealBuiltinPng(const QByteArray& png, const BuiltinStampDefinition& definition)
{
    if (!png.endsWith(pngEnd))
        return png;
    const QByteArray body = png.chopped(pngEnd.size());
    return body + sealChunk(body, definition) + pngEnd;
}

bool hasBuiltinSeal(const QByteArray& file, const BuiltinStampDefinition& definition)
{
    const qsizetype sealSize = sealChunkSize();
    if (!file.endsWith(pngEnd) || file.size() < 8 + sealSize + pngEnd.size())
        return false;
    const qsizetype bodySize = file.size() - pngEnd.size() - sealSize;
    const QByteArray body = file.first(bodySize);
    return file.sliced(bodySize, sealSize) == sealChunk(body, definition);
}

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
    const QList<BuiltinStampDefinition> definitions = builtinDefinitions(now());
    const auto entryOf = [&](const BuiltinStampDefinition& definition) {
        return std::find_if(presets.begin(), presets.end(),
            [&](const StampPreset& preset) { return preset.builtinKey() == definition.key; });
    };
    const auto fileNameOf = [&](const BuiltinStampDefinition& definition) {
        const auto it = entryOf(definition);
        return it != presets.end() ? it->fileName() : builtinFileName(definition.key);
    };

    // Drawing and encoding are the set-up's whole cost; an image whose file
    // holds, unchanged, what this definition draws is left as it is.
    QList<bool> needsDrawing;
    QList<BuiltinStampDefinition> toDraw;
    for (const BuiltinStampDefinition& definition : definitions) {
        const QString fileName = fileNameOf(definition);
        QFile file(folder.stampsDirectory() + QLatin1Char('/') + fileName);
        const bool current = LibraryFolder::isBareFileName(fileName) && file.open(QIODevice::ReadOnly)
            && hasBuiltinSeal(file.readAll(), definition);
        needsDrawing.append(!current);
        if (!current)
            toDraw.append(definition);
    }

    QList<Result<RenderedBuiltinStamp>> drawn;
    if (!toDraw.isEmpty()) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Fonts and text drawing need a GUI application; fail like a drawing failure instead of aborting.
            outcome.result = Error(ErrorKind::builtinNotDrawn);
            return outcome;
        }
        loadStampFonts();
        // The images are independent of each other, so they are made side by
        // side; writing them and everything that depends on a write stays in
        // order on this thread.
        drawn = QtConcurrent::blockingMapped(
            toDraw, [](const BuiltinStampDefinition& definition) { return renderBuiltinPng(definition); });
    }
    qsizetype nextDrawn = 0;
    const auto writeImage = [&](qsizetype index, const StampPreset& preset) -> Result<void> {
        if (!needsDrawing.at(index))
            return {};
        const Result<RenderedBuiltinStamp>& stamp = drawn.at(nextDrawn++);
        if (!stamp)
            return stamp.error();
        // A write lost to a power cut breaks the seal and is drawn again at
        // the next start, so no fsync, which would cost more than the
        // drawing. The rename replaces the old image atomically, so it is
        // not deleted first.
        if (Result<void> written = folder.writeImage(preset.fileName(),
                sealBuiltinPng(stamp.value().png, definitions.at(index)), WriteDurability::Regenerable);
            !written)
            return written;
        cache.remember(*folder.filePath(preset), stamp.value().image);
        ++outcome.imagesDrawn;
        return {};
    };

    QDateTime lastCreated;
    for (qsizetype index = 0; index < definitions.size(); ++index) {
        const BuiltinStampDefinition& definition = definitions.at(index);
        const auto it = entryOf(definition);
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
