// SPDX-License-Identifier: GPL-3.0-or-later
// Stamped copies with qpdf: the source is parsed afresh from the document's
// bytes and written back with its stream data untouched, which is far
// faster than copying pages into a new file and keeps shared resources
// (fonts, images) shared.
#include "platform/PdfStamper.h"

#include "platform/PdfDocumentImpl.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFuture>
#include <QIODevice>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace markwell {

namespace {

// What page content needs to render; everything else in the catalog
// (info, outline, names, forms, actions, structure) is not carried over.
const std::set<std::string> keptCatalogKeys { "/Type", "/Pages", "/OCProperties" };
const std::set<std::string> keptPageKeys { "/Type", "/Parent", "/Resources", "/MediaBox", "/CropBox", "/Rotate",
    "/Contents", "/Group", "/UserUnit" };

// Feeds qpdf's output to a QIODevice in large blocks; qpdf writes in tiny
// pieces. qpdf may finish pipelines from destructors, so a failure is
// recorded rather than thrown, and everything after it is dropped.
class DevicePipeline : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& device)
        : Pipeline("device", nullptr)
        , m_device(device)
    {
        m_buffer.reserve(blockSize);
    }

    void write(unsigned char const* data, size_t len) override
    {
        if (!m_error.isEmpty())
            return;
        m_buffer.append(reinterpret_cast<const char*>(data), len);
        if (m_buffer.size() >= blockSize)
            flush();
    }

    void finish() override { flush(); }

    // Empty while every byte reached the device.
    QString error() const { return m_error; }

private:
    static constexpr size_t blockSize = 1 << 18;

    void flush()
    {
        if (m_buffer.empty() || !m_error.isEmpty())
            return;
        const qint64 written = m_device.write(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
        if (written != static_cast<qint64>(m_buffer.size())) {
            m_error = m_device.errorString();
            if (m_error.isEmpty())
                m_error = QStringLiteral("incomplete write");
        }
        m_buffer.clear();
    }

    QIODevice& m_device;
    std::string m_buffer;
    QString m_error;
};

std::string deflate(const uchar* data, qsizetype size)
{
    // qCompress gives a zlib stream behind a 4-byte length; FlateDecode
    // wants the zlib stream alone.
    const QByteArray compressed = qCompress(data, size);
    return std::string(compressed.constData() + 4, static_cast<size_t>(compressed.size() - 4));
}

QPDFObjectHandle imageStream(QPDF& pdf, int width, int height, const char* colorSpace, const std::string& data)
{
    QPDFObjectHandle stream = pdf.newStream();
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    stream.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

// An image as the PDF stores it: compressed 8-bit RGB samples, and the
// compressed alpha channel when some pixel is not fully opaque.
struct EncodedImage {
    int width = 0;
    int height = 0;
    std::string rgb;
    std::string alpha; // empty when opaque
};

bool hasTransparency(const QImage& rgba)
{
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (line[4 * x + 3] != 255)
                return true;
    }
    return false;
}

EncodedImage encodeImage(const QImage& source)
{
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    const bool transparent = rgba.hasAlphaChannel() && hasTransparency(rgba);
    QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
    QByteArray alpha(transparent ? qsizetype(w) * h : 0, Qt::Uninitialized);
    uchar* rgbOut = reinterpret_cast<uchar*>(rgb.data());
    uchar* alphaOut = reinterpret_cast<uchar*>(alpha.data());
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            *rgbOut++ = line[4 * x];
            *rgbOut++ = line[4 * x + 1];
            *rgbOut++ = line[4 * x + 2];
            if (transparent)
                *alphaOut++ = line[4 * x + 3];
        }
    }
    EncodedImage encoded { w, h, deflate(reinterpret_cast<const uchar*>(rgb.constData()), rgb.size()), {} };
    if (transparent)
        encoded.alpha = deflate(reinterpret_cast<const uchar*>(alpha.constData()), alpha.size());
    return encoded;
}

QPDFObjectHandle embedImage(QPDF& pdf, const EncodedImage& encoded)
{
    QPDFObjectHandle image = imageStream(pdf, encoded.width, encoded.height, "/DeviceRGB", encoded.rgb);
    image.getDict().replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
    if (!encoded.alpha.empty()) {
        image.getDict().replaceKey(
            "/SMask", imageStream(pdf, encoded.width, encoded.height, "/DeviceGray", encoded.alpha));
    }
    return image;
}

