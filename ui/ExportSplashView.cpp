// SPDX-License-Identifier: GPL-3.0-or-later
// The full-window splash shown before the save dialog.
#include "ui/ExportSplashView.h"

#include "ui/Appearance.h"
#include "ui/Countdown.h"
#include "ui/SplashPainting.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace markwell {

namespace {

// The card keeps this width; placeCard centres the card by it and measures its height at it.
constexpr int cardWidth = 620;
constexpr qreal cardRadius = 30;

// The usual cyan, pink and orange of desktop palettes.
const QColor standardCyan(50, 173, 230);
const QColor standardPink(255, 45, 85);
const QColor standardOrange(255, 149, 0);

// Returns milliseconds since the first call. Callers only use differences between two readings, so
// the starting point does not matter.
qint64 monotonicNowMs()
{
    // The static is initialised once, on the first call, and is started before the first reading.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

// --- ExportSplashView -------------------------------------------------------------

ExportSplashView::ExportSplashView(double duration, QWidget* parent)
    : ExportSplashView(duration, monotonicNowMs, parent)
{
}

// The clock can be swapped, which lets tests drive time. The start read here is replaced when the
// splash is first shown.
ExportSplashView::ExportSplashView(double duration, Clock clock, QWidget* parent)
    : QWidget(parent)
    , m_duration(duration)
    , m_clock(std::move(clock))
    , m_startMs(m_clock())
{
    // Qt does not clear the background, so paintEvent's translucent black blends over the window's
    // content.
    setAttribute(Qt::WA_NoSystemBackground);
    // Keyboard focus stays where it was while the splash covers the window.
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(refreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ExportSplashView::refresh);
    buildCard();
    // The bar and the seconds label are filled before the first paint.
    refresh();
}

ExportSplashView::~ExportSplashView() = default;

void ExportSplashView::buildCard()
{
    m_card = new QWidget(this);
    // Presses on the card reach the splash itself, whose handlers swallow them.
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(m_card);
    stack->setSpacing(22);
    stack->setContentsMargins(42, 34, 42, 34);

    // Only holds the icon's place: the icon and its shadow are drawn with the
    // card, since a shadow effect nested in the fade's effect misrenders.
    auto* icon = new QWidget(m_card);
    icon->setObjectName(QStringLiteral("SplashAppIcon"));
    icon->setFixedSize(170, 170);
    m_icon = icon;
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    // Each group is a nested column with its own spacing (8 or 12). Items inside a group therefore
    // sit closer together than the groups, which are 22 apart.
    const auto group = [&](int spacing) {
        auto* column = new QVBoxLayout;
        column->setSpacing(spacing);
        stack->addLayout(column);
        return column;
    };

    QVBoxLayout* title = group(8);
    title->addWidget(
        textLabel(QStringLiteral("Markwell"), uiFont(34, QFont::Black), Qt::white, m_card, false, Qt::AlignHCenter));
    title->addWidget(textLabel(QStringLiteral("Bereitet den PDF-Export vor …"), uiFont(16, QFont::DemiBold),
        whiteAt(0.86), m_card, false, Qt::AlignHCenter));

    QVBoxLayout* credit = group(8);
    auto* badge
        = textLabel(QStringLiteral("Freeware"), uiFont(13, QFont::Bold), Qt::white, m_card, false, Qt::AlignHCenter);
    badge->setObjectName(QStringLiteral("FreewareBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setContentsMargins(12, 6, 12, 6);
    // The corner radius is half the badge's own height, so the background is a pill: a 30-high
    // badge gets 15 px.
    const int badgeHeight = badge->sizeHint().height();
    badge->setStyleSheet(QStringLiteral("#FreewareBadge { background: rgba(255, 255, 255, 31); border-radius: %1px; }")
                             .arg(badgeHeight / 2));
    credit->addWidget(badge, 0, Qt::AlignHCenter);
    credit->addWidget(textLabel(QStringLiteral("Gemacht vom Markwell-Team – freie Software unter der GPL"),
        uiFont(13, QFont::DemiBold), whiteAt(0.96), m_card, false, Qt::AlignHCenter));
    auto* note = textLabel(QStringLiteral("Markwell kostet nichts und bleibt frei. Wer die Weiterentwicklung "
                                          "unterstützen möchte, freut uns mit einer kleinen Spende an das Projekt."),
        uiFont(12.5, QFont::Medium), whiteAt(0.86), m_card, true, Qt::AlignHCenter);
    // A fixed width lets the layout know the wrapped height in advance.
    const int noteWidth = std::min(420, note->fontMetrics().horizontalAdvance(note->text()) + 2);
    // The width is the text's one-line width plus 2, capped at 420. A short note therefore keeps
    // its own width, while a longer one wraps at 420.
    note->setFixedSize(noteWidth, note->heightForWidth(noteWidth));
    credit->addWidget(note, 0, Qt::AlignHCenter);
    credit->addSpacing(2);
    credit->addWidget(textLabel(QStringLiteral("Spenden & Kontakt: spenden@markwell.example.org"),
        uiFont(14, QFont::Bold), Qt::white, m_card, false, Qt::AlignHCenter));

    QVBoxLayout* countdown = group(12);
    m_bar = new CountdownBar(m_card);
    m_bar->setFixedSize(360, 18);
    countdown->addWidget(m_bar, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch(1);
    row->addWidget(textLabel(QStringLiteral("Wartezeit bis Speichern freigegeben wird"), uiFont(12, QFont::Medium),
        whiteAt(0.78), m_card, false, Qt::AlignHCenter));
    // Starts empty; refresh fills it.
    m_secondsLabel = textLabel(QString(), uiFont(14, QFont::Bold), Qt::white, m_card, false, Qt::AlignHCenter);
    m_secondsLabel->setObjectName(QStringLiteral("SplashSeconds"));
    row->addWidget(m_secondsLabel);
    row->addStretch(1);
    countdown->addLayout(row);

    m_card->setFixedWidth(cardWidth);
}

QString ExportSplashView::remainingText() const
{
    return m_secondsLabel->text();
}

void ExportSplashView::refresh()
{
    // Clock milliseconds are turned into seconds. Example: 12 500 ms after the start with a 60 s
    // duration gives progress 1 − 12.5/60 ≈ 0.79 and 47.5 s remaining.
    const CountdownState state = countdownState((m_clock() - m_startMs) / 1000.0, m_duration);
    m_bar->setProgress(state.progress);
    const QString text = remainingSecondsText(state.remaining);
    // The label is only touched when the shown tenth changes, not on every tick.
    if (text != m_secondsLabel->text()) {
        // Keep the label wide enough for the widest value it will show, so
        // the row does not jitter as digits change.
        m_secondsLabel->setMinimumWidth(
            m_secondsLabel->fontMetrics().horizontalAdvance(remainingSecondsText(m_duration)));
        m_secondsLabel->setText(text);
    }
}

void ExportSplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The start is reset only on the first show, so the wait counts from when the splash first
    // appears. A later show after a hide continues the same countdown.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_startMs = m_clock();
    }
    refresh();
    // The timer runs only while the splash is shown; hideEvent stops it.
    m_timer.start();
}

void ExportSplashView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ExportSplashView::placeCard()
{
    // When the layout has no height-for-width, the size hint gives the height instead.
    const int height = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(cardWidth)
                                                             : m_card->sizeHint().height();
    m_card->setFixedHeight(height);
    // Centred: in a 1000-wide window x = (1000 − 620) / 2 = 190. A window narrower than 620 gives
    // a negative x, and the card overhangs equally on both sides.
    m_card->move((width() - cardWidth) / 2, (this->height() - height) / 2);
}

void ExportSplashView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
    // The cached background depends on the card's position and the splash's size, so it is dropped
    // here; the next paint renders it again.
    m_background = QPixmap();
}

QPixmap ExportSplashView::renderCardBackground() const
{
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels. At ratio 2, an 800 × 500 splash gets 1600 × 1000.
    // Setting the ratio afterwards lets the painter work in logical coordinates.
    QPixmap pixmap(size() * dpr);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(dpr);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The card is a direct child, so its geometry is already in the splash's coordinates.
    const QRectF card = m_card->geometry();
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, cardRadius, cardRadius);

    // The shadow is the card shape moved 18 down. It is painted first, so the card fill covers its
    // upper part.
    drawBlurredShape(painter, cardPath.translated(0, 18), blackAt(0.28), 30, dpr);

    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    gradient.setColorAt(0.0, QColor::fromRgbF(0.09, 0.11, 0.22));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.18, 0.08, 0.30));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.05, 0.28, 0.35));
    painter.fillPath(cardPath, gradient);
    QPainterPath outline;
    outline.addRoundedRect(card.adjusted(0.6, 0.6, -0.6, -0.6), cardRadius - 0.6, cardRadius - 0.6);
    painter.setPen(QPen(whiteAt(0.16), 1.2));
    painter.drawPath(outline);

    struct Glow {
        QColor color;
        double opacity, diameter, blur, dx, dy;
    };
    // Offsets are measured from the card's centre. For example, the cyan glow is centred 150 left
    // and 110 above it, with a diameter of 240. The glows are painted after the fill, so they tint
    // it.
    const Glow glows[] = {
        { standardCyan, 0.22, 240, 26, -150, -110 },
        { standardPink, 0.18, 220, 24, 170, -120 },
        { standardOrange, 0.14, 200, 26, 150, 140 },
    };
    for (const Glow& glow : glows) {
        QColor color = glow.color;
        color.setAlphaF(glow.opacity);
        QPainterPath circle;
        const QPointF centre = card.center() + QPointF(glow.dx, glow.dy);
        circle.addEllipse(centre, glow.diameter / 2, glow.diameter / 2);
        drawBlurredShape(painter, circle, color, glow.blur, dpr);
    }

    // mapTo gives the icon's corner in splash coordinates, because the icon sits in layouts inside
    // the card.
    const QRect iconRect(m_icon->mapTo(this, QPoint(0, 0)), m_icon->size());
    const QPixmap icon = iconPixmap(iconRect.width(), dpr);
    const qreal margin = 18 * 2 + 2;
    // The image is in device pixels. At ratio 2, a 170 icon with a 38 margin on each side gives
    // (170 + 76) × 2 = 492 square.
    QImage shadow((QSizeF(iconRect.size()) * dpr + QSizeF(2 * margin, 2 * margin) * dpr).toSize(),
        QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.scale(dpr, dpr);
        p.drawPixmap(QPointF(margin, margin), icon);
        // SourceIn keeps the icon's alpha but replaces its colour with translucent black, which
        // leaves a silhouette.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(shadow.size()) / dpr), blackAt(0.28));
    }
    QImage softShadow = blurred(shadow, 18 * dpr);
    softShadow.setDevicePixelRatio(dpr);
    // Moving back by the margin lines the silhouette up with the icon; it is then shifted 10 down.
    // The icon is drawn after it, on top.
    painter.drawImage(QPointF(iconRect.topLeft()) + QPointF(-margin, -margin + 10), softShadow);
    painter.drawPixmap(iconRect.topLeft(), icon);
    return pixmap;
}

