// Throughput of the native detection on a 1 MB answer: the plain-text case
// walks every line (no early answer), the Markdown case answers early, the
// link test scans the whole text for "https://".
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "clipboard/detection.hpp"
#include "throughput.hpp"

using namespace norvu::clipboard;

namespace {

constexpr std::chrono::milliseconds k_window{1500};

std::string repeat_to_1mb(const std::string& line) {
    std::string text;
    while (text.size() < 1000000) text += line;
    return text;
}

}  // namespace

int main() {
    const std::vector<std::string> hosts = {
        "chat.deepseek.com", "www.doubao.com",      "doubao.com",       "www.kimi.com",
        "kimi.moonshot.cn",  "yuanbao.tencent.com", "yb.tencent.com",   "www.qianwen.com",
        "chatglm.cn",        "yiyan.baidu.com",     "wenxin.baidu.com", "mr.baidu.com",
        "ima.qq.com",        "www.quark.cn",        "www.workbuddy.cn", "workbuddy.com"};
    std::string plain = repeat_to_1mb("这是一段普通的回答文字，其中提到 https://example.com/page 和一些说明。\n");
    std::string answer = "# 回答\n\n" + repeat_to_1mb("| 列一 | 列二 |\n- 要点 **加粗** 文字\n");
    std::string table_last = repeat_to_1mb("普通文字 | 带竖线 | 的一行\n") + "| a | b |\n| --- | --- |\n";

    std::printf("detection on 1 MB (MB/s, higher is better)\n");
    std::printf("  detect_share_link, no listed link    %10.1f\n",
                megabytes_per_second(
                    plain, [&](const std::string& t) { return detect_share_link(t, hosts).has_value(); }, k_window));
    std::printf("  detect_markdown, plain text          %10.1f\n",
                megabytes_per_second(
                    plain, [](const std::string& t) { return detect_markdown(t); }, k_window));
    std::printf("  detect_markdown, bars on every line  %10.1f\n",
                megabytes_per_second(
                    table_last, [](const std::string& t) { return detect_markdown(t); }, k_window));
    std::printf("  detect_markdown, Markdown answer     %10.1f\n",
                megabytes_per_second(
                    answer, [](const std::string& t) { return detect_markdown(t); }, k_window));
    return 0;
}
