// SPDX-License-Identifier: GPL-3.0-or-later
// Stamped copies as one incremental update: the document's bytes are
// copied unchanged and only what the stamps change is appended, so
// everything the source carries stays as it was and the cost follows the
// stamped pages rather than the document's size.
#include "platform/PdfStamper.h"

#include "platform/AnnotationFlattening.h"
#include "platform/ContentBalance.h"
#include "platform/PdfDocumentImpl.h"
#include "platform/PdfRevision.h"
#include "platform/PdfSignatures.h"
#include "platform/PlainObjects.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QDateTime>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace markwell {

namespace {

// Plain decimal, no exponent and no "-0", as content streams require.
std::string number(double value, int decimals = 6)
{
    // Non-finite values and values within 1e-9 of zero print as a bare "0", so no exponent form or
    // NaN text can reach a content stream.
    if (!std::isfinite(value) || std::abs(value) < 1e-9)
        return "0";
    // The 'f' format never uses an exponent. Trailing zeros go first, then a bare point: 1.5
    // becomes "1.500000" and then "1.5"; 2.0 becomes "2.000000", then "2.", then "2".
    std::string text = QByteArray::number(value, 'f', decimals).toStdString();
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Shorthand for a PDF name object; `text` carries its leading slash, as in "/XObject".
QPDFObjectHandle name(const std::string& text)
{
    return QPDFObjectHandle::newName(text);
}

QPDFObjectHandle integer(long long value)
{
    return QPDFObjectHandle::newInteger(value);
}

// QRectF's top() is its smaller y, which is the lower edge in PDF's upward y axis. So left, top,
// right, bottom arrive as llx, lly, urx, ury.
QPDFObjectHandle rectangle(const QRectF& r)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(r.left(), r.top(), r.right(), r.bottom()));
}

// The QPDF parameter is not read. The handle comes from PdfRevision::reference, so objects that
// exist only in the revision can be referred to as well.
QPDFObjectHandle reference(QPDF&, QPDFObjGen id)
{
    return PdfRevision::reference(id);
}

// A stream `plain` reads is known to be one without qpdf reading it.
bool isStream(QPDFObjectHandle item, PlainObjects* plain)
{
    // The PlainObjects lookups come before item.isStream(), so a stream that plain knows is
    // recognised without making qpdf resolve the object.
    return (plain && item.isIndirect() && (plain->flateData(item.getObjGen()) || plain->stream(item.getObjGen())))
        || item.isStream();
}

// /Contents may be one stream or an array of them. Array items that are not streams are dropped,
// and any other value gives an empty list.
std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page, PlainObjects* plain)
{
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (isStream(contents, plain))
        streams.push_back(contents);
    else if (contents.isArray())
        for (const QPDFObjectHandle& item : contents.aitems())
            if (isStream(item, plain))
                streams.push_back(item);
    return streams;
}

// The content of a page joined into one stream, as a viewer reads it; a
// stream that stops decoding part-way gives what decoded.
std::string joinedContent(const std::vector<QPDFObjectHandle>& streams)
{
    // Pl_String appends each stream's decoded bytes to `joined` in page order.
    std::string joined;
    for (QPDFObjectHandle stream : streams) {
        Pl_String out("content", nullptr, joined);
        try {
            // The first call passes no pipeline and only asks whether the stream's filters can be
            // decoded. A stream that cannot be decoded is left out entirely, without its newline.
            if (!stream.pipeStreamData(nullptr, 0, qpdf_dl_all, true, false))
                continue;
            stream.pipeStreamData(&out, 0, qpdf_dl_all, true, false);
        } catch (const std::exception&) {
        }
        // The newline keeps the last operator of one stream apart from the first of the next, as a
        // viewer concatenating the array would.
        joined += '\n';
    }
    return joined;
}

