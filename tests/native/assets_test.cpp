/*
 * Tests how bundled files are served through the custom scheme. answer_scheme_request turns a
 * request path into a status, a MIME type and a body by asking a provider, and make_table_provider
 * wraps the generated AssetTable, whose entries hold compressed streams found by hashing with
 * displacements. The fixture files on disk are the reference that each served body is compared
 * with. MapProvider serves a fixed map, so the fallback and error paths can be driven with chosen
 * entries. The last tests check Brotli decoding of stored streams and the SipHash functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "assets/provider.hpp"
#include "assets/siphash.hpp"
#include "assets/table.hpp"

namespace norvu::assets {
const AssetTable& fixture_assets();  // made from tests/native/asset_fixture by the build
}

using norvu::assets::answer_scheme_request;
using norvu::assets::fixture_assets;
using norvu::assets::make_table_provider;

namespace {

// The fallback page: the body served for the root, for paths that name nothing in the table and
// for paths that try to leave the root; its non-ASCII title checks that bytes pass through
// unchanged.
const char* const k_page = "<!doctype html><title>NV畅格</title>";

// Reads a fixture file's raw bytes from the source tree; binary mode keeps every byte, so decoded
// bodies can be compared exactly.
std::string fixture_file(const std::string& name) {
    std::ifstream in(std::string(NORVU_SOURCE_DIR) + "/tests/native/asset_fixture/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A provider with a given set of entries, for the lookup's fallbacks alone.
class MapProvider final : public norvu::assets::AssetProvider {
public:
    explicit MapProvider(std::map<std::string, std::string> entries) : entries_(std::move(entries)) {}
    // Looks up the exact key, leading slash included, and returns a copy of its bytes, or nothing
    // when the key is absent.
    std::optional<std::string> get(std::string_view key) const override {
        auto it = entries_.find(std::string(key));
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace

TEST(SchemeLookup, FallbacksAndContentTypes) {
    auto provider = make_table_provider(fixture_assets());
    struct Case {
        const char* path;
        const char* mime;
        std::string body;
    };
    // Query and fragment are cut before lookup and percent-escapes are decoded, so "%61ssets"
    // reaches "/assets". A path that finds nothing, including those with ".." or an embedded NUL,
    // gets the page with status 200. The MIME type still follows the requested extension, matched
    // case-insensitively, so "/assets/missing.JS" is typed as JavaScript, while the case-sensitive
    // lookup misses "/ASSETS/INDEX-ABC.JS".
    for (const Case& c : {
             Case{"", "text/html", k_page},
             Case{"/", "text/html", k_page},
             Case{"index.html#/convert-panel", "text/html", k_page},
             Case{"index.html#/float-notify", "text/html", k_page},
             Case{"/index.html?x=1", "text/html", k_page},
             Case{"/index.html?x=1#y", "text/html", k_page},
             Case{"/assets/index-abc.js", "text/javascript", "console.log(1)"},
             Case{"/assets/index-abc.css", "text/css", "body{}"},
             Case{"/assets/missing.js", "text/javascript", k_page},
             Case{"/assets/missing.JS", "text/javascript", k_page},
             Case{"/ASSETS/INDEX-ABC.JS", "text/javascript", k_page},
             Case{"/about", "text/html", "about page"},
             Case{"/docs/", "text/html", "docs page"},
             Case{"/docs", "text/html", "docs page"},
             Case{"/%E6%96%87%E4%BB%B6.txt", "text/plain", "decoded"},
             Case{"/%61ssets/index-abc.js", "text/javascript", "console.log(1)"},
             Case{"/../../etc/passwd", "text/html", k_page},
             Case{"/assets/../index.html", "text/html", k_page},
             Case{"/%2e%2e/%2e%2e/etc/passwd", "text/html", k_page},
             Case{"/assets/index-abc.js%00.html", "text/html", k_page},
             Case{"/%ff%fe.txt", "text/plain", k_page},
             Case{"/assets/big.json", "application/json", fixture_file("assets/big.json")},
             Case{"/assets/logo.svg", "image/svg+xml", fixture_file("assets/logo.svg")},
         }) {
        auto answer = answer_scheme_request(*provider, c.path);
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.mime_type, c.mime) << c.path;
        EXPECT_EQ(answer.body, c.body) << c.path;
    }
}

TEST(SchemeLookup, FontsGoByTheirSignature) {
    auto provider = make_table_provider(fixture_assets());
    // For these fonts the type comes from the file's leading bytes rather than its name, so .woff2
    // and .woff both answer as WOFF and .ttf as SFNT.
    EXPECT_EQ(answer_scheme_request(*provider, "/assets/KaTeX_Main.woff2").mime_type, "application/font-woff");
    EXPECT_EQ(answer_scheme_request(*provider, "/assets/KaTeX_Main.woff").mime_type, "application/font-woff");
    EXPECT_EQ(answer_scheme_request(*provider, "/assets/KaTeX_Main.ttf").mime_type, "application/font-sfnt");
    // An .svg path is never sniffed, whatever its bytes.
    MapProvider fake({{"/index.html", k_page}, {"/x.svg", "wOFF"}});
    EXPECT_EQ(answer_scheme_request(fake, "/x.svg").mime_type, "image/svg+xml");
}

TEST(SchemeLookup, InvalidUtf8IsReplacedAndWithoutAPageTheAnswerIs500) {
    // With no entries there is no page to fall back to, so the answer is 500 and the body names
    // the decoded path without its leading slash.
    MapProvider empty({});
    auto answer = answer_scheme_request(empty, "/assets/gone.js");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "asset not found: assets/gone.js");
    // Each byte that does not form valid UTF-8 becomes U+FFFD: the lone 0xFF gives one, the
    // cut-off three-byte start E6 96 gives two, and the overlong C0 AF gives two.
    EXPECT_EQ(answer_scheme_request(empty, "/a%ffb").body,
              "asset not found: a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(answer_scheme_request(empty, "/%E6%96").body, "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(answer_scheme_request(empty, "/%C0%AF").body, "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(AssetTable, EveryFileIsFoundExactlyAndNothingElse) {
    const auto& table = fixture_assets();
    auto provider = make_table_provider(table);
    EXPECT_EQ(table.entries.size(), 13u);
    // 13 entries at one pair per five round up to 3 pairs, which makes 6 values.
    EXPECT_EQ(table.displacements.size(), 2 * 3u);  // a pair per five entries, rounded up
    for (const auto& entry : table.entries) {
        auto bytes = provider->get(entry.key);
        ASSERT_TRUE(bytes) << entry.key;
        // Keys carry a leading slash that fixture paths do not, so substr(1) turns "/index.html"
        // into "index.html".
        EXPECT_EQ(*bytes, fixture_file(std::string(entry.key.substr(1)))) << entry.key;
    }
    using namespace std::string_view_literals;
    // Lookup is exact, so these all miss: a change of case, a missing leading slash, a trailing
    // slash, space or NUL, and bare folder names.
    for (std::string_view miss :
         {"/INDEX.HTML"sv, "/Index.html"sv, "index.html"sv, "/index.html/"sv, "/index.htm"sv, ""sv, "/"sv, "/assets"sv,
          "/assets/"sv, "/assets/index-abc.js "sv, "/assets/index-abc.js\0"sv}) {
        EXPECT_FALSE(provider->get(miss)) << miss;
    }
    auto listed = provider->list();
    // list() gives one name per entry, with none added or dropped.
    EXPECT_EQ(listed.size(), table.entries.size());
}

TEST(AssetTable, GetsAtOnceAndAgainAllGiveTheWholeFile) {
    const auto& table = fixture_assets();
    auto provider = make_table_provider(table);
    // Eight threads each fetch every entry three times at once; the count of missing or wrong
    // bodies must stay zero, so gets running together must each return the whole file.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 8; ++reader) {
        readers.emplace_back([&] {
            for (int round = 0; round < 3; ++round) {
                for (const auto& entry : table.entries) {
                    auto bytes = provider->get(entry.key);
                    if (!bytes || *bytes != fixture_file(std::string(entry.key.substr(1)))) ++wrong;
                }
            }
        });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST(AssetTable, IdenticalFilesShareOneStreamAndScriptsAreHashed) {
    const auto& table = fixture_assets();
    auto stored = [&](std::string_view key) {
        for (const auto& entry : table.entries)
            if (entry.key == key) return entry.stored;
        return std::string_view();
    };
    // The two identical scripts point at the same stored bytes, which equal data() pointers prove,
    // rather than at two equal copies.
    EXPECT_EQ(stored("/assets/classDiagram-a.js").data(), stored("/assets/classDiagram-b.js").data());
    // The page's script hashes come back as quoted source tokens, and the sorted list holds one
    // token twice, so repeats are kept. Each token is 53 characters: a quote and "sha256-" (8), 44
    // Base64 characters for 32 digest bytes, and the closing quote.
    auto hashes = make_table_provider(table)->script_hashes("/index.html");
    std::vector<std::string_view> sorted(hashes.begin(), hashes.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string_view>{"'sha256-CihokcEcBW4atb/CW/XWsvWwbTjqwQlE9nj9ii5ww5M='",
                                                     "'sha256-PKTnhtjh39t1S9p87J1h97AGvo2DgWVHp0QarxkcAJU='",
                                                     "'sha256-PKTnhtjh39t1S9p87J1h97AGvo2DgWVHp0QarxkcAJU='"}));
    for (auto h : hashes) EXPECT_EQ(h.size(), 53u);
}

TEST(AssetTable, ABrokenStreamGivesNothing) {
    const auto& table = fixture_assets();
    std::string_view good;
    for (const auto& entry : table.entries)
        if (entry.key == "/assets/big.json") good = entry.stored;
    // The stored stream must exist and decode whole; half of it, the whole stream plus a trailing
    // byte, or text that was never compressed each make brotli_decode return a false value.
    ASSERT_FALSE(good.empty());
    EXPECT_TRUE(norvu::assets::brotli_decode(good));
    EXPECT_FALSE(norvu::assets::brotli_decode(good.substr(0, good.size() / 2)));
    EXPECT_FALSE(norvu::assets::brotli_decode(std::string(good) + "x"));
    EXPECT_FALSE(norvu::assets::brotli_decode("not brotli at all"));
}

TEST(SipHash, ReferenceVectors) {
    // The reference vectors of SipHash-2-4 (key 00..0f, message 00..len-1)
    // pin the construction; the table uses the same code with 1 and 3 rounds.
    uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    EXPECT_EQ((norvu::assets::siphash64<2, 4>(k0, k1, "")), 0x726fdb47dd0e0e31ULL);
    std::string fifteen;
    // Fifteen bytes are not a multiple of eight, so the final partial block is exercised.
    for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<char>(i));
    EXPECT_EQ((norvu::assets::siphash64<2, 4>(k0, k1, fifteen)), 0xa129ca6149be45e5ULL);
    auto wide = norvu::assets::siphash128<2, 4>(k0, k1, "");
    EXPECT_EQ(wide.first, 0xe6a825ba047f81a3ULL);
    EXPECT_EQ(wide.second, 0x930255c71472f66dULL);
}
