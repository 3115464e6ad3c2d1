// SPDX-License-Identifier: GPL-3.0-or-later
// The heap on huge pages: the region is marked for the kernel, and a thread
// started later allocates from it rather than from a heap of its own.
#include "common/TestEnvironment.h"
#include "platform/HugePageHeap.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace markwell;

namespace {

struct Mapping {
    quintptr begin = 0;
    quintptr end = 0;
    bool hugePages = false; // VmFlags "hg": marked with MADV_HUGEPAGE
};

// The process heap's mappings (a marked stretch is a mapping of its own).
QList<Mapping> heapMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QList<Mapping> heap;
    bool inHeap = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            inHeap = fields.last() == "[heap]";
            if (inHeap) {
                const QList<QByteArray> range = fields[0].split('-');
                heap.append(Mapping { range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16) });
            }
        } else if (inHeap && line.startsWith("VmFlags:")) {
            heap.last().hugePages = fields.contains("hg");
        }
    }
    return heap;
}

bool hugePagesOff()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return !setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]");
}

} // namespace

class TestHugePageHeap : public QObject {
    Q_OBJECT

private slots:
    void heapIsMarkedAndShared();
};

void TestHugePageHeap::heapIsMarkedAndShared()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer brings its own allocator");
#endif
    if (hugePagesOff())
        QSKIP("this kernel has no transparent huge pages");
    useHugePageHeap();
    const QList<Mapping> heap = heapMappings();
    const auto marked = std::find_if(heap.begin(), heap.end(), [](const Mapping& m) { return m.hugePages; });
    QVERIFY2(marked != heap.end(), "no stretch of the heap is marked for huge pages");
    QVERIFY(marked->end - marked->begin >= quintptr(2) << 20);

    // A thread started now takes its blocks from the process heap.
    quintptr block = 0;
    std::thread([&block] {
        void* p = std::malloc(1000);
        block = quintptr(p);
        std::free(p);
    }).join();
    QVERIFY(
        std::any_of(heap.begin(), heap.end(), [block](const Mapping& m) { return block >= m.begin && block < m.end; }));
}

MARKWELL_TEST_MAIN(TestHugePageHeap, QCoreApplication)
#include "tst_hugepageheap.moc"
