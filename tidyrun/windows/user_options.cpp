/*
 * Builds the three-tab options dialog and moves values between its controls and the settings
 * types. showSettings and showTotals fill the controls from a StoredSettings. controlsAsStored
 * reads them back for the SettingsStore, and runSettingsFromControls produces the RunSettings that
 * the accepted signal carries. The constructor creates every control and ends by showing a default
 * StoredSettings, so each pointer member is set before any other method runs. Save Options and Ok
 * both refuse an empty Base URL through the Prompter, then rewrite the box through
 * withTrailingSlash before using it.
 */
#include "tidyrun/windows/user_options.h"

#include "tidyrun/windows/prompter.h"
#include "tidyrun/windows/sheets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace tidyrun {

// Emits captionClicked only when the press lands inside the caption rectangle that the current
// style reports, so a click on the frame body toggles nothing.
void CaptionGroupBox::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    if (label.contains(event->position().toPoint()))
        emit captionClicked();
    // The press is still forwarded to QGroupBox, so a checkable frame keeps its own handling after
    // the signal has run.
    QGroupBox::mousePressEvent(event);
}

namespace {

// Plain-text labels with an object name, so counts and totals set later are never read as rich
// text.
QLabel *named(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Clamps a 64-bit count into what a QSlider can hold: -5 becomes 0, and any count above INT_MAX
// becomes INT_MAX.
int sliderValue(int64_t n)
{
    return int(std::clamp<int64_t>(n, 0, std::numeric_limits<int>::max()));
}

// The sliders only show numbers: the range grows with the value so the handle means something.
void showOnSlider(QSlider *slider, int64_t n)
{
    const int value = sliderValue(n);
    // Example: 40 gives the range 0..100 with the handle at 40, while 250 gives the range 0..250
    // with the handle at the right end.
    slider->setRange(0, std::max(100, value));
    slider->setValue(value);
}

} // namespace

// Creates a check box whose caption is read as UTF-8 and whose object name identifies it.
QCheckBox *UserOptions::check(const char *name, const char *caption, QWidget *parent)
{
    auto *box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Flips each box on its own: an unchecked box becomes checked, and a checked or partially checked
// one becomes unchecked, so in a mixed group each box inverts rather than the group being set as
// one.
void UserOptions::toggle(std::initializer_list<QCheckBox *> boxes)
{
    for (QCheckBox *box : boxes)
        box->setChecked(box->checkState() == Qt::Unchecked);
}

// The store and the prompter are held by reference and must outlive the dialog. Either callback
// may be empty, which Save Options and Cancel check before calling it.
UserOptions::UserOptions(SettingsStore &store, Prompter &prompter,
                         std::function<std::array<QString, 3>()> rootFolders, std::function<void()> reload,
                         QWidget *parent)
    : QDialog(parent), store_(store), prompter_(prompter), rootFolders_(std::move(rootFolders)),
      reload_(std::move(reload))
{
    setObjectName(QStringLiteral("UserOptions"));
    setWindowTitle(QStringLiteral("Tidyrun Options"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("ssOptions"));
    layout->addWidget(tabs_);

    // Files
    auto *files = new QWidget;
    auto *filesLayout = new QGridLayout(files);
    filesLayout->addWidget(new QLabel(QStringLiteral("Select file types to check for"), files), 0, 0, 1, 2);
    auto *web = new CaptionGroupBox(QStringLiteral("Web Files"), files);
    auto *webLayout = new QVBoxLayout(web);
    webLayout->addWidget(chkHtml_ = check("chkHtml", "HTM(L)", web));
    webLayout->addWidget(chkShtml_ = check("chkShtml", "SHTM(L)", web));
    webLayout->addWidget(chkGifJpeg_ = check("chkGifJpeg", "Gifs, Jpegs, Tiffs", web));
    // Images are always looked for: the box has no key and is checked as the window was designed.
    chkGifJpeg_->setChecked(true);
    auto *audio = new CaptionGroupBox(QStringLiteral("Audio"), files);
    audio->setObjectName(QStringLiteral("fraAudio"));
    auto *audioLayout = new QVBoxLayout(audio);
    audioLayout->addWidget(chkWav_ = check("chkWav", "wav", audio));
    audioLayout->addWidget(chkMid_ = check("chkMid", "mid", audio));
    audioLayout->addWidget(chkRa_ = check("chkRa", "ra(m)", audio));
    auto *media = new CaptionGroupBox(QStringLiteral("Media"), files);
    media->setObjectName(QStringLiteral("fraMedia"));
    auto *mediaLayout = new QVBoxLayout(media);
    mediaLayout->addWidget(chkAvi_ = check("chkAvi", "avi", media));
    mediaLayout->addWidget(chkMov_ = check("chkMov", "mov", media));
    mediaLayout->addWidget(chkMpg_ = check("chkMpg", "mp(e)g", media));
    auto *misc = new CaptionGroupBox(QStringLiteral("Misc"), files);
    auto *miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(chkSper1_ = check("chkSper1", "Sper1", misc));
    miscLayout->addWidget(chkSper2_ = check("chkSper2", "Sper2", misc));
    miscLayout->addWidget(chkSper3_ = check("chkSper3", "Sper3", misc));
    filesLayout->addWidget(web, 1, 0);
    filesLayout->addWidget(audio, 1, 1);
    filesLayout->addWidget(media, 2, 0);
    filesLayout->addWidget(misc, 2, 1);
    tabs_->addTab(files, QStringLiteral("Files"));
    // Only the Audio and Media captions toggle their boxes; the Web and Misc frames emit
    // captionClicked with nothing connected.
    connect(audio, &CaptionGroupBox::captionClicked, this, [this] { toggle({chkWav_, chkMid_, chkRa_}); });
    connect(media, &CaptionGroupBox::captionClicked, this, [this] { toggle({chkAvi_, chkMov_, chkMpg_}); });

    // Performance
    auto *performance = new QWidget;
    auto *perfLayout = new QGridLayout(performance);
    // Adds one slider row of caption, slider and named count label. The lambda captures the layout
    // and page by reference and is only called inside this constructor.
    const auto slider = [&](const char *name, const char *caption, const char *labelName, int row,
                            QSlider *&s, QLabel *&value) {
        perfLayout->addWidget(new QLabel(QString::fromUtf8(caption), performance), row, 0);
        s = new QSlider(Qt::Horizontal, performance);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 100);
        s->setEnabled(false); // read only: a scan sets them
        perfLayout->addWidget(s, row, 1);
        value = named(labelName, QStringLiteral("0"), performance);
        value->setMinimumWidth(60);
        perfLayout->addWidget(value, row, 2);
        // Every slider change rewrites all three count labels, including the changes made by
        // showOnSlider.
        connect(s, &QSlider::valueChanged, this, [this] { showSliderValues(); });
    };
    slider("sldhtml", "HTM(L) Files", "lblhtmlcount", 0, sldhtml_, lblhtmlcount_);
    slider("sldimages", "Image Files", "lblimgcount", 1, sldimages_, lblimgcount_);
    slider("sldmedia", "Media Files", "lblmediacount", 2, sldmedia_, lblmediacount_);
    auto *totals = new QGroupBox(QStringLiteral("Totals"), performance);
    auto *totalsLayout = new QGridLayout(totals);
    totalsLayout->addWidget(new QLabel(QStringLiteral("Files"), totals), 0, 1);
    totalsLayout->addWidget(new QLabel(QStringLiteral("Dumped"), totals), 0, 2);
    totalsLayout->addWidget(new QLabel(QStringLiteral("Missing"), totals), 0, 3);
    totalsLayout->addWidget(new QLabel(QStringLiteral("HTMLs"), totals), 1, 0);
    totalsLayout->addWidget(new QLabel(QStringLiteral("Images"), totals), 2, 0);
    totalsLayout->addWidget(new QLabel(QStringLiteral("CPU Time (sec)"), totals), 3, 0);
    totalsLayout->addWidget(lblf_ = named("lblf", "0", totals), 1, 1);
    totalsLayout->addWidget(lblfd_ = named("lblfd", "0", totals), 1, 2);
    totalsLayout->addWidget(lblfm_ = named("lblfm", "0", totals), 1, 3);
    totalsLayout->addWidget(lbli_ = named("lbli", "0", totals), 2, 1);
    totalsLayout->addWidget(lblid_ = named("lblid", "0", totals), 2, 2);
    totalsLayout->addWidget(lblim_ = named("lblim", "0", totals), 2, 3);
    totalsLayout->addWidget(lblcpu_ = named("lblcpu", "0", totals), 3, 1);
    perfLayout->addWidget(totals, 3, 0, 1, 3);
    tabs_->addTab(performance, QStringLiteral("Performance"));

    // Preferences
    auto *preferences = new QWidget;
    auto *prefLayout = new QGridLayout(preferences);
    auto *webFrame = new QGroupBox(QStringLiteral("Web"), preferences);
    auto *webFrameLayout = new QVBoxLayout(webFrame);
    webFrameLayout->addWidget(chkWeb_ = check("chkWeb", "Show", webFrame));
    webFrameLayout->addWidget(chkattributes_ = check("chkattributes", "Remove ReadOnly attributes", webFrame));
    auto *dontDump = new CaptionGroupBox(QStringLiteral("Don't Dump"), preferences);
    dontDump->setObjectName(QStringLiteral("fraDontDump"));
    auto *dontDumpLayout = new QVBoxLayout(dontDump);
    dontDumpLayout->addWidget(chkNoWeb_ = check("chkNoWeb", "Web Files", dontDump));
    dontDumpLayout->addWidget(chkNoMedia_ = check("chkNoMedia", "Media", dontDump));
    dontDumpLayout->addWidget(chkNoAudio_ = check("chkNoAudio", "Audio", dontDump));
    dontDumpLayout->addWidget(chkNoMisc_ = check("chkNoMisc", "Images (Gifs, Jpegs, Tiffs)", dontDump));
    // A click on this caption flips all four Don't Dump boxes.
    connect(dontDump, &CaptionGroupBox::captionClicked, this,
            [this] { toggle({chkNoWeb_, chkNoMedia_, chkNoAudio_, chkNoMisc_}); });
    prefLayout->addWidget(webFrame, 0, 0);
    prefLayout->addWidget(dontDump, 0, 1);
    prefLayout->addWidget(new QLabel(QStringLiteral("Your Base URL (for example http://www.example.com/):"), preferences), 1, 0, 1, 2);
    txtURL_ = new QLineEdit(preferences);
    txtURL_->setObjectName(QStringLiteral("txtURL"));
    prefLayout->addWidget(txtURL_, 2, 0, 1, 2);
    auto *where = new QGroupBox(QStringLiteral("Where to Dump unnecessary stuff"), preferences);
    auto *whereLayout = new QVBoxLayout(where);
    optdiff_ = new QRadioButton(QStringLiteral("Dump to different Folders (Along the selected ROOT)."), where);
    optdiff_->setObjectName(QStringLiteral("optdiff"));
    optdefault_ = new QRadioButton(QStringLiteral("Dump ALL to Default Dump Folder"), where);
    optdefault_->setObjectName(QStringLiteral("optdefault"));
    whereLayout->addWidget(optdiff_);
    whereLayout->addWidget(optdefault_);
    prefLayout->addWidget(where, 3, 0, 1, 2);
    tabs_->addTab(preferences, QStringLiteral("Preferences"));

    auto *buttons = new QHBoxLayout;
    // Adds a push button wired to a member slot. autoDefault is off for all four, and none is made
    // the default, so pressing Enter in the Base URL box fires none of them.
    const auto button = [&](const char *name, const char *caption, void (UserOptions::*action)()) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
    };
    button("cmdsave", "&Save Options", &UserOptions::saveOptions);
    button("cmdhelp", "&Help", &UserOptions::taberHelp);
    button("cmdcancel", "&Cancel", &UserOptions::taberCancel);
    button("cmdok", "&Ok", &UserOptions::taberOk);
    layout->addLayout(buttons);

    // The design values, until the stored ones are shown.
    showSettings(StoredSettings{});
}

// Writes each stored field into its control. chkShtml_, chkGifJpeg_ and chkattributes_ are not set
// here and keep whatever state they had.
void UserOptions::showSettings(const StoredSettings &s)
{
    chkHtml_->setChecked(s.shtml);
    chkWav_->setChecked(s.wav);
    chkMid_->setChecked(s.mid);
    chkRa_->setChecked(s.ra);
    chkAvi_->setChecked(s.avi);
    chkMov_->setChecked(s.mov);
    chkMpg_->setChecked(s.mpg);
    chkSper1_->setChecked(s.sper1);
    chkSper2_->setChecked(s.sper2);
    chkSper3_->setChecked(s.sper3);
    // Each call may resize a slider's range before moving the handle.
    showOnSlider(sldhtml_, s.sliderHtml);
    showOnSlider(sldimages_, s.sliderImages);
    showOnSlider(sldmedia_, s.sliderMedia);
    // Refreshes the labels directly rather than relying on valueChanged, which Qt emits only when
    // a value actually changes.
    showSliderValues();
    // Two option buttons of one group: the last one set wins, as it did.
    optdefault_->setChecked(s.dumpToDefault);
    optdiff_->setChecked(s.dumpToDifferent);
    // An exclusive radio button cannot be unchecked by setChecked(false). When neither option is
    // stored, auto-exclusivity is switched off for both buttons, both are cleared, and exclusivity
    // is switched back on.
    if (!s.dumpToDefault && !s.dumpToDifferent) {
        optdiff_->setAutoExclusive(false);
        optdiff_->setChecked(false);
        optdefault_->setAutoExclusive(false);
        optdefault_->setChecked(false);
        optdiff_->setAutoExclusive(true);
        optdefault_->setAutoExclusive(true);
    }
    chkNoWeb_->setChecked(s.noWeb);
    chkNoMedia_->setChecked(s.noMedia);
    chkNoAudio_->setChecked(s.noAudio);
    chkNoMisc_->setChecked(s.noMisc);
    chkWeb_->setChecked(s.webShow);
    txtURL_->setText(s.userSiteUrl);
    // Stored totals go through the same labels that a later showTotals call updates.
    showTotals(s.totals);
}

// Each total is shown as a decimal number; controlsAsStored parses these same label texts back.
void UserOptions::showTotals(const Totals &t)
{
    lblf_->setText(QString::number(t.htmlFiles));
    lblfd_->setText(QString::number(t.dumpedHtml));
    lblfm_->setText(QString::number(t.missingHtml));
    lblcpu_->setText(QString::number(t.cpuSeconds));
    lbli_->setText(QString::number(t.imageFiles));
    lblid_->setText(QString::number(t.dumpedImages));
    lblim_->setText(QString::number(t.missingImages));
}

void UserOptions::showSliderValues()
{
    lblhtmlcount_->setText(QString::number(sldhtml_->value()));
    lblimgcount_->setText(QString::number(sldimages_->value()));
    lblmediacount_->setText(QString::number(sldmedia_->value()));
}

// After a scan, the HTML and image counts move their sliders, and the media slider is reset to 0,
// which also shrinks its range back to 0..100.
void UserOptions::setScanCounts(int64_t htmlFiles, int64_t imageFiles)
{
    showOnSlider(sldhtml_, htmlFiles);
    showOnSlider(sldimages_, imageFiles);
    showOnSlider(sldmedia_, 0);
    showSliderValues();
}

// Reads only the audio and media type boxes, the dump choice, the Don't Dump boxes and Show.
// baseUrl is left for taberOk to fill.
RunSettings UserOptions::runSettingsFromControls() const
{
    RunSettings r;
    r.types.wav = chkWav_->isChecked();
    r.types.mid = chkMid_->isChecked();
    r.types.ra = chkRa_->isChecked();
    r.types.avi = chkAvi_->isChecked();
    r.types.mov = chkMov_->isChecked();
    r.types.mpg = chkMpg_->isChecked();
    // Only optdefault_ is read, so when neither radio button is checked this gives the same value
    // as when optdiff_ is checked.
    r.dumpToDefault = optdefault_->isChecked();
    r.dontDumpWeb = chkNoWeb_->isChecked();
    r.dontDumpMedia = chkNoMedia_->isChecked();
    r.dontDumpAudio = chkNoAudio_->isChecked();
    r.dontDumpImages = chkNoMisc_->isChecked();
    r.webShow = chkWeb_->isChecked();
    return r;
}

// Starts from a default StoredSettings, so any field without a matching control keeps its default
// value.
StoredSettings UserOptions::controlsAsStored() const
{
    StoredSettings s;
    s.shtml = chkHtml_->isChecked();
    s.wav = chkWav_->isChecked();
    s.mid = chkMid_->isChecked();
    s.ra = chkRa_->isChecked();
    s.avi = chkAvi_->isChecked();
    s.mov = chkMov_->isChecked();
    s.mpg = chkMpg_->isChecked();
    s.sper1 = chkSper1_->isChecked();
    s.sper2 = chkSper2_->isChecked();
    s.sper3 = chkSper3_->isChecked();
    s.sliderHtml = sldhtml_->value();
    s.sliderImages = sldimages_->value();
    s.sliderMedia = sldmedia_->value();
    s.dumpToDefault = optdefault_->isChecked();
    s.dumpToDifferent = optdiff_->isChecked();
    s.noWeb = chkNoWeb_->isChecked();
    s.noMedia = chkNoMedia_->isChecked();
    s.noAudio = chkNoAudio_->isChecked();
    s.noMisc = chkNoMisc_->isChecked();
    s.webShow = chkWeb_->isChecked();
    s.userSiteUrl = txtURL_->text();
    // Without a rootFolders callback, the three folder fields keep their defaults.
    if (rootFolders_) {
        const auto roots = rootFolders_();
        s.htmlFolder = roots[0];
        s.gifJpegFolder = roots[1];
        s.dumpFolder = roots[2];
    }
    // Totals are read back from the label texts, and a text that does not parse as an integer
    // gives 0.
    s.totals.htmlFiles = lblf_->text().toLongLong();
    s.totals.dumpedHtml = lblfd_->text().toLongLong();
    s.totals.missingHtml = lblfm_->text().toLongLong();
    s.totals.cpuSeconds = lblcpu_->text().toLongLong();
    s.totals.imageFiles = lbli_->text().toLongLong();
    s.totals.dumpedImages = lblid_->text().toLongLong();
    s.totals.missingImages = lblim_->text().toLongLong();
    return s;
}

QString UserOptions::baseUrlBox() const { return txtURL_->text(); }
bool UserOptions::removeReadOnly() const { return chkattributes_->isChecked(); }

// Refuses an empty URL, then stores the controls as controlsAsStored reads them. A failed write is
// reported with the store path and the reason. The dialog stays open in every case.
void UserOptions::saveOptions()
{
    if (txtURL_->text().isEmpty()) {
        prompter_.tell({QStringLiteral("Please, click Help"), QStringLiteral("I need the Base URL!")});
        return;
    }
    // The box is rewritten before saving, so the stored URL and the box show the same text.
    txtURL_->setText(withTrailingSlash(txtURL_->text()));
    if (const suite::FileWrite saved = store_.save(controlsAsStored()); !saved)
        prompter_.tell({QStringLiteral("Please, click Help"),
                        QStringLiteral("Can NOT write %1: %2").arg(store_.path(), saved.reason)});
}

// Makes the same empty-URL check as Save Options but writes nothing to the store. The run settings
// go out through accepted with the rewritten URL as baseUrl, and then the window hides.
void UserOptions::taberOk()
{
    if (txtURL_->text().isEmpty()) {
        prompter_.tell({QStringLiteral("Please, click Help"), QStringLiteral("I need the Base URL!.")});
        return;
    }
    txtURL_->setText(withTrailingSlash(txtURL_->text()));
    RunSettings r = runSettingsFromControls();
    r.baseUrl = txtURL_->text();
    emit accepted(r);
    hide();
}

// Does not restore the controls itself: it runs the reload callback, if one is set, and then hides
// without emitting accepted.
void UserOptions::taberCancel()
{
    if (reload_)
        reload_();
    hide();
}

// Creates the help sheet on first use and reuses it afterwards. The QPointer turns null if the
// sheet is deleted, so the next click makes a new one.
void UserOptions::taberHelp()
{
    if (!howToOptions_)
        howToOptions_ = new HowToOptions(this);
    howToOptions_->show();
    howToOptions_->raise();
}

} // namespace tidyrun
