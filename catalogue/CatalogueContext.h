#pragma once

namespace zuzozav {

class CatalogueState;
class FileSystemPort;
class LocaleTextPort;
class MediaSettings;
class ProcessingLog;
class PromptsPort;
class SettingsStore;

/// What the pieces of a catalogue run and an export work on and with.
struct CatalogueContext {
    SettingsStore& settings;
    CatalogueState& state;
    MediaSettings& media;
    ProcessingLog& log;
    PromptsPort& prompts;
    FileSystemPort& fileSystem;
    LocaleTextPort& locale;
};

} // namespace zuzozav
