#include "app/tform1.h"

#include "app/categorypanel.h"
#include "app/categorypanelgroup.h"
#include "app/memobox.h"
#include "app/memotext.h"
#include "app/opendialog.h"
#include "app/progressdialog.h"
#include "app/projectcombobox.h"
#include "app/windowharvestview.h"
#include "app/windowrunview.h"
#include "common/apperror.h"
#include "http/httpclient.h"
#include "ping/indexnowkey.h"
#include "ping/indexnowrequest.h"
#include "ping/pingrequest.h"
#include "ping/pingrun.h"
#include "ping/pingtemplate.h"
#include "ping/projectrun.h"
#include "sitemap/harvestjob.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/runsettings.h"
#include "workspace/workspacechoice.h"
#include "workspace/workspacepaths.h"
#include "workspace/workspacesetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sizes at 96 dpi, where a line of the window's font is 13 pixels high.
constexpr int ReferenceLineHeight = 13;
constexpr int ClientWidth = 664;
constexpr int ClientHeight = 388;
constexpr int LeftColumnWidth = 209;
// A window wider than ClientWidth gives the left column this share of what
// it has more, up to MaxLeftColumnWidth: enough for an IndexNow service line
// with a 32-character key in the window's font.
constexpr int LeftColumnGrowthPercent = 50;
constexpr int MaxLeftColumnWidth = 480;
constexpr int LogHeight = 111;
constexpr int SourcesPanelHeight = 275;
constexpr int ServicesPanelHeight = 200;
constexpr int FontPointSize = 8;

const QString TitleText = QStringLiteral("Korvantis Skervan (reloaded) v.0.2b");

QFont windowFont()
{
    const QStringList families = QFontDatabase::families();
    for (const QString &family : {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}) {
        if (families.contains(family))
            return QFont(family, FontPointSize);
    }
    QFont font(QStringLiteral("Sans Serif"), FontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFrame *raisedPanel(const QString &name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

template<typename T>
T *named(T *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}

QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *box = named(new MemoBox(parent), name);
    box->setTabChangesFocus(true);
    UsePlainLineBreaks(box);
    return box;
}

} // namespace

TForm1::TForm1(const QString &appDir, TForm1Options options, QWidget *parent)
    : QMainWindow(parent)
    , AppDir(appDir)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    // Menus are windows of their own; let them take the window's font too.
    setAttribute(Qt::WA_WindowPropagation);
    setFont(windowFont());
    buildWindow();
    buildMenus();
    setTabOrderChain();
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    // No size limits: the layouts' minimum sizes do not bind the window.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);

    FormCreate();

    Sitemap->setFocus(Qt::OtherFocusReason);
    Sitemap->selectAll();
}

TForm1::~TForm1() = default;

