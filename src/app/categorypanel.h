#pragma once

#include <QWidget>

// One collapsible captioned panel: a header strip with a double chevron and
// the caption over a body that holds the panel's controls. Releasing the left
// mouse button over the header toggles it; collapsed, only the header and a
// thin separator remain, and expanding restores the remembered height.
class CategoryPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 24;
    static constexpr int CollapsedHeight = 30;

    CategoryPanel(const QString &caption, int expandedHeight, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    int expandedHeight() const { return m_expandedHeight; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    // Where the panel's controls go: the area below the header.
    QWidget *body() const { return m_body; }

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_caption;
    int m_expandedHeight;
    bool m_expanded = true;
    QWidget *m_body;
};
