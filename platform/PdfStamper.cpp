// SPDX-License-Identifier: GPL-3.0-or-later
// Stamped copies with qpdf: the document's parse is changed a little and
// written back whole with its stream data untouched, which is far faster
// than copying pages into a new file and keeps shared resources (fonts,
// images) shared.
#include "platform/PdfStamper.h"

#include "platform/AnnotationFlattening.h"
#include "platform/IoError.h"
#include "platform/PdfDocumentImpl.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Concatenate.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QIODevice>

#include <cmath>
#include <set>
#include <stdexcept>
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
        if (const auto error = writeAll(m_device, m_buffer.data(), static_cast<qint64>(m_buffer.size())))
            m_error = *error;
        m_buffer.clear();
    }

    QIODevice& m_device;
    std::string m_buffer;
    QString m_error;
};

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

    QPDFObjectHandle newIndirect(QPDFObjectHandle object)
    {
        QPDFObjectHandle made = m_pdf.makeIndirectObject(object);
        m_created.push_back(made.getObjGen());
        return made;
    }

    // A stream whose data comes from `provider` when the file is written.
    QPDFObjectHandle newStream(std::shared_ptr<QPDFObjectHandle::StreamDataProvider> provider, QPDFObjectHandle filter,
        QPDFObjectHandle decodeParms)
    {
        QPDFObjectHandle stream = m_pdf.newStream();
        stream.replaceStreamData(std::move(provider), filter, decodeParms);
        m_created.push_back(stream.getObjGen());
        return stream;
    }

    void keepOnly(QPDFObjectHandle dict, const std::set<std::string>& kept)
    {
        for (const std::string& key : dict.getKeys())
            if (kept.count(key) == 0)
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

// The content of a page as one stream for a form XObject. A single content
// stream is handed on as it is stored (still compressed, never decoded);
// several are decoded and joined, as a viewer reads them, since a form
// holds one stream only. A stream that stops decoding part-way gives what
// decoded, like a viewer would show.
class PageContentProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit PageContentProvider(std::vector<QPDFObjectHandle> streams)
        : m_streams(std::move(streams))
    {
    }

    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        if (m_streams.size() == 1) {
            m_streams.front().pipeStreamData(pipeline, 0, qpdf_dl_none, true, false);
            return;
        }
        // qpdf finishes the pipeline after each stream; this one lets the
        // writer's pipeline see a single end.
        Pl_Concatenate joined("page content", pipeline);
        for (QPDFObjectHandle& stream : m_streams) {
            // Piped with no pipeline, it only says whether it can decode.
            if (!stream.pipeStreamData(nullptr, 0, qpdf_dl_all, true, false))
                continue;
            stream.pipeStreamData(&joined, 0, qpdf_dl_all, true, false);
            joined.write(reinterpret_cast<const unsigned char*>("\n"), 1);
        }
        joined.manualFinish();
    }

private:
    std::vector<QPDFObjectHandle> m_streams;
};

std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page)
{
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle item : contents.getArrayAsVector())
            if (item.isStream())
                streams.push_back(item);
    return streams;
}

QPDFObjectHandle rectangle(const QRectF& r)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(r.left(), r.top(), r.right(), r.bottom()));
}

// Adds the drawings to pages of one output file. Objects every stamped
// page needs alike are made once and shared. Changes only whole keys of
// existing objects (never their values in place), through the log.
class PageStamper {
public:
    PageStamper(ChangeLog& log, const QList<std::shared_ptr<const EncodedImage>>& images)
        : m_log(log)
        , m_images(images)
        , m_embedded(size_t(images.size()))
    {
    }

