// SPDX-License-Identifier: GPL-3.0-or-later
// The page overview: a strip of small page thumbnails beside the page, each
// marked with the number of stamps its page carries, and the page bar below
// the page with the strip's switch and the page-number field.
#pragma once

#include <QListView>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace markwell {

class PageThumbnailModel;

// Shows `model`'s pages top to bottom, the current page highlighted and
// kept in view. Asks the model only for the thumbnails of the rows on
// screen. A click on a page, or a page key while the strip has the focus
// (it takes it by Tab only), asks for that page through pageChosen().
class PageOverview : public QListView {
    Q_OBJECT
public:
    // Width of the strip, logical pixels.
    static constexpr int stripWidth = 118;

    explicit PageOverview(PageThumbnailModel& model, QWidget* parent = nullptr);

    // Highlights the page and scrolls it into view; -1 highlights none.
    void setCurrentPage(qint64 index);

    // The page's rectangle in the viewport, for tests and the screenshots.
    QRect pageRect(int row) const;

signals:
    void pageChosen(qint64 index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void scheduleRequest();
    void requestVisible();

    PageThumbnailModel& m_model;
    bool m_requestPending = false;
};

// Below the page: the switch of the page overview, and "Seite [n] / N"
// where a page number is typed (Enter goes there, Escape gives up).
class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(QWidget* parent = nullptr);

    QToolButton* overviewButton() const { return m_overviewButton; }
    QLineEdit* pageField() const { return m_pageField; }

    // The page shown (0-based) and the page count; the field shows the page
    // unless the user is typing in it.
    void setPage(qint64 index, qint64 pageCount);
    // Puts the cursor into the field with its text selected.
    void focusPageField();

signals:
    // The text typed, on Enter.
    void pageNumberEntered(const QString& text);
    // Typing ended (Enter or Escape): the keys may go back to the page.
    void typingDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage();

    QToolButton* m_overviewButton;
    QLineEdit* m_pageField;
    QLabel* m_countLabel;
    qint64 m_index = -1;
    qint64 m_pageCount = 0;
};

} // namespace markwell
