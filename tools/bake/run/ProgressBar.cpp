#include "tools/bake/run/ProgressBar.h"

#include <cmath>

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

// "LABEL [=====>    ] COUNTS", then "  RATE" once a rate is known (when one is
// given) and "  T left" while work remains.
std::string barLine(const std::string& label, int width, double done, double total, const std::string& counts,
                    double seconds, const std::string& rate) {
    const double fraction = total <= 0 ? 1.0 : done / total;
    const int filled = int(fraction * width);
    std::string bar(std::size_t(filled), '=');
    if (filled < width) bar += '>';
    bar.resize(std::size_t(width), ' ');
    std::string text = label + " [" + bar + "] " + counts;
    if (done > 0 && seconds > 0.0) {
        if (!rate.empty()) text += "  " + rate;
        if (done < total) text += "  " + clock((total - done) * seconds / done) + " left";
    }
    return text;
}

// "1.2/6.0 GB": both in the unit of the total, as describeBytes gives it.
std::string byteCounts(std::uint64_t done, std::uint64_t total) {
    char text[64];
    if (total < 10000) {
        std::snprintf(text, sizeof text, "%llu/%llu bytes", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
        return text;
    }
    const double unit = total < 1000000ull ? 1e3 : total < 1000000000ull ? 1e6 : 1e9;
    const char* name = total < 1000000ull ? "kB" : total < 1000000000ull ? "MB" : "GB";
    std::snprintf(text, sizeof text, "%.1f/%.1f %s", double(done) / unit, double(total) / unit, name);
    return text;
}

}  // namespace

std::string ProgressBar::line(const std::string& label, std::size_t done, std::size_t total, double seconds) {
    char counts[64], rate[32];
    std::snprintf(counts, sizeof counts, "%zu/%zu frames", done, total);
    std::snprintf(rate, sizeof rate, "%.1f fps", seconds > 0 ? double(done) / seconds : 0.0);
    return barLine(label, 30, double(done), double(total), counts, seconds, rate);
}

// Narrower, and without a rate: the label names files, and the line stays
// within 80 columns.
std::string ProgressBar::bytesLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds) {
    return barLine(label, 20, double(done), double(total), byteCounts(done, total), seconds, "");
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
