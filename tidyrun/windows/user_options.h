#pragma once
// The options window "Tidyrun Options": tabs Files, Performance and Preferences, and the
// buttons Save Options, Help, Cancel and Ok. It shows the stored settings, hands the run
// settings to the main window on Ok, writes the store on Save Options and reloads it on Cancel.

#include "tidyrun/core/settings.h"

#include <QDialog>
#include <QGroupBox>
#include <QPointer>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace tidyrun {

class Prompter;

// A frame whose caption can be clicked.
class CaptionGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
signals:
    void captionClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class UserOptions : public QDialog {
    Q_OBJECT
public:
    // `rootFolders` answers the main window's three root boxes (Web, Images, Dump) for Save
    // Options; `reload` is the main window's LoadUserSettings, which Cancel runs.
    UserOptions(SettingsStore &store, Prompter &prompter,
                std::function<std::array<QString, 3>()> rootFolders, std::function<void()> reload,
                QWidget *parent = nullptr);

    // Puts stored values into the controls.
    void showSettings(const StoredSettings &settings);
    // The run settings as the controls say (BaseURL not included).
    RunSettings runSettingsFromControls() const;
    // What Save Options would store.
    StoredSettings controlsAsStored() const;

    QString baseUrlBox() const;
    bool removeReadOnly() const;
    // The sliders after a scan.
    void setScanCounts(int64_t htmlFiles, int64_t imageFiles);
    void showTotals(const Totals &totals);

    void saveOptions();   // cmdsave
    void taberOk();       // TaberOk
    void taberCancel();   // TaberCancel
    void taberHelp();     // TaberHelp

signals:
    // Ok: the run settings with BaseURL set.
    void accepted(const tidyrun::RunSettings &settings);

private:
    QCheckBox *check(const char *name, const char *caption, QWidget *parent);
    void toggle(std::initializer_list<QCheckBox *> boxes);
    void showSliderValues();

    SettingsStore &store_;
    Prompter &prompter_;
    std::function<std::array<QString, 3>()> rootFolders_;
    std::function<void()> reload_;
    QTabWidget *tabs_;
    QCheckBox *chkHtml_, *chkShtml_, *chkGifJpeg_, *chkWav_, *chkMid_, *chkRa_, *chkAvi_, *chkMov_,
        *chkMpg_, *chkSper1_, *chkSper2_, *chkSper3_, *chkWeb_, *chkattributes_, *chkNoWeb_,
        *chkNoMedia_, *chkNoAudio_, *chkNoMisc_;
    QSlider *sldhtml_, *sldimages_, *sldmedia_;
    QLabel *lblhtmlcount_, *lblimgcount_, *lblmediacount_;
    QLabel *lblf_, *lblfd_, *lblfm_, *lblcpu_, *lbli_, *lblid_, *lblim_;
    QLineEdit *txtURL_;
    QRadioButton *optdiff_, *optdefault_;
    QPointer<QDialog> howToOptions_;
};

} // namespace tidyrun
