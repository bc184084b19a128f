#include "gui_text/galley_cache.hpp"

#include <bit>

namespace quillery::gui_text {
namespace {
// Texts longer than this with several paragraphs are laid out per paragraph.
constexpr std::size_t SPLIT_PARAGRAPHS_ABOVE = 1024;

std::uint64_t key_of(const LayoutJob& job, float ppp) {
    return job.hash() ^ (std::uint64_t(std::bit_cast<std::uint32_t>(ppp)) * 0x9E3779B97F4A7C15ULL);
}

// The part of a job that covers [start, end) of its text, as a job of its own.
LayoutJob sub_job(const LayoutJob& job, std::size_t start, std::size_t end) {
    LayoutJob out = job;
    out.text = job.text.substr(start, end - start);
    out.sections.clear();
    for (const LayoutSection& s : job.sections) {
        const std::size_t a = std::max(s.byte_start, start), b = std::min(s.byte_end, end);
        if (a > b || (a == b && !(s.byte_start == s.byte_end && s.byte_start >= start && s.byte_start <= end)))
            continue;
        LayoutSection part = s;
        part.byte_start = a - start;
        part.byte_end = b - start;
        if (s.byte_start < start) part.leading_space = 0.0F;
        out.sections.push_back(std::move(part));
    }
    if (out.sections.empty() && !job.sections.empty()) {
        // An empty paragraph keeps the format of the section it stands in, for its height.
        LayoutSection part = job.sections.back();
        for (const LayoutSection& s : job.sections)
            if (s.byte_start <= start) part = s;
        part.byte_start = part.byte_end = 0;
        part.leading_space = 0.0F;
        out.sections.push_back(std::move(part));
    }
    return out;
}
} // namespace

std::shared_ptr<const Galley> GalleyCache::layout_one(FontSet& fonts, const LayoutJob& job,
                                                      float ppp) {
    const std::uint64_t key = key_of(job, ppp);
    if (auto it = entries_.find(key); it != entries_.end() && *it->second.job == job) {
        it->second.last_frame = frame_;
        return it->second.galley;
    }
    auto shared = std::make_shared<const LayoutJob>(job);
    auto galley = gui_text::layout(fonts, shared, ppp);
    entries_[key] = Entry{shared, galley, frame_};
    return galley;
}

std::shared_ptr<const Galley> GalleyCache::layout(FontSet& fonts, const LayoutJob& job, float ppp) {
    const bool splittable = job.break_on_newline && job.text.size() > SPLIT_PARAGRAPHS_ABOVE &&
                            job.wrap.max_rows == std::numeric_limits<std::size_t>::max() &&
                            job.halign == HAlign::Left && !job.justify &&
                            job.text.find('\n') != std::string::npos;
    if (!splittable) return layout_one(fonts, job, ppp);
    const std::uint64_t key = key_of(job, ppp);
    if (auto it = entries_.find(key); it != entries_.end() && *it->second.job == job) {
        it->second.last_frame = frame_;
        return it->second.galley;
    }
    std::vector<std::shared_ptr<const Galley>> parts;
    std::size_t start = 0;
    while (start <= job.text.size()) {
        std::size_t nl = job.text.find('\n', start);
        const std::size_t end = nl == std::string::npos ? job.text.size() : nl;
        LayoutJob part = sub_job(job, start, end);
        part.first_row_min_height = start == 0 ? job.first_row_min_height : 0.0F;
        parts.push_back(layout_one(fonts, part, ppp));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto shared = std::make_shared<const LayoutJob>(job);
    auto galley = std::make_shared<const Galley>(Galley::concat(shared, parts, ppp));
    entries_[key] = Entry{shared, galley, frame_};
    return galley;
}

void GalleyCache::begin_frame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.last_frame < frame_)
            it = entries_.erase(it);
        else
            ++it;
    }
    ++frame_;
}

} // namespace quillery::gui_text
