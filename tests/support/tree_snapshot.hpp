#pragma once
// The whole state of a folder tree as one comparable value, for tests that
// check that recovery ends exactly at an old or a new state.

#include <filesystem>
#include <map>
#include <string>

namespace halvex::test {

using Tree = std::map<std::string, std::string>;

// Files with their bytes, folders marked, keyed by their path below `root`.
// Left out: the data folder's atomic-write leftovers and lock file, which are
// no state. The root's own path in file contents (raw or JSON-escaped) reads
// "<root>", and the Unix seconds of transaction sibling names read "T", so
// that trees of different fixtures and runs compare.
Tree snapshot_tree(const std::filesystem::path& root);

// The entries that differ, for failure messages.
std::string describe_difference(const Tree& state, const Tree& expected);

}  // namespace halvex::test
