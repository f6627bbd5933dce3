// The checks that show a sample project whole: its references resolve, no file still holds a
// text it should not, and its compiled resources are those of another build but for the texts.
// Each returns what it found wrong, one finding a line; empty when all is well.
#pragma once

#include "tests/support/sample_build.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sample_testing
{

namespace fs = std::filesystem;

// Which occurrences of the old text count: all, or only whole words (no letter, digit,
// underscore or character beyond ASCII beside them), as a rename with --whole makes them.
enum class Words
{
    Any,
    Whole,
};

// The samples folder of the source tree.
fs::path Sample(const std::string& name);

// Every reference of the folder that does not resolve ("FILE: REFERENCE (kind)", the file
// relative to the folder), and a line for every file that could not be read.
std::vector<std::string> UnresolvedReferences(const fs::path& folder);

// Every place where a text file or an entry name below the folder holds `oldText` (ignoring
// the case of A to Z), occurrences of `newText` (as written) aside: "FILE:LINE: text".
std::vector<std::string> OldTextLeft(const fs::path& folder, const std::u16string& oldText,
                                     const std::u16string& newText, Words words = Words::Any);

// The resources after a rename against those before it: the same resources (type, name,
// language) in the same order; those that held no old text hold the same bytes, the others now
// hold the new text and no old one (as UTF-16 or UTF-8).
std::vector<std::string> ResourceChanges(
    const std::vector<testing_support::CompiledResource>& before,
    const std::vector<testing_support::CompiledResource>& after, const std::u16string& oldText,
    const std::u16string& newText, Words words = Words::Any);

// The rename as it should come out, made here without the program: every text file rewritten
// in its own encoding with every occurrence of the old text (ignoring the case of A to Z)
// replaced, from left to right, by the new one; every entry whose name holds the old text
// exactly renamed, contents first, the folder itself last. Returns the folder's new path.
fs::path RenameByHand(const fs::path& folder, const std::u16string& oldText,
                      const std::u16string& newText, Words words = Words::Any);

std::string Lines(const std::vector<std::string>& lines);

} // namespace sample_testing
