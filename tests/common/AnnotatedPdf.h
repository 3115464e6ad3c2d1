// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-written PDFs with annotations whose appearance a viewer may or may
// not show (flags, optional content), and rotated pages with form widgets
// and NoRotate annotations as form tools write them.
#pragma once

#include "common/HostilePdf.h"

#include <QByteArray>

namespace markwell::test {

// One 300 × 300 page whose content is the green hostile mark, with one
// annotation at 120,120 60 × 60 whose appearance fills it blue. Objects 6
// and 7 are optional content groups, so each part may refer to them:
// `annotation` holds extra entries of the annotation (its /F, /OC),
// `appearance` those of its appearance stream, `ocProperties` the
// catalog's /OCProperties value (none when empty).
inline QByteArray annotatedPdf(const QByteArray& subtype, const QByteArray& annotation,
    const QByteArray& appearance = {}, const QByteArray& ocProperties = {})
{
    return pdfFromObjects(
        {
            "<< /Type /Catalog /Pages 2 0 R" + (ocProperties.isEmpty() ? "" : " /OCProperties " + ocProperties) + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [5 0 R] >>",
            streamObject(hostileMark),
            "<< /Type /Annot /Subtype " + subtype + " /Rect [120 120 180 180] /AP << /N 8 0 R >> " + annotation + " >>",
            "<< /Type /OCG /Name (A) >>",
            "<< /Type /OCG /Name (B) >>",
            streamObject("0 0 1 rg 0 0 60 60 re f\n",
                "/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << >> " + appearance),
        },
        "<< /Size 9 /Root 1 0 R >>");
}

// How the rotated page of rotatedFormPdf() gets its rotation.
enum class RotationSource {
    onPage, // /Rotate 90 on the page
    inherited, // /Rotate 90 on a parent Pages node
    negative, // /Rotate -270 on the page
};

// A 300 × 400 page shown turned by 90 degrees, with the green hostile mark
// and:
// - two text-field widgets sharing one appearance whose /Matrix turns it a
//   quarter (a 200 × 20 field, stored upright as 20 × 200 in page space);
// - a third widget with its own appearance turned the other way, its box
//   not starting at 0,0;
// - a square annotation flagged NoRotate, 60 × 40, at 200,300.
// Every appearance is a red bar with a blue end, so a viewer's render shows
// where each one lands and which way it faces.
inline QByteArray rotatedFormPdf(RotationSource rotation)
{
    const QByteArray rotate = rotation == RotationSource::negative ? "/Rotate -270" : "/Rotate 90";
    const QByteArray pageRotate = rotation == RotationSource::inherited ? "" : rotate;
    const QByteArray nodeRotate = rotation == RotationSource::inherited ? rotate : "";
    const QByteArray bar = "1 0 0 rg 0 0 200 20 re f 0 0 1 rg 0 0 30 20 re f\n";
    return pdfFromObjects(
        {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 8 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 " + nodeRotate + " >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] " + pageRotate
                + " /Contents 4 0 R /Annots [5 0 R 6 0 R 8 0 R 10 0 R] >>",
            streamObject(hostileMark),
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (one) /F 4 /Rect [40 50 60 250] /MK << /R 90 >>"
            " /AP << /N 7 0 R >> /P 3 0 R >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (two) /F 4 /Rect [100 50 120 250] /MK << /R 90 >>"
            " /AP << /N 7 0 R >> /P 3 0 R >>",
            streamObject(
                bar, "/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Matrix [0 1 -1 0 20 0] /Resources << >>"),
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (three) /F 4 /Rect [160 50 180 250] /MK << /R 270 >>"
            " /AP << /N 9 0 R >> /P 3 0 R >>",
            streamObject("q 1 0 0 1 10 5 cm " + bar + "Q\n",
                "/Type /XObject /Subtype /Form /BBox [10 5 210 25] /Matrix [0 -1 1 0 -5 210] /Resources << >>"),
            "<< /Type /Annot /Subtype /Square /F 20 /Rect [200 300 260 340] /AP << /N 11 0 R >> /P 3 0 R >>",
            streamObject("1 0 0 rg 0 0 60 40 re f 0 0 1 rg 0 0 15 40 re f\n",
                "/Type /XObject /Subtype /Form /BBox [0 0 60 40] /Resources << >>"),
        },
        "<< /Size 12 /Root 1 0 R >>");
}

} // namespace markwell::test
