// The check as the walk's listener: a finding is the scan of a file's references.
#include "engine/check/run_references.h"

#include "engine/check/reference_parsers.h"
#include "engine/paths/paths.h"

#include <utility>

namespace
{

struct ScannedFinding final : FileFinding
{
    explicit ScannedFinding(ScannedFile scanned) : file(std::move(scanned)) {}
    ScannedFile file;
};

// The cast is unchecked, so `finding` must be non-null and made by Examine; its scan is moved out
// before it is destroyed on return.
ScannedFile Scanned(std::unique_ptr<FileFinding> finding)
{
    return std::move(static_cast<ScannedFinding&>(*finding).file);
}

} // namespace

bool RunReferences::Examines(const CString& name) const
{
    return ReferenceFileTypeOf(name) != ReferenceFileType::None;
}

std::unique_ptr<FileFinding> RunReferences::Examine(const CString& path,
                                                    std::string_view bytes) const
{
    // The scan carries the walk's own path; Before and After replace it with the path before the
    // run.
    return std::make_unique<ScannedFinding>(
        ScanFile(path, ReferenceFileTypeOf(LastComponent(path)), bytes, m_codePage));
}

void RunReferences::Read(const CString& path, std::unique_ptr<FileFinding> finding)
{
    // Before also marks the entry seen in its folder's listing, which keeps ScanUnseen from
    // reading it again.
    Before(path, Scanned(std::move(finding)));
}

void RunReferences::Rewrote(const CString& path, std::unique_ptr<FileFinding> finding)
{
    // Stored apart from the old scan, so RewriteFailed can drop it alone.
    After(path, Scanned(std::move(finding)));
}
