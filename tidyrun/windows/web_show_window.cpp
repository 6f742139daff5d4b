#include "tidyrun/windows/web_show_window.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace tidyrun {

QIcon nodePicture(const QString &key)
{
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
        return QIcon(pixmap);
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
    connect(ok, &QPushButton::clicked, this, [this, closed] {
        hide();
        if (closed)
            closed();
    });
    myTime_ = new QTimer(this);
    myTime_->setObjectName(QStringLiteral("MyTime"));
    myTime_->setInterval(1000);
    connect(myTime_, &QTimer::timeout, this, [tick] {
        if (tick)
            tick();
    });
    myTime_->start();

    const WebShowModel model = buildWebShow(linkedPages, externalLinks);
    int key = 0;
    const auto node = [&](QTreeWidgetItem *item, const QString &text, const QString &picture) {
        item->setText(0, text);
        item->setIcon(0, nodePicture(picture));
        item->setData(0, Qt::UserRole, QStringLiteral("R%1").arg(++key));
        return item;
    };
    for (const WebShowPage &page : model.pages) {
        auto *root = node(new QTreeWidgetItem(myTree_), qs(page.name), QStringLiteral("html"));
        for (const std::string &file : page.files)
            node(new QTreeWidgetItem(root), qs(file), qs(pictureOf(file, "htm")));
        for (const std::string &link : page.externals)
            node(new QTreeWidgetItem(root), qs(link), QStringLiteral("global"));
    }
    chFiles_->setText(QStringLiteral("Files %1").arg(model.pages.size()));
    for (const WebShowFile &file : model.files) {
        auto *root = node(new QTreeWidgetItem(imgTree_), qs(file.name), qs(pictureOf(file.name, "global")));
        for (const std::string &page : file.pages)
            node(new QTreeWidgetItem(root), qs(page), QStringLiteral("html"));
    }
    lblIm_->setText(QStringLiteral("Images* %1").arg(model.files.size()));
    myTree_->expandAll();
    imgTree_->expandAll();
    myTime_->stop();
}

} // namespace tidyrun
