/*
 * Draws and operates a panel that folds its body away under a clickable header. A click on the
 * header or a caller ends in setExpanded, which switches the body's visibility and the panel's
 * fixed height together and then announces the change. Painting reads the same expanded flag, so
 * the chevron and the strip below the header follow each switch. No layout manages the body: its
 * geometry is set by hand, at construction and on each resize.
 */
#include "app/categorypanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int ChevronLeft = 6;
constexpr int ChevronSize = 4; // half width of one chevron
constexpr int CaptionLeft = 22;

// Two stacked chevrons pointing down (expanded) or right (collapsed).
void drawChevron(QPainter &p, const QPoint &centre, bool down)
{
    const int s = ChevronSize;
    // With a half width of 4 and a centre at y = 12, the downward tips land at 12 - 3 + 2 = 11 and
    // 12 + 1 + 2 = 15, one chevron under the other.
    for (int offset : {-3, 1}) {
        QPolygon line;
        if (down)
            line << QPoint(centre.x() - s, centre.y() + offset - s / 2)
                 << QPoint(centre.x(), centre.y() + offset + s / 2)
                 << QPoint(centre.x() + s, centre.y() + offset - s / 2);
        else
            line << QPoint(centre.x() + offset - s / 2, centre.y() - s)
                 << QPoint(centre.x() + offset + s / 2, centre.y())
                 << QPoint(centre.x() + offset - s / 2, centre.y() + s);
        p.drawPolyline(line);
    }
}

} // namespace

CategoryPanel::CategoryPanel(const QString &caption, int expandedHeight, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_expandedHeight(expandedHeight)
    , m_body(new QWidget(this))
{
    setFixedHeight(m_expandedHeight);
    m_body->setGeometry(0, HeaderHeight, width(), m_expandedHeight - HeaderHeight);
}

void CategoryPanel::setExpanded(bool expanded)
{
    // Leaving early keeps expandedChanged quiet when nothing changed, so a slot that sets the same
    // state again cannot start a loop.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_body->setVisible(expanded);
    setFixedHeight(expanded ? m_expandedHeight : CollapsedHeight);
    update();
    emit expandedChanged(expanded);
}

void CategoryPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect header(0, 0, width(), HeaderHeight);
    const QColor face = palette().color(QPalette::Button);
    QLinearGradient gradient(header.topLeft(), header.bottomLeft());
    gradient.setColorAt(0, face.lighter(112));
    gradient.setColorAt(1, face.darker(106));
    p.fillRect(header, gradient);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(header.bottomLeft(), header.bottomRight());

    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    drawChevron(p, QPoint(ChevronLeft + ChevronSize, HeaderHeight / 2), m_expanded);
    p.drawText(header.adjusted(CaptionLeft, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               m_caption);

    if (!m_expanded) {
        // The thin separator strip under a collapsed header.
        p.fillRect(QRect(0, HeaderHeight, width(), height() - HeaderHeight), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
}

void CategoryPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even far outside it, so the position
    // is tested again: dragging off the header cancels the click.
    if (event->button() == Qt::LeftButton && event->position().y() < HeaderHeight
        && rect().contains(event->position().toPoint())) {
        toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CategoryPanel::resizeEvent(QResizeEvent *)
{
    // The body keeps its full height even while collapsed; it is hidden then, and needs no new
    // geometry when shown again.
    m_body->setGeometry(0, HeaderHeight, width(), m_expandedHeight - HeaderHeight);
}
