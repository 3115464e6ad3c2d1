// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the widget tree of Markwell's window, as it is at its first paint,
// to a JSON file: for each visible widget its kind, geometry, text, font,
// style sheet and icon, and for widgets that paint themselves a picture of
// them. bench_same_widget_floor rebuilds the window from it with plain Qt
// widgets: the start-up floor of a window like ours.
// Usage: bench_widget_tree OUT.json (with a library folder of its own)
#include "ui/ContentView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using namespace markwell;

namespace {

QString pngText(const QPixmap& pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

bool isPlainContainer(const QWidget* w)
{
    const QByteArray name = w->metaObject()->className();
    return name == "QWidget" || name == "QFrame" || name == "QStackedWidget" || name == "QScrollArea";
}

void dump(QWidget* widget, int parent, QJsonArray& nodes)
{
    QJsonObject node;
    node[QStringLiteral("parent")] = parent;
    const QRect g = widget->geometry();
    node[QStringLiteral("geometry")] = QJsonArray { g.x(), g.y(), g.width(), g.height() };
    node[QStringLiteral("font")] = widget->font().toString();
    if (!widget->styleSheet().isEmpty())
        node[QStringLiteral("styleSheet")] = widget->styleSheet();
    node[QStringLiteral("class")] = QString::fromLatin1(widget->metaObject()->className());
    QString kind = QStringLiteral("widget");
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        kind = QStringLiteral("label");
        node[QStringLiteral("text")] = label->text();
        node[QStringLiteral("alignment")] = int(label->alignment());
        node[QStringLiteral("wordWrap")] = label->wordWrap();
        if (!label->pixmap().isNull())
            node[QStringLiteral("pixmap")] = pngText(label->pixmap());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        kind = qobject_cast<QToolButton*>(widget) ? QStringLiteral("toolButton") : QStringLiteral("pushButton");
        node[QStringLiteral("text")] = button->text();
        if (!button->icon().isNull()) {
            node[QStringLiteral("icon")] = pngText(button->icon().pixmap(button->iconSize()));
            node[QStringLiteral("iconSize")] = QJsonArray { button->iconSize().width(), button->iconSize().height() };
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        kind = QStringLiteral("group");
        node[QStringLiteral("text")] = group->title();
    } else if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
        kind = QStringLiteral("scrollBar");
        node[QStringLiteral("orientation")] = int(bar->orientation());
    } else if (!isPlainContainer(widget) && !qobject_cast<QAbstractScrollArea*>(widget)
        && widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        // Paints itself (thumbnails, status line, elided texts): its picture stands in.
        kind = QStringLiteral("picture");
        node[QStringLiteral("pixmap")] = pngText(widget->grab());
    }
    node[QStringLiteral("kind")] = kind;
    const int index = int(nodes.size());
    nodes.append(node);
    if (kind == QLatin1String("picture"))
        return;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(widget) && !child->isWindow())
            dump(child, index, nodes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(name, QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QMainWindow window;
    auto* content = new ContentView(&window);
    window.setCentralWidget(content);
    window.resize(1220, 800); // the former minimum, so figures stay comparable
    window.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QJsonArray nodes;
    dump(window.centralWidget(), -1, nodes);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(nodes).toJson(QJsonDocument::Compact));
    std::printf("%lld widgets\n", qint64(nodes.size()));
    return 0;
}
