#pragma once

// Files as bytes, for tests that check exactly what the program wrote.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The whole file, or "<missing>" when it cannot be read.
inline QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes as they are, making the folders above first.
inline void writeRaw(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A fresh temporary folder whose files a test names relative to it; a test
// class may take it as a private base to name its files plainly.
class TestFolder
{
public:
    QString root() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeRaw(const QString &name, const QByteArray &bytes) const { ::writeRaw(path(name), bytes); }
    QByteArray readRaw(const QString &name) const { return ::readRaw(path(name)); }

private:
    QTemporaryDir m_dir;
};
