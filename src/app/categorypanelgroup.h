#pragma once

#include <QScrollArea>

class CategoryPanel;
class QVBoxLayout;

// A scrolling column of collapsible panels, stacked from the top across the
// full width; the contents follow the scroll bar's thumb while it is dragged.
class CategoryPanelGroup : public QScrollArea
{
    Q_OBJECT

public:
    explicit CategoryPanelGroup(QWidget *parent = nullptr);

    void addPanel(CategoryPanel *panel);

private:
    QWidget *m_column;
    QVBoxLayout *m_layout;
};