    // The page's own content becomes a form XObject that the page draws
    // first, then the images. Whatever the content does (unbalanced q and
    // Q, an operator cut off, a stream that stops decoding), it ends with
    // its form: the images start from a clean page space and no token of
    // the content can reach them.
    void stamp(QPDFPageObjectHelper& page, const PageGeometry& geometry, const QList<PdfImageDrawing>& drawings)
    {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        std::string content;
        for (const PdfImageDrawing& drawing : drawings) {
            if (drawing.image < 0 || drawing.image >= qsizetype(m_embedded.size()) || !m_images[drawing.image])
                continue;
            const std::string name = "/Im" + std::to_string(drawing.image);
            if (!xobjects.hasKey(name))
                xobjects.replaceKey(name, image(drawing.image));
            const QTransform& m = drawing.matrix;
            content += "q " + number(m.m11()) + " " + number(m.m12()) + " " + number(m.m21()) + " " + number(m.m22())
                + " " + number(m.dx()) + " " + number(m.dy()) + " cm " + name + " Do Q\n";
        }
        if (content.empty())
            return;

        QPDFObjectHandle pageDict = page.getObjectHandle();
        std::vector<QPDFObjectHandle> streams = contentStreams(pageDict);
        if (!streams.empty()) {
            const bool single = streams.size() == 1;
            QPDFObjectHandle source = streams.front().getDict();
            QPDFObjectHandle form = m_log.newStream(std::make_shared<PageContentProvider>(streams),
                single ? source.getKey("/Filter") : QPDFObjectHandle::newNull(),
                single ? source.getKey("/DecodeParms") : QPDFObjectHandle::newNull());
            QPDFObjectHandle dict = form.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            dict.replaceKey("/BBox", rectangle(geometry.mediaBox));
            if (QPDFObjectHandle resources = pageDict.getKey("/Resources"); resources.isDictionary())
                dict.replaceKey("/Resources", resources);
            if (QPDFObjectHandle group = pageDict.getKey("/Group"); group.isDictionary())
                dict.replaceKey("/Group", group);
            xobjects.replaceKey("/Page", form);
            content = "/Page Do\n" + content;
        }
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        m_log.replaceKey(pageDict, "/Resources", resources);
        m_log.replaceKey(pageDict, "/Contents", drawingStream(content));
    }

private:
    QPDFObjectHandle image(qsizetype index)
    {
        QPDFObjectHandle& object = m_embedded[size_t(index)];
        if (!object.isInitialized()) {
            const EncodedImage& encoded = *m_images[index];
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

    // Pages stamped alike (same images and places) share one stream.
    QPDFObjectHandle drawingStream(const std::string& content)
    {
        auto it = m_drawings.find(content);
        if (it == m_drawings.end())
            it = m_drawings.emplace(content, m_log.newStream(content)).first;
        return it->second;
    }

    ChangeLog& m_log;
    const QList<std::shared_ptr<const EncodedImage>>& m_images;
    std::vector<QPDFObjectHandle> m_embedded;
    std::map<std::string, QPDFObjectHandle> m_drawings;
};

bool hasAnnotations(QPDF& pdf)
{
    for (const QPDFObjectHandle& page : pdf.getAllPages())
        if (QPDFObjectHandle(page).getKey("/Annots").getArrayNItems() > 0)
            return true;
    return false;
}

// Sets `key` on the page to the value it has there or inherits, so the
// page no longer depends on the tree it came from.
void resolveInherited(ChangeLog& log, QPDFPageObjectHelper& page, const std::string& key)
{
    QPDFObjectHandle dict = page.getObjectHandle();
    if (dict.hasKey(key))
        return;
    QPDFObjectHandle value = page.getAttribute(key, false);
    if (value.isInitialized() && !value.isNull())
        log.replaceKey(dict, key, value);
}

void build(QPDF& pdf, ChangeLog& log, const PdfStampJob& job, const QList<PageGeometry>& geometries)
{
    QPDFPageDocumentHelper pages(pdf);
    if (qsizetype(pages.getAllPages().size()) != geometries.size())
        throw std::runtime_error("the page tree no longer has the pages that were opened");
    // Annotations are drawn into the content, as a viewer shows them, so
    // that they sit beneath the stamps and nothing refers to dropped parts.
    // This rewrites them deeply, so it happens only on a private parse.
    if (hasAnnotations(pdf))
        flattenShownAnnotations(pdf, geometries);
    std::vector<QPDFPageObjectHelper> allPages = pages.getAllPages();

    // A new flat tree holding exactly the pages the document showed, under a
    // new catalog: the source's counts, intermediate nodes and a root that
    // may be direct or untyped are not carried over.
    QPDFObjectHandle oldRoot = pdf.getTrailer().getKey("/Root");
    QPDFObjectHandle tree = log.newIndirect(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle catalog = log.newIndirect(QPDFObjectHandle::newDictionary());
    if (oldRoot.isDictionary())
        for (const std::string& key : keptCatalogKeys)
            if (oldRoot.hasKey(key))
                catalog.replaceKey(key, oldRoot.getKey(key));
    catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
    catalog.replaceKey("/Pages", tree);

    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    PageStamper stamper(log, job.images);
    for (size_t i = 0; i < allPages.size(); ++i) {
        QPDFPageObjectHelper& page = allPages[i];
        QPDFObjectHandle dict = page.getObjectHandle();
        const PageGeometry& geometry = geometries[qsizetype(i)];
        for (const char* key : { "/Resources", "/CropBox", "/Rotate" })
            resolveInherited(log, page, key);
        // The box the page was shown with, where the source has none usable.
        if (QPDFObjectHandle box = page.getAttribute("/MediaBox", false); box.isRectangle())
            resolveInherited(log, page, "/MediaBox");
        else
            log.replaceKey(dict, "/MediaBox", rectangle(geometry.mediaBox));
        log.keepOnly(dict, keptPageKeys);
        if (!dict.getKey("/Type").isNameAndEquals("/Page"))
            log.replaceKey(dict, "/Type", QPDFObjectHandle::newName("/Page"));
        log.replaceKey(dict, "/Parent", tree);
        kids.appendItem(dict);
        const auto drawings = job.drawingsByPage.find(qint64(i));
        if (drawings != job.drawingsByPage.end())
            stamper.stamp(page, geometry, drawings->second);
    }
    tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));

    // qpdf writes the true /Size only where the source trailer has one.
    QPDFObjectHandle trailer = pdf.getTrailer();
    log.removeKey(trailer, "/Info");
    log.replaceKey(trailer, "/Root", catalog);
    if (!trailer.getKey("/Size").isInteger())
        log.replaceKey(trailer, "/Size", QPDFObjectHandle::newInteger(0));
}

Result<void> write(QPDF& pdf, QIODevice& out)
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
            return Error(ErrorKind::couldNotWriteFile, pipeline.error());
    } catch (const std::exception& e) {
        return Error(ErrorKind::couldNotWriteFile, QString::fromLocal8Bit(e.what()));
    }
    return {};
}

} // namespace

Result<void> writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out)
{
    // Usually the open document's own parse is written, with the changes
    // undone afterwards: no second parse, and objects read for one save
    // are ready for the next. Annotations need deep changes, so then a
    // private parse of the same bytes is written instead.
    QPDF& own = *document.impl().qpdf;
    std::unique_ptr<QPDF> priv;
    try {
        if (hasAnnotations(own))
            priv = parsePdf(document.data(), document.filePath());
    } catch (const std::exception&) {
        return Error(ErrorKind::couldNotCreateContext);
    }
    QPDF& pdf = priv ? *priv : own;
    ChangeLog log(pdf);
    Result<void> outcome;
    try {
        build(pdf, log, job, document.impl().pages);
    } catch (const std::exception&) {
        outcome = Error(ErrorKind::couldNotCreateContext);
    }
    if (outcome)
        outcome = write(pdf, out);
    if (!priv)
        log.undo();
    return outcome;
}

} // namespace markwell
