#include "ping/runlist.h"

#include <algorithm>

namespace ping {

RunList::RunList(QString text, char16_t separator)
    : m_text(std::move(text))
{
    const auto *d = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype n = m_text.size();
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        if (!isBlank(QStringView(d + start, end - start)))
            m_lines.append({start, end - start});
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c != u'\r' && c != u'\n' && (separator == 0 || c != separator))
            continue;
        add(i);
        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        add(n);
}

RunList::RunList(const QStringList &lines)
{
    qsizetype length = 0;
    for (const QString &text : lines)
        length += text.size() + 1;
    m_text.reserve(length);
    for (const QString &text : lines) {
        if (!isBlank(text))
            m_lines.append({m_text.size(), text.size()});
        m_text += text;
        m_text += u'\n';
    }
}

bool RunList::isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

QStringList RunList::lines() const
{
    QStringList out;
    out.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        out << line(i).toString();
    return out;
}

RunList RunList::selected(const QList<qsizetype> &indices) const
{
    RunList out;
    out.m_text = m_text;
    out.m_lines.reserve(indices.size());
    for (const qsizetype i : indices)
        out.m_lines.append(m_lines.at(i));
    return out;
}

} // namespace ping
