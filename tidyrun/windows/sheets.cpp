/*
 * Builds the program's fixed help and About dialogs and draws the picture they share. Each dialog
 * stacks word-wrapped plain-text labels in a vertical layout and ends with the Ok row from addOk,
 * whose button closes the dialog. Each sets WA_DeleteOnClose, so closing also deletes it, and a
 * holder must not keep a plain pointer past that. programPicture paints from fractions of the
 * requested width and height, so the 32x32 icons and the 124x138 About picture come from one
 * drawing.
 */
#include "tidyrun/windows/sheets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidyrun {

namespace {

// Plain text keeps any string from being read as markup; word wrap lets a long line grow the label
// downward instead of widening the dialog.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Appends a row with the Ok button pushed to the right by a stretch; a click closes the dialog,
// which for these sheets also deletes it.
void addOk(QDialog *dialog, QVBoxLayout *layout)
{
    auto *ok = new QPushButton(QStringLiteral("Ok"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
}

} // namespace

// Every shape is placed by fractions of width and height on a navy fill, so the drawing scales; at
// 124x138 the folder body starts at x 18.6, y 62.1 and is 86.8 wide, 55.2 high.
QPixmap programPicture(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(0, 0, 128));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A folder with sheets going out of it.
    p.setBrush(QColor(240, 200, 80));
    p.setPen(Qt::black);
    p.drawRect(QRectF(width * 0.15, height * 0.45, width * 0.7, height * 0.4));
    p.setBrush(Qt::white);
    // Each sheet steps right by 15% and down by 8%, is 25% wide and 30% high, and is drawn after
    // the folder, so the lower ones overlap its top edge; at 32x32 the last starts at x 17.6, y
    // 8.96.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(width * (0.25 + 0.15 * i), height * (0.12 + 0.08 * i), width * 0.25, height * 0.3));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // The font is a ninth of the height but at least 8 pixels: 138/9 gives 15, while 32/9 gives 3
    // and is raised to 8.
    f.setPixelSize(qMax(8, height / 9));
    p.setFont(f);
    // The name is centred in the bottom 15% band, just below where the folder body ends.
    p.drawText(QRectF(0, height * 0.85, width, height * 0.15), Qt::AlignCenter, QStringLiteral("Tidyrun"));
    return pixmap;
}

HowTo::HowTo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HowTo"));
    setWindowTitle(QStringLiteral("How to...Tidyrun Pro"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    // Steps are numbered from 1 in this order; the note below is tied to the number 4, so adding
    // or removing an earlier step moves it under another step.
    const char *const steps[] = {
        "Open Settings -> Options (or click Options) and:",
        "Must \"Save Options\" if First Time Run. Tidyrun will create Windows Registry.",
        "In Preferences be sure to fill your Base URL",
        "Select Media and Audio files to check for (optional)",
        "Select Folders",
        "Select the Web Root (HTML files)",
        "Do the same for the Images. Images are allowed to share the same Root as HTML's",
        "Select ROOT Folder for Dumping.",
        "Click Start",
        "Read the Tidyrun.log file to find the dumped stuff.",
        "Undo",
        "Undo when the button is enabled. ReDo the Tidyrun Process.",
        "Check Web->Show in Preferences to investigate your final Web Site",
    };
    // Under step 4 (file types): which boxes choose what is dumped.
    const int typesStep = 4;
    const char *const typesNote =
        "Gifs, Jpegs and Tiffs are always checked. The Audio and Media boxes add their files; in "
        "Preferences, the Don't Dump boxes keep the kinds they name where they are.";
    int number = 1;
    for (const char *step : steps) {
        layout->addWidget(plain(QString::number(number) + ". " + QString::fromUtf8(step), this));
        // Post-increment: the test sees the number just shown, so the note lands right after step
        // 4, the file-types step.
        if (number++ == typesStep) {
            QLabel *note = plain(QString::fromUtf8(typesNote), this);
            note->setContentsMargins(20, 0, 0, 0);
            note->setMinimumWidth(460); // a wrapped label would narrow the whole sheet
            layout->addWidget(note);
        }
    }
    addOk(this, layout);
}

HowToOptions::HowToOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HowToOptions"));
    setWindowTitle(QStringLiteral("How to...Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *title = plain(QStringLiteral("Tidyrun Pro"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    auto *top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    // Three copies of the 32x32 picture sit at the right of the title, after the stretch.
    for (int i = 0; i < 3; ++i) {
        auto *picture = new QLabel(this);
        picture->setPixmap(programPicture(32, 32));
        top->addWidget(picture);
    }
    layout->addLayout(top);
    auto *save = new QGroupBox(QStringLiteral("Save Options"), this);
    auto *saveLayout = new QVBoxLayout(save);
    saveLayout->addWidget(plain(QStringLiteral("Save Options to open new or update the Windows Registry."), save));
    saveLayout->addWidget(plain(QStringLiteral("Next time, Tidyrun will restart with those settings."), save));
    layout->addWidget(save);
    layout->addWidget(plain(QStringLiteral("Ok will save the settings for the current session only."), this));
    layout->addWidget(plain(QStringLiteral("Cancel will Undo the current changes."), this));
    // Each section is a titled group box with one label per line, added to the sheet in call
    // order; the lambda captures the layout by reference, so it is used only inside the
    // constructor.
    const auto section = [&](const char *name, std::initializer_list<const char *> lines) {
        auto *box = new QGroupBox(QString::fromUtf8(name), this);
        auto *l = new QVBoxLayout(box);
        for (const char *line : lines)
            l->addWidget(plain(QString::fromUtf8(line), box));
        layout->addWidget(box);
    };
    section("Files", {"Select relevant file types to check for. Click the Caption to select group of files."});
    section("Performance", {"The sliders are read only. After one full Run, Tidyrun will set them correctly.",
                            "The Totals are read only."});
    section("Preferences", {"Fill your Base URL, so Tidyrun will know about external links! ",
                            "Dumping to Default Folder is possible, but not recommended.",
                            "Don't Dump disables dumping for selected items. Click the Caption to select group of files.",
                            "Web Show enables \"Tree View\" of Images and Html's for the final Web Site"});
    addOk(this, layout);
}

About::About(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Tidyrun"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setPixmap(programPicture(124, 138));
    row->addWidget(picture);
    auto *text = new QVBoxLayout;
    auto *name = plain(QStringLiteral("Tidyrun Pro"), this);
    QFont f = name->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    name->setFont(f);
    text->addWidget(name);
    text->addWidget(plain(QStringLiteral("Version 1.0"), this));
    for (const char *line : {"This program will help you move the redundant Images",
                             "and HTML's from your folders before publishing the Web.",
                             "Nothing is lost! The stuff is dumped to special folders. ",
                             "Specially designed for WWW Site Masters"})
        text->addWidget(plain(QString::fromUtf8(line), this));
    text->addStretch();
    row->addLayout(text);
    layout->addLayout(row);
    addOk(this, layout);
}

} // namespace tidyrun
