// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a PDF with qpdf and reading its page geometry.
#include "platform/PdfDocumentImpl.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <stdexcept>

namespace markwell {

namespace {

// Viewers fall back to US Letter when a page has no usable media box.
const QRectF defaultMediaBox(0, 0, 612, 792);

std::optional<QRectF> rectangleOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const auto r = box.getArrayAsRectangle();
    const double left = std::min(r.llx, r.urx), right = std::max(r.llx, r.urx);
    const double bottom = std::min(r.lly, r.ury), top = std::max(r.lly, r.ury);
    if (!(right > left) || !(top > bottom))
        return std::nullopt;
    return QRectF(left, bottom, right - left, top - bottom);
}

// Readers accept the header anywhere in the first kilobyte.
bool hasPdfHeader(const QByteArray& bytes)
{
    return bytes.left(1024).contains("%PDF-");
}

Error openFailure(const QByteArray& bytes)
{
    return Error(hasPdfHeader(bytes) ? ErrorKind::pdfDamaged : ErrorKind::pdfNotPdf);
}

// Whether the tree under `node` is what every reader reads alike: typed
// nodes whose counts are true, each page once, each kid's /Parent its node.
// Adds the pages found to `pages`.
bool soundTree(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, qint64& pages, const std::atomic<bool>* stop,
    PlainObjects* plain, int depth = 0)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    if (depth > 64 || !node.isDictionary() || !node.isIndirect() || !seen.insert(node.getObjGen()).second)
        return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!node.getKey("/Type").isNameAndEquals("/Pages") || !kids.isArray())
        return false;
    const qint64 before = pages;
    for (QPDFObjectHandle kid : kids.aitems()) {
        if (plain)
            plain->preload(kid.getObjGen());
        if (stopped() || !kid.isDictionary() || !kid.isIndirect() || !kid.getKey("/Parent").isSameObjectAs(node))
            return false;
        if (kid.getKey("/Type").isNameAndEquals("/Page")) {
            if (!seen.insert(kid.getObjGen()).second)
                return false;
            ++pages;
        } else if (!soundTree(kid, seen, pages, stop, plain, depth + 1)) {
            return false;
        }
    }
    QPDFObjectHandle count = node.getKey("/Count");
    return count.isInteger() && count.getIntValue() == pages - before;
}

// Makes the tree sound as qpdf read it (qpdf has already split pages
// listed twice): types, parents and true counts; inherited attributes stay
// on the nodes. Returns the node's page count.
qint64 mendTree(QPDFObjectHandle node, const QPDFObjectHandle& parent, std::set<QPDFObjGen>& seen, int depth = 0)
{
    node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    if (parent.isInitialized())
        node.replaceKey("/Parent", parent);
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    qint64 pages = 0;
    QPDFObjectHandle kids = node.getKey("/Kids");
    for (QPDFObjectHandle kid : kids.isArray() ? kids.getArrayAsVector() : std::vector<QPDFObjectHandle>()) {
        if (!kid.isDictionary() || !kid.isIndirect() || !seen.insert(kid.getObjGen()).second)
            continue;
        const bool isNode = kid.hasKey("/Kids") && !kid.getKey("/Type").isNameAndEquals("/Page");
        if (isNode && depth < 64) {
            pages += mendTree(kid, node, seen, depth + 1);
        } else if (!isNode) {
            kid.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            kid.replaceKey("/Parent", node);
            ++pages;
        } else {
            continue;
        }
        kept.appendItem(kid);
    }
    node.replaceKey("/Kids", kept);
    node.replaceKey("/Count", QPDFObjectHandle::newInteger(pages));
    return pages;
}

