// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a PDF with qpdf and reading its page geometry.
#include "platform/PdfDocumentImpl.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>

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

Result<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorKind::pdfUnreadable, file.errorString());
    QByteArray bytes = file.readAll();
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
        if (!node.isDictionary())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<QPDF> parsePdf(const QByteArray& bytes, const QString& description)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(true);
    // No copy: qpdf reads the QByteArray's storage in place.
    pdf->processMemoryFile(description.toLocal8Bit().constData(), bytes.constData(), static_cast<size_t>(bytes.size()));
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
    // The preparing thread works on the implementation.
    m_impl->waitUntilPrepared();
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::open(const QString& path)
{
    Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return bytes.error();
    return openData(bytes.value(), path);
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::openForViewing(const QString& path)
{
    Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return bytes.error();
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = bytes.value();
    std::optional<PageGeometry> first;
    try {
        impl->qpdf = parsePdf(impl->bytes, path);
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
    impl->preparation = QtConcurrent::run([preparing] {
        QList<PageGeometry> pages;
        try {
            for (auto& page : QPDFPageDocumentHelper(*preparing->qpdf).getAllPages())
                pages.append(readPageGeometry(page));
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

std::optional<Error> PdfDocument::preparationError() const
{
    return isPrepared() ? m_impl->preparationError : std::nullopt;
}

PdfDocument::Impl& PdfDocument::impl() const
{
    m_impl->waitUntilPrepared();
    return *m_impl;
}

Result<std::shared_ptr<PdfDocument>> PdfDocument::openData(const QByteArray& bytes, const QString& path)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = bytes;
    try {
        impl->qpdf = parsePdf(impl->bytes, path.isEmpty() ? QStringLiteral("memory") : path);
        // A file without a page tree is not a document we can show; one
        // whose tree is present but empty is (it simply has no pages).
        if (!impl->qpdf->getRoot().getKey("/Pages").isDictionary())
            return openFailure(bytes);
        for (auto& page : QPDFPageDocumentHelper(*impl->qpdf).getAllPages())
            impl->pages.append(readPageGeometry(page));
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            return Error(ErrorKind::pdfEncrypted);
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
    return m_impl->bytes;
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
