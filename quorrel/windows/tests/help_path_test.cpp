// Where Quorrel finds its help page: next to the program in the build tree, beside the program's
// folder once installed under a prefix.

#include "quorrel/windows/help_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorrel {
namespace {

TEST(HelpPagePath, FoundInTheBuildTreeAndUnderAnInstallPrefix)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString top = root.path();
    for (const char *folder : {"build/bin/share/quorrel/help", "prefix/bin", "prefix/share/quorrel/help"})
        ASSERT_TRUE(QDir(top).mkpath(QLatin1String(folder)));
    for (const char *page : {"build/bin/share/quorrel/help/index.html", "prefix/share/quorrel/help/index.html"}) {
        QFile file(top + QLatin1Char('/') + QLatin1String(page));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(helpPagePathFor(top + QStringLiteral("/build/bin")),
              top + QStringLiteral("/build/bin/share/quorrel/help/index.html"));
    EXPECT_EQ(helpPagePathFor(top + QStringLiteral("/prefix/bin")),
              top + QStringLiteral("/prefix/share/quorrel/help/index.html"));
}

} // namespace
} // namespace quorrel