QByteArray written(QPDF& pdf, bool keepEncryption)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setPreserveEncryption(keepEncryption);
    // The file's ID from its content, not from the clock: the same file
    // opened twice gives the same bytes. qpdf cannot do so for an output
    // that stays encrypted.
    writer.setDeterministicID(!(keepEncryption && pdf.isEncrypted()));
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// A repaired parse written out whole, its page tree and catalog mended.
QByteArray repairedRewrite(QPDF& pdf)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!root.isIndirect()) {
        root = pdf.makeIndirectObject(root);
        trailer.replaceKey("/Root", root);
    }
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
    QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle tree = root.getKey("/Pages");
    std::set<QPDFObjGen> seen { tree.getObjGen() };
    mendTree(tree, {}, seen);
    tree.removeKey("/Parent");
    pdf.updateAllPagesCache();
    // qpdf writes the true /Size only where the trailer has one.
    if (!trailer.getKey("/Size").isInteger())
        trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
    return written(pdf, true);
}

// Asks for huge pages for the whole 2 MiB blocks of a fresh buffer. Memory
// touched for the first time costs a page fault per 4 KiB page, which on
// some virtual machines makes reading a long file into memory take several
// times as long as copying it.
void preferHugePages(char* data, qint64 size)
{
    constexpr quintptr block = 2 * 1024 * 1024;
    const quintptr start = quintptr(data);
    const quintptr begin = (start + block - 1) & ~(block - 1);
    const quintptr end = (start + quintptr(size)) & ~(block - 1);
    if (end > begin)
        ::madvise(data + (begin - start), end - begin, MADV_HUGEPAGE); // a hint; failure changes nothing
}

// How much less urgent preparing a document is than the rest of the
// program (a nice value; a thread can lower its priority but not raise it
// back, so it prepares in a pool of its own).
constexpr int kPreparationNice = 10;

QThreadPool& preparationPool()
{
    static QThreadPool pool;
    return pool;
}

Result<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorKind::pdfUnreadable, file.errorString());
    QByteArray bytes;
    const qint64 size = file.size();
    if (size > 0 && size < std::numeric_limits<qsizetype>::max() / 2) {
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        preferHugePages(bytes.data(), size);
        const qint64 read = file.read(bytes.data(), size);
        if (read >= 0)
            bytes.truncate(qsizetype(read));
        // A file that grew meanwhile is read to its end.
        if (read == size && file.error() == QFileDevice::NoError)
            bytes.append(file.readAll());
    } else {
        bytes = file.readAll(); // a pipe or a special file, without a size
    }
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorKind::pdfUnreadable, file.errorString());
    return bytes;
}

// The first page found the quick way: down the first kids of a plain page
// tree. Empty for anything else (the full walk then decides), so the quick
// way never shows a page the full walk would not put first.
std::optional<PageGeometry> firstLeafGeometry(QPDF& pdf, qint64* statedCount)
{
    QPDFObjectHandle node = pdf.getRoot().getKey("/Pages");
    if (!node.isDictionary())
        return std::nullopt;
    QPDFObjectHandle count = node.getKey("/Count");
    if (!count.isInteger() || count.getIntValue() < 1)
        return std::nullopt;
    *statedCount = count.getIntValue();
    for (int depth = 0; depth < 64; ++depth) {
        QPDFObjectHandle type = node.getKey("/Type");
        if (type.isNameAndEquals("/Page") && !node.hasKey("/Kids")) {
            QPDFPageObjectHelper page(node);
            return readPageGeometry(page);
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!type.isNameAndEquals("/Pages") || !kids.isArray() || kids.getArrayNItems() == 0)
            return std::nullopt;
        node = kids.getArrayItem(0);
        if (!node.isDictionary() || !node.isIndirect())
            return std::nullopt;
    }
    return std::nullopt;
}

// Whether qpdf read the file as it is, and its page tree is one every
// reader reads alike.
bool isSound(QPDF& pdf, PlainObjects* plain, const std::atomic<bool>* stop = nullptr)
{
    QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
    std::set<QPDFObjGen> seen;
    qint64 pages = 0;
    return pdf.getTrailer().getKey("/Root").isIndirect() && soundTree(tree, seen, pages, stop, plain)
        && qint64(QPDFPageDocumentHelper(pdf).getAllPages().size()) == pages && !pdf.anyWarnings();
}

