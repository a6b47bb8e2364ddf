#pragma once

#include <algorithm>
#include <iostream>
#include <string>

namespace lumbra
{
/** One progress line on the standard error, redrawn in place: a bar, the percentage and an
    optional note after it. Draws nothing until enabled. */
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : on (enabled) {}

    void enable() { on = true; }

    void show (float done, const std::string& note = {})
    {
        const int percent = (int) (done * 100.0f);

        if (! on || (percent == last && note == lastNote))
            return;

        last = percent;
        lastNote = note;
        const int width = 40, filled = percent * width / 100;
        const auto line = "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '-') + "] "
                          + std::to_string (percent) + "%" + (note.empty() ? "" : "  " + note);
        std::cerr << "\r" << line << std::string (longest > line.size() ? longest - line.size() : 0, ' ') << std::flush;
        longest = std::max (longest, line.size());
    }

    /** Clears the line. */
    void finish()
    {
        if (on && last >= 0)
            std::cerr << "\r" << std::string (longest, ' ') << "\r" << std::flush;
    }

private:
    bool on;
    int last = -1;
    std::string lastNote;
    size_t longest = 0;
};
} // namespace lumbra
