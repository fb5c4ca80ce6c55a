/*
 * Stores the arguments of each progress call in order, so a test can compare the whole sequence
 * with the one it expects or take just the final running total.
 */
#pragma once
// A DownloadProgress that keeps every report.

#include "downloads/partial.hpp"

#include <cstdint>
#include <vector>

namespace halvex::test {

struct ProgressReport {
    std::uint64_t received = 0;
    bool size_declared = false;
    std::uint64_t declared_size = 0;
    bool operator==(const ProgressReport&) const = default;
};

class RecordingProgress final : public DownloadProgress {
public:
    std::vector<ProgressReport> reports;
    void report(std::uint64_t received, bool size_declared, std::uint64_t declared_size) override
    {
        reports.push_back({ received, size_declared, declared_size });
    }
    // Zero also stands for no report at all; look at `reports` to tell the two apart.
    std::uint64_t last() const { return reports.empty() ? 0 : reports.back().received; }
};

}  // namespace halvex::test
