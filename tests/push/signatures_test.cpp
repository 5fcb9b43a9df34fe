#include "push/signatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// RFC 4231, test case 2.
TEST(Signatures, HmacSha256MatchesTheStandardVector) {
    EXPECT_EQ(hex(qv::hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// RFC 4648, section 10.
TEST(Signatures, Base64MatchesTheStandardVectors) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(qv::base64(c.in), c.want);
    }
}

// The services' own recipes, computed outside the program:
//   printf '1700000000000\nSEC0123456789abcdef' | openssl dgst -sha256 -hmac SEC0123456789abcdef -binary |
//   base64 printf '' | openssl dgst -sha256 -hmac "$(printf '1700000000\nfeishu-secret')" -binary | base64
TEST(Signatures, DingTalkAndFeishuSignLikeTheirDocumentedRecipes) {
    EXPECT_EQ(qv::dingTalkSignature("SEC0123456789abcdef", 1700000000000),
              "TSZbRFUuvaSQaRKUpF970OPCb2/LcQAP3wOvwZIzBZk=");
    EXPECT_EQ(qv::feishuSignature("feishu-secret", 1700000000),
              "OrBzY1Y01Gq+HgJsl+7OfWcMVwc7YocohQm5iiZwjhU=");
}

}  // namespace
