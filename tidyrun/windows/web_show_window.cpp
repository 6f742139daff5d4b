/*
 * Builds the Web Show dialog from a WebShowModel made of the linked pages and external links, and
 * draws the letter icons its tree nodes use. The constructor fills only the top level of both
 * trees, storing each item's model index in a data role, and fillBranch adds the children when a
 * top-level item is first expanded. MyTree maps a page to the files and external links it uses,
 * and ImgTree maps a file to the pages that use it. Both trees read the parallel index vectors of
 * model_, so every stored index must be valid in them.
 */
#include "tidyrun/windows/web_show_window.h"

#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace tidyrun {

// An unknown key draws nothing and returns a null QIcon, which is not cached, so the table is
// scanned again on each such call. Keys match case-sensitively.
QIcon nodePicture(const QString &key)
{
    // Drawn once per key: every node shares its picture.
    static QHash<QString, QIcon> drawn;
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    static const struct {
        const char *key;
        QColor colour;
        const char *letter;
    } pictures[] = {
        {"html", QColor(30, 90, 200), "H"}, {"jpg", QColor(200, 110, 20), "J"},
        {"gif", QColor(30, 150, 60), "G"},  {"mid", QColor(150, 40, 160), "M"},
        {"global", QColor(20, 140, 160), "@"}, {"htm", QColor(120, 120, 120), "?"},
        {"NoImage", QColor(200, 200, 200), "-"},
    };
    for (const auto &p : pictures) {
        if (key != QLatin1String(p.key))
            continue;
        // Each picture is a 16x16 transparent pixmap holding a rounded square in the key's colour,
        // with a darker outline and a bold white letter centred on it.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(p.colour);
        painter.setPen(p.colour.darker());
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        painter.setPen(Qt::white);
        QFont f = painter.font();
        f.setPixelSize(11);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QLatin1String(p.letter));
        painter.end();
        // Caches the icon under its key and returns it, so a second call for "gif" returns before
        // the table is scanned.
        return drawn[key] = QIcon(pixmap);
    }
    return {};
}

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

QTreeWidget *tree(const char *name, const QString &caption, QWidget *parent)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->setHeaderLabel(caption);
    t->setMinimumSize(280, 320);
    return t;
}

} // namespace

References::References(const std::vector<std::string> &linkedPages,
                       const std::vector<std::pair<std::string, std::string>> &externalLinks,
                       std::function<void()> tick, std::function<void()> closed, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("References"));
    setWindowTitle(QStringLiteral("Web Show"));
    auto *layout = new QGridLayout(this);
    auto *title = new QLabel(QStringLiteral("Tidyrun Pro"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    layout->addWidget(title, 0, 0, 1, 2);
    chFiles_ = new QLabel(this);
    chFiles_->setObjectName(QStringLiteral("CHFiles"));
    lblIm_ = new QLabel(this);
    lblIm_->setObjectName(QStringLiteral("lblIm"));
    layout->addWidget(chFiles_, 1, 0);
    layout->addWidget(lblIm_, 1, 1);
    myTree_ = tree("MyTree", QStringLiteral("Images/HTML File"), this);
    imgTree_ = tree("ImgTree", QStringLiteral("HTML Files/Image"), this);
    layout->addWidget(myTree_, 2, 0);
    layout->addWidget(imgTree_, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("* - Total Count (Images,Media and Audio)"), this), 3, 0);
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    layout->addWidget(ok, 3, 1, Qt::AlignRight);
    // Ok only hides the dialog and then runs closed, if set; the dialog and its trees stay alive.
    connect(ok, &QPushButton::clicked, this, [this, closed] {
        hide();
        if (closed)
            closed();
    });
    // The timer is started before the model and trees are built and stopped once both trees are
    // filled.
    myTime_ = new QTimer(this);
    myTime_->setObjectName(QStringLiteral("MyTime"));
    myTime_->setInterval(1000);
    connect(myTime_, &QTimer::timeout, this, [tick] {
        if (tick)
            tick();
    });
    myTime_->start();

    // model_ must be built before any item exists, since fillBranch reads it on every expansion.
    model_ = buildWebShow(linkedPages, externalLinks);
    connect(myTree_, &QTreeWidget::itemExpanded, this, &References::fillBranch);
    connect(imgTree_, &QTreeWidget::itemExpanded, this, &References::fillBranch);
    // Branch roles: the page or file number; a branch is filled once.
    // The top level goes in at once (one insertion per tree, not one per row).
    QList<QTreeWidgetItem *> roots;
    // Makes one top-level item holding its model index in UserRole + 1. Showing the indicator lets
    // a still-childless item be expanded, so that fillBranch can run.
    const auto branch = [&](size_t number, const QString &text, const QString &picture, bool hasChildren) {
        QTreeWidgetItem *item = node(new QTreeWidgetItem, text, picture);
        item->setData(0, Qt::UserRole + 1, qulonglong(number));
        if (hasChildren)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        roots.append(item);
    };
    // A page gets an expand arrow only if it has files or external links, while every file is
    // given one.
    for (size_t i = 0; i < model_.pagePaths.size(); ++i)
        branch(i, qs(model_.pageLabels[i]), QStringLiteral("html"),
               !model_.pageFiles[i].empty() || !model_.pageExternals[i].empty());
    myTree_->addTopLevelItems(roots);
    chFiles_->setText(QStringLiteral("Files %1").arg(model_.pagePaths.size()));
    // The list is reused for the second tree, so it is cleared after the first insertion.
    roots.clear();
    for (size_t f = 0; f < model_.fileNames.size(); ++f)
        branch(f, qs(model_.fileNames[f]), qs(pictureOf(model_.fileNames[f], "global")), true);
    imgTree_->addTopLevelItems(roots);
    lblIm_->setText(QStringLiteral("Images* %1").arg(model_.fileNames.size()));
    myTime_->stop();
}

// Stores a key in UserRole that counts across both trees: key_ is incremented first, so the first
// node gets "R1" and the next gets "R2".
QTreeWidgetItem *References::node(QTreeWidgetItem *item, const QString &text, const QString &picture)
{
    item->setText(0, text);
    item->setIcon(0, nodePicture(picture));
    item->setData(0, Qt::UserRole, QStringLiteral("R%1").arg(++key_));
    return item;
}

void References::fillBranch(QTreeWidgetItem *item)
{
    // Children are only added below a top-level item that has none yet, so a second expansion, or
    // expanding a child, adds nothing.
    if (item->parent() || item->childCount() > 0)
        return;
    const size_t number = item->data(0, Qt::UserRole + 1).toULongLong();
    if (item->treeWidget() == myTree_) {
        // A page's children are its files first, each with a picture that pictureOf picks from the
        // file name and "htm", and then its external links with the "global" picture.
        for (const uint32_t file : model_.pageFiles[number])
            node(new QTreeWidgetItem(item), qs(model_.fileNames[file]), qs(pictureOf(model_.fileNames[file], "htm")));
        for (const uint32_t link : model_.pageExternals[number])
            node(new QTreeWidgetItem(item), qs(model_.externals[link]), QStringLiteral("global"));
    } else {
        // A file's children are the labels of the pages that use it, all with the "html" picture.
        for (const uint32_t page : model_.filePages[number])
            node(new QTreeWidgetItem(item), qs(model_.pageLabels[page]), QStringLiteral("html"));
    }
}

} // namespace tidyrun
