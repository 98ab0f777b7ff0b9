#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zuzozav {

class SettingsStore;

/// The values behind the Settings dialog: media type, media number, archive number and
/// whether every dropped folder is an archive of its own. They label the lines of an
/// archive report and persist in the "Zuzozav Options" section of the store.
class MediaSettings {
public:
    /// The media types the dialog offers, in the order its sorted list shows them.
    static constexpr std::array<std::string_view, 5> kMediaTypes = {"CD", "DAT", "DLT", "JAZ",
                                                                    "ZIP"};
    /// The media type used when none is stored.
    static constexpr std::string_view kDefaultMediaType = "CD";

    explicit MediaSettings(SettingsStore& store) : m_store(store) {}

    /// Reads the three numbers from the store (default 1 each) and returns the index in
    /// kMediaTypes of the stored media type (default "CD"), or -1 when it is none of them.
    /// m_strMediaType is not changed.
    int LoadSettings();
    /// Writes media number, archive number, the multiple flag and the media type, in
    /// that order. Returns true (a failed write is reported by the store).
    bool SaveSettings();
    /// Moves on to the next medium: archive number 1, media number one up.
    void OnUpdate();

    /// The index of text in kMediaTypes, matched without regard to case, or -1.
    static int FindMediaType(std::string_view text);

    std::string m_strMediaType;
    int m_bMultipleZuzozav = 0;
    int m_nZuzozavNumber = 0;
    int m_nMediaNumber = 0;

private:
    SettingsStore& m_store;
};

} // namespace zuzozav
