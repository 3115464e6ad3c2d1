// SPDX-License-Identifier: GPL-3.0-or-later
// The fair floor for start-up timing: a Qt Widgets program that shows
// Markwell's window as plain widgets (the tree bench_widget_tree wrote: the
// same widgets, texts, fonts, style sheets and icons, pictures where
// Markwell's widgets paint themselves), with no library and no PDF, and ends
// after its first paint, as Markwell does with MARKWELL_QUIT_WHEN_SHOWN.
// Usage: bench_same_widget_floor TREE.json
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <vector>

namespace {

// Asks the application to quit on its first paint. The request is queued, so the paint finishes
// before the event loop stops, and `m_painted` stops further requests.
class Window : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
    }

private:
    bool m_painted = false;
};

// Decodes base64 PNG text into a pixmap. If the data does not decode, the pixmap stays null.
QPixmap pixmapOf(const QJsonValue& text)
{
    QPixmap pixmap;
    pixmap.loadFromData(QByteArray::fromBase64(text.toString().toLatin1()), "PNG");
    return pixmap;
}

// Builds one widget from a tree node, choosing its class by `kind`. Any kind not listed falls back
// to a plain QWidget.
QWidget* make(const QJsonObject& node, QWidget* parent)
{
    const QString kind = node[QStringLiteral("kind")].toString();
    const QString text = node[QStringLiteral("text")].toString();
    QWidget* widget;
    if (kind == QLatin1String("label") || kind == QLatin1String("picture")) {
        auto* label = new QLabel(text, parent);
        if (node.contains(QStringLiteral("alignment")))
            label->setAlignment(Qt::Alignment(node[QStringLiteral("alignment")].toInt()));
        label->setWordWrap(node[QStringLiteral("wordWrap")].toBool());
        // When a pixmap is given, it replaces the label's text.
        if (node.contains(QStringLiteral("pixmap")))
            label->setPixmap(pixmapOf(node[QStringLiteral("pixmap")]));
        widget = label;
    } else if (kind == QLatin1String("pushButton") || kind == QLatin1String("toolButton")) {
        QAbstractButton* button = kind == QLatin1String("pushButton")
            ? static_cast<QAbstractButton*>(new QPushButton(parent))
            : new QToolButton(parent);
        button->setText(text);
        if (node.contains(QStringLiteral("icon"))) {
            button->setIcon(QIcon(pixmapOf(node[QStringLiteral("icon")])));
            // A missing or short `iconSize` array reads as 0 for each missing value.
            const QJsonArray size = node[QStringLiteral("iconSize")].toArray();
            button->setIconSize(QSize(size.at(0).toInt(), size.at(1).toInt()));
        }
        widget = button;
    } else if (kind == QLatin1String("group")) {
        widget = new QGroupBox(text, parent);
    } else if (kind == QLatin1String("scrollBar")) {
        widget = new QScrollBar(Qt::Orientation(node[QStringLiteral("orientation")].toInt()), parent);
    } else {
        widget = new QWidget(parent);
    }
    QFont font;
    // The font is applied only if its string parses. Otherwise the widget inherits its parent's
    // font.
    if (font.fromString(node[QStringLiteral("font")].toString()))
        widget->setFont(font);
    if (node.contains(QStringLiteral("styleSheet")))
        widget->setStyleSheet(node[QStringLiteral("styleSheet")].toString());
    // Geometry is x, y, width and height relative to the parent. No layouts are used, so the
    // tree's positions stand as written.
    const QJsonArray g = node[QStringLiteral("geometry")].toArray();
    widget->setGeometry(g.at(0).toInt(), g.at(1).toInt(), g.at(2).toInt(), g.at(3).toInt());
    return widget;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Nodes must come parent before child, since a node's `parent` indexes the widgets already
    // made. made.at throws on an index that is not made yet.
    const QJsonArray nodes = QJsonDocument::fromJson(file.readAll()).array();
    Window window;
    std::vector<QWidget*> made;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const int parent = node[QStringLiteral("parent")].toInt();
        QWidget* widget = make(node, parent >= 0 ? made.at(size_t(parent)) : nullptr);
        // A node with a negative parent becomes the window's central widget.
        if (parent < 0)
            window.setCentralWidget(widget);
        made.push_back(widget);
    }
    // The same size as the window in the other start-up figures, so the timings stay comparable.
    window.resize(1220, 800);
    window.show();
    return app.exec();
}
