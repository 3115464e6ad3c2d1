// SPDX-License-Identifier: GPL-3.0-or-later
// Stamped copies with qpdf: the document's parse is changed a little and
// written back whole with its stream data untouched, which is far faster
// than copying pages into a new file and keeps shared resources (fonts,
// images) shared.
#include "platform/PdfStamper.h"

#include "platform/PdfDocumentImpl.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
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
const std::set<std::string> keptCatalogKeys { "/Type", "/Pages", "/OCProperties", "/Version" };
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

// An image as the PDF stores it: compressed 8-bit RGB samples, and the
// compressed alpha channel when some pixel is not fully opaque.
struct EncodedImage {
    int width = 0;
    int height = 0;
    std::string rgb;
    std::string alpha; // empty when opaque
};

bool hasTransparency(const QImage& argb)
{
    if (!argb.hasAlphaChannel())
        return false;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

// Row by row into two deflate streams, so no full-size copy of the samples
// is ever held.
EncodedImage encodeImage(const QImage& source)
{
    const QImage argb = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    const bool transparent = hasTransparency(argb);
    EncodedImage encoded { w, h, {}, {} };
    Pl_String rgbOut("rgb", nullptr, encoded.rgb);
    Pl_Flate rgbFlate("rgb deflate", &rgbOut, Pl_Flate::a_deflate);
    Pl_String alphaOut("alpha", nullptr, encoded.alpha);
    Pl_Flate alphaFlate("alpha deflate", &alphaOut, Pl_Flate::a_deflate);
    std::vector<unsigned char> rgbRow(size_t(w) * 3);
    std::vector<unsigned char> alphaRow(size_t(w), 255);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            rgbRow[3 * size_t(x)] = uchar(qRed(line[x]));
            rgbRow[3 * size_t(x) + 1] = uchar(qGreen(line[x]));
            rgbRow[3 * size_t(x) + 2] = uchar(qBlue(line[x]));
            alphaRow[size_t(x)] = uchar(qAlpha(line[x]));
        }
        rgbFlate.write(rgbRow.data(), rgbRow.size());
        if (transparent)
            alphaFlate.write(alphaRow.data(), alphaRow.size());
    }
    rgbFlate.finish();
    if (transparent)
        alphaFlate.finish();
    return encoded;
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

std::string freeName(QPDFObjectHandle xobjects, qsizetype& next)
{
    std::string name;
    do
        name = "/Im" + std::to_string(next++);
    while (xobjects.hasKey(name));
    return name;
}

// Every change made to the source objects, so that writing straight from
// the open document's own parse leaves it as it was afterwards.
class ChangeLog {
public:
    ChangeLog(QPDF& pdf)
        : m_pdf(pdf)
    {
    }
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    void replaceKey(QPDFObjectHandle dict, const std::string& key, QPDFObjectHandle value)
    {
        remember(dict, key);
        dict.replaceKey(key, value);
    }

    void removeKey(QPDFObjectHandle dict, const std::string& key)
    {
        if (!dict.hasKey(key))
            return;
        remember(dict, key);
        dict.removeKey(key);
    }

    QPDFObjectHandle newStream(const std::string& data)
    {
        QPDFObjectHandle stream = m_pdf.newStream(data);
        m_created.push_back(stream.getObjGen());
        return stream;
    }

    void keepOnly(QPDFObjectHandle dict, const std::set<std::string>& kept)
    {
        for (const std::string& key : dict.getKeys())
            if (!kept.contains(key))
                removeKey(dict, key);
    }

    // Puts every changed key back and empties the objects made since.
    void undo()
    {
        for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
            if (change->old.isInitialized())
                change->dict.replaceKey(change->key, change->old);
            else
                change->dict.removeKey(change->key);
        }
        for (const QPDFObjGen& created : m_created)
            m_pdf.replaceObject(created, QPDFObjectHandle::newNull());
        m_changes.clear();
        m_created.clear();
    }

private:
    struct Change {
        QPDFObjectHandle dict;
        std::string key;
        QPDFObjectHandle old; // uninitialized when the key was absent
    };

    void remember(QPDFObjectHandle dict, const std::string& key)
    {
        m_changes.push_back({ dict, key, dict.hasKey(key) ? dict.getKey(key) : QPDFObjectHandle() });
    }

    QPDF& m_pdf;
    std::vector<Change> m_changes;
    std::vector<QPDFObjGen> m_created;
};

// Adds the drawings to pages of one output file. Objects every stamped
// page needs alike are made once and shared. Changes only whole keys of
// existing objects (never their values in place), through the log.
class PageStamper {
public:
    PageStamper(ChangeLog& log, const QFuture<EncodedImage>& images, qsizetype imageCount)
        : m_log(log)
        , m_images(images)
        , m_embedded(size_t(imageCount))
    {
    }

