// SPDX-License-Identifier: GPL-3.0-or-later
// Annotation appearances drawn into page content the way a viewer shows
// them on screen: only annotations it shows, as they face on rotated pages.
#pragma once

#include "platform/PageGeometry.h"

#include <QList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>

#include <set>

namespace markwell {

// The optional content a document shows when it is opened: its default
// configuration (/OCProperties /D).
class OptionalContentState {
public:
    explicit OptionalContentState(QPDF& pdf);

    // Whether content marked with `oc` (an optional content group or a
    // membership dictionary) is shown. Unmarked content, marks that are
    // not valid, and every mark in a document without optional content
    // configuration are shown, as viewers do.
    bool shows(QPDFObjectHandle oc) const;

private:
    bool groupIsOn(QPDFObjectHandle group) const;
    bool expressionHolds(QPDFObjectHandle expression, int depth) const;

    std::set<QPDFObjGen> m_off;
};

// Whether a viewer draws the annotation's normal appearance on screen:
// not Hidden, not NoView, not Invisible where its type is not a standard
// one, and its optional content (on the annotation and on the appearance
// stream) shown.
bool annotationIsShown(QPDFAnnotationObjectHelper annotation, const OptionalContentState& optionalContent);

// Draws the appearance of every annotation a viewer shows into its page's
// content, beneath whatever comes later, and leaves the others out.
// `geometries` are the pages' geometries in document order, for their
// normalised rotation. Rewrites the document deeply: use it on a parse of
// its own. Throws what qpdf throws.
void flattenShownAnnotations(QPDF& pdf, const QList<PageGeometry>& geometries);

} // namespace markwell