// The file repaired, its page tree mended, written out whole. Throws when
// not even repair finds a page tree.
QByteArray repairedBytes(const QByteArray& bytes, const QString& description, const QString& password)
{
    std::unique_ptr<QPDF> repaired = parsePdf(bytes, description, password, true);
    // A file without a page tree is not a document we can show; one whose
    // tree is present but empty is (it simply has no pages).
    if (!repaired->getRoot().getKey("/Pages").isDictionary())
        throw std::runtime_error("no page tree");
    return repairedRewrite(*repaired);
}

} // namespace

std::unique_ptr<QPDF> parsePdf(
    const QByteArray& bytes, const QString& description, const QString& password, bool repair)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(repair);
    // No copy: qpdf reads the QByteArray's storage in place.
    pdf->processMemoryFile(description.toLocal8Bit().constData(), bytes.constData(), static_cast<size_t>(bytes.size()),
        password.isEmpty() ? nullptr : password.toUtf8().constData());
    return pdf;
}

PageGeometry readPageGeometry(QPDFPageObjectHelper& page)
{
    PageGeometry geometry;
    geometry.mediaBox = rectangleOf(page.getAttribute("/MediaBox", false)).value_or(defaultMediaBox);
    geometry.cropBox = geometry.mediaBox;
    if (const auto crop = rectangleOf(page.getAttribute("/CropBox", false))) {
        const QRectF visible = crop->intersected(geometry.mediaBox);
        if (!visible.isEmpty())
            geometry.cropBox = visible;
    }
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger())
        geometry.rotation = normalizedRotation(rotate.getIntValue());
    else if (rotate.isReal())
        geometry.rotation = normalizedRotation(std::llround(rotate.getNumericValue()));
    return geometry;
}

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