    void stamp(QPDFPageObjectHelper& page, const QList<PdfImageDrawing>& drawings)
    {
        // The page's resources may be shared with other pages or inherited;
        // this page gets its own dictionary so the new names stay its own.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        // Only top-level keys of the copies change, so copying one level
        // deep is enough.
        resources = resources.isDictionary() ? resources.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        xobjects = xobjects.isDictionary() ? xobjects.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();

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
        QPDFObjectHandle pageDict = page.getObjectHandle();
        m_log.replaceKey(pageDict, "/Resources", resources);

        // The page's own content may leave the graphics state changed; the
        // images start again from page space.
        if (!m_saveState.isInitialized())
            m_saveState = m_log.newStream("q\n");
        QPDFObjectHandle contents = QPDFObjectHandle::newArray({ m_saveState });
        QPDFObjectHandle old = pageDict.getKey("/Contents");
        if (old.isArray()) {
            for (const QPDFObjectHandle& item : old.getArrayAsVector())
                contents.appendItem(item);
        } else if (old.isStream()) {
            contents.appendItem(old);
        }
        contents.appendItem(drawingStream(content));
        m_log.replaceKey(pageDict, "/Contents", contents);
    }

private:
    QPDFObjectHandle image(qsizetype index)
    {
        QPDFObjectHandle& object = m_embedded[size_t(index)];
        if (!object.isInitialized()) {
            const EncodedImage& encoded = m_images.resultAt(int(index));
            object = imageStream(encoded, "/DeviceRGB", encoded.rgb);
            object.getDict().replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
            if (!encoded.alpha.empty())
                object.getDict().replaceKey("/SMask", imageStream(encoded, "/DeviceGray", encoded.alpha));
        }
        return object;
    }

    QPDFObjectHandle imageStream(const EncodedImage& encoded, const char* colorSpace, const std::string& data)
    {
        QPDFObjectHandle stream = m_log.newStream(data);
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(encoded.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(encoded.height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        return stream;
    }

    // Pages stamped alike (same images, names and places) share one stream.
    QPDFObjectHandle drawingStream(const std::string& content)
    {
        auto it = m_drawings.find(content);
        if (it == m_drawings.end())
            it = m_drawings.emplace(content, m_log.newStream(content)).first;
        return it->second;
    }

    ChangeLog& m_log;
    QFuture<EncodedImage> m_images;
    std::vector<QPDFObjectHandle> m_embedded;
    QPDFObjectHandle m_saveState;
    std::map<std::string, QPDFObjectHandle> m_drawings;
};

bool hasAnnotations(QPDF& pdf)
{
    for (const QPDFObjectHandle& page : pdf.getAllPages())
        if (QPDFObjectHandle(page).getKey("/Annots").getArrayNItems() > 0)
            return true;
    return false;
}

void build(QPDF& pdf, ChangeLog& log, const PdfStampJob& job, const QFuture<EncodedImage>& images)
{
    QPDFPageDocumentHelper pages(pdf);
    // Annotations are drawn into the content, as a viewer shows them, so
    // that they sit beneath the stamps and nothing refers to dropped parts.
    // This rewrites them deeply, so it happens only on a private parse.
    if (hasAnnotations(pdf)) {
        QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
        pages.flattenAnnotations();
    }

    log.removeKey(pdf.getTrailer(), "/Info");
    log.keepOnly(pdf.getRoot(), keptCatalogKeys);

    std::vector<QPDFPageObjectHelper> allPages = pages.getAllPages();
    PageStamper stamper(log, images, job.images.size());
    for (size_t i = 0; i < allPages.size(); ++i) {
        log.keepOnly(allPages[i].getObjectHandle(), keptPageKeys);
        const auto drawings = job.drawingsByPage.find(qint64(i));
        if (drawings != job.drawingsByPage.end())
            stamper.stamp(allPages[i], drawings->second);
    }
}

PdfStampOutcome write(QPDF& pdf, QIODevice& out)
{
    try {
        DevicePipeline pipeline(out);
        QPDFWriter writer(pdf);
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

} // namespace

PdfStampOutcome writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out)
{
    // The images are converted and compressed on another core meanwhile.
    const QFuture<EncodedImage> images = QtConcurrent::mapped(job.images, &encodeImage);

    // Usually the open document's own parse is written, with the changes
    // undone afterwards: no second parse, and objects read for one save
    // are ready for the next. Annotations need deep changes, so then a
    // private parse of the same bytes is written instead.
    QPDF& own = *document.impl().qpdf;
    std::unique_ptr<QPDF> priv;
    try {
        if (hasAnnotations(own))
            priv = parsePdf(document.data(), document.filePath());
    } catch (const std::exception& e) {
        return { PdfStampFailure::couldNotBuild, QString::fromLocal8Bit(e.what()) };
    }
    QPDF& pdf = priv ? *priv : own;
    ChangeLog log(pdf);
    PdfStampOutcome outcome;
    try {
        build(pdf, log, job, images);
    } catch (const std::exception& e) {
        outcome = { PdfStampFailure::couldNotBuild, QString::fromLocal8Bit(e.what()) };
    }
    if (outcome.failure == PdfStampFailure::none)
        outcome = write(pdf, out);
    if (!priv)
        log.undo();
    return outcome;
}

} // namespace markwell
