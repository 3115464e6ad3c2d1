// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/StampRequest.h"

#include "document/PageList.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <algorithm>

namespace markwell {

Result<StampRequest> StampRequest::fromImage(const QImage& image, std::optional<QUuid> presetID)
{
    const std::optional<QByteArray> png = image.isNull() ? std::nullopt : encodePng(image);
    if (!png)
        return Error(ErrorKind::stampNotPrepared);
    StampRequest request;
    request.png = *png;
    const QSizeF size = image.size();
    request.aspectRatio = std::max(size.width() / std::max(size.height(), 1.0), 0.1);
    request.presetID = presetID;
    return request;
}

Result<StampPageMap> placeStamps(const PdfDocument& document, const QList<StampRequest>& requests)
{
    StampPageMap map;
    for (const StampRequest& request : requests) {
        QList<qint64> pages;
        if (request.pages) {
            auto parsed = parsePageList(*request.pages, document.pageCount());
            if (!parsed)
                return parsed.error();
            pages = std::move(parsed).value();
        } else {
            for (qint64 index = 0; index < document.pageCount(); ++index)
                pages.append(index);
        }
        for (const qint64 index : pages) {
            const std::optional<PdfPage> page = document.page(index);
            if (!page)
                continue;
            const double width = request.width.value_or(defaultStampWidth(page->geometry));
            const QSizeF shown(width, width / request.aspectRatio);
            const QRectF rect = anchoredStampRect(page->geometry, shown, request.position, request.margin);
            insertStamp(map, StampItem(index, rect, request.aspectRatio, request.png, request.presetID));
        }
    }
    return map;
}

} // namespace markwell
