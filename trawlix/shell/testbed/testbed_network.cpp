// The network of trawlix_testbed, the program as tests start it; it is built only with the
// tests and never installed. It trusts, besides the system's store, the certificate authority in
// "testbed-ca.pem" of its data folder, and answers host names from "testbed-hosts" there (one
// "name address" a line); a name not listed is not found, and no name is ever looked up on the
// network. A test writes both files into its temporary data folder before it starts the program.

#include "trawlix/shell/program_network.h"

#include <QSslCertificate>

#include <fstream>
#include <map>
#include <sstream>

namespace trawlix {

namespace {

class ListedHosts : public HostResolver {
public:
    explicit ListedHosts(const std::string &path)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name, address;
            if (fields >> name >> address)
                table_[lowerCase(name)] = address;
        }
    }

    LookupAnswer resolve(const std::string &name) const override
    {
        const auto found = table_.find(lowerCase(name));
        if (found == table_.end())
            return {11001, {}, "Host not found"};
        return {0, found->second, "OK"};
    }

private:
    static std::string lowerCase(std::string text)
    {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    }

    std::map<std::string, std::string> table_;
};

} // namespace

ProgramNetwork programNetwork(const std::string &dataDirectory)
{
    ProgramNetwork network;
    network.trust.extraAuthorities =
        QSslCertificate::fromPath(QString::fromStdString(dataDirectory + "/testbed-ca.pem"));
    network.resolver = std::make_shared<ListedHosts>(dataDirectory + "/testbed-hosts");
    return network;
}

} // namespace trawlix
