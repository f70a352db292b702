#include "tools/bake/run/ProgressBar.h"

#include <cmath>

namespace pelagon::bake {

namespace {

std::string clock(double seconds) {
    long long s = std::llround(seconds < 0 ? 0 : seconds);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string ProgressBar::line(const std::string& label, std::size_t done, std::size_t total, double seconds) {
    constexpr int kWidth = 30;
    const double fraction = total == 0 ? 1.0 : double(done) / double(total);
    const int filled = int(fraction * kWidth);
    std::string bar(std::size_t(filled), '=');
    if (filled < kWidth) bar += '>';
    bar.resize(kWidth, ' ');
    char text[160];
    if (done == 0 || seconds <= 0.0) {
        std::snprintf(text, sizeof text, "%s [%s] %zu/%zu frames", label.c_str(), bar.c_str(), done, total);
    } else {
        const double rate = double(done) / seconds;
        std::snprintf(text, sizeof text, "%s [%s] %zu/%zu frames  %.1f fps  %s left", label.c_str(), bar.c_str(), done,
                      total, rate, clock(double(total - done) / rate).c_str());
    }
    return text;
}

void ProgressBar::start(const std::string& label, std::size_t total) {
    name = label;
    count = total;
    done = 0;
    begun = std::chrono::steady_clock::now();
    shown = std::size_t(-1);
    drawnLength = 0;
    active = true;
    draw(true);
}

void ProgressBar::step() {
    ++done;
    draw(false);
}

void ProgressBar::finish() {
    if (!active) return;
    if (shown != done) draw(true);
    if (on) {
        std::fputc('\n', out);
        std::fflush(out);
    }
    active = false;
}

void ProgressBar::draw(bool force) {
    if (!on) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - drawn < std::chrono::milliseconds(100)) return;
    drawn = now;
    shown = done;
    const double seconds = std::chrono::duration<double>(now - begun).count();
    // \r, and the rest of the old line hidden: the new text may be shorter.
    const std::string text = line(name, done, count, seconds);
    std::fprintf(out, "\r%s%s", text.c_str(), lineRest(text.size(), drawnLength).c_str());
    drawnLength = text.size();
    std::fflush(out);
}

}  // namespace pelagon::bake
