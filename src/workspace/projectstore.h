#pragma once

#include "workspace/filestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace workspace {

// The project store: the list of project names in "projekte/projekte.txt" and
// one folder per project under "projekte/" holding "urls.txt" (the URL list)
// and "sitemaps.txt" (the sitemap address). Every function works on plain
// values; the window moves them in and out of its controls.

// Removes later copies of equal items in place: the first occurrence of every
// line stays, in order. Comparison is exact (case and blanks count).
void RemoveDuplicateLines(QStringList &items);

// Names the workspace cannot hold are refused: one that would lead out of
// "projekte/" (a path separator, "." or ".."), one the list file cannot hold
// as one line (a line break, NUL or other control character), and
// "projekte.txt" in any letter case (its folder would take the list file's
// place), and one over 255 bytes in UTF-8 (more than a folder's name may
// hold). Every other text, the empty one included, is a project name.
// The German reason for a refused name, empty for an accepted one.
QString RefusedProjectNameReason(const QString &name);
bool IsAcceptedProjectName(const QString &name);

// "Speichern", first half: the names in "projekte/projekte.txt" as it is now
// (another window may have added some), then the window's items, then the
// name, with later duplicates removed, so a listed name keeps its place and
// a new one comes last. The window shows this list before it is written.
// Throws AppError for a refused name before anything is read, and the open
// error when the list file exists but cannot be read.
QStringList ProjectListWithName(const QString &appDir, const QStringList &items, const QString &name);

// "Speichern", second half: makes "projekte/" and the project folder (one
// level each, failures not reported) and writes the list to
// "projekte/projekte.txt" as an item list. Throws the create error.
void SaveProjectList(const QString &appDir, const QString &name, const QStringList &items);

// What a project change finds on disk. An absent field means "keep what the
// control holds". When a file exists but cannot be read, openError holds the
// open error; the fields read before it are still to be applied, the rest of
// the change is skipped.
struct LoadedProject
{
    std::optional<QString> urlsText; // text of "urls.txt", each line break as LF
    std::optional<FileStamp> urlsStamp; // "urls.txt" as it was read
    std::optional<QStringList> sitemapLines; // lines of "sitemaps.txt"
    std::optional<QString> openError;

    // The sitemap address field's new text: the first line, or empty when
    // the file has no lines. Only meaningful when sitemapLines is set.
    QString sitemapAddress() const;
};

// Reads the named project's files: nothing when the name is refused or its
// folder does not exist; each file only when it is an existing file, first
// "urls.txt", then "sitemaps.txt". Does not throw: see openError.
LoadedProject LoadProject(const QString &appDir, const QString &name);

// Run start, first step: makes the project folder when missing (one level
// only). Throws the create error of the project's "urls.txt" when the
// folder cannot be made (a refused name, no right), with what to do behind
// " – " when "projekte/" is missing: that folder is made only by
// "Speichern".
void EnsureProjectFolder(const QString &appDir, const QString &name);

// What a run start stored.
struct StoredProject
{
    QStringList sitemapList; // "sitemaps.txt" as written (one line)
    std::optional<FileStamp> urlsStamp; // "urls.txt" as it is now
};

// Run start: makes the project folder when missing (one level only, so
// without "projekte/" a non-empty name fails), writes the URL list text
// exactly as "urls.txt" and the sitemap address as the one line of
// "sitemaps.txt". The URL list is not written again when "urls.txt" still
// has the stamp storedUrls: the stamp it had when the list was read from it
// or last written, given only while the list is unchanged since. The window
// empties its sitemap list before the call and sets it from the result.
// Throws the create error; a refused name gives the create error of its
// "urls.txt".
StoredProject StoreCurrentProject(const QString &appDir, const QString &name, const QString &urlListText,
                                  const QString &sitemapAddress, const std::optional<FileStamp> &storedUrls = {});
// The same with the URL list's lines separated by lineSeparator, as a text
// box holds them (see EncodeLineListText).
StoredProject StoreCurrentProject(const QString &appDir, const QString &name, QStringView urlList,
                                  char16_t lineSeparator, const QString &sitemapAddress,
                                  const std::optional<FileStamp> &storedUrls = {});

} // namespace workspace
