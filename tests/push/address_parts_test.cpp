#include "push/address_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AddressParts, TakesTheServicesAddressesApartAsWritten) {
    struct Case {
        const char* name;
        std::string address;
        std::string origin;
        std::vector<std::string> segments;
        std::string key;  // the value of "key" in the query
        std::string prefixOfAllButLast;
    };
    const Case cases[] = {
        {"webhook with key",
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=a%2Bb&debug",
         "https://qyapi.weixin.qq.com",
         {"cgi-bin", "webhook", "send"},
         "a%2Bb",
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/"},
        {"port, empty segments, fragment",
         "HTTP://127.0.0.1:8080//ntfy/topic/#top",
         "http://127.0.0.1:8080",
         {"ntfy", "topic"},
         "",
         "http://127.0.0.1:8080/ntfy/"},
        {"no path", "https://ntfy.sh?key=", "https://ntfy.sh", {}, "", "https://ntfy.sh/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::AddressParts parts = qv::splitAddress(c.address);
        EXPECT_EQ(parts.origin(), c.origin);
        EXPECT_EQ(parts.segments, c.segments);
        EXPECT_EQ(parts.queryValue("key").value_or(""), c.key);
        EXPECT_EQ(parts.prefix(parts.segments.empty() ? 0 : parts.segments.size() - 1), c.prefixOfAllButLast);
    }
}

TEST(AddressParts, PercentCodingKeepsOnlyTheUnreservedBytes) {
    EXPECT_EQ(qv::percentEncode("a-b_c.d~e f+/=降"), "a-b_c.d~e%20f%2B%2F%3D%E9%99%8D");
    EXPECT_EQ(qv::percentDecode("a%20f%2b%2F%3D%E9%99%8D+%zz%4"), "a f+/=降+%zz%4");
}

}  // namespace
