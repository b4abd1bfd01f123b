/*
 * Stacks panels in one scrolling column whose last layout item is a stretch, so spare height
 * gathers below the panels.
 */
#include "app/categorypanelgroup.h"

#include "app/categorypanel.h"

#include <QScrollBar>
#include <QVBoxLayout>

CategoryPanelGroup::CategoryPanelGroup(QWidget *parent)
    : QScrollArea(parent)
    , m_column(new QWidget)
    , m_layout(new QVBoxLayout(m_column))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_column);
}

void CategoryPanelGroup::addPanel(CategoryPanel *panel)
{
    // The stretch has to stay last: with two panels in place the count is 3, and the third panel
    // goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, panel);
}
