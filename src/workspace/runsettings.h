#pragma once

#include <QString>

#include <optional>

namespace workspace {

// What a project's run was set to, kept in "projekte/<name>/lauf.txt" (a
// line-list file): line 1 the service URL, line 2 "alle" or "nur-neue".
// Loading the project selects that service again and sets the mode; the
// command line takes both as its defaults.
struct RunSettings
{
    std::optional<QString> service; // none: no line 1, or an empty one
    std::optional<bool> changedOnly; // none: no line 2, or another word
    bool operator==(const RunSettings &) const = default;
};

// The text of the file: its two lines, each ended by CR LF.
QString RunSettingsText(const QString &service, bool changedOnly);
// A file's text read back (its breaks as a line-list file has them).
RunSettings ReadRunSettings(const QString &text);

// The project's "lauf.txt": nothing when it is missing or cannot be read
// (a project of an earlier version, a name the store refuses).
RunSettings LoadRunSettings(const QString &appDir, const QString &name);
// Throws the create error.
void SaveRunSettings(const QString &appDir, const QString &name, const QString &service, bool changedOnly);

} // namespace workspace
