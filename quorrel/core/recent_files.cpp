/*
 * Keeps the recent-file list as the profile's File1 to File4. entries reads the non-empty slots in
 * order, and add rebuilds the list with the new path first, then writes only the slots whose value
 * changes, in one save.
 */
#include "quorrel/core/recent_files.h"

#include "quorrel/core/profile.h"

#include <QFileInfo>

namespace quorrel {

namespace {

const QString Section = QStringLiteral("Recent File List");

QString keyOf(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

} // namespace

QStringList RecentFileList::entries() const
{
    QStringList list;
    for (int i = 0; i < Size; ++i) {
        const QString entry = profile_.readString(Section, keyOf(i), QString());
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

void RecentFileList::add(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = entries();
    list.removeAll(full);
    list.prepend(full);
    // One save of the whole profile, with the entries that change.
    Profile::Entries changes;
    // A fifth entry is not written, so the oldest drops. A slot past the new list that is still in
    // the profile, for example one left empty, is removed.
    for (int i = 0; i < Size; ++i) {
        if (i < list.size()) {
            if (profile_.readString(Section, keyOf(i), QString()) != list.at(i))
                changes.emplace_back(keyOf(i), list.at(i));
        }
        else if (profile_.contains(Section, keyOf(i)))
            changes.emplace_back(keyOf(i), std::nullopt);
    }
    // Nothing is saved when the path was already first and every slot matches.
    if (!changes.empty())
        profile_.writeEntries(Section, changes);
}

} // namespace quorrel