PdfDocument::~PdfDocument()
{
    // The preparing thread works on the implementation; the walk over a
    // long page tree stops at the next page.
    m_impl->abandoned.store(true, std::memory_order_relaxed);
    m_impl->waitUntilPrepared();
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::open(const QString& path, const QString& password)
{
    Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return bytes.error();
    return openData(bytes.value(), path, password);
}

Result<QByteArray> PdfDocument::readFile(const QString& path)
{
    return readWholeFile(path);
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::openForViewing(const QString& path, const QString& password)
{
    Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return bytes.error();
    // The renderer of a document opened with a password needs its
    // decrypted rewrite at once, which means reading all of it.
    if (!password.isEmpty())
        return openData(bytes.value(), path, password);
    return openDataForViewing(bytes.value(), path);
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::openDataForViewing(const QByteArray& bytes, const QString& path)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = bytes;
    std::optional<PageGeometry> first;
    try {
        impl->qpdf = parsePdf(impl->bytes, path, {}, false);
        first = firstLeafGeometry(*impl->qpdf, &impl->statedPageCount);
        if (impl->qpdf->anyWarnings())
            first.reset(); // repaired: the full open decides what the document is
    } catch (const std::exception&) {
        first.reset(); // the full open says why
    }
    if (!first)
        return openData(impl->bytes, path);

    // The walk over every page is most of an open's time for a long
    // document; its qpdf is handed to the preparing thread, and back only
    // through `prepared`.
    impl->firstPage = *first;
    impl->prepared = false;
    Impl* preparing = impl.get();
    impl->preparation = QtConcurrent::run(&preparationPool(), [preparing] {
        // Behind the first page, which the render worker and the window
        // work on meanwhile: on a busy machine they come first.
        ::setpriority(PRIO_PROCESS, ::gettid(), kPreparationNice);
        QList<PageGeometry> pages;
        try {
            // Its index of the file's objects takes a while for a long
            // document and only the walk below needs it.
            preparing->plain = std::make_unique<PlainObjects>(*preparing->qpdf, preparing->bytes);
            const bool sound = isSound(*preparing->qpdf, preparing->plain.get(), &preparing->abandoned);
            if (preparing->abandoned) {
                preparing->prepared.store(true, std::memory_order_release);
                return;
            }
            if (!sound) {
                // Mended now, before anything is written from it.
                preparing->mendedBytes = repairedBytes(preparing->bytes, preparing->path, {});
                preparing->plain.reset();
                preparing->qpdf = parsePdf(preparing->mendedBytes, preparing->path, {}, false);
                preparing->plain = std::make_unique<PlainObjects>(*preparing->qpdf, preparing->mendedBytes);
                preparing->repaired = true;
            }
            for (auto& page : QPDFPageDocumentHelper(*preparing->qpdf).getAllPages()) {
                if (preparing->abandoned.load(std::memory_order_relaxed))
                    break;
                pages.append(readPageGeometry(page));
            }
        } catch (const std::exception&) {
            pages = { preparing->firstPage };
            preparing->preparationError = openFailure(preparing->bytes);
        }
        preparing->pages = std::move(pages);
        preparing->prepared.store(true, std::memory_order_release);
    });
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

bool PdfDocument::isPrepared() const
{
    return m_impl->prepared.load(std::memory_order_acquire);
}

void PdfDocument::waitUntilPrepared() const
{
    m_impl->waitUntilPrepared();
}

QFuture<void> PdfDocument::preparation() const
{
    return isPrepared() ? QtFuture::makeReadyFuture() : m_impl->preparation;
}

std::optional<Error> PdfDocument::preparationError() const
{
    return isPrepared() ? m_impl->preparationError : std::nullopt;
}

PdfDocument::Impl& PdfDocument::impl() const
{
    m_impl->waitUntilPrepared();
    return *m_impl;
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::openData(
    const QByteArray& bytes, const QString& path, const QString& password)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = bytes;
    impl->password = password;
    const QString description = path.isEmpty() ? QStringLiteral("memory") : path;
    const auto passwordError
        = [&] { return Error(password.isEmpty() ? ErrorKind::pdfEncrypted : ErrorKind::pdfWrongPassword); };
    // First as it is, with no repair: a sound file is then kept byte for
    // byte and the copy appends to it.
    try {
        impl->qpdf = parsePdf(impl->bytes, description, password, false);
        impl->plain = std::make_unique<PlainObjects>(*impl->qpdf, impl->bytes);
        if (!isSound(*impl->qpdf, impl->plain.get())) {
            impl->plain.reset();
            impl->qpdf.reset();
        }
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            return passwordError();
        impl->plain.reset();
        impl->qpdf.reset();
    } catch (const std::exception&) {
        impl->plain.reset();
        impl->qpdf.reset();
    }
    try {
        if (!impl->qpdf) {
            impl->bytes = repairedBytes(impl->bytes, description, password);
            impl->repaired = true;
            impl->qpdf = parsePdf(impl->bytes, description, password, false);
            impl->plain = std::make_unique<PlainObjects>(*impl->qpdf, impl->bytes);
        }
        for (auto& page : QPDFPageDocumentHelper(*impl->qpdf).getAllPages())
            impl->pages.append(readPageGeometry(page));
        // The renderer gets no password: it is given the document decrypted.
        if (!password.isEmpty() && impl->qpdf->isEncrypted())
            impl->displayBytes = written(*parsePdf(impl->bytes, description, password, false), false);
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            return passwordError();
        return openFailure(bytes);
    } catch (const std::exception&) {
        return openFailure(bytes);
    }
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

QString PdfDocument::filePath() const
{
    return m_impl->path;
}

const QByteArray& PdfDocument::data() const
{
    m_impl->waitUntilPrepared();
    return m_impl->mendedBytes.isEmpty() ? m_impl->bytes : m_impl->mendedBytes;
}

const QByteArray& PdfDocument::displayData() const
{
    return m_impl->displayBytes.isEmpty() ? m_impl->bytes : m_impl->displayBytes;
}

bool PdfDocument::wasRepaired() const
{
    m_impl->waitUntilPrepared();
    return m_impl->repaired;
}

qint64 PdfDocument::pageCount() const
{
    return isPrepared() ? m_impl->pages.size() : m_impl->statedPageCount;
}

std::optional<PdfPage> PdfDocument::page(qint64 index) const
{
    if (index == 0 && !isPrepared())
        return PdfPage { 0, m_impl->firstPage };
    m_impl->waitUntilPrepared();
    if (index < 0 || index >= m_impl->pages.size())
        return std::nullopt;
    return PdfPage { index, m_impl->pages.at(index) };
}

} // namespace markwell