// Runs the bytes through qpdf's Flate filter into a string; finish() flushes the final block. Used
// to unpack the already deflated alpha channel.
std::string inflate(const std::string& data)
{
    std::string out;
    Pl_String sink("inflated", nullptr, out);
    Pl_Flate flate("inflate", &sink, Pl_Flate::a_inflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    return out;
}

std::string deflate(const std::string& data)
{
    std::string out;
    Pl_String sink("deflated", nullptr, out);
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    return out;
}

// The six numbers a b c d e f, in the order the cm operator and a /Matrix array take them.
std::string matrixText(const QTransform& m, int decimals = 6)
{
    return number(m.m11(), decimals) + " " + number(m.m12(), decimals) + " " + number(m.m21(), decimals) + " "
        + number(m.m22(), decimals) + " " + number(m.dx(), decimals) + " " + number(m.dy(), decimals);
}

// A stencil mask of the pixels at least half opaque, for files that allow
// no soft masks; bit 1 masks a pixel out.
std::string hardMask(const EncodedImage& encoded)
{
    // The alpha plane inflates to one byte per pixel, row after row, width × height bytes. Mask
    // rows are padded to whole bytes: for width 10, rowBytes is 2, and pixel x = 9 lands in byte 1
    // under bit 0x80 >> 1 = 0x40.
    const std::string alpha = inflate(encoded.alpha);
    const size_t rowBytes = (size_t(encoded.width) + 7) / 8;
    std::string bits(rowBytes * size_t(encoded.height), '\0');
    for (int y = 0; y < encoded.height; ++y)
        for (int x = 0; x < encoded.width; ++x)
            if (uchar(alpha[size_t(y) * size_t(encoded.width) + size_t(x)]) < 128)
                bits[size_t(y) * rowBytes + size_t(x) / 8] |= char(0x80 >> (x % 8));
    std::string compressed;
    Pl_String sink("mask", nullptr, compressed);
    Pl_Flate flate("mask deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(bits.data()), bits.size());
    flate.finish();
    return compressed;
}

// Generalized decoding undoes the general-purpose filters but not lossy image ones. A stream that
// fails returns what was piped before the exception, possibly nothing.
std::string decoded(QPDFObjectHandle stream)
{
    std::string data;
    Pl_String out("decoded", nullptr, data);
    try {
        stream.pipeStreamData(&out, 0, qpdf_dl_generalized, false, false);
    } catch (const std::exception&) {
    }
    return data;
}

// PDF/A-1 forbids soft masks and interpolation; its XMP says which part.
bool isPdfA1(QPDF& pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return false;
    // Matches both XMP spellings, the attribute form pdfaid:part="1" and the element form
    // <pdfaid:part>1</pdfaid:part>. Metadata that is missing or not a stream never counts as
    // PDF/A-1.
    static const QRegularExpression part(QStringLiteral("pdfaid:part\\s*(=\\s*[\"']\\s*1\\s*[\"']|>\\s*1\\s*<)"));
    return part.match(QString::fromUtf8(decoded(metadata))).hasMatch();
}

// A date as PDF writes them: D:YYYYMMDDHHmmSS+HH'mm'.
std::string pdfDate(const QDateTime& when)
{
    // The offset is in minutes. UTC+2 gives 120 and the suffix "+02'00'", UTC−5:30 gives −330 and
    // "-05'30'", and zero offset gives "Z".
    const int offset = when.offsetFromUtc() / 60;
    QString text = when.toString(QStringLiteral("'D:'yyyyMMddHHmmss"));
    if (offset == 0)
        text += QLatin1Char('Z');
    else
        text += QStringLiteral("%1%2'%3'")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                    .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return text.toStdString();
}

// The same instant as XMP writes it.
QString xmpDate(const QDateTime& when)
{
    // Converting to a fixed offset equal to its own keeps both the instant and the wall-clock
    // time, and makes the ISO text carry that offset explicitly.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

// Adds the stamps of one save to a revision. Objects every stamped page
// needs alike (images, the opening q, equal drawings and resources) are
// written once and shared.
class RevisionStamper {
public:
    // Holds references to the parse, the revision, the balance cache and the image list, so all of
    // them must outlive the stamper. m_embedded starts with one empty slot per image and fills it
    // the first time that image is written.
    RevisionStamper(QPDF& pdf, PdfRevision& revision, const QList<std::shared_ptr<const EncodedImage>>& images,
        ContentBalances& balances, PlainObjects* plain, bool pdfA1)
        : m_pdf(pdf)
        , m_revision(revision)
        , m_balances(balances)
        , m_plain(plain)
        , m_images(images)
        , m_embedded(size_t(images.size()))
        , m_pdfA1(pdfA1)
    {
    }

    // Counts and expectations gathered over every page stamped or annotated so far; the caller
    // copies it once all pages are done.
    PdfStampOutcome& outcome() { return m_outcome; }

    // Tries the text-only path first. Otherwise it works on shallow copies of the page's /XObject
    // and /ExtGState dictionaries, so the source's objects stay untouched and only the revision
    // gets new versions.
    void stamp(QPDFPageObjectHelper& page, const PageGeometry& geometry, const QList<PdfImageDrawing>& drawings)
    {
        QPDFObjectHandle pageDict = page.getObjectHandle();
        if (stampPlainPage(pageDict, drawings))
            return;
        preloadPageObjects(pageDict);
        QPDFObjectHandle sourceResources = page.getAttribute("/Resources", false);
        QPDFObjectHandle sourceXObjects
            = sourceResources.isDictionary() ? sourceResources.getKey("/XObject") : QPDFObjectHandle::newNull();
        QPDFObjectHandle xobjects
            = sourceXObjects.isDictionary() ? sourceXObjects.shallowCopy() : QPDFObjectHandle::newDictionary();
        // Appends underscores until the name is free among the source's XObjects: "/MwStamp0"
        // already present becomes "/MwStamp0_".
        const auto freeName = [&](const std::string& base) {
            std::string candidate = base;
            while (sourceXObjects.isDictionary() && sourceXObjects.hasKey(candidate))
                candidate += "_";
            return candidate;
        };
        QPDFObjectHandle sourceStates
            = sourceResources.isDictionary() ? sourceResources.getKey("/ExtGState") : QPDFObjectHandle::newNull();
        QPDFObjectHandle states
            = sourceStates.isDictionary() ? sourceStates.shallowCopy() : QPDFObjectHandle::newDictionary();
        bool statesAdded = false;

        std::string stamps;
        QRectF covered;
        bool pieces = false;
        // Registers the image's object under a free key and returns that key for a Do operator.
        // Naming the same index twice replaces the key with the same reference.
        const auto named = [&](qsizetype index) {
            const std::string key = freeName("/MwStamp" + std::to_string(index));
            xobjects.replaceKey(key, reference(m_pdf, image(index)));
            return key;
        };
        // Each drawing is wrapped in q … Q, so its graphics state and cm stay within it and do not
        // move the next drawing.
        for (const PdfImageDrawing& drawing : drawings) {
            if (!isDrawable(drawing))
                continue;
            const QTransform& m = drawing.matrix;
            stamps += "q ";
            // Opacity or a blend mode needs an ExtGState. PDF/A-1 allows no transparency, so there
            // the ink is drawn opaque and the outcome records that.
            const bool inked = drawing.opacity < 1.0 || drawing.blend != StampBlend::Normal;
            if (inked) {
                if (m_pdfA1) {
                    m_outcome.opaqueInk = true;
                } else {
                    // The key encodes the look, so opacity 0.5 with Multiply becomes "/MwInk500M".
                    // The same look on another drawing reuses both the key and the shared
                    // graphicsState object.
                    std::string state = "/MwInk" + std::to_string(thousandths(drawing.opacity))
                        + (drawing.blend == StampBlend::Multiply ? "M" : "N");
                    while (sourceStates.isDictionary() && sourceStates.hasKey(state))
                        state += "_";
                    states.replaceKey(state, reference(m_pdf, graphicsState(drawing.opacity, drawing.blend)));
                    statesAdded = true;
                    stamps += state + " gs ";
                }
            }
            // The matrix maps the image's unit square onto the stamp's place on the page.
            stamps += matrixText(m) + " cm ";
            // Three cases: a whole image is drawn by name; parts with ink become one transparency
            // group; parts without ink, or any parts under PDF/A-1, are drawn inline one by one.
            if (drawing.parts.isEmpty()) {
                stamps += named(drawing.image) + " Do Q\n";
            } else if (inked && !m_pdfA1) {
                const QPDFObjGen form = group(drawing);
                const std::string key = freeName("/MwGroup" + std::to_string(form.getObj()));
                xobjects.replaceKey(key, reference(m_pdf, form));
                stamps += key + " Do Q\n";
            } else {
                // Every image of the set is named, including ones this page does not draw, so the
                // resource dictionaries of different pages come out equal and can be shared.
                for (qsizetype index : drawing.named)
                    if (isImage(index))
                        named(index);
                stamps += "\n" + partsContent(drawing, named) + "Q\n";
                pieces = true;
            }
            // `covered` grows to the bounding box of every stamp in page space. Annotations are
            // flattened only where they meet it.
            covered |= m.mapRect(QRectF(0, 0, 1, 1));
        }
        // With no drawable drawing, the page is left entirely as it was.
        if (stamps.empty())
            return;

        // Annotations a viewer would draw over the stamps go beneath them.
        std::string beneath;
        QPDFObjectHandle annotations = pageDict.getKey("/Annots");
        QPDFObjectHandle keptAnnotations = QPDFObjectHandle::newArray();
        std::set<QPDFObjGen> flattened;
        bool annotationsChanged = false;
        if (annotations.isArray()) {
            // Candidates are shown dictionary annotations that overlap the stamps. Links and
            // annotations without a normal appearance stream are skipped and stay in /Annots.
            for (QPDFObjectHandle annotation : annotations.aitems()) {
                if (!annotation.isDictionary() || !overlaps(annotation, covered)
                    || !annotationIsShown(annotation, m_optionalContent))
                    continue;
                QPDFAnnotationObjectHelper helper(annotation);
                QPDFObjectHandle appearance = helper.getAppearanceStream("/N");
                if (annotation.getKey("/Subtype").isNameAndEquals("/Link") || !appearance.isStream())
                    continue;
                const std::string key = freeName("/MwAnnot" + std::to_string(flattened.size()));
                // qpdf places the appearance at the annotation's rectangle, allowing for the
                // page's rotation. An empty result means there is nothing to draw, and the
                // annotation is kept.
                const std::string drawn = helper.getPageContentForAppearance(key, geometry.rotation, 0, 0);
                if (drawn.empty())
                    continue;
                xobjects.replaceKey(key, appearance);
                beneath += drawn;
                flattened.insert(annotation.getObjGen());
                // Flattened widgets are kept for removeFlattenedFields, which runs once all pages
                // are done.
                if (annotation.getKey("/Subtype").isNameAndEquals("/Widget"))
                    m_flattenedWidgets.push_back(annotation);
            }
            // A second pass drops each flattened annotation and every annotation whose /Parent was
            // flattened, such as a popup attached to one. All others keep their order.
            for (QPDFObjectHandle annotation : annotations.aitems()) {
                const bool gone = flattened.count(annotation.getObjGen())
                    || (annotation.isDictionary() && flattened.count(annotation.getKey("/Parent").getObjGen()));
                if (gone)
                    annotationsChanged = true;
                else
                    keptAnnotations.appendItem(annotation);
            }
            m_outcome.flattenedAnnotations += int(flattened.size());
        }

        QPDFObjectHandle resources
            = sourceResources.isDictionary() ? sourceResources.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        // Marks the stamps as a pagination watermark artifact, so tagged-PDF readers do not take
        // them for document content.
        const std::string artifact = "/Artifact << /Type /Pagination /Subtype /Watermark >> BDC\n";
        std::vector<QPDFObjectHandle> streams = contentStreams(pageDict, m_plain);
        // The count of saves the existing content leaves open, from the shared cache. An empty
        // result sends the page down the form path instead.
        const std::optional<int> saves = savesLeftOpen(streams);
        std::string drawing;
        // Example: with two saves left open, the drawing begins "\nQ\nQ\nQ\n". Two closes are for
        // the content and one for the opening q stream placed before it.
        if (saves) {
            // The content stays where it is, so marked content and its
            // structure keep their meaning.
            contents.appendItem(reference(m_pdf, openingStream()));
            for (QPDFObjectHandle& stream : streams)
                contents.appendItem(stream);
            // Every save the content left open, then the wrapping one;
            // operators need white space between them.
            drawing = "\n";
            for (int restore = 0; restore <= *saves; ++restore)
                drawing += "Q\n";
        } else {
            // Content that would reach the stamps ends with its form.
            const QPDFObjGen form = m_revision.newObject();
            // The form gets the media box as its bounds and the page's own resources and group, so
            // the old content draws as before. Whatever state it leaves open ends where the form's
            // Do ends.
            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Type", name("/XObject"));
            dict.replaceKey("/Subtype", name("/Form"));
            dict.replaceKey("/BBox", rectangle(geometry.mediaBox));
            if (sourceResources.isDictionary())
                dict.replaceKey("/Resources", sourceResources);
            if (QPDFObjectHandle group = pageDict.getKey("/Group"); group.isDictionary())
                dict.replaceKey("/Group", group);
            m_revision.setStream(form, dict, joinedContent(streams));
            const std::string key = freeName("/MwPage");
            xobjects.replaceKey(key, reference(m_pdf, form));
            drawing = key + " Do\n";
        }
        // The order puts the stamps on top: first the restored or wrapped content, then the
        // flattened annotations, then the marked stamps.
        drawing += beneath + artifact + stamps + "EMC\n";
        // Drawings in pieces differ from page to page and are long enough
        // for compression to pay.
        const QPDFObjGen drawn = sharedStream(drawing, pieces);
        contents.appendItem(reference(m_pdf, drawn));
        resources.replaceKey("/XObject", xobjects);
        if (statesAdded)
            resources.replaceKey("/ExtGState", states);

        // The new page dictionary replaces the old one under the same object number, so the page
        // tree needs no change.
        QPDFObjectHandle newPage = pageDict.shallowCopy();
        newPage.replaceKey("/Contents", contents);
        newPage.replaceKey("/Resources", reference(m_pdf, sharedResources(resources)));
        if (annotationsChanged) {
            if (keptAnnotations.getArrayNItems() == 0)
                newPage.removeKey("/Annots");
            else
                newPage.replaceKey("/Annots", keptAnnotations);
        }
        m_revision.setObject(pageDict.getObjGen(), newPage);
        // Each stamped page is recorded with its object number, the stream that draws its stamps
        // and its remaining links, as expectations of the finished copy.
        int links = 0;
        for (QPDFObjectHandle annotation : keptAnnotations.aitems())
            if (annotation.getKey("/Subtype").isNameAndEquals("/Link"))
                ++links;
        m_outcome.expected.links += links;
        m_outcome.expected.stampedPages.append({ pageDict.getObjectID(), drawn.getObj(), links });
    }

    // Each stamp as a locked stamp annotation above everything else on the
    // page; the page's content and its other annotations stay as they are.
    void annotate(QPDFPageObjectHelper& page, const QList<PdfImageDrawing>& drawings, const std::string& now)
    {
        QPDFObjectHandle pageDict = page.getObjectHandle();
        QPDFObjectHandle added = QPDFObjectHandle::newArray();
        for (const PdfImageDrawing& drawing : drawings) {
            if (!isDrawable(drawing))
                continue;
            const QTransform& m = drawing.matrix;
            // The stamp's bounding box on the page becomes the annotation's /Rect.
            const QRectF box = m.mapRect(QRectF(0, 0, 1, 1));
            // The form's matrix puts the image's unit square where the
            // stamp is; its box's image is then the annotation's rectangle,
            // so viewers draw the appearance unscaled.
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            const bool inked = drawing.opacity < 1.0 || drawing.blend != StampBlend::Normal;
            std::string content;
            bool pieces = false;
            // The resources here are new dictionaries, so fixed keys cannot clash with the page's
            // names and need no freeName.
            if (drawing.parts.isEmpty()) {
                xobjects.replaceKey("/MwStamp", reference(m_pdf, image(drawing.image)));
                content = "/MwStamp Do\n";
            } else if (inked && !m_pdfA1) {
                xobjects.replaceKey("/MwGroup", reference(m_pdf, group(drawing)));
                content = "/MwGroup Do\n";
            } else {
                content = partsContent(drawing, [&](qsizetype index) {
                    const std::string key = "/MwStamp" + std::to_string(index);
                    xobjects.replaceKey(key, reference(m_pdf, image(index)));
                    return key;
                });
                for (qsizetype index : drawing.named)
                    if (isImage(index))
                        xobjects.replaceKey("/MwStamp" + std::to_string(index), reference(m_pdf, image(index)));
                pieces = true;
            }
            resources.replaceKey("/XObject", xobjects);
            if (inked) {
                if (m_pdfA1) {
                    m_outcome.opaqueInk = true;
                } else {
                    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
                    states.replaceKey("/MwInk", reference(m_pdf, graphicsState(drawing.opacity, drawing.blend)));
                    resources.replaceKey("/ExtGState", states);
                    // The gs has to come before the Do, so the state applies to what is drawn.
                    content.insert(0, "/MwInk gs ");
                }
            }
            QPDFObjectHandle matrix = QPDFObjectHandle::newArray();
            // Each entry is formatted through number() and stored as a real from that text, which
            // keeps the matrix free of exponents.
            for (double value : { m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy() })
                matrix.appendItem(QPDFObjectHandle::newReal(number(value)));
            QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
            form.replaceKey("/Type", name("/XObject"));
            form.replaceKey("/Subtype", name("/Form"));
            form.replaceKey("/BBox", rectangle(QRectF(0, 0, 1, 1)));
            form.replaceKey("/Matrix", matrix);
            // Pages drawing other pieces of one set share its resources.
            form.replaceKey("/Resources", pieces ? reference(m_pdf, sharedResources(resources)) : resources);
            if (pieces) {
                form.replaceKey("/Filter", name("/FlateDecode"));
                content = deflate(content);
            }
            const QPDFObjGen appearance = m_revision.newObject();
            m_revision.setStream(appearance, form, content);

            QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
            states.replaceKey("/N", reference(m_pdf, appearance));
            QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
            annotation.replaceKey("/Type", name("/Annot"));
            annotation.replaceKey("/Subtype", name("/Stamp"));
            annotation.replaceKey("/Rect", rectangle(box));
            // Printed, and neither editable nor movable in a viewer.
            annotation.replaceKey("/F", integer(4 | 64 | 128));
            annotation.replaceKey("/AP", states);
            // /P points back to the page the annotation belongs to.
            annotation.replaceKey("/P", pageDict);
            annotation.replaceKey("/M", QPDFObjectHandle::newString(now));
            const QPDFObjGen id = m_revision.newObject();
            // The name is built from the annotation's own new object number, so every stamp
            // annotation in the file has a distinct /NM. Object 57, for example, gives
            // "markwell-stamp-57".
            annotation.replaceKey("/NM", QPDFObjectHandle::newString("markwell-stamp-" + std::to_string(id.getObj())));
            m_revision.setObject(id, annotation);
            added.appendItem(reference(m_pdf, id));
        }
        // No drawable drawing means nothing is added, and the page and its /Annots stay untouched.
        if (added.getArrayNItems() == 0)
            return;
        m_outcome.annotations = true;
        QPDFObjectHandle annotations = pageDict.getKey("/Annots");
        // The existing annotations keep their order and the new stamps are appended, so they are
        // drawn above everything already there.
        QPDFObjectHandle list = annotations.isArray() ? annotations.shallowCopy() : QPDFObjectHandle::newArray();
        for (const QPDFObjectHandle& item : added.aitems())
            list.appendItem(item);
        if (annotations.isArray() && annotations.isIndirect()) {
            // Only the list changes; the page dictionary stays as signed.
            m_revision.setObject(annotations.getObjGen(), list);
        } else {
            QPDFObjectHandle newPage = pageDict.shallowCopy();
            newPage.replaceKey("/Annots", list);
            m_revision.setObject(pageDict.getObjGen(), newPage);
        }
    }

    // Flattened widgets leave the form's fields, so no field refers to a
    // widget that no page has.
    void removeFlattenedFields()
    {
        // Only widgets flattened by stamp() are removed; annotate() never adds to this list.
        if (m_flattenedWidgets.empty())
            return;
        std::set<QPDFObjGen> gone;
        for (QPDFObjectHandle& widget : m_flattenedWidgets)
            gone.insert(widget.getObjGen());
        const auto without = [&](QPDFObjectHandle list) {
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (const QPDFObjectHandle& item : list.aitems())
                if (!gone.count(item.getObjGen()))
                    kept.appendItem(item);
            return kept;
        };
        std::set<QPDFObjGen> parents;
        for (QPDFObjectHandle& widget : m_flattenedWidgets) {
            QPDFObjectHandle parent = widget.getKey("/Parent");
            // Each parent field is rewritten once, with its /Kids rebuilt without the flattened
            // widgets, even when several of its widgets went.
            if (parent.isDictionary() && parent.isIndirect() && parents.insert(parent.getObjGen()).second) {
                QPDFObjectHandle copy = parent.shallowCopy();
                copy.replaceKey("/Kids", without(parent.getKey("/Kids")));
                m_revision.setObject(parent.getObjGen(), copy);
            }
        }
        QPDFObjectHandle root = m_pdf.getRoot();
        QPDFObjectHandle form = root.getKey("/AcroForm");
        if (!form.isDictionary() || !form.getKey("/Fields").isArray())
            return;
        QPDFObjectHandle fields = form.getKey("/Fields");
        // /Fields is rewritten at the closest indirect object: the array itself, else the AcroForm
        // dictionary, else the catalog. An entry there that is itself a flattened widget is
        // dropped.
        if (fields.isIndirect()) {
            m_revision.setObject(fields.getObjGen(), without(fields));
            return;
        }
        QPDFObjectHandle formCopy = form.shallowCopy();
        formCopy.replaceKey("/Fields", without(fields));
        if (form.isIndirect()) {
            m_revision.setObject(form.getObjGen(), formCopy);
        } else {
            QPDFObjectHandle rootCopy = root.shallowCopy();
            rootCopy.replaceKey("/AcroForm", formCopy);
            m_revision.setObject(root.getObjGen(), rootCopy);
        }
    }

private:
    // The common case written from the source's text, without building
    // qpdf objects: a plain page dictionary with its own plain resources,
    // no annotations, content that leaves nothing open it could not close,
    // and whole opaque images. False, having written nothing of the page,
    // for anything else.
    bool stampPlainPage(const QPDFObjectHandle& pageDict, const QList<PdfImageDrawing>& drawings)
    {
        // Every check below returns false before anything is written, so stamp() can always fall
        // back to the qpdf path for the same page.
        if (!m_plain || !pageDict.isIndirect())
            return false;
        for (const PdfImageDrawing& drawing : drawings)
            if (!drawing.parts.isEmpty() || drawing.opacity < 1.0 || drawing.blend != StampBlend::Normal)
                return false;
        const std::optional<std::vector<PlainObjects::Entry>> pageEntries = m_plain->entries(pageDict.getObjGen());
        if (!pageEntries)
            return false;
        std::string_view resourcesText;
        for (const PlainObjects::Entry& entry : *pageEntries) {
            // A page with any annotations may need flattening, which only the qpdf path does.
            if (entry.key == "/Annots" && !m_plain->isEmptyArray(entry.value))
                return false;
            if (entry.key == "/Resources")
                resourcesText = entry.value;
        }
        // Inherited resources are the tree's to keep.
        std::optional<std::vector<PlainObjects::Entry>> resources;
        // /Resources is either a reference or an inline dictionary. When the page has no
        // /Resources, the text stays empty, `resources` stays empty, and the page is refused.
        if (const std::optional<QPDFObjGen> id = m_plain->reference(resourcesText))
            resources = m_plain->entries(*id);
        else if (!resourcesText.empty())
            resources = m_plain->entries(resourcesText);
        if (!resources)
            return false;
        // Starts as an empty list, so resources without /XObject still pass. An /XObject that
        // plain cannot read leaves it empty, and the page is refused.
        std::optional<std::vector<PlainObjects::Entry>> xobjects = std::vector<PlainObjects::Entry>();
        for (const PlainObjects::Entry& entry : *resources) {
            if (entry.key != "/XObject")
                continue;
            if (const std::optional<QPDFObjGen> id = m_plain->reference(entry.value))
                xobjects = m_plain->entries(*id);
            else
                xobjects = m_plain->entries(entry.value);
        }
        if (!xobjects)
            return false;

        const std::vector<QPDFObjectHandle> streams = contentStreams(pageDict, m_plain);
        const std::optional<int> saves = savesLeftOpen(streams);
        if (!saves)
            return false; // isolated in a form, with its resources

        const auto taken = [&](std::string_view key) {
            return std::any_of(
                xobjects->begin(), xobjects->end(), [&](const PlainObjects::Entry& entry) { return entry.key == key; });
        };
        std::string stamps;
        std::string addedXObjects;
        std::set<std::string> added;
        for (const PdfImageDrawing& drawing : drawings) {
            if (!isDrawable(drawing))
                continue;
            // Same naming as in stamp(). The `added` set writes each image's entry once even when
            // several drawings use the same image.
            std::string key = "/MwStamp" + std::to_string(drawing.image);
            while (taken(key))
                key += "_";
            if (added.insert(key).second)
                addedXObjects += " " + key + " " + referenceText(image(drawing.image));
            stamps += "q " + cachedMatrixText(drawing.matrix) + " cm " + key + " Do Q\n";
        }
        // With nothing drawable, this returns true and the page is handled without any change.
        if (stamps.empty())
            return true;

        std::string drawing = "\n";
        for (int restore = 0; restore <= *saves; ++restore)
            drawing += "Q\n";
        drawing += "/Artifact << /Type /Pagination /Subtype /Watermark >> BDC\n" + stamps + "EMC\n";
        const QPDFObjGen drawn = sharedStream(drawing);

        // The source's entries are copied as their original text, and the new images are appended
        // after them.
        std::string newXObjects = "<<";
        for (const PlainObjects::Entry& entry : *xobjects)
            appendEntry(newXObjects, entry.key, entry.value);
        newXObjects += addedXObjects + " >>";
        std::string newResources = "<<";
        for (const PlainObjects::Entry& entry : *resources)
            if (entry.key != "/XObject")
                appendEntry(newResources, entry.key, entry.value);
        appendEntry(newResources, "/XObject", newXObjects);
        newResources += " >>";
        // Pages whose new resources read alike share one object, keyed by the whole text.
        auto shared = m_plainResources.find(newResources);
        if (shared == m_plainResources.end()) {
            shared = m_plainResources.emplace(newResources, m_revision.newObject()).first;
            m_revision.setObjectText(shared->second, newResources);
        }

        // Like stamp(): the opening q, the page's own streams in place, then the stream that
        // closes the saves and draws the stamps.
        std::string contents = "[" + referenceText(openingStream());
        for (const QPDFObjectHandle& stream : streams)
            contents += " " + referenceText(stream.getObjGen());
        contents += " " + referenceText(drawn) + "]";
        std::string newPage = "<<";
        for (const PlainObjects::Entry& entry : *pageEntries)
            if (entry.key != "/Contents" && entry.key != "/Resources")
                appendEntry(newPage, entry.key, entry.value);
        appendEntry(newPage, "/Contents", contents);
        appendEntry(newPage, "/Resources", referenceText(shared->second));
        newPage += " >>";
        // The page is rewritten as text under its own object number. Every other entry stays as
        // the source wrote it.
        m_revision.setObjectText(pageDict.getObjGen(), std::move(newPage));
        // Pages taken this way have no annotations, so no links are expected.
        m_outcome.expected.stampedPages.append({ pageDict.getObjectID(), drawn.getObj(), 0 });
        return true;
    }

    // The leading space separates this pair from whatever came before it, giving " /Key value".
    static void appendEntry(std::string& out, std::string_view key, std::string_view value)
    {
        out += ' ';
        out += key;
        out += ' ';
        out += value;
    }

    static std::string referenceText(QPDFObjGen id)
    {
        // An indirect reference as PDF text, such as "12 0 R".
        return std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " R";
    }

    // Every page of a save mostly has its stamps in the same places.
    const std::string& cachedMatrixText(const QTransform& m)
    {
        // The key is the matrix's exact doubles, so only bit-identical matrices share one
        // formatted text.
        const std::array<double, 6> key { m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy() };
        auto it = m_matrices.find(key);
        if (it == m_matrices.end())
            it = m_matrices.emplace(key, matrixText(m)).first;
        return it->second;
    }

    // What stamping reads of a page, read the quick way where it can be
    // before qpdf reaches it.
    void preloadPageObjects(QPDFObjectHandle pageDict)
    {
        if (!m_plain)
            return;
        // Only indirect objects can be preloaded. Direct values and direct arrays of references
        // are walked one level deep.
        for (const char* key : { "/Resources", "/Annots" }) {
            QPDFObjectHandle item = pageDict.getKey(key);
            if (item.isIndirect()) {
                m_plain->preload(item.getObjGen());
            } else if (item.isArray()) {
                for (const QPDFObjectHandle& element : item.aitems())
                    if (element.isIndirect())
                        m_plain->preload(element.getObjGen());
            }
        }
    }

    bool isImage(qsizetype index) const
    {
        // An index counts only when it lies within the job's images and its pointer is not null.
        return index >= 0 && index < qsizetype(m_embedded.size()) && m_images[index];
    }

    bool isDrawable(const PdfImageDrawing& drawing) const
    {
        // A drawing in parts is drawable when at least one of its parts has an image; parts
        // without an image are skipped later.
        if (drawing.parts.isEmpty())
            return isImage(drawing.image);
        return std::any_of(drawing.parts.cbegin(), drawing.parts.cend(),
            [&](const PdfImagePart& part) { return isImage(part.image); });
    }

    // The parts of a drawing in its unit square, each image named by `named`.
    template <typename Naming> std::string partsContent(const PdfImageDrawing& drawing, Naming named)
    {
        // Scales of a thousandth and less: six decimals would misplace
        // the far side of a large picture by a pixel.
        std::string content = matrixText(drawing.partSpace, 12) + " cm\n";
        // Parts whose image is missing are left out of the content.
        for (const PdfImagePart& part : drawing.parts)
            if (isImage(part.image))
                content += "q " + matrixText(part.matrix) + " cm " + named(part.image) + " Do Q\n";
        return content;
    }

    // A drawing in parts as one isolated transparency group in its unit
    // square, so fading or multiplying it treats the parts as one picture:
    // drawn each on its own, a character would also fade the frame's fill
    // beneath it. Equal drawings share one group.
    QPDFObjGen group(const PdfImageDrawing& drawing)
    {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        // The content text is built first because it is the key that equal drawings share. The
        // `xobjects` it fills is kept only when a new group is made.
        const std::string content = partsContent(drawing, [&](qsizetype index) {
            const std::string key = "/MwStamp" + std::to_string(index);
            xobjects.replaceKey(key, reference(m_pdf, image(index)));
            return key;
        });
        auto it = m_groups.find(content);
        if (it != m_groups.end())
            return it->second;
        // Every image of the set, so the groups of all pages share one
        // resource dictionary.
        for (qsizetype index : drawing.named)
            if (isImage(index))
                xobjects.replaceKey("/MwStamp" + std::to_string(index), reference(m_pdf, image(index)));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle transparency = QPDFObjectHandle::newDictionary();
        transparency.replaceKey("/Type", name("/Group"));
        transparency.replaceKey("/S", name("/Transparency"));
        // An isolated group is composited on its own before the opacity or blend of the
        // surrounding state applies.
        transparency.replaceKey("/I", QPDFObjectHandle::newBool(true));
        QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
        form.replaceKey("/Type", name("/XObject"));
        form.replaceKey("/Subtype", name("/Form"));
        form.replaceKey("/BBox", rectangle(QRectF(0, 0, 1, 1)));
        form.replaceKey("/Group", transparency);
        form.replaceKey("/Resources", reference(m_pdf, sharedResources(resources)));
        form.replaceKey("/Filter", name("/FlateDecode"));
        it = m_groups.emplace(content, m_revision.newObject()).first;
        m_revision.setStream(it->second, form, deflate(content));
        return it->second;
    }

    // Opacity in thousandths: finer steps cannot be told apart on paper.
    static long thousandths(double opacity) { return std::lround(std::clamp(opacity, 0.0, 1.0) * 1000); }

    // A graphics state with this opacity and blend, made once per copy; the
    // same look on many pages shares one object.
    QPDFObjGen graphicsState(double opacity, StampBlend blend)
    {
        // Keyed by rounded opacity and blend, so 0.5004 and 0.4996 share one state.
        const auto key = std::make_pair(thousandths(opacity), blend);
        auto it = m_states.find(key);
        if (it == m_states.end()) {
            QPDFObjectHandle state = QPDFObjectHandle::newDictionary();
            state.replaceKey("/Type", name("/ExtGState"));
            // Three decimals with trailing zeros trimmed, so 500 thousandths are written as 0.5.
            const QPDFObjectHandle alpha = QPDFObjectHandle::newReal(double(key.first) / 1000, 3, true);
            // Images paint with the fill alpha; the stroke alpha is set alike
            // so that the state means one opacity whatever reads it.
            state.replaceKey("/CA", alpha);
            state.replaceKey("/ca", alpha);
            state.replaceKey("/BM", name(blend == StampBlend::Multiply ? "/Multiply" : "/Normal"));
            it = m_states.emplace(key, m_revision.newObject()).first;
            m_revision.setObject(it->second, state);
        }
        return it->second;
    }

    static bool overlaps(QPDFObjectHandle annotation, const QRectF& covered)
    {
        QPDFObjectHandle rect = annotation.getKey("/Rect");
        // An annotation without a valid /Rect is never flattened. normalized() accepts corners
        // given in either order.
        if (!rect.isRectangle())
            return false;
        const auto r = rect.getArrayAsRectangle();
        const QRectF box = QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
        return box.intersects(covered);
    }

    QPDFObjGen image(qsizetype index)
    {
        // Each image, and its mask, is written at most once per stamper, on first use.
        std::optional<QPDFObjGen>& object = m_embedded[size_t(index)];
        if (!object) {
            const EncodedImage& encoded = *m_images[index];
            object = m_revision.newObject();
            QPDFObjectHandle dict = imageDict(encoded, "/DeviceRGB");
            if (!m_pdfA1)
                dict.replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
            // With alpha present, PDF/A-1 gets a 1-bit stencil /Mask. Other files get the 8-bit
            // alpha directly as a grey /SMask, since it is already deflated like the colour data.
            if (!encoded.alpha.empty()) {
                const QPDFObjGen mask = m_revision.newObject();
                if (m_pdfA1) {
                    QPDFObjectHandle maskDict = imageDict(encoded, nullptr);
                    maskDict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
                    // A stencil mask has one bit per pixel and no colour space, which is why
                    // imageDict is given null and the 8 bits it set are replaced here.
                    maskDict.replaceKey("/BitsPerComponent", integer(1));
                    m_revision.setStream(mask, maskDict, hardMask(encoded));
                    dict.replaceKey("/Mask", reference(m_pdf, mask));
                    m_outcome.hardMasks = true;
                } else {
                    m_revision.setStream(mask, imageDict(encoded, "/DeviceGray"), encoded.alpha);
                    dict.replaceKey("/SMask", reference(m_pdf, mask));
                }
            }
            m_revision.setStream(*object, dict, encoded.rgb);
        }
        return *object;
    }

    static QPDFObjectHandle imageDict(const EncodedImage& encoded, const char* colorSpace)
    {
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", name("/XObject"));
        dict.replaceKey("/Subtype", name("/Image"));
        dict.replaceKey("/Width", integer(encoded.width));
        dict.replaceKey("/Height", integer(encoded.height));
        if (colorSpace)
            dict.replaceKey("/ColorSpace", name(colorSpace));
        dict.replaceKey("/BitsPerComponent", integer(8));
        dict.replaceKey("/Filter", name("/FlateDecode"));
        return dict;
    }

    QPDFObjGen openingStream()
    {
        // One "q\n" stream is shared by every page that keeps its content in place.
        if (!m_opening)
            m_opening = sharedStream("q\n");
        return *m_opening;
    }

    // Pages drawn alike (same images and places) share one stream.
    QPDFObjGen sharedStream(const std::string& content, bool compressed = false)
    {
        // Keyed by the uncompressed text. The first caller decides whether the shared stream is
        // compressed; later callers get the same object either way.
        auto it = m_streams.find(content);
        if (it == m_streams.end()) {
            it = m_streams.emplace(content, m_revision.newObject()).first;
            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            if (compressed)
                dict.replaceKey("/Filter", name("/FlateDecode"));
            m_revision.setStream(it->second, dict, compressed ? deflate(content) : content);
        }
        return it->second;
    }

    // What the streams leave open, read once per parse: pages share
    // streams, and a later save asks again.
    std::optional<int> savesLeftOpen(const std::vector<QPDFObjectHandle>& streams)
    {
        // The key is the ordered list of stream object ids. The cache belongs to the document, so
        // a later save on the same parse reuses the counts.
        std::vector<QPDFObjGen> streamIds;
        streamIds.reserve(streams.size());
        for (const QPDFObjectHandle& stream : streams)
            streamIds.push_back(stream.getObjGen());
        auto known = m_balances.find(streamIds);
        if (known == m_balances.end())
            known = m_balances.emplace(std::move(streamIds), openSaves(streams, m_plain)).first;
        return known->second;
    }

    // Pages that shared their resources share the new ones too.
    QPDFObjGen sharedResources(QPDFObjectHandle resources)
    {
        // Equal dictionaries unparse to equal text, so every page with the same new resources
        // refers to one object.
        const std::string text = resources.unparse();
        auto it = m_resources.find(text);
        if (it == m_resources.end()) {
            it = m_resources.emplace(text, m_revision.newObject()).first;
            m_revision.setObject(it->second, resources);
        }
        return it->second;
    }

    QPDF& m_pdf;
    PdfRevision& m_revision;
    ContentBalances& m_balances;
    PlainObjects* m_plain;
    const QList<std::shared_ptr<const EncodedImage>>& m_images;
    // One slot per job image, empty until image() writes it.
    std::vector<std::optional<QPDFObjGen>> m_embedded;
    const bool m_pdfA1;
    // Initialised from m_pdf, so it relies on m_pdf being declared, and thus constructed, before
    // it.
    const OptionalContentState m_optionalContent { m_pdf };
    std::optional<QPDFObjGen> m_opening;
    std::map<std::string, QPDFObjGen> m_streams;
    std::map<std::string, QPDFObjGen> m_resources;
    std::map<std::string, QPDFObjGen> m_plainResources;
    std::map<std::array<double, 6>, std::string> m_matrices;
    std::map<std::string, QPDFObjGen> m_groups;
    std::map<std::pair<long, StampBlend>, QPDFObjGen> m_states;
    std::vector<QPDFObjectHandle> m_flattenedWidgets;
    PdfStampOutcome m_outcome;
};

// The new revision's /Info (and XMP, where it has a date to change) say
// when the copy was made.
void updateModificationDate(QPDF& pdf, PdfRevision& revision, const QDateTime& now)
{
    // An indirect /Info is rewritten as its own object; a direct one reaches the copy through a
    // new trailer entry.
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        QPDFObjectHandle copy = info.shallowCopy();
        copy.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate(now)));
        if (info.isIndirect())
            revision.setObject(info.getObjGen(), copy);
        else
            revision.setTrailerKey("/Info", copy);
    }
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream() || !metadata.isIndirect())
        return;
    static const QRegularExpression modify(
        QStringLiteral("(xmp:(?:ModifyDate|MetadataDate)\\s*(?:=\\s*[\"']|>))([^\"'<]*)"));
    const QString xmp = QString::fromUtf8(decoded(metadata));
    if (!xmp.contains(modify))
        return;
    QString changed = xmp;
    changed.replace(modify, QStringLiteral("\\1") + xmpDate(now));
    // The new XMP is written unencoded, so the keys describing the old encoding have to go.
    QPDFObjectHandle dict = metadata.getDict().shallowCopy();
    dict.removeKey("/Filter");
    dict.removeKey("/DecodeParms");
    dict.removeKey("/DL");
    revision.setStream(metadata.getObjGen(), dict, changed.toStdString());
}

} // namespace

