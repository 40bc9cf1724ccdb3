#include <gtest/gtest.h>

#include "app/services/shell.hpp"
#include "context/access_table.hpp"
#include "platform/linux/url.hpp"

using norvu::platform::linux::UrlScope;

namespace {

UrlScope test_scope() {
    const std::string_view patterns[] = {"https://www.norvu.cn/*", "https://files.norvu.cn/*",
                                         "https://oss.norvu.cn/*"};
    return *UrlScope::from_patterns(patterns);
}

}  // namespace

TEST(UrlScope, AdmitsOnlyHttpsOnTheThreeHostsWithoutTricks) {
    UrlScope scope = test_scope();
    struct Case {
        const char* url;
        bool admitted;
    };
    for (Case c : {
             Case{"https://www.norvu.cn/v11/extract-url", true},
             Case{"https://www.norvu.cn", true},
             Case{"https://www.norvu.cn/", true},
             Case{"https://www.norvu.cn/a?b=c#d", true},
             Case{"https://files.norvu.cn/out/report.docx", true},
             Case{"https://oss.norvu.cn/x.pdf", true},
             Case{"HTTPS://WWW.NORVU.CN/x", true},
             Case{"https://www.norvu.cn:443/x", true},
             Case{"https://%77ww.norvu.cn/x", true},  // decodes to the host itself
             Case{"http://www.norvu.cn/x", false},
             Case{"ftp://www.norvu.cn/x", false},
             Case{"wss://www.norvu.cn/x", false},
             Case{"www.norvu.cn/x", false},
             Case{"//www.norvu.cn/x", false},
             Case{"https://example.com/", false},
             Case{"https://evil-www.norvu.cn/", false},
             Case{"https://www.norvu.cn.evil.com/", false},
             Case{"https://wwwnorvu.cn/", false},
             Case{"https://norvu.cn/", false},
             Case{"https://a.www.norvu.cn/", false},
             Case{"https://www.norvu.cn./", false},
             Case{"https://user@www.norvu.cn/", false},
             Case{"https://user:pass@www.norvu.cn/", false},
             Case{"https://@www.norvu.cn/", false},
             Case{"https://:@www.norvu.cn/", false},
             Case{"https://www.norvu.cn@evil.com/", false},
             Case{"https://evil.com\\@www.norvu.cn/", false},
             Case{"https://www.norvu.cn\\@evil.com/", false},
             Case{"https://www.norvu.cn\\.evil.com/", false},
             Case{"https://www.norvu.cn:444/", false},
             Case{"https://www.norvu.cn:8443/", false},
             Case{"https://www.norvu.cn:80/", false},
             Case{"https://127.0.0.1/", false},
             Case{"https://0x7f.1/", false},
             Case{"https://[::1]/", false},
             Case{"https://ww%2Ew.norvu.cn/", false},
             Case{"https://www%2enorvu%2ecn.evil.com/", false},
             Case{"https://www.norvu.cn%00.evil.com/", false},
             Case{"https://wWw.nOrvu.cn%2F@evil.com/", false},
             Case{"https://www.nörvu.cn/", false},
             Case{"https://xn--www-norvu.cn/", false},
             Case{"https://www.norvu.cn /", false},
             Case{"https://www.norvu.cn/\n", false},
             Case{"", false},
             Case{"https://", false},
         }) {
        auto admitted = scope.admit(c.url);
        EXPECT_EQ(admitted.has_value(), c.admitted) << c.url;
        if (!admitted) {
            EXPECT_EQ(admitted.error(), std::string("url not allowed on the configured scope: ") + c.url);
        }
    }
}

TEST(UrlScope, ARedirectIsCheckedOnItsResolvedForm) {
    UrlScope scope = test_scope();
    auto base = scope.admit("https://www.norvu.cn/a/b");
    ASSERT_TRUE(base);
    struct Case {
        const char* location;
        const char* resolved;
        bool admitted;
    };
    for (Case c : {Case{"/c", "https://www.norvu.cn/c", true}, Case{"d", "https://www.norvu.cn/a/d", true},
                   Case{"https://files.norvu.cn/x", "https://files.norvu.cn/x", true},
                   Case{"//evil.com/x", "https://evil.com/x", false},
                   Case{"http://www.norvu.cn/x", "http://www.norvu.cn/x", false}}) {
        auto next = base->resolve(c.location);
        ASSERT_TRUE(next) << c.location;
        EXPECT_EQ(next->text(), c.resolved);
        EXPECT_EQ(scope.admits(*next), c.admitted) << c.location;
    }
}

TEST(UrlScope, PatternsOtherThanHttpsHostAnyPathAreRejected) {
    for (std::string_view pattern : {"http://a.cn/*", "https://a.cn/x/*", "https://*.a.cn/*", "https://a.cn:8443/*",
                                     "https://a.cn", "https:///*"}) {
        const std::string_view one[] = {pattern};
        EXPECT_FALSE(UrlScope::from_patterns(one)) << pattern;
    }
}

TEST(UrlScope, TheBuiltScopeParses) {
    auto scope = UrlScope::from_patterns(norvu::context::AccessTable::instance().scope_allow(1));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->hosts().size(), 3u);
}

TEST(ShellOpen, DefaultPattern) {
    struct Case {
        const char* target;
        bool allowed;
    };
    for (Case c : {Case{"https://www.norvu.cn/", true}, Case{"http://example.com", true},
                   Case{"mailto:someone@example.com", true}, Case{"tel:10086", true},
                   Case{"https://x", false},  // \w+ then at least one more character
                   Case{"https://xy", true}, Case{"https://-x", false}, Case{"https://\xe4\xb8\xad.cn", false},
                   Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"HTTPS://x.cn", false},
                   Case{"/usr/bin/xterm", false}, Case{"https://a\nb", false}, Case{"", false}, Case{"mailto:", false},
                   Case{" https://x.cn", false}}) {
        EXPECT_EQ(norvu::app::services::shell_open_allowed(c.target), c.allowed) << c.target;
    }
}
