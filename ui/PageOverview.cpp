// SPDX-License-Identifier: GPL-3.0-or-later
// The page overview strip, its thumbnails with their stamp marks, and the
// page bar.
#include "ui/PageOverview.h"

#include "ui/Appearance.h"
#include "ui/PageThumbnailModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

// One cell: the thumbnail box with room around it, the page number below.
constexpr int kCellPadding = 10;
// Height of the page-number line below each thumbnail box.
constexpr int kNumberHeight = 16;

// Horizontal padding is on both sides; vertically it is only above the box, followed by the number
// line and a 4 px gap. A 120×160 box gives a 140×190 cell.
QSize cellSize(const QSizeF& box)
{
    return { int(box.width()) + 2 * kCellPadding, int(box.height()) + kCellPadding + kNumberHeight + 4 };
}

// Page number below the page, the page itself (white while its thumbnail is
// on its way), an accent frame round the current page, and on a page with
// stamps a round mark with their count at its upper-right corner.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(const PageThumbnailModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

    // Every row reports the same cell size, which matches setUniformItemSizes in the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return cellSize(m_model.thumbnailBox());
    }

    // The box is centred horizontally in the cell at the top padding. The page's size comes from
    // thumbnailSize and is centred in the box, rounded to whole pixels so the image edges fall on
    // pixel boundaries.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect cell = option.rect;
        const QSizeF box = m_model.thumbnailBox();
        const QSizeF size = thumbnailSize(index.data(PageThumbnailModel::DisplaySizeRole).toSizeF(), box);
        const QRectF boxRect(
            cell.left() + (cell.width() - box.width()) / 2, cell.top() + kCellPadding, box.width(), box.height());
        const QRectF page(QPointF(std::round(boxRect.center().x() - size.width() / 2),
                              std::round(boxRect.center().y() - size.height() / 2)),
            size);
        // The current page is the selected row, which setCurrentPage keeps in step.
        const bool current = option.state & QStyle::State_Selected;
        const QColor accent = accentColor(option.palette);
        if (current) {
            painter->setPen(QPen(accent, 3));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(page.adjusted(-3, -3, 3, 3), 3, 3);
        }
        const QImage image = index.data(PageThumbnailModel::ThumbnailRole).value<QImage>();
        // A null image means the thumbnail has not arrived yet, so a white page stands in its
        // place.
        if (image.isNull())
            painter->fillRect(page, Qt::white);
        else
            painter->drawImage(page, image);

        QFont numberFont = uiFont(11, current ? QFont::DemiBold : QFont::Normal);
        painter->setFont(numberFont);
        // The numbers are drawn white on the dark strip: solid for the current page and at 70%
        // opacity for the others.
        painter->setPen(current ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.7));
        const QRectF number(cell.left(), boxRect.bottom() + 4, cell.width(), kNumberHeight);
        painter->drawText(number, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());

        const int count = index.data(PageThumbnailModel::StampCountRole).toInt();
        if (count > 0) {
            QFont markFont = uiFont(10, QFont::Bold);
            // Counts above 99 are shown as "99+" so the mark stays small.
            const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
            const QFontMetricsF metrics(markFont);
            const double height = std::ceil(metrics.height()) + 2;
            // The width is never less than the height, so one digit gives a circle and longer text
            // gives a pill. The mark overlaps the page's top-right corner by 6 px in both
            // directions.
            const double width = std::max(height, metrics.horizontalAdvance(text) + 10);
            const QRectF mark(page.right() - width + 6, page.top() - 6, width, height);
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setBrush(QColor(214, 48, 49));
            painter->drawRoundedRect(mark, height / 2, height / 2);
            painter->setFont(markFont);
            painter->drawText(mark, Qt::AlignCenter, text);
        }
        painter->restore();
    }

private:
    const PageThumbnailModel& m_model;
};

} // namespace

