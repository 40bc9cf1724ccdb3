#pragma once

// The benches' throughput loop: runs `detect` on `text` for at least `window`
// and answers megabytes per second. The answers are folded into a volatile so
// the calls cannot be optimised away.
#include <chrono>
#include <string>

template <class F>
double megabytes_per_second(const std::string& text, F&& detect, std::chrono::milliseconds window) {
    using clock = std::chrono::steady_clock;
    int rounds = 0;
    auto start = clock::now();
    volatile bool sink = false;
    do {
        sink = sink ^ detect(text);
        ++rounds;
    } while (clock::now() - start < window);
    double seconds = std::chrono::duration<double>(clock::now() - start).count();
    return rounds * (text.size() / 1e6) / seconds;
}
