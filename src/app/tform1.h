#pragma once

#include "app/tform1options.h"

#include <QByteArray>
#include <QMainWindow>

#include <functional>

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

    // Writes the typed project's URL list and sitemap address; the start of
    // every run. Throws the create error.
    void StoreCurrentProject();
    bool pingRunActive() const { return m_pingRunActive; }

    // Status title: AppTitle followed by suffix (which starts with a blank).
    void setStatus(const QString &suffix);

    // Runs one command: an AppError or other exception ends it and goes to
    // the error box, never into Qt's event loop. Commands may nest (inside a
    // ping run's pause); a quit requested meanwhile waits for the outermost.
    void runCommand(const std::function<void()> &command);
    int commandDepth() const { return m_commandDepth; }

    // From a ping run on, the log shows both scroll bars and stops wrapping.
    void giveLogScrollBars();

    // Harvest of a sitemap file into Memo1, with "tmp.txt" and the status
    // (sitemap::HarvestJob with the window as its view). address: where the
    // file was downloaded from (relative sitemaps of an index are resolved
    // against it); empty for a local file.
    void HarvestSitemapFile(const QString &path, const QString &address = {});

    // The lastmods of the pages the last harvest put into Memo1, a line
    // each in their order (see sitemap::PageList::lastmods); empty when no
    // harvest did, and again when a harvest emptied the list or left it
    // holding the split text. A harvest that keeps the list keeps them.
    const QByteArray &harvestLastmods() const { return m_harvestLastmods; }
    void setHarvestLastmods(const QByteArray &lastmods) { m_harvestLastmods = lastmods; }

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
    QByteArray m_harvestLastmods;
};
