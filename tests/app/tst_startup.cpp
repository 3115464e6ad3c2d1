// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real program headless with empty data and config folders.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

// The five names the first start must leave in the stamps folder. firstStartCreatesLibrary expects
// exactly this set, and secondStartWritesNothing hashes each one.
const QStringList builtinFiles { "builtin-eingegangen-heute.png", "builtin-erledigt.png", "builtin-erledigt-heute.png",
    "builtin-archiviert.png", "builtin-geprueft.png" };

// A file that cannot be opened gives an empty array instead of a failure, so a missing file
// compares equal to another missing file.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private:
    // This one temporary folder is shared by every test function, and QtTest runs them in
    // declaration order. That is why secondStartWritesNothing finds the library that
    // firstStartCreatesLibrary made.
    QTemporaryDir m_home;

    // Each child process puts its data, config and cache under m_home, so nothing from the user's
    // real folders leaks in. The offscreen platform lets it run without a display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_home.filePath("home"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        return env;
    }
    QString stampsDir() const { return m_home.filePath("data/Markwell/Stamps"); }
    QString metadataPath() const { return m_home.filePath("data/Markwell/stamp-library.json"); }

    // Starts the program, waits until `ready` holds (the program has then
    // installed its signal handling), asks it to close.
    void runOnce(const std::function<bool()>& ready)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(MARKWELL_BINARY), {});
        QVERIFY2(process.waitForStarted(MARKWELL_TRY_TIMEOUT_MS), qPrintable(process.errorString()));
        // QTRY_VERIFY polls ready() while processing events until the timeout. Terminating before
        // ready() holds could hit the program before it handles the signal.
        QTRY_VERIFY(ready());
        process.terminate();
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        // A SIGTERM the program did not catch would end it with CrashExit, so these two checks
        // show it shut down on its own.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    // The folders exist but stay empty, so the first start has to create the Markwell folders
    // inside data itself.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        for (const char* sub : { "home", "data", "config", "cache" })
            QVERIFY(QDir().mkpath(m_home.filePath(sub)));
    }

    void firstStartCreatesLibrary()
    {
        runOnce([this] {
            return QFileInfo::exists(metadataPath())
                && QDir(stampsDir()).entryList({ "*.png" }, QDir::Files).size() == 5;
        });
        // Both lists are sorted, so the comparison ignores the order in which the folder lists its
        // entries.
        QStringList files = QDir(stampsDir()).entryList({ "*.png" }, QDir::Files);
        QStringList expected = builtinFiles;
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
        for (const QString& name : builtinFiles) {
            const QImage image(QDir(stampsDir()).filePath(name));
            QVERIFY2(!image.isNull(), qPrintable(name));
            const bool dated = name.endsWith("-heute.png");
            // The aspect ratio is checked by cross-multiplying, with no division. An undated 1180
            // × 260 image gives 1180·260 = 260·1180, and so does 590 × 130. A dated image needs
            // 320 in place of 260.
            QCOMPARE(image.width() * (dated ? 320 : 260), image.height() * 1180);
        }
        QFile metadata(metadataPath());
        QVERIFY(metadata.open(QIODevice::ReadOnly));
        const QByteArray text = metadata.readAll();
        // The exact leading bytes fix the layout: an array, two-space indentation, and builtinKey
        // as the first key of the first object.
        QVERIFY(text.startsWith("[\n  {\n    \"builtinKey\" : \""));
        // One builtinKey per built-in image.
        QCOMPARE(text.count("\"builtinKey\""), 5);
    }

    // The built-in images are today's already: a second start writes nothing.
    void secondStartWritesNothing()
    {
        // Hashes catch changed bytes. Modification times catch a rewrite that put back the same
        // bytes.
        QStringList files = builtinFiles;
        for (QString& name : files)
            name = QDir(stampsDir()).filePath(name);
        files.append(metadataPath());
        QList<QByteArray> hashes;
        QList<QDateTime> times;
        for (const QString& file : std::as_const(files)) {
            hashes.append(fileHash(file));
            times.append(QFileInfo(file).lastModified());
        }
        QProcess process;
        QProcessEnvironment env = environment();
        // With this variable the program quits by itself once shown, so no terminate() is needed.
        // waitForFinished also fails if the start fails.
        env.insert("MARKWELL_QUIT_WHEN_SHOWN", "1");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MARKWELL_BINARY), {});
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        QCOMPARE(process.exitCode(), 0);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(fileHash(files.at(i)), hashes.at(i));
            QCOMPARE(QFileInfo(files.at(i)).lastModified(), times.at(i));
        }
    }

    // `markwell FILE.pdf` opens the file as the open dialog would: its name
    // in the title, the same status texts, the same failure.
    void opensTheFileGiven_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("a PDF") << true;
        QTest::newRow("not a PDF") << false;
    }

    void opensTheFileGiven()
    {
        QFETCH(bool, readable);
        QTemporaryDir files;
        QVERIFY(files.isValid());
        // A space and a non-ASCII letter in the name test argument and title handling. The name is
        // passed relative to the working folder set below.
        const QString name = QStringLiteral("Befund vom März.pdf");
        // The readable row has two empty pages; the other row is plain text carrying the same
        // name.
        const QString path = readable ? markwell::test::writeFixturePdf(files.path(), { {}, {} }, { name })
                                      : markwell::test::writeNotAPdf(files.path(), name);
        QProcess process;
        QProcessEnvironment env = environment();
        env.insert("MARKWELL_QUIT_WHEN_SHOWN", "1");
        env.insert("MARKWELL_PRINT_STATE", "1");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(files.path());
        process.start(QStringLiteral(MARKWELL_BINARY), { name }); // relative to the working folder
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        if (readable) {
            // The printed title keeps the [*] marker before the program name.
            QVERIFY2(output.contains(QStringLiteral("title: ") + name + QStringLiteral("[*] – Markwell\n")),
                qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("status: PDF geladen: ") + name), qPrintable(output));
        } else {
            QVERIFY2(output.contains(QStringLiteral("title: Markwell\n")), qPrintable(output));
            QVERIFY2(output.contains(
                         QStringLiteral("status: PDF konnte nicht geladen werden: Die Datei ist keine PDF-Datei.\n")),
                qPrintable(output));
        }
        // A failed open leaves the given file in place.
        QVERIFY(QFileInfo::exists(path));
    }

    // The desktop entry's "last PDF" action: `markwell --last` opens the
    // file opened last, as long as it is there.
    void reopensTheLastFile()
    {
        QTemporaryDir files;
        QVERIFY(files.isValid());
        const QString name = QStringLiteral("Zuletzt.pdf");
        const QString path = markwell::test::writeFixturePdf(files.path(), { {} }, { name });
        // An empty result on a timeout or a nonzero exit makes every following contains() check
        // fail.
        const auto run = [&](const QStringList& arguments) {
            QProcess process;
            QProcessEnvironment env = environment();
            env.insert("MARKWELL_QUIT_WHEN_SHOWN", "1");
            env.insert("MARKWELL_PRINT_STATE", "1");
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(MARKWELL_BINARY), arguments);
            if (!process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS) || process.exitCode() != 0)
                return QString();
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        QVERIFY(run({ path }).contains(QStringLiteral("status: PDF geladen: ") + name));
        // Runs share m_home's config, so the second run finds the path that the first one opened.
        const QString again = run({ QStringLiteral("--last") });
        QVERIFY2(again.contains(QStringLiteral("status: PDF geladen: ") + name), qPrintable(again));
        // With the file gone, --last reports that nothing was opened last instead of failing.
        QVERIFY(QFile::remove(path));
        const QString gone = run({ QStringLiteral("--last") });
        QVERIFY2(gone.contains(QStringLiteral("status: Noch keine PDF-Datei zuletzt geöffnet.")), qPrintable(gone));
    }

    void moreThanOneFileIsAMistake()
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        // The files need not exist, since the test expects the arguments to be rejected with exit
        // code 2 and the usage line.
        process.start(QStringLiteral(MARKWELL_BINARY), { "a.pdf", "b.pdf" });
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("markwell [DATEI.pdf]"));
    }

    // The version and the usage need no display: a package check or a
    // script on a server asks for them.
    void versionAndHelpWithoutDisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("expected");
        // MARKWELL_VERSION is joined to the literal at compile time.
        QTest::newRow("--version") << QStringLiteral("--version") << QByteArray("markwell " MARKWELL_VERSION "\n");
        QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("Aufruf: markwell [DATEI.pdf]\n");
    }

    void versionAndHelpWithoutDisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, expected);
        QProcess process;
        QProcessEnvironment env = environment();
        // With no platform or display variables, a run that tried to open a window would fail, so
        // success shows these options never need one.
        for (const char* name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            env.remove(name);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MARKWELL_BINARY), { argument });
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QByteArray output = process.readAllStandardOutput();
        QVERIFY2(output.startsWith(expected), output.constData());
        // Nothing may appear on stderr, not even a platform warning.
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    void withoutDisplayExplainsAndExits_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no display set") << QString();
        // A display name that nothing is expected to answer, as opposed to no DISPLAY at all.
        QTest::newRow("display that does not answer") << QStringLiteral(":97");
    }

    void withoutDisplayExplainsAndExits()
    {
        QFETCH(QString, display);
        QProcess process;
        QProcessEnvironment env = environment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MARKWELL_BINARY), {});
        QVERIFY(process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        // Both rows must exit with 2 and point to xvfb-run on stderr.
        QVERIFY(process.readAllStandardError().contains("xvfb-run"));
    }
};

MARKWELL_TEST_MAIN(TestStartup, QCoreApplication)
#include "tst_startup.moc"
