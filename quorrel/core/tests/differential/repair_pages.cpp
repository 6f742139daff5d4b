// The repair of one page's text, for the differential repair test (repair_differential.py).
//
//   repair_pages links <page>               the page's links that a repair can change, one a line:
//                                           their number and the link as written
//   repair_pages <disable|replace> <numbers> <page>
//                                           the page with the links of those numbers (comma-
//                                           separated) repaired, the page's name being "page.htm"
#include "quorrel/core/link_text.h"
#include "quorrel/core/repair_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: repair_pages links <page> | repair_pages <disable|replace> <n,n,...> <page>\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    std::ifstream in(argv[argc - 1], std::ios::binary);
    if (!in)
        return usage();
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<quorrel::ExtractedLink> links = quorrel::extractLinks(page);
    quorrel::RepairText text(page);
    if (command == "links" && argc == 3) {
        for (std::size_t i = 0; i < links.size(); ++i)
            if (links[i].standsWhole() && text.isSeen(links[i]))
                std::cout << i << '\t' << links[i].url << '\n';
        return 0;
    }
    if ((command != "disable" && command != "replace") || argc != 4)
        return usage();
    std::stringstream numbers(argv[2]);
    for (std::string number; std::getline(numbers, number, ',');) {
        const std::size_t i = std::strtoul(number.c_str(), nullptr, 10);
        if (i >= links.size())
            return usage();
        if (command == "disable")
            text.disableLine(links[i]);
        else
            text.replaceUrl(links[i], "page.htm");
    }
    std::cout << text.text();
    return 0;
}
