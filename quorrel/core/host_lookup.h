#pragma once
// Host-name lookup that never blocks its caller: the answer comes later, on the caller's
// thread, through a callback tied to a context object (no answer reaches a context that has
// been destroyed). The program uses the system's resolver; tests give a table of names.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace quorrel {

class HostLookup {
public:
    using Done = std::function<void(const QHostAddress &address)>;  // null address: not found

    virtual ~HostLookup() = default;
    // Starts a lookup of name; done runs later from the event loop, never inside this call.
    virtual void lookup(const QString &name, QObject *context, Done done) = 0;
};

// The system's resolver (QHostInfo, which runs it off the caller's thread). IPv4 answers first.
class SystemHostLookup : public HostLookup {
public:
    void lookup(const QString &name, QObject *context, Done done) override;
};

// Answers from a table of names (compared ignoring case); a name not in it is not found.
class TableHostLookup : public HostLookup {
public:
    TableHostLookup() = default;
    explicit TableHostLookup(std::map<QString, QString> table) : table_(std::move(table)) {}

    void add(const QString &name, const QString &address) { table_[name.toLower()] = address; }
    void lookup(const QString &name, QObject *context, Done done) override;
    int lookups() const { return lookups_; }

private:
    std::map<QString, QString> table_;
    int lookups_ = 0;
};

} // namespace quorrel
