// Where the program finds its installed resources: next to the executable in the build tree,
// beside the executable's folder when installed under a prefix.

#include "trawlix/platform/program_paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(ProgramPaths, ResourcesAreFoundInTheBuildTreeAndUnderAnInstallPrefix)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string top = root.path().toStdString();
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("build/bin/share/trawlix/help")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("prefix/bin")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("prefix/share/trawlix/help")));

    struct Case {
        std::string executableDirectory;
        std::string resources;
    } cases[] = {
        {top + "/build/bin", top + "/build/bin/share/trawlix"},
        {top + "/build/bin/", top + "/build/bin/share/trawlix"},
        {top + "/prefix/bin", top + "/prefix/share/trawlix"},
        {top + "/prefix/bin//", top + "/prefix/share/trawlix"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resourceDirectoryFor(c.executableDirectory), c.resources) << c.executableDirectory;
        EXPECT_EQ(ProgramPaths::forUser(c.executableDirectory).helpPagePath(),
                  c.resources + "/help/index.html");
    }
}

} // namespace
} // namespace trawlix