// Plain decimal, no exponent and no "-0", as content streams require.
std::string number(double value)
{
    if (!std::isfinite(value) || std::abs(value) < 1e-9)
        return "0";
    std::string text = QByteArray::number(value, 'f', 6).toStdString();
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

void keepOnly(QPDFObjectHandle dict, const std::set<std::string>& kept)
{
    for (const std::string& key : dict.getKeys())
        if (!kept.contains(key))
            dict.removeKey(key);
}

std::string freeName(QPDFObjectHandle xobjects, qsizetype& next)
{
    std::string name;
    do
        name = "/Im" + std::to_string(next++);
    while (xobjects.hasKey(name));
    return name;
}

// Adds the drawings to pages of one output file. Objects every stamped
// page needs alike are made once and shared.
class PageStamper {
public:
    PageStamper(QPDF& pdf, const QFuture<EncodedImage>& images, qsizetype imageCount)
        : m_pdf(pdf)
        , m_images(images)
        , m_embedded(size_t(imageCount))
    {
    }

    void stamp(QPDFPageObjectHelper& page, const QList<PdfImageDrawing>& drawings)
    {
        // The page's resources may be shared with other pages or inherited;
        // this page gets its own dictionary so the new names stay its own.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();

        std::map<qsizetype, std::string> names;
        qsizetype next = 0;
        std::string content = "\nQ\n";
        for (const PdfImageDrawing& drawing : drawings) {
            if (drawing.image < 0 || drawing.image >= qsizetype(m_embedded.size()))
                continue;
            auto name = names.find(drawing.image);
            if (name == names.end()) {
                name = names.emplace(drawing.image, freeName(xobjects, next)).first;
                xobjects.replaceKey(name->second, image(drawing.image));
            }
            const QTransform& m = drawing.matrix;
            content += "q " + number(m.m11()) + " " + number(m.m12()) + " " + number(m.m21()) + " " + number(m.m22())
                + " " + number(m.dx()) + " " + number(m.dy()) + " cm " + name->second + " Do Q\n";
        }
        if (names.empty())
            return;
        resources.replaceKey("/XObject", xobjects);
        page.getObjectHandle().replaceKey("/Resources", resources);
        // The page's own content may leave the graphics state changed; the
        // images start again from page space.
        if (!m_saveState.isInitialized())
            m_saveState = m_pdf.newStream("q\n");
        page.addPageContents(m_saveState, true);
        page.addPageContents(drawingStream(content), false);
    }

private:
    QPDFObjectHandle image(qsizetype index)
    {
        QPDFObjectHandle& object = m_embedded[size_t(index)];
        if (!object.isInitialized())
            object = embedImage(m_pdf, m_images.resultAt(int(index)));
        return object;
    }

    // Pages stamped alike (same images, names and places) share one stream.
    QPDFObjectHandle drawingStream(const std::string& content)
    {
        auto it = m_drawings.find(content);
        if (it == m_drawings.end())
            it = m_drawings.emplace(content, m_pdf.newStream(content)).first;
        return it->second;
    }

    QPDF& m_pdf;
    QFuture<EncodedImage> m_images;
    std::vector<QPDFObjectHandle> m_embedded;
    QPDFObjectHandle m_saveState;
    std::map<std::string, QPDFObjectHandle> m_drawings;
};

void build(QPDF& pdf, const PdfStampJob& job, const QFuture<EncodedImage>& images)
{
    QPDFObjectHandle root = pdf.getRoot();
    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFPageObjectHelper> allPages = pages.getAllPages();

    // Annotations are drawn into the content, as a viewer shows them, so
    // that they sit beneath the stamps and nothing refers to dropped parts.
    bool anyAnnotations = false;
    for (auto& page : allPages)
        anyAnnotations = anyAnnotations || page.getObjectHandle().getKey("/Annots").getArrayNItems() > 0;
    if (anyAnnotations) {
        QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
        pages.flattenAnnotations();
    }

    pdf.getTrailer().removeKey("/Info");
    keepOnly(root, keptCatalogKeys);

    PageStamper stamper(pdf, images, job.images.size());
    for (size_t i = 0; i < allPages.size(); ++i) {
        keepOnly(allPages[i].getObjectHandle(), keptPageKeys);
        const auto drawings = job.drawingsByPage.find(qint64(i));
        if (drawings != job.drawingsByPage.end())
            stamper.stamp(allPages[i], drawings->second);
    }
}

} // namespace

PdfStampOutcome writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out)
{
    // A private parse of the same bytes: the open document stays untouched
    // and can be saved again.
    // The images are converted and compressed on another core meanwhile.
    const QFuture<EncodedImage> images = QtConcurrent::mapped(job.images, &encodeImage);
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = parsePdf(document.data(), document.filePath());
        build(*pdf, job, images);
    } catch (const std::exception& e) {
        return { PdfStampFailure::couldNotBuild, QString::fromLocal8Bit(e.what()) };
    }

    try {
        DevicePipeline pipeline(out);
        QPDFWriter writer(*pdf);
        writer.setOutputPipeline(&pipeline);
        // Copy existing streams byte for byte; decoding and recompressing
        // them is most of the cost of a plain rewrite.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        writer.setPreserveEncryption(false);
        writer.setMinimumPDFVersion("1.4"); // soft masks
        writer.write();
        pipeline.finish();
        if (!pipeline.error().isEmpty())
            return { PdfStampFailure::couldNotWrite, pipeline.error() };
    } catch (const std::exception& e) {
        return { PdfStampFailure::couldNotWrite, QString::fromLocal8Bit(e.what()) };
    }
    return {};
}

} // namespace markwell