void ExportSplashView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Dims the whole window beneath the card.
    painter.fillRect(rect(), blackAt(0.56));
    // The background is also rendered again when the device pixel ratio changes, since the size is
    // compared in device pixels.
    if (m_background.isNull() || m_background.size() != size() * devicePixelRatioF())
        m_background = renderCardBackground();
    painter.drawPixmap(0, 0, m_background);
}

void ExportSplashView::animateOpacity(double from, double to, std::function<void()> done)
{
    if (m_animation)
        m_animation->stop(); // stopping early reports nothing
    // One effect is created on demand and reused by later fades, until fadeIn's completion removes
    // it.
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }
    m_opacity->setOpacity(from);
    if (m_animation) {
        // Disconnecting keeps the old animation's finished handler, and with it its done callback,
        // from ever running. deleteLater defers its deletion to the event loop.
        m_animation->disconnect(this);
        m_animation->deleteLater();
    }
    m_animation = new QPropertyAnimation(m_opacity, "opacity", this);
    m_animation->setDuration(fadeDurationMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // done is moved into the handler and runs when this animation reaches its end value.
    connect(m_animation, &QPropertyAnimation::finished, this, [this, done = std::move(done)] {
        if (done)
            done();
    });
    m_animation->start();
}

void ExportSplashView::fadeIn()
{
    show();
    // Raised above its siblings so it covers the whole window while fading in.
    raise();
    animateOpacity(0.0, 1.0, [this] {
        // Drawing through the effect costs a full-window offscreen pass on
        // every countdown frame; once opaque it is not needed. Removed after
        // the animation that drives it has finished reporting.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_animation && m_animation->state() == QAbstractAnimation::Running)
                    return; // a fade-out started meanwhile
                // Removing the effect deletes it, so the pointer is cleared; the next fade builds
                // a new effect.
                setGraphicsEffect(nullptr);
                m_opacity = nullptr;
            },
            Qt::QueuedConnection);
    });
}

void ExportSplashView::fadeOut(std::function<void()> done)
{
    // A fade-out during a fade-in continues from the current opacity. Without an effect the splash
    // is fully opaque, so it starts at 1.
    const double from = m_opacity ? m_opacity->opacity() : 1.0;
    animateOpacity(from, 0.0, std::move(done));
}

// Input is swallowed: the splash covers the window and offers nothing.
void ExportSplashView::mousePressEvent(QMouseEvent* event)
{
    // Accepted events go no further, so nothing beneath the splash reacts to them.
    event->accept();
}
void ExportSplashView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void ExportSplashView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
void ExportSplashView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace markwell