std::function<void()> TForm1::command(void (TForm1::*handler)())
{
    return [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
}

void TForm1::buildWindow()
{
    const double scale = double(QFontMetrics(font()).height()) / ReferenceLineHeight;
    auto scaled = [scale](int v) { return qRound(v * scale); };

    auto *client = new QWidget(this);
    auto *columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    setCentralWidget(client);

    // Left column: the two collapsible panels.
    CategoryPanelGroup1 = named(new CategoryPanelGroup(client), QStringLiteral("CategoryPanelGroup1"));
    CategoryPanelGroup1->setFixedWidth(LeftColumnWidth);
    columns->addWidget(CategoryPanelGroup1);

    CategoryPanel1 = named(new CategoryPanel(QStringLiteral("Quellen / Listen"), SourcesPanelHeight),
                           QStringLiteral("CategoryPanel1"));
    CategoryPanel2 = named(new CategoryPanel(QStringLiteral("Pingservices"), ServicesPanelHeight),
                           QStringLiteral("CategoryPanel2"));
    CategoryPanelGroup1->addPanel(CategoryPanel1);
    CategoryPanelGroup1->addPanel(CategoryPanel2);

    QWidget *sources = CategoryPanel1->body();
    auto place = [&](QWidget *w, int x, int y, int width, int height) {
        w->setGeometry(scaled(x), scaled(y), scaled(width), scaled(height));
    };
    auto label = [&](const QString &name, const QString &text, int x, int y) {
        auto *l = named(new QLabel(text, sources), name);
        l->move(scaled(x), scaled(y));
        l->adjustSize();
        return l;
    };
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("... Projekte"), 16, 12);
    projekte = named(new ProjectComboBox(sources), QStringLiteral("projekte"));
    projekte->setEditText(QStringLiteral("projekte"));
    place(projekte, 16, 31, 143, 21);
    Button4 = named(new QPushButton(QStringLiteral("Speichern"), sources), QStringLiteral("Button4"));
    place(Button4, 84, 56, 75, 25);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("... aus Sitemap"), 16, 87);
    Sitemap = named(new QLineEdit(QStringLiteral("Sitemap"), sources), QStringLiteral("Sitemap"));
    place(Sitemap, 16, 106, 143, 21);
    Crawle = named(new QPushButton(QStringLiteral("Crawle"), sources), QStringLiteral("Crawle"));
    place(Crawle, 84, 133, 75, 25);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("... aus Datei"), 16, 162);
    Edit1 = named(new QLineEdit(QStringLiteral("Sitemap-Datei"), sources), QStringLiteral("Edit1"));
    place(Edit1, 16, 181, 143, 21);
    Edit1->installEventFilter(this);
    Edit1->setToolTip(QStringLiteral("Datei wählen: Doppelklick, F4 oder Alt+\u2193"));
    Button3 = named(new QPushButton(QStringLiteral("Crawle"), sources), QStringLiteral("Button3"));
    place(Button3, 84, 208, 75, 25);

    ListBox1 = named(new QListWidget(CategoryPanel2->body()), QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A line too long for the column keeps its end, where an IndexNow line
    // holds its key; the tooltip shows it whole.
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    m_servicesViewport = ListBox1->viewport();
    m_servicesViewport->installEventFilter(this);
    auto *servicesLayout = new QVBoxLayout(CategoryPanel2->body());
    servicesLayout->setContentsMargins(0, 0, 0, 0);
    servicesLayout->addWidget(ListBox1);

    // Right column: the URL list over the log.
    Panel1 = raisedPanel(QStringLiteral("Panel1"), client);
    columns->addWidget(Panel1, 1);
    auto *right = new QVBoxLayout(Panel1);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    Panel3 = raisedPanel(QStringLiteral("Panel3"), Panel1);
    Panel2 = raisedPanel(QStringLiteral("Panel2"), Panel1);
    Panel2->setFixedHeight(LogHeight);
    right->addWidget(Panel3, 1);
    right->addWidget(Panel2);

    Memo1 = memo(QStringLiteral("Memo1"), Panel3);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *urlLayout = new QVBoxLayout(Panel3);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    urlLayout->addWidget(Memo1);

    // Never shown, never reachable.
    Memo2 = memo(QStringLiteral("Memo2"), Panel3);
    Memo4 = memo(QStringLiteral("Memo4"), Panel3);
    Button1 = named(new QPushButton(QStringLiteral("Button1"), Panel3), QStringLiteral("Button1"));
    Button2 = named(new QPushButton(QStringLiteral("Button2"), Panel3), QStringLiteral("Button2"));
    for (QWidget *hidden : {static_cast<QWidget *>(Memo2), static_cast<QWidget *>(Memo4),
                            static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2)}) {
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
    SetMemoText(Memo2, ping::BuiltinPingTemplate());

    Memo3 = memo(QStringLiteral("Memo3"), Panel2);
    Memo3->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *logLayout = new QVBoxLayout(Panel2);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(Memo3);

    IdHTTP1 = named(new http::HttpClient(m_options.http, this), QStringLiteral("IdHTTP1"));
    // A request that takes long can be stopped; a request stopped during a
    // run (a ping, an IndexNow batch or its key file) also stops the run.
    auto *progress = new ProgressDialog(*IdHTTP1, this);
    progress->onCancel = [this](bool download) {
        if (!download || m_pingRunActive)
            PingRunFlag = u'0';
    };
    OpenDialog1 = named(new OpenDialog(this), QStringLiteral("OpenDialog1"));

    connect(Button4, &QPushButton::clicked, this, command(&TForm1::Button4Click));
    connect(Crawle, &QPushButton::clicked, this, command(&TForm1::CrawleClick));
    connect(Button3, &QPushButton::clicked, this, command(&TForm1::Button3Click));
    connect(Button1, &QPushButton::clicked, this, command(&TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, command(&TForm1::Button2Click));
    connect(projekte, &ProjectComboBox::userChanged, this, command(&TForm1::projekteChange));
    // Any change of the list's text, however small, and also one that is
    // undone later: the list is then no longer known to be stored.
    connect(Memo1->document(), &QTextDocument::contentsChange, this, [this] {
        ++m_listChanges;
        m_storedList.reset();
    });
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_selectingService)
            m_serviceSelectedForProject = false;
    });
}