Result<PdfStampOutcome> writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out)
{
    // The open document's parse is only read: the revision holds the
    // changes as text of its own.
    QPDF& pdf = *document.impl().qpdf;
    const QList<PageGeometry>& geometries = document.impl().pages;
    std::optional<PdfRevision> revision;
    PdfStampOutcome outcome;
    // Read before anything is stamped: it decides both whether stamping is allowed and how it is
    // done.
    const PdfSignatureState signatures = signatureState(document);
    // A signed document is always stamped with annotations, so its page content stays as it was
    // signed.
    const bool asAnnotations = job.asAnnotations || signatures.isSigned();
    // These refusals apply only when there is something to stamp. Certification level 3, or no
    // certification at all, passes on to the encryption and repair checks.
    if (signatures.isSigned() && !job.drawingsByPage.empty()) {
        if (signatures.certificationLevel == 1)
            return Error(ErrorKind::signedNoChanges);
        if (signatures.certificationLevel == 2)
            return Error(ErrorKind::signedFormFillingOnly);
        if (signatures.encrypted)
            return Error(ErrorKind::signedNotStampable, QStringLiteral("Sie ist verschlüsselt."));
        if (document.wasRepaired())
            return Error(ErrorKind::signedNotStampable,
                QStringLiteral("Sie ist beschädigt und müsste dafür neu geschrieben werden."));
    }
    try {
        QPDFPageDocumentHelper pages(pdf);
        std::vector<QPDFPageObjectHelper> allPages = pages.getAllPages();
        // Each page's geometry is found by its index, so a page tree that no longer matches the
        // opened pages stops the save.
        if (qsizetype(allPages.size()) != geometries.size())
            throw std::runtime_error("the page tree no longer has the pages that were opened");
        // PDF/A-1 allows neither object streams nor a version above 1.4, and
        // a signed file is best changed in the form it was signed in.
        const bool pdfA1 = isPdfA1(pdf);
        // The third argument is true only for files that are neither signed nor PDF/A-1.
        revision.emplace(pdf, document.data(), !signatures.isSigned() && !pdfA1);
        RevisionStamper stamper(
            pdf, *revision, job.images, document.impl().contentBalances, document.impl().plain.get(), pdfA1);
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [index, drawings] : job.drawingsByPage) {
            // Indices outside the document are skipped without an error.
            if (index < 0 || index >= qint64(allPages.size()))
                continue;
            if (asAnnotations)
                stamper.annotate(allPages[size_t(index)], drawings, pdfDate(now));
            else
                stamper.stamp(allPages[size_t(index)], geometries[qsizetype(index)], drawings);
        }
        // Runs after every page, so all flattened widgets are known first.
        stamper.removeFlattenedFields();
        // Validators count a new /Info of a signed document as a change
        // to what was signed.
        if (!job.drawingsByPage.empty() && !signatures.isSigned())
            updateModificationDate(pdf, *revision, now);
        outcome = stamper.outcome();
        outcome.signedSource = signatures.isSigned();
        QPDFObjectHandle root = pdf.getRoot();
        outcome.expected.pages = document.pageCount();
        outcome.expected.password = document.impl().password;
        // Only a revision that changed something has a previous cross-reference to expect.
        if (!revision->isEmpty())
            outcome.expected.previousCrossReference = revision->previousCrossReference();
        outcome.expected.outline = root.getKey("/Outlines").isDictionary();
        outcome.expected.embeddedFiles = root.getKey("/Names").getKey("/EmbeddedFiles").isDictionary();
    } catch (const std::exception&) {
        // Any exception while building the revision ends the save with this error, and nothing is
        // written to `out`.
        return Error(ErrorKind::couldNotCreateContext);
    }
    // Reaching this point means the revision was created. Write errors pass through unchanged, and
    // otherwise the outcome describes what the copy should contain.
    if (const Result<void> written = revision->write(out); !written)
        return written.error();
    return outcome;
}

} // namespace markwell
