/*
 * The system lookup hands the name to QHostInfo and reports the first IPv4 address, else the first
 * address of any kind, else a null address. The table lookup answers from its lower-cased map, but
 * posts the answer through a zero-delay timer on the context, so done runs after lookup returns.
 */
#include "quorrel/core/host_lookup.h"

#include <QHostInfo>
#include <QTimer>

namespace quorrel {

void SystemHostLookup::lookup(const QString &name, QObject *context, Done done)
{
    QHostInfo::lookupHost(name, context, [done](const QHostInfo &info) {
        QHostAddress found;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                found = a;
                break;
            }
        }
        if (found.isNull() && !info.addresses().isEmpty())
            found = info.addresses().first();
        done(found);
    });
}

void TableHostLookup::lookup(const QString &name, QObject *context, Done done)
{
    ++lookups_;
    QHostAddress address;
    // Keys stored by add are lower-cased; keys given to the constructor are used as written.
    const auto it = table_.find(name.toLower());
    if (it != table_.end())
        address = QHostAddress(it->second);
    QTimer::singleShot(0, context, [done, address] { done(address); });
}

} // namespace quorrel
