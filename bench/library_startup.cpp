// SPDX-License-Identifier: GPL-3.0-or-later
// Times the stamp library's construction (built-in set-up included) for an
// empty library and for one with many imported entries; prints medians.
// Usage: bench_library_startup [--entries N] [--runs R]
#include "library/BuiltinStamps.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"
#include "platform/StampFonts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace markwell;

namespace {

// Times one call of `action` on a monotonic timer and converts nanoseconds to milliseconds, so
// durations under a millisecond keep their fractional part.
double milliseconds(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.nsecsElapsed() / 1e6;
}

// Sorts its own copy of the list and takes the middle value, or the mean of the two middle values
// for an even count: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Only `action` is timed. `prepare` runs before each run, outside the timer, so resetting state
// never adds to the figures.
QList<double> repeat(int runs, const std::function<void()>& prepare, const std::function<void()>& action)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        times.append(milliseconds(action));
    }
    return times;
}

void print(const char* label, const QList<double>& times)
{
    // Both min_element and max_element dereference their result, so `times` must hold at least one
    // value; main clamps the run count to at least 1.
    std::printf("%-52s median %7.1f ms   min %7.1f   max %7.1f   (%lld runs)\n", label, median(times),
        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
        static_cast<long long>(times.size()));
}

// Imported entries with tiny PNGs, as a metadata file's bytes.
QByteArray seedImported(const QString& stamps, int count)
{
    // One PNG is encoded once, and its bytes are written as the image file of every entry.
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 255));
    const QByteArray png = *encodePng(image);
    QList<StampPreset> presets;
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const QUuid id = QUuid::createUuid();
        // Spreads the two timestamps over the entries. For i = 1000 the first is base plus 7000 %
        // 5000 = 2000 seconds. The second is base itself whenever i is a multiple of 3, and base
        // plus i seconds otherwise.
        presets.append(StampPreset(QStringLiteral("Stempel %1").arg(i), uuidText(id) + QStringLiteral(".png"), id,
            base.addSecs(i * 7 % 5000), base.addSecs(i % 3 ? i : 0)));
        QFile file(stamps + QLatin1Char('/') + presets.last().fileName());
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    // Only the images go to disk here. The metadata comes back as bytes so that main can write it
    // again before each timed run.
    return encodeStampPresets(presets);
}

} // namespace

int main(int argc, char** argv)
{
    // The store uses the per-user folders; point them at a scratch folder first.
    QTemporaryDir scratch;
    // QStandardPaths reads these variables, so they must be set before the application and any
    // library exist. The scratch folder and everything under it go away when `scratch` is
    // destroyed at the end of main.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    // Falls back to the offscreen platform only when the caller has not chosen one, so the
    // benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({ "entries", "Imported entries of the large library.", "N", "1000" });
    parser.addOption({ "runs", "Runs per case.", "R", "15" });
    parser.process(app);
    const int entries = parser.value("entries").toInt();
    // An unparsable `--runs` gives 0, which the clamp raises to 1. An unparsable `--entries` gives
    // 0 entries.
    const int runs = std::max(1, parser.value("runs").toInt());

    const QString root = scratch.path() + QStringLiteral("/data/Markwell");
    const QString stamps = root + QStringLiteral("/Stamps");
    // Removes the library's data folder and the config folder, so the next construction is a first
    // start.
    const auto wipe = [&] {
        QDir(root).removeRecursively();
        QDir(scratch.path() + QStringLiteral("/config")).removeRecursively();
    };
    // The library is built and destroyed inside the timed lambda, so its destruction counts in
    // each figure.
    const auto construct = [] { StampLibrary library; };

    std::printf("Stamp library start-up (%d px per point)\n", builtin::pixelsPerPoint);
    print("font loading (once per process)", { milliseconds([] { loadStampFonts(); }) });

    // Where the set-up's time goes.
    const QList<BuiltinStampDefinition> definitions = builtinDefinitions(QDateTime::currentDateTime());
    // The drawing case fills this list and the encode cases reuse it. Clearing it before each run
    // keeps it at the five images of the last run.
    QList<QImage> images;
    print("draw five images",
        repeat(
            runs, [&] { images.clear(); },
            [&] {
                for (const BuiltinStampDefinition& d : definitions)
                    images.append(makeBuiltinStampImage(d.title, d.subtitle, d.tint));
            }));
    print("encode five PNGs (Qt writer) one after another",
        repeat(
            runs, [] {},
            [&] {
                for (const QImage& image : images)
                    encodePng(image);
            }));
    print("encode five PNGs (fast writer) one after another",
        repeat(
            runs, [] {},
            [&] {
                for (const QImage& image : images)
                    encodePngFast(image);
            }));
    // blockingMapped encodes the images concurrently on Qt's global thread pool and returns only
    // when all are done.
    print("encode five PNGs (fast writer) side by side",
        repeat(
            runs, [] {}, [&] { QtConcurrent::blockingMapped(images, &encodePngFast); }));
    print("encode five PNGs (Qt writer) side by side",
        repeat(
            runs, [] {}, [&] { QtConcurrent::blockingMapped(images, &encodePng); }));

    print("empty library, first start", repeat(runs, wipe, construct));
    // Nothing is removed between these runs, so each construction finds the state left by the one
    // before it.
    print("empty library, restart same day",
        repeat(
            runs, [] {}, construct));

    wipe();
    // seedImported writes into this folder, so the folder must exist first.
    QDir().mkpath(stamps);
    const QByteArray metadata = seedImported(stamps, entries);
    // Rewrites the seeded metadata with truncation before each run, so a change one construction
    // makes to the file does not carry into the next run.
    const auto restoreMetadata = [&] {
        QFile file(root + QStringLiteral("/stamp-library.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(metadata);
    };
    char label[64];
    // snprintf cuts any label longer than 63 characters to fit the buffer.
    std::snprintf(label, sizeof label, "%d entries, built-ins added", entries);
    print(label, repeat(runs, restoreMetadata, construct));
    std::snprintf(label, sizeof label, "%d entries, restart same day", entries);
    print(label,
        repeat(
            runs, [] {}, construct));
    return 0;
}