void TForm1::buildMenus()
{
    MainMenu1 = named(new QMenuBar(this), QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    auto item = [this](QMenu *menu, const QString &name, const QString &text, void (TForm1::*handler)()) {
        QAction *action = named(menu->addAction(text), name);
        connect(action, &QAction::triggered, this, command(handler));
        return action;
    };

    Datei1 = named(MainMenu1->addMenu(QStringLiteral("&Datei")), QStringLiteral("Datei1"));
    Beenden1 = item(Datei1, QStringLiteral("Beenden1"), QStringLiteral("&Beenden"), &TForm1::Beenden1Click);
    ImportURLListe1 = item(Datei1, QStringLiteral("ImportURLListe1"), QStringLiteral("&Import URL-Liste"),
                           &TForm1::ImportURLListe1Click);

    Projekt1 = named(MainMenu1->addMenu(QStringLiteral("&Projekt")), QStringLiteral("Projekt1"));
    StartePing1
            = item(Projekt1, QStringLiteral("StartePing1"), QStringLiteral("&Starte Ping"), &TForm1::StartePing1Click);
    StoppePing1
            = item(Projekt1, QStringLiteral("StoppePing1"), QStringLiteral("S&toppe Ping"), &TForm1::StoppePing1Click);
    // Read when a run starts; "lauf.txt" keeps it per project.
    NurNeueUndGeaenderteSeitenMelden1
            = named(Projekt1->addAction(QStringLiteral("&Nur neue und geänderte Seiten melden")),
                    QStringLiteral("NurNeueUndGeaenderteSeitenMelden1"));
    NurNeueUndGeaenderteSeitenMelden1->setCheckable(true);
    IndexNowSchluesselErzeugen1
            = item(Projekt1, QStringLiteral("IndexNowSchluesselErzeugen1"),
                   QStringLiteral("&IndexNow-Schlüssel erzeugen"), &TForm1::IndexNowSchluesselErzeugen1Click);

    PopupMenu1 = named(new QMenu(this), QStringLiteral("PopupMenu1"));
    StartePing2 = item(PopupMenu1, QStringLiteral("StartePing2"), QStringLiteral("&Starte Ping"),
                       &TForm1::StartePing2Click);
    StoppePing2 = item(PopupMenu1, QStringLiteral("StoppePing2"), QStringLiteral("S&toppe Ping"),
                       &TForm1::StoppePing2Click);

    // popup(), not exec(): a command started from it must not run inside the
    // menu's own event loop.
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Memo1->setFocus(Qt::PopupFocusReason);
        PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos));
    });
}

