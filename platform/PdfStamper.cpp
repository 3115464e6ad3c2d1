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

#include <QIODevice>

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

QPDFObjectHandle imageStream(QPDF& pdf, int width, int height, const char* colorSpace, std::string data)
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

// 8-bit RGB image XObject, with a soft mask only when some pixel is not
// fully opaque.
QPDFObjectHandle embedImage(QPDF& pdf, const QImage& source)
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
    QPDFObjectHandle image
        = imageStream(pdf, w, h, "/DeviceRGB", deflate(reinterpret_cast<const uchar*>(rgb.constData()), rgb.size()));
    image.getDict().replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
    if (transparent) {
        image.getDict().replaceKey("/SMask",
            imageStream(
                pdf, w, h, "/DeviceGray", deflate(reinterpret_cast<const uchar*>(alpha.constData()), alpha.size())));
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

void stampPage(QPDF& pdf, QPDFPageObjectHelper& page, const QList<PdfImageDrawing>& drawings,
    std::vector<QPDFObjectHandle>& embedded, const QList<QImage>& images, QPDFObjectHandle saveState)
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
        if (drawing.image < 0 || drawing.image >= images.size())
            continue;
        auto name = names.find(drawing.image);
        if (name == names.end()) {
            QPDFObjectHandle& object = embedded[size_t(drawing.image)];
            if (!object.isInitialized())
                object = embedImage(pdf, images[drawing.image]);
            name = names.emplace(drawing.image, freeName(xobjects, next)).first;
            xobjects.replaceKey(name->second, object);
        }
        const QTransform& m = drawing.matrix;
        content += "q " + number(m.m11()) + " " + number(m.m12()) + " " + number(m.m21()) + " " + number(m.m22()) + " "
            + number(m.dx()) + " " + number(m.dy()) + " cm " + name->second + " Do Q\n";
    }
    if (names.empty())
        return;
    resources.replaceKey("/XObject", xobjects);
    page.getObjectHandle().replaceKey("/Resources", resources);
    // The page's own content may leave the graphics state changed; the
    // images start again from page space.
    page.addPageContents(saveState, true);
    page.addPageContents(pdf.newStream(content), false);
}

void build(QPDF& pdf, const PdfStampJob& job)
{
    QPDFObjectHandle root = pdf.getRoot();
    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFPageObjectHelper> allPages = pages.getAllPages();

    // Annotations are drawn into the content, as a viewer shows them, so
    // that they sit beneath the stamps and nothing refers to dropped parts.
    bool anyAnnotations = false;
    for (auto& page : allPages)
        anyAnnotations = anyAnnotations || page.getObjectHandle().hasKey("/Annots");
    if (anyAnnotations) {
        QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
        pages.flattenAnnotations();
    }

    pdf.getTrailer().removeKey("/Info");
    keepOnly(root, keptCatalogKeys);

    std::vector<QPDFObjectHandle> embedded(size_t(job.images.size()));
    QPDFObjectHandle saveState;
    for (size_t i = 0; i < allPages.size(); ++i) {
        keepOnly(allPages[i].getObjectHandle(), keptPageKeys);
        const auto drawings = job.drawingsByPage.find(qint64(i));
        if (drawings == job.drawingsByPage.end() || drawings->second.isEmpty())
            continue;
        if (!saveState.isInitialized())
            saveState = pdf.newStream("q\n");
        stampPage(pdf, allPages[i], drawings->second, embedded, job.images, saveState);
    }
}

} // namespace

PdfStampOutcome writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out)
{
    // A private parse of the same bytes: the open document stays untouched
    // and can be saved again.
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = parsePdf(document.data(), document.filePath());
        build(*pdf, job);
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
