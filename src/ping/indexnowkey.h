#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ping {

// What "IndexNow-Schlüssel erzeugen" made for a project.
struct IndexNowKeyFile
{
    QString key;
    QString path; // the key file in the project's folder, absolute
    QString serviceLine; // the shared endpoint with the key, as the service list holds it
    QString url; // where the site must serve the file
    bool existing = false; // the project's key file was there: nothing was made
};

// How the key is made; empty: GenerateIndexNowKey().
using IndexNowKeyMaker = std::function<QString()>;

// The IndexNow key of the project named projectName in the workspace
// appDir. A project has one key: when its folder holds a "<key>.txt" whose
// name is a valid key and whose text is that key (surrounding blanks and
// line breaks aside, as the run's check of the served file reads it; of
// several, the first by name), that key is taken and nothing is written
// for it. Otherwise a new key goes alone into "projekte/<name>/<key>.txt"
// (folders made on demand). Either way
// "https://api.indexnow.org/indexnow?key=<key>" is in the service list and
// in "support/pings.txt" afterwards, once each. shownServices: the service
// list as shown, which "support/pings.txt" is written from when it is gone;
// showServiceLine is called before that file is written when the shown list
// lacks the line, so the list shows it even when the file cannot be written.
// The file's address lies on the first host with an absolute http(s) URL in
// the URL list (urlLines is asked for its lines once both files are
// written), or on "https://<Ihre Website>/". Throws AppError before anything
// is written for the empty name and a name the project store refuses, and
// the create error of either file.
IndexNowKeyFile CreateIndexNowKey(const QString &appDir, const QString &projectName, const QStringList &shownServices,
                                  const std::function<void(const QString &serviceLine)> &showServiceLine,
                                  const std::function<QStringList()> &urlLines, const IndexNowKeyMaker &makeKey = {});

} // namespace ping
