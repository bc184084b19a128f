// A small PDF file for the fuzz targets that run an input inside a document:
// numbered objects in the order given, streams with their /Length, and a
// cross-reference table with a trailer whose /Root is object 1.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillery::fuzzing {

class PdfBuilder {
public:
    void object(int num, std::string_view body) {
        begin(num);
        pdf_ += body;
        pdf_ += "\nendobj\n";
    }

    // `entries` are the dictionary's entries without << >> and /Length.
    void stream(int num, std::string_view entries, std::string_view data) {
        begin(num);
        pdf_ += "<< ";
        pdf_ += entries;
        pdf_ += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        pdf_ += data;
        pdf_ += "\nendstream\nendobj\n";
    }

    // The file, with cross-reference entries for the numbers 0 to size - 1.
    std::string finish(int size) {
        const std::size_t xref = pdf_.size();
        pdf_ += "xref\n0 " + std::to_string(size) + "\n";
        for (int n = 0; n < size; ++n) {
            std::size_t at = 0;
            bool found = false;
            for (const auto& [num, offset] : offsets_)
                if (num == n) at = offset, found = true;
            char line[24];
            std::snprintf(line, sizeof line, "%010zu %05d %c \n", at, n == 0 ? 65535 : 0,
                          found ? 'n' : 'f');
            pdf_ += line;
        }
        pdf_ += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
        return std::move(pdf_);
    }

private:
    void begin(int num) {
        offsets_.emplace_back(num, pdf_.size());
        pdf_ += std::to_string(num) + " 0 obj\n";
    }

    std::string pdf_ = "%PDF-1.7\n";
    std::vector<std::pair<int, std::size_t>> offsets_;
};

} // namespace quillery::fuzzing
