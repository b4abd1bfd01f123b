#pragma once

#include <QString>

// Every file and folder of the workspace, in one place. appDir is the
// program's folder and ends with "/"; a project name is taken as typed (the
// project store refuses names that would lead out of "projekte/").

namespace workspace {

// "support/": the ping template and the service list.
inline QString supportFolder(const QString &appDir)
{
    return appDir + QStringLiteral("support/");
}

inline QString templatePath(const QString &appDir)
{
    return supportFolder(appDir) + QStringLiteral("xml.txt");
}

inline QString servicesPath(const QString &appDir)
{
    return supportFolder(appDir) + QStringLiteral("pings.txt");
}

// "projekte/": the project list and one folder per project.
inline QString projectsFolder(const QString &appDir)
{
    return appDir + QStringLiteral("projekte/");
}

inline QString projectListPath(const QString &appDir)
{
    return projectsFolder(appDir) + QStringLiteral("projekte.txt");
}

// "projekte/" + name, without a closing "/"; the empty name gives
// "projekte/" itself, so its files lie directly in it.
inline QString projectFolder(const QString &appDir, const QString &name)
{
    return projectsFolder(appDir) + name;
}

// A file in a project's folder.
inline QString projectFilePath(const QString &appDir, const QString &name, const QString &fileName)
{
    const QString folder = projectFolder(appDir, name);
    return folder.endsWith(u'/') ? QString(folder + fileName) : QString(folder + u'/' + fileName);
}

inline QString projectUrlsPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("urls.txt"));
}

inline QString projectSitemapsPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("sitemaps.txt"));
}

// What the project's last run was set to: its service and its mode.
inline QString projectRunSettingsPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("lauf.txt"));
}

// The last known lastmod of each page of the project's list.
inline QString projectLastmodPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("lastmod.txt"));
}

// Held while a run of the project goes on.
inline QString projectLockPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("lauf.lock"));
}

// The last downloaded sitemap, as received.
inline QString tmpXmlPath(const QString &appDir)
{
    return appDir + QStringLiteral("tmp.xml");
}

// The split text of the last harvest.
inline QString tmpTxtPath(const QString &appDir)
{
    return appDir + QStringLiteral("tmp.txt");
}

// A project's run record: one line for every ping of every run.
inline QString runRecordPath(const QString &appDir, const QString &name)
{
    return projectFilePath(appDir, name, QStringLiteral("protokoll.csv"));
}

} // namespace workspace
