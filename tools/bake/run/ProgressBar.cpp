#include "tools/bake/run/ProgressBar.h"

#include <cmath>

#include "tools/ocean/MemoryCheck.h"

namespace pelagon::bake {

namespace {

// Whole seconds, rounded up: work that remains never reads as none.
std::string clock(double seconds) {
    long long s = seconds <= 0 ? 0 : (long long)std::ceil(seconds);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// "LABEL [=====>    ] COUNTS", then "  RATE  T left" once a rate is known and
// while work remains.
std::string barLine(const std::string& label, double done, double total, const std::string& counts, double seconds,
                    const std::string& rate) {
    constexpr int kWidth = 30;
    const double fraction = total <= 0 ? 1.0 : done / total;
    const int filled = int(fraction * kWidth);
    std::string bar(std::size_t(filled), '=');
    if (filled < kWidth) bar += '>';
    bar.resize(kWidth, ' ');
    std::string text = label + " [" + bar + "] " + counts;
    if (done > 0 && seconds > 0.0) {
        text += "  " + rate;
        if (done < total) text += "  " + clock((total - done) * seconds / done) + " left";
    }
    return text;
}

}  // namespace

std::string ProgressBar::line(const std::string& label, std::size_t done, std::size_t total, double seconds) {
    char counts[64], rate[32];
    std::snprintf(counts, sizeof counts, "%zu/%zu frames", done, total);
    std::snprintf(rate, sizeof rate, "%.1f fps", seconds > 0 ? double(done) / seconds : 0.0);
    return barLine(label, double(done), double(total), counts, seconds, rate);
}

std::string ProgressBar::bytesLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds) {
    const std::string counts = cli::describeBytes(done) + " of " + cli::describeBytes(total);
    const std::string rate =
        seconds > 0 ? cli::describeBytes(std::uint64_t(std::llround(double(done) / seconds))) + "/s" : "";
    return barLine(label, double(done), double(total), counts, seconds, rate);
}

void ProgressBar::begin(const std::string& label, std::uint64_t total, bool inBytes) {
    name = label;
    bytes = inBytes;
    count = total;
    done = 0;
    begun = std::chrono::steady_clock::now();
    shown = std::uint64_t(-1);
    drawnLength = 0;
    active = true;
    draw(true);
}

void ProgressBar::start(const std::string& label, std::size_t total) { begin(label, total, false); }

void ProgressBar::beginBytes(const std::string& label, std::uint64_t total) { begin(label, total, true); }

void ProgressBar::step() {
    ++done;
    draw(false);
}

void ProgressBar::advanceBytes(std::uint64_t n) {
    done += n;
    if (done > count) count = done;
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
    const std::string text =
        bytes ? bytesLine(name, done, count, seconds) : line(name, std::size_t(done), std::size_t(count), seconds);
    std::fprintf(out, "\r%s%s", text.c_str(), lineRest(text.size(), drawnLength).c_str());
    drawnLength = text.size();
    std::fflush(out);
}

}  // namespace pelagon::bake
