#pragma once

namespace zuzozav {

/// Rewrites a file that cannot be replaced by a new one (no new file can be made in its
/// folder, it has other hard links, it is a mount point, or the folder's sticky bit keeps
/// it from being replaced), so that a failure leaves its old text as it was.
///
/// The new text goes first to an unnamed temporary file ($TMPDIR, else /tmp, else memory),
/// so a failure or a kill while it is written leaves the target untouched. Commit keeps
/// the old text aside in the same way, writes the new text over it and cuts the file to
/// the new length; when any of that fails, the old text is written back.
class InPlaceRewrite {
public:
    InPlaceRewrite() = default;
    ~InPlaceRewrite();
    InPlaceRewrite(const InPlaceRewrite&) = delete;
    InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

    /// Takes over target (open for writing) and reader (the same file open for reading)
    /// and makes the file the new text is written to; false with errno set when that
    /// cannot be made (both descriptors are then closed).
    bool Open(int target, int reader);
    /// The descriptor to write the new text to; -1 when not open.
    int fd() const { return m_stage; }
    /// Puts the new text in the target; false with errno set when it could not be, the
    /// target's old text then in place again (unless even that failed: restoreFailed).
    bool Commit();
    /// True after a failed Commit that could not write the old text back either.
    bool restoreFailed() const { return m_restoreFailed; }
    /// Drops the new text; the target is left as it was.
    void Abandon();

private:
    bool restore(int saved, long long oldSize);

    int m_target = -1;
    int m_reader = -1;
    int m_stage = -1;
    bool m_restoreFailed = false;
};

} // namespace zuzozav
