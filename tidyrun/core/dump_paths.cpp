/*
 * Builds the paths a run uses under a Dump Root, each from the root as trimmedRoot leaves it: Qt's
 * trimmed cuts the blanks, then trailing slashes go, so " /data// " gives "/data" and its log
 * "/data/Log/Tidyrun.log".
 */
#include "tidyrun/core/dump_paths.h"

#include <QString>

namespace tidyrun {

std::string trimmedRoot(const std::string &root)
{
    const QString t = QString::fromStdString(root).trimmed();
    std::string r = t.toStdString();
    // Stops at one character, so "/" and "///" both stay "/".
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string imagesDumpFolder(const std::string &dumpRoot, bool toDefault)
{
    return trimmedRoot(dumpRoot) + (toDefault ? "/" : "/Images/");
}

std::string pagesDumpFolder(const std::string &dumpRoot, bool toDefault)
{
    return trimmedRoot(dumpRoot) + (toDefault ? "/" : "/HTMLs/");
}

std::string logPath(const std::string &dumpRoot)
{
    return trimmedRoot(dumpRoot) + "/Log/Tidyrun.log";
}

std::string journalPath(const std::string &dumpRoot)
{
    return trimmedRoot(dumpRoot) + "/Log/Tidyrun.journal";
}

std::string journalLockPath(const std::string &dumpRoot)
{
    return trimmedRoot(dumpRoot) + "/Log/Tidyrun.lock";
}

} // namespace tidyrun
