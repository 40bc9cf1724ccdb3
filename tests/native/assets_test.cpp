#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/provider.hpp"

using norvu::assets::answer_scheme_request;

namespace {

struct Dist {
    Dist() {
        char name[] = "/tmp/norvu-dist-XXXXXX";
        path = mkdtemp(name);
        std::filesystem::create_directories(path + "/assets");
        std::filesystem::create_directories(path + "/docs");
        write("index.html", "<!doctype html><title>NV畅格</title>");
        write("assets/index-abc.js", "console.log(1)");
        write("assets/KaTeX.woff2", std::string("wOF2") + std::string(8, '\0'));
        write("assets/logo.svg", "<svg/>");
        write("about.html", "about page");
        write("docs/index.html", "docs page");
        write("文件.txt", "decoded");
    }
    ~Dist() { std::filesystem::remove_all(path); }
    void write(const std::string& file, const std::string& bytes) { std::ofstream(path + "/" + file, std::ios::binary) << bytes; }
    std::string path;
};

}  // namespace

TEST(SchemeLookup, FallbacksAndContentTypes) {
    Dist dist;
    auto provider = norvu::assets::make_directory_provider(dist.path);
    struct Case {
        const char* path;
        const char* mime;
        const char* body;
    };
    for (Case c : {
             Case{"", "text/html", "<!doctype html><title>NV畅格</title>"},
             Case{"/", "text/html", "<!doctype html><title>NV畅格</title>"},
             Case{"index.html#/convert-panel", "text/html", "<!doctype html><title>NV畅格</title>"},
             Case{"/index.html?x=1", "text/html", "<!doctype html><title>NV畅格</title>"},
             Case{"/assets/index-abc.js", "text/javascript", "console.log(1)"},
             Case{"/assets/missing.js", "text/javascript", "<!doctype html><title>NV畅格</title>"},
             Case{"/ASSETS/INDEX-ABC.JS", "text/javascript", "<!doctype html><title>NV畅格</title>"},
             Case{"/about", "text/html", "about page"},
             Case{"/docs/", "text/html", "docs page"},
             Case{"/%E6%96%87%E4%BB%B6.txt", "text/plain", "decoded"},
             Case{"/../../etc/passwd", "text/html", "<!doctype html><title>NV畅格</title>"},
         }) {
        auto answer = answer_scheme_request(*provider, c.path);
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.mime_type, c.mime) << c.path;
        EXPECT_EQ(answer.body, c.body) << c.path;
    }
    auto font = answer_scheme_request(*provider, "/assets/KaTeX.woff2");
    EXPECT_EQ(font.mime_type, "application/font-woff");
    EXPECT_EQ(answer_scheme_request(*provider, "/assets/logo.svg").mime_type, "image/svg+xml");
}

TEST(SchemeLookup, WithoutAPageTheAnswerIs500) {
    Dist dist;
    std::filesystem::remove(dist.path + "/index.html");
    auto provider = norvu::assets::make_directory_provider(dist.path);
    auto answer = answer_scheme_request(*provider, "/assets/gone.js");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "asset not found: assets/gone.js");
}
