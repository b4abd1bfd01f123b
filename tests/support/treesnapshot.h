#pragma once

// A folder tree as text, to see that an operation touched nothing.

#include "support/rawfile.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

// Every entry below dir with its inode number and bytes, sorted. A saved
// file is written beside its target and renamed over it, so a rewrite, even
// of the same bytes, shows as a new inode without waiting for the clock.
inline QStringList treeSnapshot(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        const QString inode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_ino)
                                                                                    : QStringLiteral("?");
        out << path + u' ' + inode + u' ' + QString::fromLatin1(readRaw(path).toHex());
    }
    out.sort();
    return out;
}
