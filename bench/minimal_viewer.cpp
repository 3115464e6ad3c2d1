// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of the page benchmarks: the least a poppler-qt6 viewer does. It
// renders in its own process, one page image at a time, fitted into a window
// the size of Markwell's document area, and links only Qt Widgets and poppler.
//
//   bench_minimal_viewer first FILE     ends once page 1 is painted
//   bench_minimal_viewer page FILE N    shows pages 1 … N+1, each painted,
//                                       then prints "rss_kib 0"
#include <poppler-qt6.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Markwell's smallest window less its sidebar column and toolbar.
const QSize kArea(1220 - 362, 800 - 60);

class Viewer : public QWidget {
public:
    explicit Viewer(std::unique_ptr<Poppler::Document> document)
        : m_document(std::move(document))
    {
        m_document->setRenderHint(Poppler::Document::Antialiasing);
        m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    void showPage(int index)
    {
        std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (!page)
            return;
        const QSizeF points = page->pageSizeF();
        const double scale = std::min(width() / points.width(), height() / points.height());
        m_image = page->renderToImage(72.0 * scale, 72.0 * scale);
        m_painted = false;
        update();
    }
    bool painted() const { return m_painted; }
    std::function<void()> onFirstPagePaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.drawImage(QPointF((width() - m_image.width()) / 2.0, (height() - m_image.height()) / 2.0), m_image);
        if (!m_image.isNull() && !m_painted) {
            m_painted = true;
            if (onFirstPagePaint)
                std::exchange(onFirstPagePaint, nullptr)();
        }
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
    QImage m_image;
    bool m_painted = false;
};

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(args.at(2));
    if (!document || document->isLocked())
        return 1;
    Viewer viewer(std::move(document));
    viewer.resize(kArea);
    viewer.show();
    if (args.at(1) == QLatin1String("first")) {
        viewer.onFirstPagePaint = [] {
            // As Markwell does for the benchmark: the time since the start mark.
            const qint64 start = qEnvironmentVariable("MARKWELL_BENCH_T0").toLongLong();
            timespec now {};
            if (start > 0 && ::clock_gettime(CLOCK_MONOTONIC, &now) == 0)
                std::printf(
                    "first page: %.1f ms\n", double(qint64(now.tv_sec) * 1000000000 + now.tv_nsec - start) / 1e6);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        };
        viewer.showPage(0);
        return app.exec();
    }
    const int pages = args.value(3).toInt();
    for (int page = 0; page <= pages; ++page) {
        viewer.showPage(page);
        while (!viewer.painted())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::printf("%lld 0\n", residentKib());
    return 0;
}
