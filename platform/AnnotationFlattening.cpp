// SPDX-License-Identifier: GPL-3.0-or-later
// qpdf draws appearances into the content itself; this decides which
// annotations take part and hands it the rotation it can use.
#include "platform/AnnotationFlattening.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <string>

namespace markwell {

namespace {

// Annotation types the PDF standard defines; Invisible hides only others.
const std::set<std::string> standardSubtypes { "/Text", "/Link", "/FreeText", "/Line", "/Square", "/Circle", "/Polygon",
    "/PolyLine", "/Highlight", "/Underline", "/Squiggly", "/StrikeOut", "/Caret", "/Stamp", "/Ink", "/Popup",
    "/FileAttachment", "/Sound", "/Movie", "/Screen", "/Widget", "/PrinterMark", "/TrapNet", "/Watermark", "/3D",
    "/Redact", "/Projection", "/RichMedia" };

// Deeper visibility expressions are taken as shown rather than followed.
constexpr int maxExpressionDepth = 16;

// Wraps a lone value, null included, in a one-element vector so callers loop the same way over
// arrays and single items; each caller then skips entries that are not indirect or not
// dictionaries.
std::vector<QPDFObjectHandle> items(QPDFObjectHandle arrayOrItem)
{
    if (arrayOrItem.isArray())
        return arrayOrItem.getArrayAsVector();
    return { arrayOrItem };
}

} // namespace

// Builds the set of groups that are off. Order matters: BaseState /OFF first marks every listed
// group off, /ON then turns groups back on, and /OFF is applied last, so a group named in both
// lists ends up off.
OptionalContentState::OptionalContentState(QPDF& pdf)
{
    QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
    QPDFObjectHandle config = properties.isDictionary() ? properties.getKey("/D") : QPDFObjectHandle::newNull();
    // Without a /D dictionary m_off stays empty and every group counts as on.
    if (!config.isDictionary())
        return;
    if (config.getKey("/BaseState").isNameAndEquals("/OFF"))
        for (QPDFObjectHandle& group : items(properties.getKey("/OCGs")))
            if (group.isIndirect())
                m_off.insert(group.getObjGen());
    for (QPDFObjectHandle& group : items(config.getKey("/ON")))
        if (group.isIndirect())
            m_off.erase(group.getObjGen());
    for (QPDFObjectHandle& group : items(config.getKey("/OFF")))
        if (group.isIndirect())
            m_off.insert(group.getObjGen());
}

bool OptionalContentState::groupIsOn(QPDFObjectHandle group) const
{
    // Groups are tracked by object number, so a direct group cannot be looked up and counts as on.
    return !group.isIndirect() || m_off.count(group.getObjGen()) == 0;
}

// A plain group is looked up directly. For a membership dictionary, /VE takes precedence over
// /OCGs and /P when it is an array.
bool OptionalContentState::shows(QPDFObjectHandle oc) const
{
    if (!oc.isDictionary())
        return true;
    if (!oc.getKey("/Type").isNameAndEquals("/OCMD"))
        return groupIsOn(oc);
    if (QPDFObjectHandle expression = oc.getKey("/VE"); expression.isArray())
        return expressionHolds(expression, 0);
    std::vector<bool> states;
    for (QPDFObjectHandle& group : items(oc.getKey("/OCGs")))
        if (group.isDictionary())
            states.push_back(groupIsOn(group));
    // A membership dictionary with no usable groups is shown.
    if (states.empty())
        return true;
    // With 3 groups of which 2 are on: AllOn gives false, AnyOff true, AllOff false and the
    // default AnyOn true.
    const auto on = std::count(states.begin(), states.end(), true);
    const auto size = std::ptrdiff_t(states.size());
    QPDFObjectHandle policy = oc.getKey("/P");
    if (policy.isNameAndEquals("/AllOn"))
        return on == size;
    if (policy.isNameAndEquals("/AnyOff"))
        return on < size;
    if (policy.isNameAndEquals("/AllOff"))
        return on == 0;
    return on > 0; // /AnyOn, the default
}

// A dictionary operand is a group. An array needs an operator and at least one operand; anything
// malformed, too deep or with an unknown operator counts as shown.
bool OptionalContentState::expressionHolds(QPDFObjectHandle expression, int depth) const
{
    if (expression.isDictionary())
        return groupIsOn(expression);
    if (!expression.isArray() || expression.getArrayNItems() < 2 || depth > maxExpressionDepth)
        return true;
    std::vector<QPDFObjectHandle> parts = expression.getArrayAsVector();
    QPDFObjectHandle op = parts.front();
    parts.erase(parts.begin());
    // /Not uses only its first operand.
    if (op.isNameAndEquals("/Not"))
        return !expressionHolds(parts.front(), depth + 1);
    const bool all = op.isNameAndEquals("/And");
    if (!all && !op.isNameAndEquals("/Or"))
        return true;
    // Short-circuits both operators. For [/Or g1 g2] with g1 off and g2 on, g1 gives false, which
    // equals `all` (false), so the loop goes on; g2 gives true, so the result is true.
    for (QPDFObjectHandle& part : parts)
        if (expressionHolds(part, depth + 1) != all)
            return !all;
    return all;
}

// Flags are checked first, then the /OC of the annotation, then the /OC of its normal appearance.
// An annotation without a normal appearance stream passes the last test.
bool annotationIsShown(QPDFAnnotationObjectHelper annotation, const OptionalContentState& optionalContent)
{
    const int flags = annotation.getFlags();
    if (flags & (an_hidden | an_no_view))
        return false;
    QPDFObjectHandle dict = annotation.getObjectHandle();
    if (flags & an_invisible) {
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName() || standardSubtypes.count(subtype.getName()) == 0)
            return false;
    }
    if (!optionalContent.shows(dict.getKey("/OC")))
        return false;
    QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
    return !appearance.isStream() || optionalContent.shows(appearance.getDict().getKey("/OC"));
}

void flattenShownAnnotations(QPDF& pdf, const QList<PageGeometry>& geometries)
{
    // Appearances are generated first, so that form fields lacking them are also drawn.
    QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
    const OptionalContentState optionalContent(pdf);
    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
    // Stops at the shorter of the page list and `geometries`; later pages keep their whole /Annots
    // unfiltered.
    for (size_t i = 0; i < all.size() && qsizetype(i) < geometries.size(); ++i) {
        QPDFObjectHandle page = all[i].getObjectHandle();
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        QPDFObjectHandle shown = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle& annotation : annotations.getArrayAsVector())
            if (annotation.isDictionary() && annotationIsShown(annotation, optionalContent))
                shown.appendItem(annotation);
        // Flattening then draws only what remains in /Annots, so annotations that are not shown
        // disappear from the page.
        page.replaceKey("/Annots", shown);
        // qpdf turns NoRotate appearances by the page's own /Rotate only,
        // and only when it is 90, 180 or 270.
        const int rotation = geometries[qsizetype(i)].rotation;
        // An existing /Rotate is overwritten even when the geometry's rotation is 0, so qpdf turns
        // appearances by the same rotation the geometry records.
        if (rotation != 0 || page.hasKey("/Rotate"))
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    }
    // Everything left is shown; qpdf's default would also leave out
    // standard annotations flagged Invisible, which viewers draw.
    pages.flattenAnnotations(0, 0);
}

} // namespace markwell