void TForm1::setTabOrderChain()
{
    const QList<QWidget *> chain = {Sitemap, Crawle, projekte, Button4, Button3, Edit1, ListBox1, Memo3, Memo1};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TForm1::setStatus(const QString &suffix)
{
    setWindowTitle(AppTitle + suffix);
}

void TForm1::giveLogScrollBars()
{
    Memo3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QWidget *TForm1::boxParent()
{
    // Before the window is first shown (an error at start-up) the box
    // stands in the middle of the screen.
    return isVisible() ? this : nullptr;
}

void TForm1::showError(const QString &message)
{
    const QString caption = ErrorBoxCaption(QCoreApplication::applicationFilePath());
    if (m_options.errorBox)
        m_options.errorBox(caption, ErrorBoxText(message));
    else
        ShowModalErrorBox(boxParent(), caption, ErrorBoxText(message));
}

void TForm1::showInfo(const QString &text)
{
    if (m_options.infoBox)
        m_options.infoBox(AppTitle, text);
    else
        ShowModalInfoBox(boxParent(), AppTitle, text);
}

void TForm1::runCommand(const std::function<void()> &command)
{
    ++m_commandDepth;
    try {
        command();
    } catch (const AppError &e) {
        // A request that a close of the window stopped ends without a box.
        if (!(m_quitPending && e.kind() == AppError::Kind::Cancelled))
            showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unbekannter Fehler"));
    }
    --m_commandDepth;
    if (m_commandDepth == 0 && m_quitPending) {
        // exit(), not quit(): quit() would first offer every window a close
        // event, which this window answers with a new quit request.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
}

void TForm1::requestQuit()
{
    // Ends the message loop once no command is running any more; ending it at
    // once would also end the loop of a pause or request still under way.
    m_quitPending = true;
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int extra = std::max(0, event->size().width() - ClientWidth);
    const int width = std::min(LeftColumnWidth + extra * LeftColumnGrowthPercent / 100, MaxLeftColumnWidth);
    if (width == CategoryPanelGroup1->minimumWidth())
        return;
    CategoryPanelGroup1->setFixedWidth(width);
    // The columns were laid out for this size already, with the old width:
    // again now, before anything is painted.
    centralWidget()->layout()->activate();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->ignore();
    runCommand([this] { requestQuit(); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
        runCommand([this] { Edit1DblClick(); });
        return true;
    }
    if (watched == m_servicesViewport && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const QListWidgetItem *item = ListBox1->itemAt(help->pos())) {
            // A line of the services file that looks like markup is shown as
            // it stands.
            const QString text = item->text();
            QToolTip::showText(help->globalPos(),
                               Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text,
                               ListBox1->viewport(), ListBox1->visualItemRect(item));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    // The picker opens by keyboard as a combo box's list does: F4, Alt+Down.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)
            || (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier)) {
            runCommand([this] { Edit1DblClick(); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    // The caption is set before the steps that can fail.
    AppTitle = TitleText;
    setWindowTitle(AppTitle);
    // A failing step is shown before the window opens; the rest is skipped.
    runCommand([this] {
        // The user's data folder of an installed program is made on first start.
        workspace::EnsureWorkspaceFolder(AppDir);
        workspace::EnsureSupportFolder(AppDir);
        workspace::EnsureTemplateFile(AppDir, MemoText(Memo2));
        workspace::LoadServiceList(AppDir, [this](const QStringList &services) {
            ListBox1->clear();
            ListBox1->addItems(services);
        });
        if (const std::optional<QStringList> projects = workspace::LoadProjectList(AppDir)) {
            // Filling the list selects nothing and keeps the typed text.
            const QString text = projekte->currentText();
            projekte->addItems(*projects);
            projekte->setCurrentIndex(-1);
            projekte->setEditText(text);
        }
    });
}

void TForm1::Beenden1Click()
{
    requestQuit();
}

void TForm1::ImportURLListe1Click()
{
    if (!OpenDialog1->Execute(this))
        return;
    SetMemoText(Memo1, workspace::LoadLineListFile(OpenDialog1->FileName()));
}

void TForm1::Edit1DblClick()
{
    if (!OpenDialog1->Execute(this))
        return;
    Edit1->setText(OpenDialog1->FileName());
}

void TForm1::StartePing1Click()
{
    Button1->click();
}

void TForm1::StartePing2Click()
{
    Button1->click();
}

void TForm1::StoppePing1Click()
{
    Button2->click();
}

void TForm1::StoppePing2Click()
{
    Button2->click();
}

void TForm1::CrawleClick()
{
    WindowHarvestView view(*this);
    sitemap::HarvestJob(view, *IdHTTP1, AppDir, m_options.scan).harvestAddress(Sitemap->text());
}

void TForm1::Button3Click()
{
    HarvestSitemapFile(Edit1->text());
}

void TForm1::HarvestSitemapFile(const QString &path, const QString &address)
{
    WindowHarvestView view(*this);
    sitemap::HarvestJob(view, *IdHTTP1, AppDir, m_options.scan).harvestFile(path, address);
}

void TForm1::Button4Click()
{
    const QString name = projekte->currentText();
    const QStringList names = workspace::ProjectListWithName(AppDir, projekte->projectNames(), name);
    // The window shows the new list even when the file cannot be written.
    projekte->setProjectNames(names);
    workspace::SaveProjectList(AppDir, name, names);
}

void TForm1::projekteChange()
{
    const QString name = projekte->currentText();
    const workspace::LoadedProject project = workspace::LoadProject(AppDir, name);
    if (project.urlsText) {
        SetMemoText(Memo1, *project.urlsText);
        // The harvest's values belong to the list it made.
        m_harvestLastmods = {};
        if (project.urlsStamp)
            m_storedList = StoredList{name, *project.urlsStamp};
    }
    if (project.sitemapLines) {
        SetMemoText(Memo4, workspace::ItemListText(*project.sitemapLines));
        Sitemap->setText(project.sitemapAddress());
    }
    if (project.openError)
        throw AppError(*project.openError);
    // The project's last run: its service, when listed, and its mode.
    const workspace::RunSettings settings = workspace::LoadRunSettings(AppDir, name);
    if (settings.service) {
        const QList<QListWidgetItem *> rows = ListBox1->findItems(*settings.service, Qt::MatchExactly);
        if (!rows.isEmpty()) {
            m_selectingService = true;
            ListBox1->setCurrentItem(rows.first());
            m_selectingService = false;
            m_serviceSelectedForProject = true;
        }
    }
    if (settings.changedOnly)
        NurNeueUndGeaenderteSeitenMelden1->setChecked(*settings.changedOnly);
}

std::optional<QString> TForm1::chosenService() const
{
    if (m_pingRunActive && m_serviceSelectedForProject)
        return std::nullopt;
    // Of several selected rows the last would win; the list allows one.
    std::optional<QString> selected;
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (ListBox1->item(row)->isSelected())
            selected = ListBox1->item(row)->text();
    }
    return selected;
}

void TForm1::Button1Click()
{
    // A start inside a run's pause would begin a second run nested in it.
    if (m_pingRunActive)
        return;
    // The service of the first request: the row selected, else the one used before.
    QString service = chosenService().value_or(PingServiceUrl);
    m_pingRunActive = true;
    StartePing1->setEnabled(false);
    StartePing2->setEnabled(false);
    struct RunEnd
    {
        TForm1 *form;
        ~RunEnd()
        {
            form->m_pingRunActive = false;
            form->StartePing1->setEnabled(true);
            form->StartePing2->setEnabled(true);
        }
    } runEnd{this};

    PingRunFlag = u'1';
    Memo4->clear();
    ping::ProjectRunStart start{.appDir = AppDir,
                                .project = projekte->currentText(),
                                .sitemapAddress = Sitemap->text(),
                                .changedOnly = NurNeueUndGeaenderteSeitenMelden1->isChecked(),
                                .harvest = m_harvestLastmods};
    // "urls.txt" holds this list already when it is unchanged since the
    // project was loaded or last stored, under the same name.
    if (m_storedList && m_storedList->project == start.project)
        start.storedUrls = m_storedList->urlsStamp;
    m_listChangesAtStart = m_listChanges;
    m_projectAtStart = start.project;
    // A long list goes to "urls.txt" straight from the box's own text.
    if (std::optional<QString> separated = MemoSeparatedText(Memo1)) {
        start.listText = std::move(*separated);
        start.listSeparator = MemoLineSeparator;
    } else {
        start.listText = MemoText(Memo1);
    }

    ping::PingRunOptions options;
    options.pauseScale = m_options.pauseScale;
    options.indexNow.post = [this](const QString &endpoint, const QByteArray &body) {
        const http::HttpClient::PostStatus status = ping::PostIndexNowBatch(*IdHTTP1, endpoint, body);
        return ping::IndexNowStatus{status.code, status.statusLine};
    };
    options.indexNow.keyFileServes
            = [this](const QString &url, const QString &key) { return ping::KeyFileServesKey(*IdHTTP1, url, key); };
    WindowRunView view(*this);
    ping::ProjectRun run(
            view,
            [this](const QString &serviceUrl, const QByteArray &body) {
                return ping::PostPing(*IdHTTP1, serviceUrl, body);
            },
            options);
    run.run(start, service);
    PingServiceUrl = service;
}

void TForm1::listStored(const std::optional<workspace::FileStamp> &urlsStamp)
{
    if (urlsStamp && m_listChanges == m_listChangesAtStart)
        m_storedList = StoredList{m_projectAtStart, *urlsStamp};
    else
        m_storedList.reset();
}

void TForm1::beginRunLog()
{
    Memo3->clear();
    giveLogScrollBars();
    // Its last lines; a line break ends the last one, hence one block more.
    Memo3->setMaximumBlockCount(ping::MaxLogLines + 1);
}

void TForm1::Button2Click()
{
    PingRunFlag = u'0';
}

void TForm1::IndexNowSchluesselErzeugen1Click()
{
    QStringList shown;
    for (int row = 0; row < ListBox1->count(); ++row)
        shown << ListBox1->item(row)->text();
    const ping::IndexNowKeyFile made = ping::CreateIndexNowKey(
            AppDir, projekte->currentText(), shown, [this](const QString &line) { ListBox1->addItem(line); },
            [this] { return workspace::TextListLines(MemoText(Memo1)); }, m_options.makeIndexNowKey);
    const QString where = QDir::toNativeSeparators(made.path);
    if (made.existing) {
        showInfo(QStringLiteral("Das Projekt hat schon einen IndexNow-Schlüssel; es wurde kein neuer erzeugt. "
                                "Er steht in der Datei\n%1\n\n"
                                "Diese Datei muss im Stammverzeichnis der Website liegen, so dass sie unter\n%2\n"
                                "abrufbar ist. Wählen Sie den Dienst\n%3\nin der Liste und starten Sie den Ping.")
                         .arg(where, made.url, made.serviceLine));
        return;
    }
    showInfo(QStringLiteral("Der IndexNow-Schlüssel steht in der Datei\n%1\n\n"
                            "Laden Sie diese Datei in das Stammverzeichnis der Website hoch, so dass sie unter\n%2\n"
                            "abrufbar ist. Wählen Sie dann den Dienst\n%3\nin der Liste und starten Sie den Ping.")
                     .arg(where, made.url, made.serviceLine));
}