// The view draws every row with ThumbnailDelegate and reports clicks as pageChosen. On model
// resets, layout changes, resizes, scrolling and showing, it asks the model for the thumbnails now
// in view.
PageOverview::PageOverview(PageThumbnailModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("pageOverview"));
    setModel(&model);
    setItemDelegate(new ThumbnailDelegate(model, this));
    // List mode with a top-to-bottom flow gives a single column of pages.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Keys belong to the page; Tab still reaches the strip.
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(stripWidth);
    // One scroll step is a third of a cell's height, for example 63 px for a 190 px cell.
    verticalScrollBar()->setSingleStep(cellSize(model.thumbnailBox()).height() / 3);
    // The base and window colours are made dark, and the viewport fills its background so the dark
    // colour actually shows.
    QPalette dark = palette();
    dark.setColor(QPalette::Base, QColor(38, 38, 38));
    dark.setColor(QPalette::Window, QColor(38, 38, 38));
    setPalette(dark);
    viewport()->setAutoFillBackground(true);

    // A click only emits pageChosen. The receiver is expected to call setCurrentPage to move the
    // frame.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit pageChosen(index.row());
    });
    // A reset or relayout can change which rows are visible, so the request is scheduled again.
    connect(&model, &QAbstractItemModel::modelReset, this, &PageOverview::scheduleRequest);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &PageOverview::scheduleRequest);
}

// An index outside the model, such as -1 with no document, gives an invalid row and clears the
// selection. Otherwise the row is made current and scrolled into view.
void PageOverview::setCurrentPage(qint64 index)
{
    const QModelIndex row = model()->index(int(index), 0);
    if (!row.isValid()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    scrollTo(row, QAbstractItemView::EnsureVisible);
}

QRect PageOverview::pageRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

// The page keys of the page view turn pages here too.
void PageOverview::keyPressEvent(QKeyEvent* event)
{
    // With no current row, navigation starts from page 0. An empty model or a key with Ctrl, Alt
    // or Meta goes to QListView's own handling.
    const int rows = model()->rowCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    if (rows == 0 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QListView::keyPressEvent(event);
        return;
    }
    // Shift only matters for Space, where it turns paging backwards.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Space:
        target = shift ? current - 1 : current + 1;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
    case Qt::Key_Right:
        target = current + 1;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
    case Qt::Key_Left:
        target = current - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rows - 1;
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    // The target is clamped to the pages that exist. On the last page, Down gives rows, which is
    // clamped back to the current page, so nothing is emitted. Like a click, the key only emits
    // pageChosen.
    target = std::clamp(target, 0, rows - 1);
    if (target != current)
        emit pageChosen(target);
}

void PageOverview::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleRequest();
}

void PageOverview::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // Sets the same box again together with the widget's device pixel ratio at the time it is
    // shown.
    m_model.setThumbnailBox(m_model.thumbnailBox(), devicePixelRatioF());
    scheduleRequest();
}

void PageOverview::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleRequest();
}

// Once per turn of the event loop, after layout and scrolling settled.
void PageOverview::scheduleRequest()
{
    // Triggers within one turn of the event loop collapse into a single request. The flag is
    // cleared before requestVisible, so a trigger during it schedules a new one.
    if (m_requestPending)
        return;
    m_requestPending = true;
    QTimer::singleShot(0, this, [this] {
        m_requestPending = false;
        requestVisible();
    });
}

