// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the library's item models: each store operation reaches the views
// as the precise row changes it made, and the rows always equal the store's lists.
#include "library/PresetListModel.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"

#include "common/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace markwell;

namespace {

// Reduces presets to their ids, so that lists are compared by order and identity only.
QList<QUuid> ids(const QList<StampPreset>& presets)
{
    QList<QUuid> result;
    for (const StampPreset& preset : presets)
        result.append(preset.id());
    return result;
}

// Every change signal of a model, counted by kind.
struct ChangeCounts {
    // The spies record only signals emitted after construction, so each test creates ChangeCounts
    // right before the step it measures.
    explicit ChangeCounts(const QAbstractItemModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , moved(&model, &QAbstractItemModel::rowsMoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
        , layout(&model, &QAbstractItemModel::layoutChanged)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

// Builds a preset without importing it, with its file named after its id. Its last use lies
// minutesAgo before now, so a higher pool index means an older entry.
StampPreset entry(const QString& name, int minutesAgo, const QDateTime& now)
{
    const QUuid id = QUuid::createUuid();
    return StampPreset(name, uuidText(id) + QStringLiteral(".png"), id, now.addSecs(-60 * minutesAgo));
}

} // namespace

class TestPresetListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The time the library's clock returns; tests move it forward to give entries a distinct
    // order.
    QDateTime m_now;

    // The clock lambda captures this, so changes to m_now after construction still reach the
    // library.
    std::unique_ptr<StampLibrary> makeLibrary()
    {
        StampLibrary::Options options;
        options.libraryRoot = m_dir->path() + QStringLiteral("/Markwell");
        options.clock = [this] { return m_now; };
        return std::make_unique<StampLibrary>(options);
    }

    // Returns an empty path if the file cannot be opened.
    QString writePng(const QString& name)
    {
        const QString path = m_dir->filePath(name);
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(*encodePng(image));
        return path;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A fixed UTC start makes the timestamps of later comparisons exact.
        m_now = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
        // The selection and the recent list live in QSettings under this name, so they are cleared
        // here so that they do not carry over from one test to the next.
        QSettings settings(QStringLiteral("Markwell"), QStringLiteral("Markwell"));
        settings.remove(preferenceKeys::selectedPreset);
        settings.remove(preferenceKeys::recentPresets);
    }

    // Using an entry that is not first in its group moves exactly that row
    // and changes its data; nothing is inserted, removed or reset.
    void useMovesOneRow()
    {
        const auto library = makeLibrary();
        for (const char* name : { "a.png", "b.png", "c.png" }) {
            // Each import comes one minute after the previous one; the library lists the newest
            // first, which is why "a" is last.
            m_now = m_now.addSecs(60);
            QVERIFY(library->importPreset(writePng(QString::fromLatin1(name))).ok());
        }
        PresetListModel model(*library, PresetListModel::Source::Library);
        // The tester checks every signal the model emits against the item-model rules and reports
        // any breach as a QtTest failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(ids(model.presets()), ids(library->presets()));

        const QUuid oldest = library->presets().last().id(); // "a"
        ChangeCounts counts(model);
        // Advancing the clock makes the recorded use the newest timestamp.
        m_now = m_now.addSecs(60);
        library->recordUse(oldest);
        QCOMPARE(ids(model.presets()), ids(library->presets()));
        QCOMPARE(counts.moved.count(), 1);
        QCOMPARE(counts.changed.count(), 1);
        QCOMPARE(counts.inserted.count() + counts.removed.count() + counts.reset.count() + counts.layout.count(), 0);
        // Example: the rows are the built-ins at 0–4, then c at 5, b at 6 and a at 7. Using a
        // moves it from row 7 to row 5.
        QCOMPARE(model.rowOf(oldest), 5); // first among the imported, after the five built-ins
        // The moved row already carries the new lastUsedAt, which is the change that the single
        // dataChanged reported.
        QCOMPARE(model.preset(5).lastUsedAt(), m_now);
    }

    // Import inserts one row, removal removes one; choosing changes only the
    // highlight of the two rows concerned.
    void importRemoveAndChoose()
    {
        const auto library = makeLibrary();
        PresetListModel model(*library, PresetListModel::Source::Library);
        PresetListModel recent(*library, PresetListModel::Source::Recent);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester recentTester(&recent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The recent list starts empty because init removed it from the settings.
        QCOMPARE(recent.rowCount(), 0);

        ChangeCounts counts(model);
        ChangeCounts recentCounts(recent);
        const StampPreset imported = library->importPreset(writePng(QStringLiteral("Logo.png"))).value();
        QCOMPARE(counts.inserted.count(), 1);
        QCOMPARE(counts.removed.count() + counts.moved.count() + counts.reset.count(), 0);
        // Importing also counts as a use, so the recent model gets its own single insertion.
        QCOMPARE(recentCounts.inserted.count(), 1);
        QCOMPARE(ids(recent.presets()), ids(library->recentPresets()));
        // A freshly imported entry becomes the selected one.
        QVERIFY(model.isSelected(model.rowOf(imported.id())));

        const QUuid other = model.preset(0).id();
        // The spy is cleared so that only the signals caused by the selection change are counted.
        counts.changed.clear();
        library->selectPreset(other);
        // Two rows change: one loses the highlight and one gains it.
        QCOMPARE(counts.changed.count(), 2);
        for (const QList<QVariant>& signal : counts.changed) {
            // The third signal argument, the roles list, must name only SelectedRole, so views
            // re-read nothing else.
            QCOMPARE(signal.at(2).value<QList<int>>(), QList<int> { PresetListModel::SelectedRole });
            // The first signal argument is the changed range's top-left index.
            const int row = signal.at(0).toModelIndex().row();
            QVERIFY(row == model.rowOf(other) || row == model.rowOf(imported.id()));
        }
        QVERIFY(model.data(model.index(0), PresetListModel::SelectedRole).toBool());
        QVERIFY(!model.isSelected(model.rowOf(imported.id())));

        QVERIFY(library->removePreset(imported.id()).ok());
        QCOMPARE(counts.removed.count(), 1);
        // Removal also takes the entry out of the recent model, leaving it with no rows.
        QCOMPARE(recentCounts.removed.count(), 1);
        QCOMPARE(recent.rowCount(), 0);
        QCOMPARE(ids(model.presets()), ids(library->presets()));
        QCOMPARE(counts.reset.count(), 0);
    }

    // Any change of list is reached in steps the item-model rules allow,
    // ending equal to the target; a repeated id is taken once.
    void syncReachesAnyOrder_data()
    {
        // Both lists are indexes into an eight-entry pool, not ids.
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<QList<int>>("to");
        QTest::newRow("reverse") << QList<int> { 0, 1, 2, 3, 4 } << QList<int> { 4, 3, 2, 1, 0 };
        // Example: 0 and 2 stay, 1 and 3 go, 5, 6 and 7 arrive, and 2 moves ahead of 0.
        QTest::newRow("mixed") << QList<int> { 0, 1, 2, 3 } << QList<int> { 5, 2, 6, 0, 7 };
        QTest::newRow("to empty") << QList<int> { 0, 1, 2 } << QList<int> {};
        QTest::newRow("from empty") << QList<int> {} << QList<int> { 3, 1, 2 };
        // Entry 1 appears twice in the target; the model is expected to show it once, at its first
        // position: 1, 0.
        QTest::newRow("repeated id") << QList<int> { 0 } << QList<int> { 1, 0, 1 };
    }

    void syncReachesAnyOrder()
    {
        QFETCH(QList<int>, from);
        QFETCH(QList<int>, to);
        const auto library = makeLibrary();
        QList<StampPreset> pool;
        for (int i = 0; i < 8; ++i)
            pool.append(entry(QStringLiteral("E%1").arg(i), i, m_now));
        const auto pick = [&](const QList<int>& indexes) {
            QList<StampPreset> list;
            for (int i : indexes)
                list.append(pool[i]);
            return list;
        };
        PresetListModel model(*library, PresetListModel::Source::Library);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // sync is given the list directly, bypassing the library; this first call starts from an
        // empty model.
        model.sync(pick(from));
        QCOMPARE(ids(model.presets()), ids(pick(from)));
        model.sync(pick(to));
        // Keeps each index at its first occurrence, in order, giving the list the model should end
        // with.
        QList<int> unique;
        for (int i : to) {
            if (!unique.contains(i))
                unique.append(i);
        }
        QCOMPARE(ids(model.presets()), ids(pick(unique)));
    }
};

MARKWELL_TEST_MAIN(TestPresetListModel, QGuiApplication)
#include "tst_presetlistmodel.moc"
