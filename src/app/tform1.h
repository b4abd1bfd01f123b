#pragma once

#include "app/tform1options.h"
#include "ping/pagelastmods.h"
#include "workspace/filestamp.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class CategoryPanel;
class CategoryPanelGroup;
class OpenDialog;
class ProjectComboBox;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

// The program's one window. Every command is a handler here and runs through
// runCommand(), the one place where failures are caught and shown.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    // appDir: the program's folder, ending with "/".
    explicit TForm1(const QString &appDir, TForm1Options options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    QString AppDir;
    QString AppTitle;

    // The ping run's program-wide values: after each pause the run goes on
    // unless PingRunFlag is '0'; PingServiceUrl keeps the service last taken
    // from the list, across requests and runs.
    QChar PingRunFlag = QChar(0);
    QString PingServiceUrl;

    bool pingRunActive() const { return m_pingRunActive; }
    // The service the user chose in the list: the selected row, unless the
    // program selected it for a project loaded during a run (that choice is
    // the project's, not the run's).
    std::optional<QString> chosenService() const;
    // The pages the last harvest put into Memo1 with their lastmods, for
    // the next run's "lastmod.txt" (matched by URL, so edits of the list
    // since do no harm); empty when no harvest did, or the project change
    // loaded another list.
    const ping::HarvestLastmods &harvestLastmods() const { return m_harvestLastmods; }
    void setHarvestLastmods(ping::HarvestLastmods lastmods) { m_harvestLastmods = std::move(lastmods); }

    // A run start stored the project named in the field with the list it
    // took from Memo1: "urls.txt" (urlsStamp) holds that list while Memo1 is
    // not changed.
    void listStored(const std::optional<workspace::FileStamp> &urlsStamp);

    // Status title: AppTitle followed by suffix (which starts with a blank).
    void setStatus(const QString &suffix);

    // Runs one command: an AppError or other exception ends it and goes to
    // the error box, never into Qt's event loop. Commands may nest (inside a
    // ping run's pause); a quit requested meanwhile waits for the outermost.
    void runCommand(const std::function<void()> &command);
    int commandDepth() const { return m_commandDepth; }

    // From a ping run on, the log shows both scroll bars and stops wrapping.
    void giveLogScrollBars();
    // A run's requests begin: the log is emptied and keeps its last lines.
    void beginRunLog();

    // Harvest of a sitemap file into Memo1, with "tmp.txt" and the status
    // (sitemap::HarvestJob with the window as its view). address: where the
    // file was downloaded from (relative sitemaps of an index are resolved
    // against it); empty for a local file.
    void HarvestSitemapFile(const QString &path, const QString &address = {});

    // Objects of the window, under their form names.
    CategoryPanelGroup *CategoryPanelGroup1;
    CategoryPanel *CategoryPanel1;
    CategoryPanel *CategoryPanel2;
    QFrame *Panel1;
    QFrame *Panel2;
    QFrame *Panel3;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    ProjectComboBox *projekte;
    QPushButton *Button4;
    QLineEdit *Sitemap;
    QPushButton *Crawle;
    QLineEdit *Edit1;
    QPushButton *Button3;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;
    QPlainTextEdit *Memo3;
    QPlainTextEdit *Memo4;
    QPushButton *Button1;
    QPushButton *Button2;
    QMenuBar *MainMenu1;
    QMenu *Datei1;
    QAction *Beenden1;
    QAction *ImportURLListe1;
    QMenu *Projekt1;
    QAction *StartePing1;
    QAction *StoppePing1;
    QAction *NurNeueUndGeaenderteSeitenMelden1;
    QAction *IndexNowSchluesselErzeugen1;
    QMenu *PopupMenu1;
    QAction *StartePing2;
    QAction *StoppePing2;
    http::HttpClient *IdHTTP1;
    OpenDialog *OpenDialog1;

public slots:
    void FormCreate();
    void Beenden1Click();
    void ImportURLListe1Click();
    void Edit1DblClick();
    void StartePing1Click();
    void StartePing2Click();
    void StoppePing1Click();
    void StoppePing2Click();
    void CrawleClick();
    void Button3Click();
    void Button4Click();
    void projekteChange();
    void Button1Click();
    void Button2Click();
    void IndexNowSchluesselErzeugen1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The left column grows with a wider window, so the services show more.
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildMenus();
    void setTabOrderChain();
    // The error and information boxes, over the window while it is shown.
    QWidget *boxParent();
    void showError(const QString &message);
    void showInfo(const QString &text);
    void requestQuit();
    // A slot that runs handler through runCommand().
    std::function<void()> command(void (TForm1::*handler)());

    TForm1Options m_options;
    QWidget *m_servicesViewport = nullptr; // ListBox1's, whose tooltips show a line whole
    int m_commandDepth = 0;
    bool m_quitPending = false;
    bool m_pingRunActive = false;
    bool m_serviceSelectedForProject = false; // by the project change, not by the user
    bool m_selectingService = false;
    ping::HarvestLastmods m_harvestLastmods;
    // The project whose "urls.txt" holds what Memo1 holds, and that file's
    // stamp: set by the project change and by a run start, dropped at every
    // change of Memo1's text (typing, a harvest, an import, a load).
    struct StoredList
    {
        QString project;
        workspace::FileStamp urlsStamp;
    };
    std::optional<StoredList> m_storedList;
    // Changes of Memo1's text; the run start takes the list at one count.
    quint64 m_listChanges = 0;
    quint64 m_listChangesAtStart = 0;
    QString m_projectAtStart;
};