void PageOverview::requestVisible()
{
    const int rows = model()->rowCount();
    // While hidden or empty, the request is the empty range 0..-1.
    if (!isVisible() || rows == 0) {
        m_model.requestThumbnails(0, -1);
        return;
    }
    const QSize cell = cellSize(m_model.thumbnailBox());
    // The rows are probed at the horizontal centre of a cell, clamped inside the viewport, at the
    // viewport's top and bottom edges. With a 400 px viewport and 190 px cells, the probes hit
    // rows 0 and 2. If the list ends above the bottom edge, that probe finds no row and the last
    // row is used.
    const int x = std::min(cell.width() / 2, std::max(0, viewport()->width() - 1));
    const QModelIndex top = indexAt(QPoint(x, 0));
    const QModelIndex bottom = indexAt(QPoint(x, viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    m_model.requestThumbnails(first, last);
}

// Starts with setPage(-1, 0): an empty, disabled field and "/ 0".
PageBar::PageBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    m_overviewButton = new QToolButton(this);
    m_overviewButton->setObjectName(QStringLiteral("overviewButton"));
    m_overviewButton->setText(QStringLiteral("Seitenübersicht"));
    m_overviewButton->setToolTip(QStringLiteral("Die Leiste mit allen Seiten ein- oder ausblenden"));
    m_overviewButton->setCheckable(true);
    m_overviewButton->setChecked(true);
    m_overviewButton->setFocusPolicy(Qt::TabFocus); // a click leaves the keys with the page
    row->addWidget(m_overviewButton);
    row->addStretch(1);

    auto* label = new QLabel(QStringLiteral("Seite"), this);
    row->addWidget(label);
    m_pageField = new QLineEdit(this);
    m_pageField->setObjectName(QStringLiteral("pageField"));
    m_pageField->setToolTip(QStringLiteral("Seitenzahl eingeben und mit Eingabe hinspringen (Strg+G)"));
    m_pageField->setAlignment(Qt::AlignRight);
    // Nine characters are enough for the page numbers a qint64 page count will realistically
    // reach.
    m_pageField->setMaxLength(9);
    // The field is as wide as five digits plus 14 px for the frame and margins.
    m_pageField->setFixedWidth(m_pageField->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    label->setBuddy(m_pageField);
    row->addWidget(m_pageField);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("pageCount"));
    row->addWidget(m_countLabel);
    row->addStretch(1);

    m_pageField->installEventFilter(this);
    // The raw text goes out unparsed; the receiver decides what it means. showPage afterwards
    // shows whatever page setPage last set, whether or not the jump happened.
    connect(m_pageField, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_pageField->text();
        emit pageNumberEntered(text);
        showPage();
        emit typingDone();
    });
    // Leaving the field without Enter gives the typing up.
    connect(m_pageField, &QLineEdit::editingFinished, this, [this] {
        if (!m_pageField->hasFocus())
            showPage();
    });
    setPage(-1, 0);
}

// While the user is typing, meaning the field has focus and its text was modified, the typed text
// is kept and only the stored index and count change.
void PageBar::setPage(qint64 index, qint64 pageCount)
{
    m_index = index;
    m_pageCount = pageCount;
    m_countLabel->setText(QStringLiteral("/ %1").arg(pageCount));
    m_pageField->setEnabled(pageCount > 0);
    if (!m_pageField->hasFocus() || !m_pageField->isModified())
        showPage();
}

// Shows the one-based page number, or nothing without a page. Clearing the modified flag lets the
// next setPage overwrite the field again.
void PageBar::showPage()
{
    m_pageField->setText(m_index >= 0 && m_pageCount > 0 ? QString::number(m_index + 1) : QString());
    m_pageField->setModified(false);
}

// Selecting everything lets the next keystroke replace the old page number.
void PageBar::focusPageField()
{
    m_pageField->setFocus(Qt::ShortcutFocusReason);
    m_pageField->selectAll();
}

// Accepting the ShortcutOverride for Escape keeps the window's Escape shortcut from firing and
// delivers the key to the field as a KeyPress. That KeyPress then restores the shown page, emits
// typingDone and is consumed before the QLineEdit sees it.
bool PageBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the field gives up the typing, not the stamp selection
    // (the window's Escape).
    const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (watched == m_pageField && escape && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (watched == m_pageField && escape) {
        showPage();
        emit typingDone();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A plain bar in the window's colour under the dark page area.
void PageBar::paintEvent(QPaintEvent*)
{
    // A light line across the top separates the bar from the page area above it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(blackAt(0.15));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace markwell
