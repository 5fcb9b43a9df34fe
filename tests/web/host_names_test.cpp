#include "web/host_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv {
namespace {

// RFC 3492, section 7.1: the sample strings and their Punycode.
TEST(PunycodeEncode, GivesTheRfc3492Samples) {
    struct Case {
        const char* name;
        std::u32string label;
        std::string want;
    };
    const Case cases[] = {
        {"(A) Arabic (Egyptian)",
         U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
         U"\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},
        {"(B) Chinese (simplified)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"(C) Chinese (traditional)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"(D) Czech",
         U"Pro\u010Dprost\u011Bnemluv\u00ED\u010D"
         U"esky",
         "Proprostnemluvesky-uyb24dma41a"},
        {"(E) Hebrew",
         U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9"
         U"\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"(F) Hindi (Devanagari)",
         U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902"
         U"\u0928\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"(G) Japanese (kanji and hiragana)",
         U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044"
         U"\u306E\u304B",
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"(H) Korean (Hangul syllables)",
         U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C"
         U"\uB2E4\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"(I) Russian (Cyrillic)",
         U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432"
         U"\u043E\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
         "b1abfaaepdrnnbgefbadotcwatmq2g4l"},  // the sample's "D" is a case annotation
        {"(J) Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
         "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"(K) Vietnamese",
         U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3"
         U"ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"(L) 3<nen>B<gumi><kinpachi><sensei>",
         U"3\u5E74"
         U"B\u7D44\u91D1\u516B\u5148\u751F",
         "3B-ww4c5e180e575a65lsy2b"},
        {"(M) <amuro><namie>-with-SUPER-MONKEYS", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"(N) Hello-Another-Way-<sorezore><no><basho>",
         U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
         "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"(O) <hitotsu><yane><no><shita>2",
         U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B"
         U"2",
         "2-u9tlzr9756bt3uc0v"},
        {"(P) Maji<de>Koi<suru>5<byou><mae>",
         U"Maji\u3067Koi\u3059\u308B"
         U"5\u79D2\u524D",
         "MajiKoi5-783gue6qz075azm5e"},
        {"(Q) <pafii>de<runba>",
         U"\u30D1\u30D5\u30A3\u30FC"
         U"de\u30EB\u30F3\u30D0",
         "de-jg4avhby1noc0d"},
        {"(R) <sono><supiido><de>", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
        {"(S) -> $1.00 <-", U"-> $1.00 <-", "-> $1.00 <--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> encoded = punycodeEncode(c.label);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.want);
    }
}

TEST(AsciiHostName, EncodesEveryLabelBeyondAscii) {
    struct Case {
        const char* name;
        std::string host;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"ASCII name unchanged, capitals and all", "WWW.Example.COM", "WWW.Example.COM"},
        {"Chinese label", "例子.test", "xn--fsqu00a.test"},
        {"mixed label, capitals lowered", "WWW.Bücher.test", "www.xn--bcher-kva.test"},
        {"every label on its own", "例子.例.bücher", "xn--fsqu00a.xn--fsq.xn--bcher-kva"},
        {"ideographic full stop", "例子。测试", "xn--fsqu00a.xn--0zwm56d"},
        {"full-width and half-width full stops", "例．ü｡a", "xn--fsq.xn--tda.a"},
        {"a stray byte is no UTF-8", "例子\xFF.test", std::nullopt},
        {"an overlong full stop is no UTF-8", "例子\xC0\xAEtest", std::nullopt},
        {"an encoded surrogate is no UTF-8", "例\xED\xA0\x80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asciiHostName(c.host), c.want);
    }
}

}  // namespace
}  // namespace qv
